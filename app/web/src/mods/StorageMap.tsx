// The storage map: every shown mod as a rectangle sized by its bytes on disk and coloured by
// whether the player's servers need it. A click picks it like its check box; a double click
// opens it in the list.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { formatCount, formatSize } from "../bridge";
import { plural, sizeOr, type ModRow } from "./logic";
import { categoryOf, labelMode, legendFor, mapHeader, squarify, textOnAccent, tileTooltip } from "./treemap";

interface Props {
  rows: readonly ModRow[];
  known: boolean;
  selected: ReadonlySet<number>;
  whyNot: (id: number) => string | null;
  now: number;
  onPick: (row: ModRow, shift: boolean) => void;
  onOpen: (row: ModRow) => void;
}

/** The box's size, measured again when it changes and once the fonts have loaded. */
function useBoxSize(ref: { current: HTMLElement | null }): [number, number] {
  const [size, setSize] = useState<[number, number]>([0, 0]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const w = el.clientWidth;
      const h = el.clientHeight;
      setSize((old) => (old[0] === w && old[1] === h ? old : [w, h]));
    };
    measure();
    const watch = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    watch?.observe(el);
    let gone = false;
    document.fonts?.ready.then(() => !gone && measure(), () => {});
    return () => {
      gone = true;
      watch?.disconnect();
    };
  }, []);
  return size;
}

export function StorageMap({ rows, known, selected, whyNot, now, onPick, onOpen }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const [w, h] = useBoxSize(box);
  const tiles = useMemo(() => squarify(rows, (r) => r.size, 0, 0, w, h), [rows, w, h]);
  const head = mapHeader(rows, known);
  const [onAccent, setOnAccent] = useState<string | null>(null);

  useEffect(() => {
    const css = getComputedStyle(document.documentElement);
    setOnAccent(textOnAccent(css.getPropertyValue("--accent"), css.getPropertyValue("--solid")));
  }, []);

  const parts = [`${formatCount(head.count)} ${plural(head.count, "mod")}`, sizeOr(head.total, "0 GB")];
  if (known && head.unusedBytes > 0) parts.push(`${formatSize(head.unusedBytes)} not used by your servers`);
  if (head.unsized) parts.push(`${head.unsized} without a size yet`);

  return (
    <div class="md-map-wrap" style={onAccent ? { "--map-on-accent": onAccent } : undefined}>
      <div class="md-map-h">
        <span>{parts.join(" · ")}</span>
        <ul class="md-legend" aria-label="Legend">
          {legendFor(known).map((l) => (
            <li key={l.cat} title={l.tip}>
              <span class={`md-lm ${l.cat}`} />
              {l.label}
            </li>
          ))}
        </ul>
      </div>
      <div ref={box} class="md-map" role="group" aria-label="Storage map: mods by size on disk">
        {w > 0 && h > 0
          ? tiles.map((t) => {
              const row = t.item;
              const on = selected.has(row.id);
              const mode = labelMode(t.w, t.h);
              const cls = `md-tile ${categoryOf(row, known)}${row.state.kind === "problem" ? " bad" : ""}${on ? " on" : ""}`;
              return (
                <button
                  key={row.id}
                  type="button"
                  class={cls}
                  style={{ left: `${(t.x / w) * 100}%`, top: `${(t.y / h) * 100}%`, width: `${(t.w / w) * 100}%`, height: `${(t.h / h) * 100}%` }}
                  aria-pressed={on}
                  aria-label={`${row.name}, ${formatSize(row.size)}`}
                  title={tileTooltip(row, known, now, on ? null : whyNot(row.id))}
                  onClick={(e) => onPick(row, e.shiftKey)}
                  onDblClick={() => onOpen(row)}
                >
                  {mode !== "none" ? <span class="md-tn">{row.name}</span> : null}
                  {mode === "full" ? <span class="md-ts mono">{formatSize(row.size)}</span> : null}
                </button>
              );
            })
          : null}
      </div>
    </div>
  );
}
