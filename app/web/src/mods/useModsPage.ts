// The frame's wiring of the Mods page: the one mods store and Workshop item cache, the tab,
// the search text and the Browse Workshop sort and map kept for the window's life, the
// removed and restored actions on the preferences, the mods removed in earlier runs hidden at
// start and freed 8 s later, and the store's links to the join and the list store.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { fetch_workshop_items, formatSize, mods_free_removed, sampleWorkshopItems } from "../bridge";
import type { ListState, ListStore } from "../list/store";
import type { PreviewSwitches } from "../prefs/previewSwitches";
import type { ModSort, Prefs, RemovedMod } from "../prefs/prefs";
import { useStore } from "../root/useStore";
import { WorkshopItemCache } from "../workshop/itemCache";
import type { WorkshopSort } from "../workshop/logic";
import { addRemoved, dropRemoved } from "./logic";
import { ModsStore, type ModsState } from "./store";

export const FREE_REMOVED_AFTER_MS = 8_000;

export type ModsTab = "installed" | "workshop" | "removed";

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
  preview?: Pick<PreviewSwitches, "modsTab" | "modsOpen" | "modsQuery" | "modsView" | "modsFilter" | "workshop"> | null;
}

export interface ModsPageProps {
  store: ModsStore;
  state: ModsState;
  items: WorkshopItemCache;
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
  preview: ModsPageInputs["preview"];
}

export function useModsPage(inputs: ModsPageInputs): ModsPageProps {
  const { prefs, updatePrefs, list, listStore, preview } = inputs;
  const latest = useRef(inputs);
  latest.current = inputs;

  const store = useMemo(() => new ModsStore(), []);
  const items = useMemo(
    () =>
      new WorkshopItemCache(async (ids) => {
        const now = latest.current;
        if (now.list.source === "fixture") return sampleWorkshopItems(ids);
        return fetch_workshop_items(now.prefs.backendUrl || null, ids);
      }),
    [],
  );
  store.joinName = () => latest.current.joinName || null;
  store.afterJob = () => void latest.current.listStore.reloadLocalGame();

  const state = useStore(store);
  const [tab, setTab] = useState<ModsTab>(preview?.modsTab ?? "installed");
  const [query, setQuery] = useState(preview?.modsQuery ?? "");
  const [sort, setSort] = useState<WorkshopSort>(() => (preview?.workshop.sort as WorkshopSort) || "popular");
  const [map, setMap] = useState(preview?.workshop.map ?? "");

  // Mods removed in earlier runs stay hidden while Steam still shows them; their leftover
  // folders are freed a little after start, once the window has settled.
  useEffect(() => {
    const ids = latest.current.prefs.removed.map((r) => r.id);
    if (ids.length) store.hide(ids);
    const timer = setTimeout(() => {
      const now = latest.current.prefs.removed.map((r) => r.id);
      if (!now.length) return;
      mods_free_removed(now).then(
        (freed) => {
          if (freed > 0) {
            latest.current.notify(`Freed ${formatSize(freed)} from mods you removed.`);
            void store.refresh(true);
          }
        },
        () => {},
      );
    }, FREE_REMOVED_AFTER_MS);
    return () => {
      clearTimeout(timer);
      store.stop();
    };
  }, []);

  // A join's download leaves the downloads panel once the join stops downloading.
  useEffect(() => {
    if (inputs.joinPhase !== "downloading") store.joinIdle();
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

  return {
    store,
    state,
    items,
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
    preview,
  };
}
