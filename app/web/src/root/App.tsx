// The one root component: it holds the preferences and the page state, subscribes to the
// stores, runs the periodic work and places the frame's pieces and the pages.
import { useCallback, useEffect, useLayoutEffect, useMemo, useState } from "preact/hooks";
import {
  CloseGameControl,
  formatCount,
  join_dry_run,
  listenJoinLink,
  logLine,
  passwords_saved,
  startup_mark,
} from "../bridge";
import { Background } from "../frame/Background";
import { Icon } from "../frame/Icon";
import { activate } from "../frame/keys";
import { applyReducedEffects, sceneForMap, scenePicture } from "../frame/scenes";
import { ABOUT_TEXT, AppearancePanel, LATER_STEP, PlaceholderPanel, SettingsTabs, settingsTabs, type SettingsTab } from "../frame/Settings";
import { SideRail, type PageKey } from "../frame/SideRail";
import { useSubscription } from "../frame/useSubscription";
import { WelcomeScreen } from "../frame/WelcomeScreen";
import { DirectConnectDialog } from "../direct/DirectConnectDialog";
import { ServerDrawer } from "../drawer/ServerDrawer";
import { useServerDrawer } from "../drawer/useServerDrawer";
import { GameSettingsPage, savedPasswordEntries } from "../game/GameSettingsPage";
import { useDayzName } from "../game/useDayzName";
import { FiltersPanel } from "../list/FiltersPanel";
import { mapChoices, pickFeatured, playedAt, type FilterContext, type ServerFilters, type ServerSort } from "../list/filters";
import { firstScreenParts, firstScreenView } from "../list/firstScreen";
import { MyServersShelf } from "../list/MyServersShelf";
import { ServerTable } from "../list/ServerTable";
import { PINGS_PAUSED, type ServerViewContext } from "../list/ServerTableRow";
import { useListOrder } from "../list/useListOrder";
import { dayzMissing } from "../join/playing";
import { sampleJoinView } from "../join/preview";
import { ContinueSlot, JoinPasswordPrompt, useJoinFlow } from "../join/useJoinFlow";
import { addHistory, savePrefs, type Prefs } from "../prefs/prefs";
import { LazyModsPage } from "../mods/LazyModsPage";
import { useModsPage } from "../mods/useModsPage";
import { PromotePage } from "../promote/PromotePage";
import { useUpdate } from "../update/useUpdate";
import { FrameReport, ReportLink } from "../report/FrameReport";
import { useStore } from "./useStore";
import { currentPrefs, featuredOffset, hooks, initialPrefs, joinFlow, listStore, setCurrentPrefs, startKeepsFirstScreen, switches, unsubscribedMods } from "./wiring";

const CLOCK_MS = 60_000;
const TOAST_MS = 2_600;
const OFFLINE_PREVIEW_AGO_MS = 120_000;
const DIRECT_RESTORE_AFTER_MS = 2_000;
const DIRECT_RESTORE_EVERY_MS = 60_000;
const DIRECT_RECENT_KEPT = 5;

const markList = () => void startup_mark("list").catch(() => {});
const refreshOne = (key: string) => void listStore.refreshOne(key);
const setVisible = (keys: string[]) => listStore.setVisible(keys);
const retry = () => void listStore.refresh(true);
const refreshAll = () => void listStore.refresh(true, true);
const byKey = (key: string) => listStore.byKeyGet(key);
const connectDirect = (text: string) => listStore.connectDirect(text);

/** The preferences with a direct server's name and game port noted (kept in its place when known). */
function rememberDirect(p: Prefs, key: string): Prefs {
  const row = listStore.byKeyGet(key);
  if (!row || !listStore.isDirect(key)) return p;
  return { ...p, directServers: { ...p.directServers, [key]: { name: row.name, gamePort: row.gamePort } } };
}

const firstPage = (): PageKey => switches.page ?? "servers";
const firstTab = (): SettingsTab =>
  (settingsTabs as readonly string[]).includes(switches.section ?? "") ? (switches.section as SettingsTab) : "Appearance";

export function App() {
  const [prefs, setPrefs] = useState<Prefs>(initialPrefs);
  const [page, setPage] = useState<PageKey>(firstPage);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>(firstTab);
  const [directOpen, setDirectOpen] = useState(false);
  const [reportOpen, setReportOpen] = useState(false);
  const [toast, setToast] = useState<string | null>(null);
  const [testMode, setTestMode] = useState(false);
  const [savedPasswords, setSavedPasswords] = useState<string[]>([]);
  const [welcomeFinished, setWelcomeFinished] = useState(false);
  const [clock, setClock] = useState(() => Date.now());

  const list = useStore(listStore);
  setCurrentPrefs(prefs);

  const updatePrefs = useCallback((change: (p: Prefs) => Prefs) => {
    setPrefs((old) => {
      const next = change(old);
      savePrefs(next);
      setCurrentPrefs(next);
      return next;
    });
  }, []);
  const showToast = useCallback((text: string) => setToast(text), []);
  hooks.joined = (key, name) => updatePrefs((p) => ({ ...addHistory(p, key, name), continueHidden: "" }));
  hooks.notify = showToast;

  const joinView = useStore(joinFlow);
  const dropSavedPassword = useCallback((key: string) => setSavedPasswords((keys) => keys.filter((k) => k !== key)), []);
  const drawer = useServerDrawer(listStore, {
    onServersPage: page === "servers",
    joinPhase: joinView.phase,
    notify: showToast,
    onForgotten: dropSavedPassword,
  });
  const selectServer = drawer.open;
  const join = useJoinFlow(joinFlow, joinView, {
    gameRunning: list.gameRunning,
    dayzMissing: dayzMissing(list),
    openDrawer: drawer.open,
    notify: showToast,
  });
  const playServer = join.play;
  const toggleFavourite = useCallback(
    (key: string) =>
      updatePrefs((p) => ({
        ...p,
        favourites: p.favourites.includes(key) ? p.favourites.filter((k) => k !== key) : [...p.favourites, key],
      })),
    [],
  );
  const setFilters = useCallback((filters: ServerFilters) => updatePrefs((p) => ({ ...p, filters })), []);
  const setSort = useCallback((sort: ServerSort) => updatePrefs((p) => ({ ...p, sort })), []);
  const setFavouritesFirst = useCallback((favouritesFirst: boolean) => updatePrefs((p) => ({ ...p, favouritesFirst })), []);
  const setServers = useCallback((favourites: string[]) => updatePrefs((p) => ({ ...p, favourites })), []);
  const browse = useCallback(() => updatePrefs((p) => ({ ...p, serversView: "list" })), []);
  const openDirect = useCallback(() => setDirectOpen(true), []);
  const closeDirect = useCallback(() => setDirectOpen(false), []);
  const closeReport = useCallback(() => setReportOpen(false), []);
  // A server found in the dialog: remembered, starred when asked, then played.
  const directConnected = useCallback((key: string, typed: string, addToMyServers: boolean) => {
    setDirectOpen(false);
    updatePrefs((p) => {
      const next = rememberDirect(p, key);
      const directRecent = [typed, ...p.directRecent.filter((t) => t !== typed)].slice(0, DIRECT_RECENT_KEPT);
      const favourites = addToMyServers && !p.favourites.includes(key) ? [...p.favourites, key] : p.favourites;
      return { ...next, directRecent, favourites };
    });
    playServer(key);
  }, [playServer]);
  const promote = useCallback(() => {
    setPage("promote");
    drawer.close();
  }, []);
  const choosePage = useCallback((next: PageKey) => {
    setPage(next);
    drawer.close();
  }, []);
  const forgetPassword = drawer.forget;

  // The local game may have changed while the window was in the background.
  useEffect(() => {
    const onFocus = () => listStore.reloadLocalGame();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, []);

  // Test mode.
  useEffect(() => {
    join_dry_run().then(setTestMode, () => {});
  }, []);

  // A downloaded update.
  const update = useUpdate();

  // Start: the "paint" mark on the first frame after the mount (asked for before that frame
  // is drawn, as effects run only after it), the list store, and the clock.
  useLayoutEffect(() => {
    requestAnimationFrame(() => void startup_mark("paint").catch(() => {}));
  }, []);
  useEffect(() => {
    listStore.start(initialPrefs.backendUrl);
    listStore.loadProfiles(initialPrefs.backendUrl);
    const timer = setInterval(() => setClock(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, []);

  // Reduced effects follow the preference at once.
  useEffect(() => applyReducedEffects(prefs.reduceEffects), [prefs.reduceEffects]);

  const drawerRow = drawer.row;

  // What the filters, the sort and the rows read besides the rows themselves.
  const favourites = useMemo(() => new Set(prefs.favourites), [prefs.favourites]);
  const played = useMemo(() => playedAt(prefs.history), [prefs.history]);
  // The game's version counts only for "Same version as me": without that tick a new version
  // would sort the whole list again for the same order.
  const versionFilter = prefs.filters.sameVersion ? list.gameVersion : null;
  const filterCtx = useMemo<FilterContext>(
    () => ({ favourites, played, gameVersion: versionFilter, favouritesFirst: prefs.favouritesFirst }),
    [favourites, played, versionFilter, prefs.favouritesFirst],
  );
  const { servers: ordered, order, pinned, press: pressList } = useListOrder({
    servers: list.servers,
    listVersion: list.listVersion,
    liveVersion: list.liveVersion,
    filters: prefs.filters,
    sort: prefs.sort,
    ctx: filterCtx,
    now: clock,
  });
  const maps = useMemo(
    () => mapChoices(list.servers, prefs.filters, filterCtx),
    [list.listVersion, list.servers, prefs.filters, filterCtx],
  );
  const featured = useMemo(() => pickFeatured(list.servers, featuredOffset), [list.listVersion, list.servers]);
  // While the first screen kept from the last start stands in, its figures are the whole list's.
  const first = list.first;
  const shownMaps = first ? first.maps : maps;
  const shownPinned = first ? first.pinned : pinned;
  const scrollKey = JSON.stringify([prefs.filters, prefs.sort, prefs.favouritesFirst]);
  const viewCtx = useMemo<ServerViewContext>(
    () => ({
      dict: list.dict,
      installed: list.installed,
      outdated: list.outdated,
      damaged: list.damaged,
      unsubscribed: list.unsubscribed,
      unsubscribedKept: list.unsubscribedKept,
      toRepair: joinView.toRepair,
      joinKey: join.downloadKey,
      joinPct: join.downloadPct,
      game: join.game,
      favourites,
      played,
      gameVersion: list.gameVersion,
      now: clock,
      profiles: list.profiles,
    }),
    [list.dict, list.installed, list.outdated, list.damaged, list.unsubscribed, list.unsubscribedKept, joinView.toRepair, join.downloadKey, join.downloadPct, join.game, favourites, played, list.gameVersion, clock, list.profiles],
  );

  // The preview's row switch: open the drawer on the row at that position once the rows are there.
  useEffect(() => {
    const at = switches.open;
    if (at === null || at < 0 || order.length <= at) return;
    if (drawer.selectedKey && listStore.byKeyGet(drawer.selectedKey)) return;
    const row = ordered[order[at]];
    selectServer(row.key);
    if (switches.join !== null) joinFlow.preview(sampleJoinView(switches.join, row));
  }, [order]);

  // The first screen of a list as read, kept for the next start (the store says when it may be),
  // and kept again once the local game's version is known, when it wasn't.
  const keepsFirst = page === "servers" && startKeepsFirstScreen(prefs);
  useEffect(() => {
    const view = firstScreenView(prefs);
    // (An order held under a press may still be of the list before.)
    if (!keepsFirst || first || !list.ready || ordered !== list.servers || !listStore.mayKeepFirstScreen(view)) return;
    listStore.keepFirstScreen(view, firstScreenParts(list.servers, prefs, { order, pinned, maps }));
  }, [keepsFirst, ordered, order, pinned, maps, first, list.gameVersion]);

  // The saved passwords, read again each time the Game tab opens.
  const gameTabShown = page === "settings" && settingsTab === "Game";
  const dayzName = useDayzName(gameTabShown, list.dayzPath);
  useEffect(() => {
    if (gameTabShown) passwords_saved().then(setSavedPasswords, () => {});
  }, [gameTabShown]);

  // A toast clears itself; a different text starts the wait again.
  useEffect(() => {
    if (toast === null) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  // Saved direct favourites come back after a restart or once they answer again.
  useEffect(() => {
    const restore = () => {
      const p = currentPrefs;
      for (const key of p.favourites) {
        const entry = p.directServers[key];
        if (entry && listStore.directMissing(key)) listStore.restoreDirect(key, entry);
      }
    };
    let every: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      restore();
      every = setInterval(restore, DIRECT_RESTORE_EVERY_MS);
    }, DIRECT_RESTORE_AFTER_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [prefs.favourites]);

  // Join links: find the server, then show its drawer; the join waits for Play.
  useSubscription(() =>
    listenJoinLink((text) => {
      listStore.connectDirect(text).then(
        (key) => {
          if (listStore.isDirect(key)) updatePrefs((p) => rememberDirect(p, key));
          setPage("servers");
          selectServer(key);
        },
        () => showToast("That server didn't answer. It may be offline."),
      );
    }),
  );

  const mods = useModsPage({
    prefs,
    updatePrefs,
    list,
    listStore,
    maps,
    clock,
    notify: showToast,
    play: (key) => {
      setPage("servers");
      playServer(key);
    },
    joinName: joinView.name || null,
    joinPhase: joinView.phase,
    playing: joinView.playing,
    testMode,
    unsubscribed: unsubscribedMods,
    preview: switches,
  });

  const welcomeShown = !prefs.welcomed || (switches.firstRun && !welcomeFinished);
  const reloadLocal = useCallback(() => listStore.reloadLocalGame(), []);
  const finishWelcome = useCallback(() => {
    setWelcomeFinished(true);
    updatePrefs((p) => ({ ...p, welcomed: true }));
  }, []);
  const setProfile = useCallback((profile: string) => updatePrefs((p) => ({ ...p, profile })), []);

  if (welcomeShown) {
    return (
      <>
        <Background />
        <div class="app fr-wrap">
          <WelcomeScreen
            dayzPath={list.dayzPath}
            steamRunning={list.steamRunning}
            steamSignedIn={list.steamSignedIn !== false}
            steamInstalled={list.steamInstalled}
            steamFirstStart={list.steamFirstStart}
            name={prefs.profile}
            dayzName={dayzName}
            onName={setProfile}
            onRecheck={reloadLocal}
            onDone={finishWelcome}
          />
        </div>
      </>
    );
  }

  const notes = mods.note ? { mods: mods.note } : {};
  const playerName = prefs.profile.trim() || dayzName || "Survivor";

  const statusNote = list.gameRunning ? (
    <>
      <span class="stale-t" title={PINGS_PAUSED}>
        {PINGS_PAUSED}{" "}
      </span>
      <CloseGameControl compact />
    </>
  ) : list.source === "fixture" && !switches.site ? (
    "Sample list (development)"
  ) : testMode && !switches.site ? (
    "Test mode: Play never downloads or starts DayZ"
  ) : null;
  const offline =
    list.backend === "down" && list.source !== "fixture"
      ? { since: list.syncedAt || list.snapshotAt }
      : switches.offline
        ? { since: clock - OFFLINE_PREVIEW_AGO_MS }
        : null;

  const serversHeader = (
    <>
      <div class="vtabs" role="tablist">
        <div
          class={prefs.serversView === "list" ? "vtab on" : "vtab"}
          role="tab"
          aria-selected={prefs.serversView === "list"}
          {...activate(() => updatePrefs((p) => ({ ...p, serversView: "list" })))}
        >
          All servers
        </div>
        <div
          class={prefs.serversView === "shelf" ? "vtab on" : "vtab"}
          role="tab"
          aria-selected={prefs.serversView === "shelf"}
          {...activate(() => updatePrefs((p) => ({ ...p, serversView: "shelf" })))}
        >
          <Icon name="star" small />
          My servers
          {prefs.favourites.length ? <span class="mono vtabs-n">{formatCount(prefs.favourites.length)}</span> : null}
        </div>
      </div>
      <button type="button" class="btn" title="Join a server by its IP address" aria-label="Direct connect" onClick={openDirect}>
        <Icon name="ext" />
        <span class="btn-t">Direct connect</span>
      </button>
    </>
  );

  let content;
  if (page === "servers") {
    content = (
      <section class="list">
        <ContinueSlot
          prefs={prefs}
          list={list}
          byKey={byKey}
          view={joinView}
          game={join.game}
          onPlay={playServer}
          onHide={(continueHidden) => updatePrefs((p) => ({ ...p, continueHidden }))}
        />
        {prefs.serversView === "shelf" ? (
          <MyServersShelf
            favourites={prefs.favourites}
            recent={prefs.history}
            byKey={byKey}
            nameOf={(key) => prefs.history.find((h) => h.key === key)?.name ?? prefs.directServers[key]?.name ?? key}
            ctx={viewCtx}
            tabs={serversHeader}
            onVisible={setVisible}
            onDetails={selectServer}
            onPlay={playServer}
            onSetServers={setServers}
            onBrowse={browse}
            onDirect={openDirect}
            now={clock}
            listReady={list.ready}
            onFirstRows={markList}
          />
        ) : (
          <ServerTable
            servers={ordered}
            rows={order}
            total={first?.count}
            players={first?.players}
            pinned={shownPinned}
            featured={featured}
            ctx={viewCtx}
            sort={prefs.sort}
            selectedKey={drawerRow ? drawerRow.key : null}
            live={list.liveVersion}
            manual={list.manual}
            note={statusNote}
            offline={offline}
            update={update.version}
            now={clock}
            scrollKey={scrollKey}
            tabs={serversHeader}
            onSort={setSort}
            onSelect={selectServer}
            onFav={toggleFavourite}
            onRefresh={refreshOne}
            onRefreshAll={refreshAll}
            onPlay={playServer}
            onVisible={setVisible}
            onFirstRows={markList}
            onRetry={retry}
            onUpdate={update.restart}
            onPromote={promote}
            onPress={pressList}
          />
        )}
      </section>
    );
  } else if (page === "mods") {
    content = <LazyModsPage {...mods.page} />;
  } else if (page === "settings") {
    content =
      settingsTab === "Game" ? (
        <GameSettingsPage
          dayzPath={list.dayzPath}
          gameRunning={list.gameRunning}
          dayzName={dayzName}
          profile={prefs.profile}
          windowMode={prefs.windowMode}
          disablePause={prefs.noPause}
          extraLaunch={prefs.extraLaunch}
          onProfile={setProfile}
          onWindow={(on) => updatePrefs((p) => ({ ...p, windowMode: on }))}
          onPause={(on) => updatePrefs((p) => ({ ...p, noPause: on }))}
          onExtraLaunch={(extraLaunch) => updatePrefs((p) => ({ ...p, extraLaunch }))}
          savedPasswords={savedPasswordEntries(savedPasswords, byKey, prefs)}
          onForgetPassword={forgetPassword}
        />
      ) : settingsTab === "Appearance" ? (
        <AppearancePanel reduce={prefs.reduceEffects} onChange={(on) => updatePrefs((p) => ({ ...p, reduceEffects: on }))} />
      ) : settingsTab === "About" ? (
        <PlaceholderPanel title="About" line={ABOUT_TEXT} />
      ) : (
        <PlaceholderPanel title={settingsTab} line={LATER_STEP} />
      );
  } else {
    content = (
      <PromotePage base={prefs.backendUrl} servers={list.servers} listVersion={list.listVersion} byKey={byKey} preview={switches.promote} />
    );
  }

  return (
    <>
      <Background />
      <div class="app">
        <SideRail
          page={page}
          onPage={choosePage}
          notes={notes}
          playerName={playerName}
          onNameChip={() => {
            setPage("settings");
            setSettingsTab("Game");
            drawer.close();
          }}
          foot={<ReportLink onOpen={() => setReportOpen(true)} />}
        >
          {page === "servers" && prefs.serversView === "list" ? (
            <FiltersPanel
              filters={prefs.filters}
              maps={shownMaps}
              gameKnown={list.gameVersion !== null}
              onChange={setFilters}
              favouritesFirst={prefs.favouritesFirst}
              onFavouritesFirst={setFavouritesFirst}
            />
          ) : null}
          {page === "settings" ? <SettingsTabs active={settingsTab} onTab={setSettingsTab} /> : null}
        </SideRail>
        {content}
        {drawerRow ? (
          <ServerDrawer
            row={drawerRow}
            details={list.details.get(drawerRow.key)}
            dict={list.dict}
            installed={list.installed}
            outdated={list.outdated}
            damaged={list.damaged}
            unsubscribed={list.unsubscribed}
            unsubscribedKept={list.unsubscribedKept}
            gameVersion={list.gameVersion}
            scene={scenePicture(sceneForMap(drawerRow.mapLabel))}
            view={joinView}
            game={join.game}
            steamRunning={list.steamRunning}
            passwordSaved={drawer.passwordSaved}
            profile={list.profiles.get(drawerRow.key)}
            favourite={favourites.has(drawerRow.key)}
            now={clock}
            onClose={drawer.close}
            onPlay={() => join.drawerPlay(drawerRow.key)}
            onCancel={() => joinFlow.cancel()}
            onJoinAnyway={() => joinFlow.joinAnyway()}
            onRepair={() => joinFlow.repairAndJoin()}
            onFavourite={() => toggleFavourite(drawerRow.key)}
            onForget={() => drawer.forget(drawerRow.key)}
          />
        ) : null}
        <JoinPasswordPrompt flow={joinFlow} view={joinView} nameOf={(key) => listStore.byKeyGet(key)?.name} />
        {directOpen ? (
          <DirectConnectDialog
            recent={prefs.directRecent}
            onFind={connectDirect}
            onConnected={directConnected}
            onCancel={closeDirect}
          />
        ) : null}
      </div>
      {reportOpen ? <FrameReport page={page} drawerKey={drawerRow?.key ?? null} list={listStore} join={joinView} onClose={closeReport} /> : null}
      {toast !== null ? (
        <div class="toast glass" role="status">
          {toast}
        </div>
      ) : null}
    </>
  );
}
