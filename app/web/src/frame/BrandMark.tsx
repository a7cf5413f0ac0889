const GLYPH_T = "M5 8h13v3.2h-4.8V24H9.8V11.2H5z";
const GLYPH_W = "M14.6 13h3.1l1.5 6.4 1.9-6.4h2.3l1.9 6.4 1.5-6.4H30L26.7 24h-2.6l-1.8-6-1.8 6h-2.6z";

/** The product's monogram tile and word mark. */
export function BrandMark() {
  return (
    <div class="brand" role="img" title="Tarnwick" aria-label="Tarnwick">
      <svg class="brand-tile" width="32" height="32" viewBox="0 0 32 32" aria-hidden="true">
        <defs>
          <pattern id="brand-scan" width="32" height="3" patternUnits="userSpaceOnUse">
            <rect y="2" width="32" height="1" fill="rgba(0,0,0,.36)" />
          </pattern>
        </defs>
        <rect width="32" height="32" rx="7" fill="#17130f" />
        <g class="brand-glyphs">
          <path d={GLYPH_T} fill="#F4EFE4" fill-rule="evenodd" />
          <path d={GLYPH_T} fill="url(#brand-scan)" fill-rule="evenodd" />
          <path d={GLYPH_W} fill="#f2a65e" />
          <path d={GLYPH_W} fill="url(#brand-scan)" />
        </g>
      </svg>
      <span class="brand-t" aria-hidden="true">
        Tarnwick
      </span>
    </div>
  );
}
