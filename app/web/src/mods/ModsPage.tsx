// The Mods page: its tabs (Installed, Browse Workshop, Recently removed) and the search field
// they share; the store watches while the Installed or Browse Workshop tab is shown.
import { useEffect, useMemo } from "preact/hooks";
import { fetch_workshop_items, formatCount, sampleWorkshopItems } from "../bridge";
import { Icon } from "../frame/Icon";
import { useSteamStart } from "../frame/StartSteam";
import { activate } from "../frame/keys";
import "../styles/mods.css";
import { useStore } from "../root/useStore";
import { dayzMissing } from "../join/playing";
import { WorkshopItemCache } from "../workshop/itemCache";
import { WorkshopPage } from "../workshop/WorkshopPage";
import { InstalledTab } from "./InstalledTab";
import { currentRemoved, type SteamWait } from "./logic";
import { RecentlyRemoved } from "./RecentlyRemoved";
import { ModsStore } from "./store";
import { linkListStore, type ModsFrameProps, type ModsObjects, type ModsPageProps, type ModsTab } from "./useModsPage";

/** How often the page looks at Steam again while it isn't running or signed in. */
export const STEAM_RECHECK_MS = 3_000;

const TABS: [ModsTab, string][] = [
  ["installed", "Installed"],
  ["workshop", "Browse Workshop"],
  ["removed", "Recently removed"],
];

/**
 * The one store and item cache, made the first time the page opens. The store leaves out the
 * removed mods Steam hasn't taken back (the frame's set, those of earlier runs among them).
 */
function makeObjects(frame: ModsFrameProps): ModsObjects {
  const store = new ModsStore({ unsubscribedMods: frame.unsubscribed });
  linkListStore(store, frame.latest);
  const items = new WorkshopItemCache(async (ids) => {
    const now = frame.latest();
    if (now.list.source === "fixture") return sampleWorkshopItems(ids);
    return fetch_workshop_items(now.prefs.backendUrl || null, ids);
  });
  return { store, items };
}

export function ModsPage(frame: ModsFrameProps) {
  const objects = (frame.keep.current ??= makeObjects(frame));
  objects.store.joinName = () => frame.latest().joinName || null;
  const state = useStore(objects.store);
  const { list, steam } = frame;
  // What every Steam job of the page waits for: DayZ to close, and a Steam that is ready, or
  // the one a press of Start Steam is starting.
  const starting = useSteamStart(list.steamRunning).starting;
  const wait: SteamWait = useMemo(() => ({ gameRunning: list.gameRunning, steam, starting }), [list.gameRunning, steam, starting]);
  const props: ModsPageProps = { ...frame, ...objects, state, wait };
  const { store, tab, onTab, query, onQuery, prefs, clock, recheck } = props;

  useEffect(() => {
    if (tab === "removed") return;
    store.start();
    return () => store.stop();
  }, [tab, store]);

  // Steam may have stopped or started while another page showed: the page looks again as it
  // opens, rather than offer what it would refuse until the next focus or two-minute look.
  useEffect(() => recheck(), [recheck]);

  // A Steam started (or signed in to) while the page shows lets its actions work again within
  // seconds, not at the next focus or the local game's two-minute look.
  useEffect(() => {
    if (steam === "ready") return;
    const timer = setInterval(() => {
      if (typeof document === "undefined" || document.visibilityState !== "hidden") recheck();
    }, STEAM_RECHECK_MS);
    return () => clearInterval(timer);
  }, [steam, recheck]);

  const removedList = useMemo(() => currentRemoved(prefs.removed, clock), [prefs.removed, clock]);
  const installedCount = state.scan ? state.scan.mods.filter((m) => !state.unsubscribed.has(m.id)).length : null;
  const counts: Record<ModsTab, number | null> = { installed: installedCount, workshop: null, removed: removedList.length || null };

  return (
    <section class="list mods">
      <div class="md-top">
        <div class="vtabs" role="tablist" aria-label="Mods">
          {TABS.map(([key, label]) => (
            <div key={key} class={tab === key ? "vtab on" : "vtab"} role="tab" aria-selected={tab === key} {...activate(() => onTab(key))}>
              {label}
              {counts[key] !== null ? <span class="mono vtabs-n">{formatCount(counts[key]!)}</span> : null}
            </div>
          ))}
        </div>
        <label class="md-search">
          <Icon name="search" small />
          <input
            type="search"
            spellcheck={false}
            placeholder={tab === "workshop" ? "Search the Workshop" : "Search mods"}
            value={query}
            onInput={(e) => onQuery((e.currentTarget as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key !== "Escape") return;
              e.preventDefault();
              onQuery("");
            }}
          />
        </label>
      </div>
      {tab === "installed" ? (
        <InstalledTab {...props} />
      ) : tab === "workshop" ? (
        <WorkshopPage
          servers={list.servers}
          listVersion={list.listVersion}
          dict={list.dict}
          installed={list.installed}
          kept={list.unsubscribedKept}
          wait={wait}
          dayzMissing={dayzMissing(list)}
          steamRunning={list.steamRunning}
          query={query}
          sort={props.sort}
          onSort={props.onSort}
          map={props.map}
          onMap={props.onMap}
          maps={props.maps}
          items={props.items}
          onPlay={props.onPlay}
          playing={props.playing}
          store={store}
          state={state}
          open={props.preview?.workshop.open ?? null}
        />
      ) : (
        <RecentlyRemoved
          list={removedList}
          kept={list.unsubscribedKept}
          store={store}
          state={state}
          now={clock}
          wait={wait}
          steamRunning={list.steamRunning}
          onRestored={props.onRestored}
        />
      )}
    </section>
  );
}
