// The storage map's rules: a squarified treemap of the mods by size, the tiles' categories,
// label modes and tooltips, and the text colour that reads best on the accent colour.
import { formatAgo } from "../bridge";
import { sizeOr, type ModRow } from "./logic";

export interface Tile<T> {
  item: T;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Worst aspect ratio of a strip of areas laid along a side of the given length. */
function worst(sum: number, max: number, min: number, side: number): number {
  const s2 = side * side;
  return Math.max((s2 * max) / (sum * sum), (sum * sum) / (s2 * min));
}

/**
 * Lays the items with a size above 0 into the rectangle, largest first, each with an area in
 * proportion to its size, in strips that keep the tiles as square as they can; tiles are snapped
 * to whole pixels by their edges so that neighbours meet without gaps.
 */
export function squarify<T>(items: readonly T[], sizeOf: (item: T) => number, x: number, y: number, w: number, h: number): Tile<T>[] {
  const kept = items.filter((i) => sizeOf(i) > 0).sort((a, b) => sizeOf(b) - sizeOf(a));
  if (!kept.length || !(w > 0) || !(h > 0)) return [];
  let total = 0;
  for (const i of kept) total += sizeOf(i);
  const scale = (w * h) / total;
  const areas = kept.map((i) => sizeOf(i) * scale);

  const raw: Tile<T>[] = [];
  let start = 0;
  while (start < kept.length) {
    const short = Math.min(w, h);
    let end = start + 1;
    let sum = areas[start];
    let max = areas[start];
    let min = areas[start];
    while (end < kept.length) {
      const a = areas[end];
      const withIt = worst(sum + a, Math.max(max, a), Math.min(min, a), short);
      if (withIt > worst(sum, max, min, short)) break;
      sum += a;
      max = Math.max(max, a);
      min = Math.min(min, a);
      end++;
    }
    const last = end === kept.length;
    if (w >= h) {
      const colW = last ? w : sum / h;
      let ty = y;
      for (let i = start; i < end; i++) {
        const th = i === end - 1 ? y + h - ty : areas[i] / colW;
        raw.push({ item: kept[i], x, y: ty, w: colW, h: th });
        ty += th;
      }
      x += colW;
      w -= colW;
    } else {
      const rowH = last ? h : sum / w;
      let tx = x;
      for (let i = start; i < end; i++) {
        const tw = i === end - 1 ? x + w - tx : areas[i] / rowH;
        raw.push({ item: kept[i], x: tx, y, w: tw, h: rowH });
        tx += tw;
      }
      y += rowH;
      h -= rowH;
    }
    start = end;
  }
  return raw.map((t) => {
    const left = Math.round(t.x);
    const top = Math.round(t.y);
    return { item: t.item, x: left, y: top, w: Math.round(t.x + t.w) - left, h: Math.round(t.y + t.h) - top };
  });
}

// ---- tiles ----

export type Category = "fav" | "played" | "unused" | "unk";

export function categoryOf(row: Pick<ModRow, "neededBy">, known: boolean): Category {
  if (row.neededBy.some((n) => n.kind === "fav")) return "fav";
  if (row.neededBy.length) return "played";
  return known ? "unused" : "unk";
}

export type LabelMode = "full" | "name" | "none";

export function labelMode(w: number, h: number): LabelMode {
  if (w >= 72 && h >= 38) return "full";
  if (w >= 48 && h >= 20) return "name";
  return "none";
}

export const LEGEND: { cat: Category | "bad"; label: string; tip: string }[] = [
  { cat: "fav", label: "Needed by a favourite", tip: "One of your favourite servers uses this mod, so it stays." },
  {
    cat: "played",
    label: "Needed by a server you've played",
    tip: "A server you've played uses this mod; you can remove it, but you'd download it again to rejoin.",
  },
  {
    cat: "unused",
    label: "Not needed (safe to remove)",
    tip: "None of your favourite or played servers uses this mod, so removing it frees the space.",
  },
  {
    cat: "unk",
    label: "Use not known yet",
    tip: "No favourites or play history yet: favourite or join servers and Tarnwick will show which mods they need.",
  },
  { cat: "bad", label: "Problem (damaged files)", tip: "Steam reports missing or broken files for this mod; open it in the list to repair it." },
];

/**
 * The legend of the tiles the map draws: before any favourite or play history every tile is of
 * unknown use, so the colours of known use would name nothing there, and after it none is.
 */
export function legendFor(known: boolean): typeof LEGEND {
  return LEGEND.filter((l) => (l.cat === "unk" ? !known : l.cat === "bad" || known));
}

const SERVERS_SHOWN = 4;

export function tileTooltip(row: ModRow, known: boolean, now: number, whyNot: string | null): string {
  const lines = [row.name, `${formatSizeOrDash(row.size)} · Last used: ${row.lastUsed === null ? "Never" : formatAgo(row.lastUsed, now)}`];
  if (row.neededBy.length) {
    const names = row.neededBy.slice(0, SERVERS_SHOWN).map((n) => (n.kind === "fav" ? `★ ${n.name}` : n.name));
    const rest = row.neededBy.length - SERVERS_SHOWN;
    lines.push(`Your servers: ${names.join(", ")}${rest > 0 ? ` +${rest}` : ""}`);
  } else {
    lines.push(known ? "Not used by your servers" : "No favourites or play history yet");
  }
  if (row.state.kind === "problem") lines.push(row.state.message);
  if (whyNot) lines.push(whyNot);
  return lines.join("\n");
}

const formatSizeOrDash = (bytes: number) => sizeOr(bytes, "0 MB");

export interface MapHeader {
  count: number;
  total: number;
  unusedBytes: number;
  unsized: number;
}

export function mapHeader(rows: readonly ModRow[], known: boolean): MapHeader {
  let total = 0;
  let unusedBytes = 0;
  let unsized = 0;
  for (const r of rows) {
    total += r.size;
    if (r.size <= 0) unsized++;
    if (known && r.neededBy.length === 0) unusedBytes += r.size;
  }
  return { count: rows.length, total, unusedBytes, unsized };
}

// ---- text colour on the accent ----

export const LIGHT_TEXT = "#F4EFE4";
export const DARK_TEXT = "#14110e";
const DEFAULT_SOLID: Rgb = [23, 19, 15];

type Rgb = [number, number, number];

export function parseHex(text: string | null | undefined): Rgb | null {
  const m = /^#([0-9a-f]{6})$/i.exec((text ?? "").trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function luminance([r, g, b]: Rgb): number {
  const lin = (c: number) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrast(a: Rgb, b: Rgb): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** The tile text colour for the accent over the solid background colour. */
export function textOnAccent(accent: string | null | undefined, solid: string | null | undefined): string {
  const a = parseHex(accent);
  if (!a) return DARK_TEXT;
  const s = parseHex(solid) ?? DEFAULT_SOLID;
  const mix: Rgb = [0, 1, 2].map((i) => a[i] * 0.66 + s[i] * 0.34) as Rgb;
  return contrast(parseHex(LIGHT_TEXT)!, mix) > contrast(parseHex(DARK_TEXT)!, mix) ? LIGHT_TEXT : DARK_TEXT;
}
