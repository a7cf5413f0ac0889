// The Browse Workshop tab: DayZ Workshop mods that have subscribers or run on listed servers,
// sorted by popularity, recent growth or use on servers, narrowed by the shared search text
// and a map, 48 more cards each time the end scrolls into view, and one mod's drawer.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { formatCount, open_workshop_home } from "../bridge";
import { Icon } from "../frame/Icon";
import { errorText, type ModsDictionary, type ServerRow } from "../list/formats";
import { displayState, plural, steamBlock, steamHold, type DisplayState, type SteamWait } from "../mods/logic";
import { isBusy, type ModsState, type ModsStore } from "../mods/store";
import { StoreMessage, WaitLine } from "../mods/StoreMessage";
import "../styles/workshop.css";
import type { WorkshopItemCache } from "./itemCache";
import {
  BUSY_DOWNLOAD,
  CARDS_STEP,
  countModUse,
  effectiveSort,
  SENTINEL_MARGIN_PX,
  SORT_TABS,
  workshopRows,
  workshopSubtitle,
  type WorkshopRow,
  type WorkshopSort,
} from "./logic";
import { WorkshopCard } from "./WorkshopCard";
import { WorkshopDrawer } from "./WorkshopDrawer";

export interface WorkshopPageProps {
  servers: readonly ServerRow[];
  listVersion: number;
  dict: ModsDictionary;
  installed: ReadonlySet<number>;
  /** Removed mods whose current files are still on disk (the list store's `unsubscribedKept`): a subscribe downloads nothing. */
  kept: ReadonlySet<number>;
  /** What a subscribe waits for (`steamBlock`): DayZ to close, and Steam as the page last saw it or starts it. */
  wait: SteamWait;
  /** DayZ is in no Steam library: the drawer's Join buttons say so (`playBlock`). */
  dayzMissing?: boolean;
  /** The page's last look at Steam, for the offer to start it. */
  steamRunning: boolean;
  query: string;
  sort: WorkshopSort;
  onSort: (sort: WorkshopSort) => void;
  map: string;
  onMap: (map: string) => void;
  maps: string[];
  items: WorkshopItemCache;
  onPlay: (key: string) => void;
  /** The server of the DayZ a join started (`JoinView.playing`): with `wait.gameRunning`, what the drawer's Join buttons say. */
  playing: string | null;
  store: ModsStore;
  state: ModsState;
  /** The preview's switch: the id whose drawer starts open. */
  open?: string | null;
}

const READY: DisplayState = { kind: "ready" };

/** Redraws whenever the cache has finished a batch. */
function useCacheVersion(items: WorkshopItemCache): number {
  const [version, setVersion] = useState(items.getVersion());
  useEffect(() => items.subscribe(() => setVersion(items.getVersion())), [items]);
  return version;
}

export function WorkshopPage(p: WorkshopPageProps) {
  const { dict, store, state, items, query, map } = p;
  useCacheVersion(items);
  const trendDays = dict.ws?.trendDays ?? 0;
  const sort = effectiveSort(p.sort, dict);
  const use = useMemo(() => countModUse(p.servers, dict, map), [p.listVersion, p.servers, dict, map]);
  const rows = useMemo(() => workshopRows(dict, use, query, map, sort), [dict, use, query, map, sort]);
  const [shown, setShown] = useState(CARDS_STEP);
  const [openId, setOpenId] = useState<number | null>(() => (p.open ? Number(p.open) || null : null));
  const scroller = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);

  // A new order, search or map starts again at the top with the first 48.
  useEffect(() => {
    setShown(CARDS_STEP);
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [sort, query, map]);

  const visible = rows.slice(0, shown);
  const more = rows.length > shown;
  const idsKey = visible.map((r) => r.id).join(",");
  useEffect(() => {
    if (visible.length) items.want(visible.map((r) => r.id));
  }, [idsKey]);

  useEffect(() => {
    const el = sentinel.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const watch = new IntersectionObserver(
      (seen) => {
        if (seen.some((s) => s.isIntersecting)) setShown((n) => n + CARDS_STEP);
      },
      { root: scroller.current, rootMargin: `0px 0px ${SENTINEL_MARGIN_PX}px 0px` },
    );
    watch.observe(el);
    return () => watch.disconnect();
  }, [more, idsKey]);

  const open = openId === null ? null : (rows.find((r) => r.id === openId) ?? null);
  // The drawer closes when a filter takes its mod away.
  useEffect(() => {
    if (openId !== null && !open && dict.id.length) setOpenId(null);
  }, [open, openId, dict]);

  // A mod the player has reads as the Installed tab shows it: its scan, or the tab's own download of it.
  const scanned = useMemo(() => new Map((state.scan?.mods ?? []).map((m) => [m.id, m])), [state.scan]);
  const haveOf = (id: number): DisplayState | null => {
    if (!p.installed.has(id)) return null;
    const m = scanned.get(id);
    if (!m) return READY;
    const item = state.job?.running ? state.job.items.get(id) : undefined;
    return displayState(m.state, item, item ? store.stalled(id) : false);
  };

  const busy = isBusy(state);
  const wait = p.wait;
  const blocked = steamBlock("download", wait, busy, BUSY_DOWNLOAD);
  const subscribe = (row: WorkshopRow) => {
    if (blocked) {
      store.notify(blocked, "workshop", steamHold(wait) ?? "busy");
      return;
    }
    void store.download([{ id: row.id, size: row.size }], `Subscribing to ${row.name}`, false, "workshop");
  };

  let empty: string | null = null;
  if (!rows.length) {
    if (!dict.id.length) empty = "Loading the Workshop list…";
    else if (query.trim()) empty = `No mods match “${query.trim()}”${map ? ` on ${map} servers` : ""}.`;
    else if (map) empty = `No mods found on ${map} servers.`;
    else empty = "No mods to show yet.";
  }

  return (
    <div class="lp glass ws">
      <header class="ws-h">
        <div>
          <div class="big">Workshop</div>
          <div class="sub">
            {workshopSubtitle(sort, trendDays, map)}
            {dict.id.length ? ` · ${formatCount(rows.length)} ${plural(rows.length, "mod")}` : ""}
          </div>
        </div>
        <button
          type="button"
          class="btn"
          title="Open DayZ's Workshop in Steam"
          onClick={() => open_workshop_home(false).catch((e) => store.notify(errorText(e), "workshop"))}
        >
          <Icon name="steam" small /> Open in Steam
        </button>
      </header>
      <div class="ws-bar">
        <div class="vtabs" role="tablist" aria-label="Order">
          {SORT_TABS.filter((t) => t.key !== "trending" || trendDays > 0).map((t) => (
            <button key={t.key} type="button" role="tab" aria-selected={sort === t.key} class={sort === t.key ? "vtab on" : "vtab"} onClick={() => p.onSort(t.key)}>
              {t.label}
            </button>
          ))}
        </div>
        <label class="ws-map">
          <span>Map</span>
          <select aria-label="Only mods used by servers on this map" value={map} onChange={(e) => p.onMap((e.currentTarget as HTMLSelectElement).value)}>
            <option value="">Any</option>
            {p.maps.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
            {map && !p.maps.includes(map) ? <option value={map}>{map}</option> : null}
          </select>
        </label>
      </div>
      <WaitLine wait={wait} steamRunning={p.steamRunning} />
      <StoreMessage store={store} state={state} tab="workshop" />
      <div class="ws-scroll" ref={scroller}>
        {empty !== null ? (
          <div class="lp-empty sub">{empty}</div>
        ) : (
          <div class="ws-grid">
            {visible.map((row) => (
              <WorkshopCard
                key={row.id}
                row={row}
                item={items.get(row.id)}
                have={haveOf(row.id)}
                kept={p.kept.has(row.id)}
                trending={sort === "trending"}
                trendDays={trendDays}
                job={state.job}
                blocked={blocked}
                onOpen={() => {
                  setOpenId(row.id);
                  items.want([row.id]);
                }}
                onSubscribe={() => subscribe(row)}
              />
            ))}
          </div>
        )}
        {more ? <div ref={sentinel} class="ws-sentinel" /> : null}
      </div>
      {open ? (
        <WorkshopDrawer
          key={open.id}
          row={open}
          item={items.get(open.id)}
          missing={items.missing(open.id)}
          have={haveOf(open.id)}
          kept={p.kept.has(open.id)}
          servers={p.servers}
          listVersion={p.listVersion}
          job={state.job}
          blocked={blocked}
          onWant={() => items.want([open.id])}
          onSubscribe={() => subscribe(open)}
          onPlay={p.onPlay}
          game={{ running: wait.gameRunning, playing: p.playing, missing: p.dayzMissing }}
          onClose={() => setOpenId(null)}
          notify={(t) => store.notify(t, "workshop")}
        />
      ) : null}
    </div>
  );
}
