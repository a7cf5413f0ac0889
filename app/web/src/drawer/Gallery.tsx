// An owner's showcase: a strip of pictures with one in front, and a full-size viewer.
import { useEffect, useRef, useState } from "preact/hooks";
import { useBackdropClose } from "../frame/backdrop";

export interface GalleryPicture {
  src: string;
  title: string;
  text: string;
}

const WHEEL_STEP_MS = 260;

function Caption({ p }: { p: GalleryPicture }) {
  if (!p.title && !p.text) return null;
  return (
    <div class="gl-cap">
      {p.title ? <b>{p.title}</b> : null}
      {p.title && p.text ? " " : null}
      {p.text}
    </div>
  );
}

function Arrows({ at, count, onMove }: { at: number; count: number; onMove: (to: number) => void }) {
  return (
    <>
      <button type="button" class="gl-arrow prev" aria-label="Previous picture" disabled={at === 0} onClick={() => onMove(at - 1)}>
        ‹
      </button>
      <button type="button" class="gl-arrow next" aria-label="Next picture" disabled={at === count - 1} onClick={() => onMove(at + 1)}>
        ›
      </button>
    </>
  );
}

function Viewer({ pictures, start, onClose }: { pictures: GalleryPicture[]; start: number; onClose: (at: number) => void }) {
  const [at, setAt] = useState(start);
  const atRef = useRef(at);
  atRef.current = at;
  const backdrop = useBackdropClose(() => onClose(at));
  // Taken before any other handler: Escape here closes only the viewer.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose(atRef.current);
      else if (e.key === "ArrowLeft") setAt((n) => Math.max(0, n - 1));
      else if (e.key === "ArrowRight") setAt((n) => Math.min(pictures.length - 1, n + 1));
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [pictures.length, onClose]);
  const p = pictures[at];
  return (
    <div class="gl-view" role="dialog" aria-modal="true" aria-label="Picture" {...backdrop}>
      <figure class="gl-vf">
        <img src={p.src} alt="" />
        <Caption p={p} />
      </figure>
      {pictures.length > 1 ? <Arrows at={at} count={pictures.length} onMove={setAt} /> : null}
      <span class="gl-count mono">
        {at + 1} / {pictures.length}
      </span>
      <button type="button" class="gl-close" aria-label="Close" onClick={() => onClose(at)}>
        ✕
      </button>
    </div>
  );
}

export function Gallery({ pictures }: { pictures: GalleryPicture[] }) {
  const [at, setAt] = useState(0);
  const [open, setOpen] = useState<number | null>(null);
  const lastWheel = useRef(0);
  const n = pictures.length;
  if (n === 0) return null;
  const current = Math.min(at, n - 1);
  const last = n > 1 && current === n - 1;
  const shift = `calc(${-current} * (88% + 8px)${last ? " + 12%" : ""})`;

  const onWheel = (e: WheelEvent) => {
    const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
    const to = delta > 0 ? current + 1 : delta < 0 ? current - 1 : current;
    // At either end the page scrolls instead.
    if (to === current || to < 0 || to >= n) return;
    e.preventDefault();
    const now = Date.now();
    if (now - lastWheel.current < WHEEL_STEP_MS) return;
    lastWheel.current = now;
    setAt(to);
  };

  return (
    <div class="gl">
      <div class="gl-track" onWheel={onWheel}>
        <div class="gl-strip" style={{ marginLeft: shift }}>
          {pictures.map((p, i) => (
            <button
              type="button"
              class={i === current ? "gl-pic on" : "gl-pic"}
              title="Open full size"
              onClick={() => (i === current ? setOpen(i) : setAt(i))}
            >
              <img src={p.src} alt="" loading="lazy" />
              <Caption p={p} />
            </button>
          ))}
        </div>
        {n > 1 ? <Arrows at={current} count={n} onMove={setAt} /> : null}
      </div>
      {n > 1 ? (
        <div class="gl-dots">
          {pictures.map((_, i) => (
            <button type="button" class={i === current ? "gl-dot on" : "gl-dot"} aria-label={`Picture ${i + 1}`} onClick={() => setAt(i)} />
          ))}
        </div>
      ) : null}
      {open !== null ? (
        <Viewer
          pictures={pictures}
          start={open}
          onClose={(i) => {
            setOpen(null);
            setAt(i);
          }}
        />
      ) : null}
    </div>
  );
}
