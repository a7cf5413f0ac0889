import type { JSX } from "preact";
import { memo } from "./memo";

const p = (d: string) => <path d={d} />;
const c = (cx: number, cy: number, r: number, fill = false) => (
  <circle cx={cx} cy={cy} r={r} fill={fill ? "currentColor" : undefined} stroke={fill ? "none" : undefined} />
);

/** Line icons on a 16-unit grid, stroked in the current text colour. */
const shapes = {
  refresh: [p("M13.5 8A5.5 5.5 0 1 1 11.9 4.1"), p("M12.2 1.6v2.7H9.5")],
  chevr: [p("M6 3.5 10.5 8 6 12.5")],
  link: [p("M6.5 9.5l3-3"), p("M7.2 4.6l1-1a2.8 2.8 0 0 1 4 4l-1 1"), p("M8.8 11.4l-1 1a2.8 2.8 0 0 1-4-4l1-1")],
  x: [p("M4 4l8 8M12 4l-8 8")],
  chev: [p("M3.5 6 8 10.5 12.5 6")],
  down: [p("M8 2.5v8M4.5 7 8 10.5 11.5 7M3 13.5h10")],
  sort: [p("M8 3v10M4.5 9.5 8 13l3.5-3.5")],
  play: [p("M5 3.2v9.6l7.5-4.8z")],
  star: [p("M8 1.8l1.8 3.9 4.2.5-3.1 2.9.8 4.2L8 11.2l-3.7 2.1.8-4.2L2 6.2l4.2-.5z")],
  search: [c(7, 7, 4.5), p("M10.3 10.3 13.5 13.5")],
  check: [p("M3 8.5l3.2 3L13 4.5")],
  alert: [p("M8 2 14.5 13.5h-13z"), p("M8 6.5v3.2M8 11.7v.1")],
  spin: [p("M8 2.5A5.5 5.5 0 1 0 13.5 8")],
  info: [c(8, 8, 6), p("M8 7.2v4M8 4.8v.1")],
  chevup: [p("M3.5 10 8 5.5l4.5 4.5")],
  lock: [<rect x="3.5" y="7.5" width="9" height="6" rx="1" />, p("M5.5 7.5V5.5a2.5 2.5 0 0 1 5 0v2")],
  eye: [p("M1.5 8S4 3.5 8 3.5 14.5 8 14.5 8 12 12.5 8 12.5 1.5 8 1.5 8z"), c(8, 8, 2)],
  dot: [c(8, 8, 2.5, true)],
  clock: [c(8, 8, 6), p("M8 4.8V8l2.2 1.6")],
  ext: [p("M12.5 9v3.5h-9v-9H7"), p("M9.5 2.5h4v4M13.5 2.5 7.5 8.5")],
  wrench: [p("M10.5 2.2a3.3 3.3 0 0 0-3.9 4.4l-4.3 4.3a1.3 1.3 0 0 0 1.8 1.8l4.3-4.3a3.3 3.3 0 0 0 4.4-3.9l-1.9 1.9-1.5-.3-.3-1.5z")],
  trash: [p("M2.5 4.5h11M6 4.5V2.8h4v1.7M4 4.5l.7 9h6.6l.7-9M6.8 7v4.5M9.2 7v4.5")],
  sliders: [p("M2.5 5H4M7 5h6.5M2.5 11H9M12 11h1.5"), c(5.5, 5, 1.5), c(10.5, 11, 1.5)],
  folder: [p("M2 4.5v8h12V6H8L6.5 4.5z")],
  minus: [p("M3.5 8h9")],
  copy: [<rect x="5.5" y="5.5" width="8" height="8" rx="1.5" />, p("M10.5 5.5v-2a1 1 0 0 0-1-1h-6a1 1 0 0 0-1 1v6a1 1 0 0 0 1 1h2")],
  up: [p("M3 2.5h10M8 13.5v-8M4.5 9 8 5.5 11.5 9")],
  steam: [c(8, 8, 6), c(10.2, 6.3, 1.9), c(5.6, 10.4, 1.3), p("M6.6 9.6l2.1-1.9")],
  server: [<rect x="2.5" y="2.5" width="11" height="4.5" rx="1" />, <rect x="2.5" y="9" width="11" height="4.5" rx="1" />, p("M5 4.75h.01M5 11.25h.01")],
  image: [<rect x="2" y="3" width="12" height="10" rx="1.5" />, c(10.5, 6, 1.2), p("M2 11.5l3.5-3.5 3 3 2-2 3.5 3.5")],
} satisfies Record<string, JSX.Element[]>;

export type IconName = keyof typeof shapes;
export const iconNames = Object.keys(shapes) as IconName[];

function IconDrawing({ name, small = false, class: extra }: { name: IconName; small?: boolean; class?: string }) {
  const size = small ? 12 : 16;
  const cls = ["ic", small && "sm", `i-${name}`, extra].filter(Boolean).join(" ");
  return (
    <svg
      class={cls}
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      stroke-width="1.5"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {shapes[name]}
    </svg>
  );
}

/** Drawn again only when its name, size or class changes: a table row holds several. */
export const Icon = memo(IconDrawing);
