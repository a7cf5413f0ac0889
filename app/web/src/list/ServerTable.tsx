// The "All servers" view: banners, the list header, the featured block, the sortable column
// header and a virtualised body that draws only the rows on screen (and six more each side).
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { ComponentChildren } from "preact";
import { formatAgo, formatCount } from "../bridge";
import { Icon } from "../frame/Icon";
import { activate } from "../frame/keys";
import { useFirstShown } from "../frame/useFirstShown";
import { UpdateBanner } from "../update/UpdateBanner";
import { sortFirstDesc, type ServerSort, type SortKey } from "./filters";
import type { ServerRow } from "./formats";
import type { ManualRefresh } from "./store";
import { ServerTableRow, type ServerViewContext } from "./ServerTableRow";
import { useSteadyRows } from "./useSteadyRows";

/** The columns in display order: class, sort key and header text. */
export const serverColumns: readonly { cls: string; sort: SortKey | null; label: string }[] = [
  { cls: "c-fav", sort: null, label: "" },
  { cls: "c-name", sort: "name", label: "Name" },
  { cls: "c-info", sort: null, label: "" },
  { cls: "c-time", sort: "time", label: "Time" },
  { cls: "c-played", sort: "played", label: "Played" },
  { cls: "c-map", sort: "map", label: "Map" },
  { cls: "c-pl", sort: "players", label: "Players" },
  { cls: "c-mods", sort: "mods", label: "Mods" },
  { cls: "c-ping", sort: "ping", label: "Ping" },
  { cls: "c-act", sort: null, label: "" },
];

export function PlayersOnline({ n }: { n: number }) {
  return (
    <div class="po">
      <span class="po-n">{formatCount(n)}</span>
      <span class="po-live">
        <span class="live-dot" />
        <span class="po-lw">Live</span>
      </span>
      <span class="po-t">{n === 1 ? "player online" : "players online"}</span>
    </div>
  );
}

const MINUTE_MS = 60_000;
const MINUTES_SHOWN_BELOW = 120;

export function offlineText(since: number, now: number): string {
  if (since === 0) return "Can't reach Tarnwick — reconnecting…";
  const r = Math.max(1, Math.round((now - since) / MINUTE_MS));
  const ago = r < MINUTES_SHOWN_BELOW ? ` from ${r} min ago` : ` from ${formatAgo(since, now).toLowerCase()}`;
  return `Showing saved list${ago} — reconnecting…`;
}

export function OfflineBanner({ since, now, onRetry }: { since: number; now: number; onRetry: () => void }) {
  return (
    <div class="offl" role="status">
      <Icon name="spin" class="offl-spin" />
      <span>{offlineText(since, now)}</span>
      <span class="linkbtn" role="button" {...activate(onRetry)}>
        Retry now
      </span>
    </div>
  );
}

export interface ServerTableProps {
  servers: ServerRow[];
  rows: number[];
  /** Set while `rows` are only the first of this many (a kept first screen); players on them all. */
  total?: number;
  players?: number;
  pinned: number;
  featured: ServerRow[];
  ctx: ServerViewContext;
  sort: ServerSort;
  selectedKey: string | null;
  live: number;
  manual: Map<string, ManualRefresh>;
  note: ComponentChildren;
  offline: { since: number } | null;
  update: string | null;
  now: number;
  scrollKey: string;
  tabs: ComponentChildren;
  onSort: (sort: ServerSort) => void;
  onSelect: (key: string) => void;
  onFav: (key: string) => void;
  onRefresh: (key: string) => void;
  onRefreshAll: () => void;
  onPlay: (key: string) => void;
  onVisible: (keys: string[]) => void;
  onFirstRows: () => void;
  onRetry: () => void;
  onUpdate: () => void;
  onPromote: () => void;
  /** A pointer button went down on the table (the order stands until it is up again). */
  onPress?: () => void;
}

const DEFAULT_ROW_H = 52;
const FIRST_HEIGHT = 800;
const OVERSCAN = 6;
const REPORT_AFTER_MS = 250;

/** The container's row height from `--row-h`; 52 when it can't be read. */
function rowHeight(el: HTMLElement): number {
  const h = parseFloat(getComputedStyle(el).getPropertyValue("--row-h"));
  return h > 0 ? h : DEFAULT_ROW_H;
}

export function ServerTable(p: ServerTableProps) {
  const body = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState(0);
  const [height, setHeight] = useState(FIRST_HEIGHT);
  const [rowH, setRowH] = useState(DEFAULT_ROW_H);

  // Measuring: on first show and whenever the body is resized (the row height follows the window).
  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    const measure = () => {
      setHeight(el.clientHeight || FIRST_HEIGHT);
      setRowH(rowHeight(el));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // A new filter or sort starts at the top.
  const firstScrollKey = useRef(true);
  useLayoutEffect(() => {
    if (firstScrollKey.current) {
      firstScrollKey.current = false;
      return;
    }
    if (body.current) body.current.scrollTop = 0;
    setScroll(0);
  }, [p.scrollKey]);

  const n = p.total ?? p.rows.length;
  const from = Math.min(p.rows.length, Math.max(0, Math.floor(scroll / rowH) - OVERSCAN));
  const to = Math.min(p.rows.length, Math.ceil((scroll + height) / rowH) + OVERSCAN);

  // Which servers are on screen: reported once, 250 ms after scrolling or a change stops.
  useEffect(() => {
    const first = Math.max(0, Math.floor(scroll / rowH));
    const last = Math.min(p.rows.length, Math.ceil((scroll + height) / rowH));
    const keys = p.featured.map((s) => s.key);
    for (let i = first; i < last; i++) keys.push(p.servers[p.rows[i]].key);
    const timer = setTimeout(() => p.onVisible(keys), REPORT_AFTER_MS);
    return () => clearTimeout(timer);
  }, [scroll, height, rowH, p.rows, p.servers, p.featured, p.onVisible]);

  useFirstShown(n > 0, () => p.onFirstRows());

  // Body rows are keyed by their place (useSteadyRows says why, and how a press still acts on
  // the server aimed at).
  const places = useSteadyRows({ body, servers: p.servers, rows: p.rows, scrollKey: p.scrollKey, from, to });
  const rowFor = (s: ServerRow, top: number, place?: number) => (
    <ServerTableRow
      key={place ?? s.key}
      s={s}
      top={top}
      selected={s.key === p.selectedKey}
      ctx={p.ctx}
      live={p.live}
      manual={p.manual.get(s.key)}
      onSelect={p.onSelect}
      onFav={p.onFav}
      onRefresh={p.onRefresh}
      onPlay={p.onPlay}
    />
  );

  const drawn = [];
  for (const i of places) drawn.push(rowFor(p.servers[p.rows[i]], i * rowH, i));

  let players = p.players;
  if (players === undefined) {
    players = 0;
    for (const i of p.rows) players += p.servers[i].players;
  }

  let empty: string | null = null;
  if (n === 0 && p.servers.length > 0) empty = "No servers match these filters.";
  else if (p.servers.length === 0 && p.offline) empty = "No saved list yet. The list appears as soon as Tarnwick can be reached.";

  return (
    <div class={p.offline ? "lp glass tbl stale" : "lp glass tbl"} role="table" aria-label="Servers" onPointerDown={p.onPress}>
      {p.offline ? <OfflineBanner since={p.offline.since} now={p.now} onRetry={p.onRetry} /> : null}
      {p.update && !p.offline ? <UpdateBanner version={p.update} onUpdate={p.onUpdate} /> : null}
      <div class="lp-h">
        <PlayersOnline n={players} />
        <div class="lp-hr">
          {p.note ? (
            <span class="stale" role="status">
              {typeof p.note === "string" ? (
                <span class="stale-t" title={p.note}>
                  {p.note}
                </span>
              ) : (
                p.note
              )}
            </span>
          ) : null}
          {p.tabs}
          <button type="button" class="gbtn ico" title="Refresh" aria-label="Refresh" onClick={p.onRefreshAll}>
            <Icon name="refresh" />
          </button>
        </div>
      </div>
      {p.featured.length ? (
        <div class="feat" role="rowgroup" aria-label="Featured servers">
          <div class="feat-h">
            <span class="feat-t">Featured</span>
            <span class="feat-s">Paid spots, shown in turn. They don't change the list below.</span>
            <span class="feat-go linkbtn" role="link" {...activate(p.onPromote)}>
              Feature your server
              <Icon name="chevr" small />
            </span>
          </div>
          <div class="feat-rows">{p.featured.map((s) => rowFor(s, 0))}</div>
        </div>
      ) : null}
      <div class="th" role="row">
        {serverColumns.map((c) => {
          if (!c.sort) return <div key={c.cls} class={`td ${c.cls}`} role="columnheader" />;
          const sorted = c.sort === p.sort.key;
          const key = c.sort;
          return (
            <div
              key={c.cls}
              class={sorted ? `td ${c.cls} sortable sorted` : `td ${c.cls} sortable`}
              role="columnheader"
              aria-sort={sorted ? (p.sort.desc ? "descending" : "ascending") : "none"}
              onClick={() => p.onSort(sorted ? { key, desc: !p.sort.desc } : { key, desc: sortFirstDesc[key] })}
            >
              {c.label}
              {sorted ? <Icon name="sort" small class={p.sort.desc ? "" : "asc"} /> : null}
            </div>
          );
        })}
      </div>
      <div class="tbody" role="rowgroup" ref={body} onScroll={(e) => setScroll((e.currentTarget as HTMLElement).scrollTop)}>
        {empty ? (
          <div class="tb-empty">{empty}</div>
        ) : (
          <div class="spacer" style={{ height: `${n * rowH}px` }}>
            {drawn}
            {p.pinned > 0 ? <div class="pin-line" style={{ transform: `translateY(${p.pinned * rowH}px)` }} /> : null}
          </div>
        )}
      </div>
    </div>
  );
}
