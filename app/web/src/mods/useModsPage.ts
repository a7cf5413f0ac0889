// The frame's wiring of the Mods page: the tab, the search text and the Browse Workshop sort
// and map kept for the window's life, the removed and restored actions on the preferences,
// the mods removed in earlier runs freed 8 s after start, the links of the mods store to
// the join and the list store, and what Steam says of the removed mods it hasn't taken back
// (the frame's set of them, which the list store leaves out of what the player has). The store
// and the Workshop item cache themselves are made with the page's views (ModsPage) the first
// time the page opens, and kept here from then on.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { formatSize, listenJoinProgress, listenModsProgress, mods_free_removed } from "../bridge";
import { useSubscription } from "../frame/useSubscription";
import { sameMembers, type ListState, type ListStore } from "../list/store";
import type { PreviewSwitches } from "../prefs/previewSwitches";
import type { ModSort, Prefs, RemovedMod } from "../prefs/prefs";
import type { WorkshopItemCache } from "../workshop/itemCache";
import type { WorkshopSort } from "../workshop/logic";
import { steamReadiness, type SteamReady, type SteamWait } from "./logic";
import { addRemoved, dropRemoved } from "./removed";
import type { ModsState, ModsStore, ModsTab } from "./store";
import type { UnsubscribedMods } from "./unsubscribed";

export type { ModsTab };

export const FREE_REMOVED_AFTER_MS = 8_000;

export interface ModsPageInputs {
  prefs: Prefs;
  updatePrefs: (change: (p: Prefs) => Prefs) => void;
  list: ListState;
  listStore: Pick<ListStore, "byKeyGet" | "reloadLocalGame">;
  /** The map labels the server filter offers. */
  maps: string[];
  /** The frame's clock, refreshed every minute. */
  clock: number;
  notify: (text: string) => void;
  /** Switches to the Servers page and joins the server. */
  play: (key: string) => void;
  /** The join flow's server name (nothing when empty) and phase. */
  joinName: string | null;
  joinPhase: string;
  /** The server of the DayZ a join started (`JoinView.playing`), for the page's Join buttons. */
  playing: string | null;
  /** Test mode: a download's progress is simulated, and says nothing of what Steam has. */
  testMode?: boolean;
  /** The removed mods Steam hasn't taken back: the frame's one set, which the list store follows. */
  unsubscribed: UnsubscribedMods;
  preview?: Pick<PreviewSwitches, "modsTab" | "modsOpen" | "modsQuery" | "modsView" | "modsFilter" | "workshop"> | null;
}

/** The one mods store and Workshop item cache, once the page has made them. */
export interface ModsObjects {
  store: ModsStore;
  items: WorkshopItemCache;
}

export interface ModsFrameProps {
  /** Holds the store and the cache for the frame's life. */
  keep: { current: ModsObjects | null };
  /** The frame's newest inputs, for the store's and the cache's calls back. */
  latest: () => ModsPageInputs;
  /** The removed mods Steam hasn't taken back, for the store to share. */
  unsubscribed: UnsubscribedMods;
  tab: ModsTab;
  onTab: (tab: ModsTab) => void;
  query: string;
  onQuery: (text: string) => void;
  sort: WorkshopSort;
  onSort: (sort: WorkshopSort) => void;
  map: string;
  onMap: (map: string) => void;
  maps: string[];
  list: ListState;
  rowOf: ListStore["byKeyGet"];
  prefs: Prefs;
  onModSort: (sort: ModSort) => void;
  onNoteSeen: () => void;
  clock: number;
  onRemoved: (records: RemovedMod[]) => void;
  onRestored: (ids: number[]) => void;
  onPlay: (key: string) => void;
  /** The server of the DayZ a join started: while DayZ runs no Join on the page starts a join (`playBlock`). */
  playing: string | null;
  /** Steam as the page last saw it: what the page's Steam actions wait for besides DayZ (`steamBlock`). */
  steam: SteamReady;
  /** Looks at the local game again (Steam's state among it). */
  recheck: () => void;
  preview: ModsPageInputs["preview"];
}

export interface ModsPageProps extends ModsFrameProps {
  store: ModsStore;
  state: ModsState;
  items: WorkshopItemCache;
  /** What the page's Steam jobs wait for (`steamBlock`): DayZ, Steam, and a start of Steam under way. */
  wait: SteamWait;
}

/** What the frame places: the page's properties and the note of the Mods entry in the side rail. */
export interface ModsWiring {
  page: ModsFrameProps;
  /** "{n} update" or "{n} updates", or null without any. */
  note: string | null;
}

/**
 * The mods store's links to the list store, whose local game decides what a join still needs:
 * it reads the local game again after a download or a removal, and whenever a scan of the page
 * (a check, say) finds other mods damaged than it counts, so that the servers' rows, drawer and
 * Continue banner learn of damage (or a repair) at once rather than at its next look. It asks
 * once per set the scans find: where the two disagree for good, the scans don't keep asking.
 */
export function linkListStore(store: ModsStore, latest: () => Pick<ModsPageInputs, "list" | "listStore">): void {
  store.afterJob = () => void latest().listStore.reloadLocalGame();
  let asked: ReadonlySet<number> | null = null;
  store.afterScan = (damaged) => {
    if (sameMembers(damaged, latest().list.damaged)) {
      asked = null;
      return;
    }
    if (asked && sameMembers(damaged, asked)) return;
    asked = damaged;
    void latest().listStore.reloadLocalGame();
  };
}

/** The side rail's note: the mods the player has with an update. */
export function updatesNote(outdated: ReadonlySet<number>): string | null {
  const n = outdated.size;
  return n ? `${n} ${n === 1 ? "update" : "updates"}` : null;
}

export function useModsPage(inputs: ModsPageInputs): ModsWiring {
  const { prefs, updatePrefs, list, preview } = inputs;
  const latest = useRef(inputs);
  latest.current = inputs;
  const keep = useRef<ModsObjects | null>(null);

  // A removed mod Steam has again leaves Recently removed, and the page says it came back.
  const unsubscribed = inputs.unsubscribed;
  unsubscribed.onBack = (ids) => {
    const records = latest.current.prefs.removed.filter((r) => ids.includes(r.id));
    keep.current?.store.cameBack(records);
    latest.current.updatePrefs((p) => ({ ...p, removed: dropRemoved(p.removed, ids) }));
  };
  // Every download reports what Steam has, whichever page started it and whether or not the
  // Mods page was ever open.
  const fetched = (items: Parameters<UnsubscribedMods["fetched"]>[0]) => {
    if (!latest.current.testMode) unsubscribed.fetched(items);
  };
  useSubscription(() => listenJoinProgress(fetched));
  useSubscription(() => listenModsProgress(fetched));

  const [tab, setTab] = useState<ModsTab>(preview?.modsTab ?? "installed");
  const [query, setQuery] = useState(preview?.modsQuery ?? "");
  const [sort, setSort] = useState<WorkshopSort>(() => (preview?.workshop.sort as WorkshopSort) || "popular");
  const [map, setMap] = useState(preview?.workshop.map ?? "");

  // The leftover folders of mods removed in earlier runs are freed a little after start,
  // once the window has settled. Steam's status of them, which the freeing asks for, also says
  // which ones the player has subscribed to again meanwhile (in the Steam client, say).
  useEffect(() => {
    const timer = setTimeout(() => {
      const ids = latest.current.prefs.removed.map((r) => r.id);
      if (!ids.length) return;
      mods_free_removed(ids).then(
        ({ freed, subscribed }) => {
          unsubscribed.back(subscribed);
          if (freed > 0) {
            latest.current.notify(`Freed ${formatSize(freed)} from mods you removed.`);
            void keep.current?.store.refresh(true);
            void latest.current.listStore.reloadLocalGame();
          }
        },
        () => {},
      );
    }, FREE_REMOVED_AFTER_MS);
    return () => {
      clearTimeout(timer);
      keep.current?.store.stop();
    };
  }, []);

  // What was refused because DayZ ran goes once it has closed, whichever page shows.
  useEffect(() => keep.current?.store.gameChanged(list.gameRunning), [list.gameRunning]);
  // And what was refused because Steam wasn't running or signed in, once it is.
  const steam = steamReadiness(list.steamRunning, list.steamSignedIn, !!inputs.testMode);
  useEffect(() => keep.current?.store.steamChanged(steam === "ready"), [steam]);

  // A join's download leaves the downloads panel once the join stops downloading.
  useEffect(() => {
    if (inputs.joinPhase !== "downloading") keep.current?.store.joinIdle();
  }, [inputs.joinPhase]);

  const onRemoved = useCallback(
    (records: RemovedMod[]) => updatePrefs((p) => ({ ...p, removed: addRemoved(p.removed, records, Date.now()) })),
    [updatePrefs],
  );
  const onRestored = useCallback((ids: number[]) => updatePrefs((p) => ({ ...p, removed: dropRemoved(p.removed, ids) })), [updatePrefs]);
  const onModSort = useCallback((modSort: ModSort) => updatePrefs((p) => ({ ...p, modSort })), [updatePrefs]);
  const onNoteSeen = useCallback(() => updatePrefs((p) => ({ ...p, modsNoteSeen: true })), [updatePrefs]);
  const rowOf = useCallback((key: string) => latest.current.listStore.byKeyGet(key), []);
  const onPlay = useCallback((key: string) => latest.current.play(key), []);
  const current = useCallback(() => latest.current, []);
  const recheck = useCallback(() => void latest.current.listStore.reloadLocalGame(), []);
  const page: ModsFrameProps = {
    keep,
    latest: current,
    unsubscribed,
    tab,
    onTab: setTab,
    query,
    onQuery: setQuery,
    sort,
    onSort: setSort,
    map,
    onMap: setMap,
    maps: inputs.maps,
    list,
    rowOf,
    prefs,
    onModSort,
    onNoteSeen,
    clock: inputs.clock,
    onRemoved,
    onRestored,
    onPlay,
    playing: inputs.playing,
    steam,
    recheck,
    preview,
  };
  return { page, note: updatesNote(list.outdated) };
}
