// The list store: the server list, the mod dictionary, the backend's state, the player's local
// game and the owner profiles, in one state record that is replaced on every change. It shows
// the saved list at once, then keeps it current: a snapshot when due, deltas every 10 seconds,
// and back-off when the backend is busy or down. Rows are shared records that deltas and live
// results change in place; `listVersion` and `liveVersion` tell the views which kind of change
// happened.
import {
  cache_info,
  delay,
  direct_find,
  drop_cache,
  fetch_backend,
  fetch_delta,
  fetch_profiles,
  fixture_count,
  hasSampleFeatured,
  listenGame,
  listenLive,
  live_refresh,
  live_selected,
  live_visible,
  local_game,
  logLine,
  makeSampleList,
  read_cache,
  server_details,
  setSimulatedLive,
  startup_mark,
  store_cache,
  type CacheInfo,
  type DirectFound,
  type LocalGame,
  type OwnerProfile,
  type ServerDetails,
  type ServerInfo,
} from "../bridge";
import {
  applyDelta,
  bootChanged,
  emptyDictionary,
  errorText,
  finiteOr,
  intOr,
  isDelta,
  isObject,
  makeRowContext,
  readModsDictionary,
  readSnapshot,
  refreshSearchText,
  ServerFlags,
  type ListDelta,
  type ListIndexes,
  type ModsDictionary,
  type RowContext,
  type ServerRow,
} from "./formats";
import {
  dictionaryOf,
  dropFirstScreen,
  keepFirstScreen,
  keepRows,
  keptDictionary,
  listStamp,
  readFirstScreen,
  type FirstFigures,
  type FirstParts,
  type FirstScreen,
} from "./firstScreen";
import { applyLive, directRow, findServerRow, savedDirectRow, type SavedDirect } from "./live";

export type { ServerRow } from "./formats";
export { applyLive } from "./live";

/** A server's manual refresh: running, when it last answered (0: never) and whether that went well. */
export interface ManualRefresh {
  busy: boolean;
  at: number;
  ok: boolean;
}

export interface ListState {
  servers: ServerRow[];
  dict: ModsDictionary;
  listVersion: number;
  liveVersion: number;
  source: "none" | "cache" | "backend" | "fixture";
  backend: "unknown" | "ok" | "down";
  snapshotAt: number;
  syncedAt: number;
  gameRunning: boolean;
  /** The mods the player has: installed, without the removed mods Steam hasn't taken back. */
  installed: Set<number>;
  outdated: Set<number>;
  damaged: Set<number>;
  /** The mods the player removed that Steam hasn't taken back: a join subscribes to them again. */
  unsubscribed: ReadonlySet<number>;
  /** Of those, the ones whose files on disk are current: Steam keeps them, so a join downloads nothing. */
  unsubscribedKept: ReadonlySet<number>;
  gameVersion: string | null;
  dayzPath: string | null;
  /** The local game has answered once: until then a null `dayzPath` says nothing. */
  localRead: boolean;
  personaName: string | null;
  steamRunning: boolean;
  /** Steam is signed in (and online), as the local game last said; null until it has answered. */
  steamSignedIn: boolean | null;
  /** A Steam is installed; taken as so until the local game says otherwise. */
  steamInstalled: boolean;
  /** The Steam that Start Steam starts has never started (its first start takes minutes). */
  steamFirstStart: boolean;
  details: Map<string, ServerDetails>;
  profiles: Map<string, OwnerProfile>;
  manual: Map<string, ManualRefresh>;
  ready: boolean;
  /** While the first screen kept from the last start stands in for the list: its figures. */
  first: FirstFigures | null;
}

/** The set of removed mods the mods pages keep, as this store follows it. */
export interface UnsubscribedSource {
  get(): { ids: ReadonlySet<number> };
  subscribe(fn: (state: { ids: ReadonlySet<number> }) => void): () => void;
}

export interface BackendFailure {
  kind: "busy" | "offline" | "refused" | "bad";
  status: number;
  retryAfter: number;
}

type Listener = (state: ListState) => void;
type Doc = Record<string, unknown>;

const DELTA_EVERY_MS = 10_000;
const UNFOCUSED_DELTA_GAP_MS = 60_000;
const FRESH_SNAPSHOT_SECS = 300;
const DICT_MAX_AGE_SECS = 86_400;
const MAX_CATCH_UP_TICKS = 9;
const DOWN_AFTER_MS = 120_000;
const MIN_BUSY_WAIT_SECS = 5;
const MAX_RETRY_AFTER_SECS = 600;
const LOCAL_GAME_EVERY_MS = 120_000;
const PUSH_EVERY_MS = 30_000;
const LOG_ERROR_CHARS = 300;
const REDRAW_AFTER_OK_MS = 650;
const REDRAW_AFTER_FAIL_MS = 3_050;

const HTTP_STATUS = /HTTP (\d{3})\b/;
const RETRY_AFTER = /retry-after=(\d+)/;
const OFFLINE_TEXTS = /unreachable|read failed|\btimed? ?out|TimeoutError|AbortError|Failed to fetch|NetworkError/i;

/** Tells a busy, unreachable, refusing or broken backend apart by the failure's text. */
export function classifyFailure(error: unknown): BackendFailure {
  const text = errorText(error);
  const http = HTTP_STATUS.exec(text);
  if (http) {
    const status = Number(http[1]);
    const retry = RETRY_AFTER.exec(text);
    const retryAfter = retry ? Math.min(MAX_RETRY_AFTER_SECS, Number(retry[1])) : 0;
    const kind = status === 429 || status === 503 ? "busy" : status >= 500 ? "offline" : "refused";
    return { kind, status, retryAfter };
  }
  return { kind: OFFLINE_TEXTS.test(text) ? "offline" : "bad", status: 0, retryAfter: 0 };
}

/** A failed call, distinct from every answer including "unchanged" (null). */
const FAILED = Symbol("failed");
type Answer = string | null | typeof FAILED;

const STORE_SAMPLE_AFTER_FRAMES = 3;
/** Frames between a kept first screen and asking for the whole list: it draws, then shows. */
const FIRST_SCREEN_FRAMES = 2;
const FIRST_SCREEN_LONGEST_MS = 500;
/**
 * The longest a start's first rows wait for the local game's answer (asked for as the page
 * loads, so it is mostly in long before): with it, the version marks and "Same version as me"
 * hold from the first rows, instead of changing the screen just after them.
 */
const FIRST_GAME_WAIT_MS = 100;

/** The answer, or null when it fails or doesn't come within `ms`. */
function within<T>(answer: Promise<T>, ms: number): Promise<T | null> {
  return Promise.race([answer.catch(() => null), delay(ms).then(() => null)]);
}

/** Runs the work in a task of its own after that many display frames. */
function afterFrames(frames: number, work: () => void): void {
  if (frames === 0) setTimeout(work, 0);
  else requestAnimationFrame(() => afterFrames(frames - 1, work));
}

/** Whether two sets hold the same members. */
export function sameMembers<T>(a: ReadonlySet<T>, b: ReadonlySet<T>): boolean {
  if (a.size !== b.size) return false;
  for (const x of a) if (!b.has(x)) return false;
  return true;
}

/** Names a kept first screen by its view, its list and the local game's version it was drawn with. */
const keptName = (view: string, stamp: string, version: string | null) => JSON.stringify([view, stamp, version]);

const pageHidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";
const windowFocused = () => typeof document === "undefined" || document.hasFocus();

export class ListStore {
  private state: ListState = {
    servers: [],
    dict: emptyDictionary,
    listVersion: 0,
    liveVersion: 0,
    source: "none",
    backend: "unknown",
    snapshotAt: 0,
    syncedAt: 0,
    gameRunning: false,
    installed: new Set(),
    outdated: new Set(),
    damaged: new Set(),
    unsubscribed: new Set(),
    unsubscribedKept: new Set(),
    gameVersion: null,
    dayzPath: null,
    localRead: false,
    personaName: null,
    steamRunning: false,
    steamSignedIn: null,
    steamInstalled: true,
    steamFirstStart: false,
    details: new Map(),
    profiles: new Map(),
    manual: new Map(),
    ready: false,
    first: null,
  };
  private listeners = new Set<Listener>();
  /** The rows by key and by id, made when first asked for: a start's first rows need neither. */
  private indexes: ListIndexes | null = { byKey: new Map(), byId: new Map() };
  private indexedRows: readonly ServerRow[] = [];
  private wire: Doc | null = null;
  private rowCtx: RowContext = makeRowContext(null);
  private tick = 0;
  /** No live answer has changed a row since the list was read. */
  private asSaved = true;
  /** The kept first screen drawn at this start, until the whole list replaces it. */
  private shownFirst: FirstScreen | null = null;
  /** The view and list of the first screen kept in storage, as this page knows it. */
  private kept: string | null = null;
  private base = "";
  private fixture = false;
  private started = false;
  private profilesLoaded = false;
  private refreshing: Promise<void> | null = null;
  private lastReached = Date.now();
  private busyUntil = 0;
  private needSnapshot = false;
  private polling = false;
  private lastDeltaAt = 0;
  // Live-data members.
  private visible: string[] = [];
  private liveQueued = false;
  private manualInflight = new Map<string, Promise<void>>();
  private inflight = new Map<string, Promise<void>>();
  private direct = new Map<string, ServerRow>();
  /** The local game's fields to apply with the next list: the first rows are drawn with them. */
  private pendingGame: Partial<ListState> | null = null;
  /** The mods on disk as the local game last told them, removed ones included. */
  private onDisk: Pick<ListState, "installed" | "outdated" | "damaged"> = { installed: new Set(), outdated: new Set(), damaged: new Set() };

  /**
   * `unsubscribed`: the removed mods Steam hasn't taken back, whose files may still be on disk for
   * a while. Every page reads what the player has from this store, so they are left out here once.
   */
  constructor(unsubscribed?: UnsubscribedSource) {
    if (!unsubscribed) return;
    this.state.unsubscribed = unsubscribed.get().ids;
    // Both live as long as the page.
    unsubscribed.subscribe(({ ids }) => this.leaveOut(ids));
  }
  /** Answers asked for before `start`, so that they travel while the page draws its frame. */
  private early: {
    count: Promise<number | null>;
    game: Promise<LocalGame | null>;
    /** The saved documents, not asked for while a kept first screen stands in (see `prefetch`). */
    snapshot: Promise<string | null> | null;
    mods: Promise<string | null> | null;
    first: FirstScreen | null;
  } | null = null;

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  get(): ListState {
    return this.state;
  }

  /** Replaces the state record and tells the listeners; a change that changes nothing is dropped. */
  set(changes: Partial<ListState>): void {
    const current = this.state as unknown as Record<string, unknown>;
    if (Object.entries(changes).every(([key, value]) => Object.is(current[key], value))) return;
    this.state = { ...this.state, ...changes };
    for (const fn of [...this.listeners]) fn(this.state);
  }

  private rowIndexes(): ListIndexes {
    if (this.indexes) return this.indexes;
    const byKey = new Map<string, ServerRow>();
    const byId = new Map<number, ServerRow>();
    for (const row of this.indexedRows) {
      byKey.set(row.key, row);
      if (row.id >= 0) byId.set(row.id, row);
    }
    this.indexes = { byKey, byId };
    return this.indexes;
  }

  private get byKey(): Map<string, ServerRow> {
    return this.rowIndexes().byKey;
  }

  byKeyGet(key: string): ServerRow | undefined {
    return this.byKey.get(key) ?? this.direct.get(key);
  }

  /** Live queries and backend polls wait while DayZ runs or the page is hidden. */
  paused(): boolean {
    return this.state.gameRunning || pageHidden();
  }

  // ---- start ----

  /**
   * Asks at once for what `start` reads first (the fixture count and the saved documents): the
   * answers then come while the interface waits for its font and draws its first frame. With a
   * kept first screen both documents wait until that screen is drawn: they are read only then,
   * and carrying them, on the application's main thread, would compete with the first frames.
   */
  prefetch(view: string | null = null): void {
    if (this.early || this.started) return;
    const first = view === null ? null : readFirstScreen(view);
    const snapshot = first ? null : read_cache("snapshot");
    const mods = first ? null : read_cache("mods");
    snapshot?.catch(() => {});
    mods?.catch(() => {});
    const count = fixture_count().catch(() => null);
    const game = count.then((n) => local_game(typeof n === "number")).catch(() => null);
    this.early = { count, game, snapshot, mods, first };
  }

  async start(base: string): Promise<void> {
    if (this.started) return;
    this.started = true;
    this.base = base;
    listenLive((info) => this.onLive(info)).catch(() => {});
    listenGame((running) => {
      this.set({ gameRunning: running });
      if (!running) this.pollDelta();
    }).catch(() => {});
    if (typeof document !== "undefined") {
      document.addEventListener("visibilitychange", () => {
        if (!pageHidden()) this.pollDelta();
        if (!this.paused()) this.pushVisible(false);
      });
      window.addEventListener("focus", () => this.pollDelta());
    }

    const early = this.early;
    this.early = null;
    const first = this.showKeptFirstScreen(early);
    const count = await (early ? early.count : fixture_count().catch(() => null));
    this.fixture = typeof count === "number";
    const game = early?.game ?? local_game(this.fixture);
    // The whole list is asked for once the kept first screen is on screen.
    // (A hidden page draws no frames: then the list is read after a while all the same.)
    if (first) {
      await new Promise<void>((resolve) => {
        afterFrames(FIRST_SCREEN_FRAMES, resolve);
        setTimeout(resolve, FIRST_SCREEN_LONGEST_MS);
      });
    }
    const mods = early?.mods ?? read_cache("mods");
    // The local game's answer comes with the first whole list, in the same render.
    const answered = await within(game, FIRST_GAME_WAIT_MS);
    if (answered) this.pendingGame = this.localGameState(answered);
    const applied = await this.loadCache(Promise.all([early?.snapshot ?? read_cache("snapshot"), mods]));
    if (first) this.endFirstScreen(first, applied);
    if (!applied && typeof count === "number" && count > 0) this.useSample(count);
    if (this.pendingGame) this.set(this.takePendingGame());

    if (!answered) this.reloadLocalGame();
    setInterval(() => this.reloadLocalGame(), LOCAL_GAME_EVERY_MS);
    this.refresh(false);
    setInterval(() => this.pollDelta(), DELTA_EVERY_MS);
    setInterval(() => {
      this.pushVisible(false);
      if (!this.wire || this.needSnapshot) this.refresh(true);
    }, PUSH_EVERY_MS);
  }

  /** The generated list of measurement mode, kept in the cache for the next start. */
  private useSample(count: number): void {
    const list = makeSampleList(count);
    if (!hasSampleFeatured()) list.snapshot.featured = [];
    this.useSnapshot(list.snapshot as unknown as Doc, readModsDictionary(list.dictionary), "fixture");
    // Written once the first rows are on screen: a large list takes a while to turn into text,
    // and measurement mode times the start up to those rows.
    afterFrames(STORE_SAMPLE_AFTER_FRAMES, () => {
      store_cache("snapshot", JSON.stringify(list.snapshot)).catch(() => {});
      store_cache("mods", JSON.stringify(list.dictionary)).catch(() => {});
    });
  }

  /**
   * Draws the first screen kept from the last start, when one fits this start: from the page's
   * storage at once, so that the interface's first frame shows it. The whole list follows in
   * `start`. Answers the screen drawn, or null.
   */
  showKeptFirstScreen(early = this.early): FirstScreen | null {
    const first = early?.first;
    if (!first) return this.shownFirst;
    early.first = null;
    try {
      const { count, players, pinned, maps } = first;
      // Drawn as it was: with the version it was drawn with, until the local game answers.
      this.pendingGame = { gameVersion: first.version };
      this.useSnapshot(first.doc, dictionaryOf(first.dict), "cache", { count, players, pinned, maps });
      this.shownFirst = first;
    } catch (e) {
      this.pendingGame = null;
      logLine("warn", `kept first screen not usable: ${errorText(e)}`);
      dropFirstScreen();
    }
    return this.shownFirst;
  }

  /** The whole saved list has been read after the kept first screen: that screen now goes. */
  private endFirstScreen(first: FirstScreen, applied: boolean): void {
    this.shownFirst = null;
    if (applied && this.wire && listStamp(this.wire) === first.stamp) {
      this.kept = keptName(first.view, first.stamp, first.version);
      return;
    }
    // Made from another list: the record goes; with no list after all, neither do its rows stay.
    dropFirstScreen();
    if (!applied) {
      this.wire = null;
      this.tick = 0;
      this.indexes = null;
      this.indexedRows = [];
      this.set({ servers: [], source: "none", snapshotAt: 0, first: null, listVersion: this.state.listVersion + 1 });
    }
  }

  /**
   * True while the rows are the list as saved (from the cache or the backend, unchanged since)
   * and no first screen of it in that view is kept yet.
   */
  mayKeepFirstScreen(view: string): boolean {
    const source = this.state.source;
    if (!this.wire || this.state.first || (source !== "cache" && source !== "backend")) return false;
    if (!this.asSaved || this.tick !== intOr(this.wire.tick)) return false;
    return this.kept !== keptName(view, listStamp(this.wire), this.state.gameVersion);
  }

  /**
   * Keeps the first screen of the list as drawn now, for the next start: only a list as it came
   * from the cache or the backend (no delta, no live answer yet), in a view that doesn't follow
   * the clock or live answers. A refresh that saves a newer list draws it, and so keeps its own.
   */
  keepFirstScreen(view: string, { places, ...figures }: FirstParts): void {
    if (!this.wire || !this.mayKeepFirstScreen(view)) return;
    try {
      const stamp = listStamp(this.wire);
      const version = this.state.gameVersion;
      const rows = places.map((i) => this.state.servers[i]).filter((r) => r !== undefined);
      keepFirstScreen({ view, stamp, version, doc: keepRows(this.wire, places), dict: keptDictionary(this.state.dict, rows), ...figures });
      this.kept = keptName(view, stamp, version);
    } catch (e) {
      logLine("warn", `keeping the first screen: ${errorText(e)}`);
    }
  }

  private async loadCache(asked?: Promise<[string | null, string | null]>): Promise<boolean> {
    let snapshotText: string | null;
    let modsText: string | null;
    try {
      [snapshotText, modsText] = await (asked ?? Promise.all([read_cache("snapshot"), read_cache("mods")]));
    } catch {
      return false;
    }
    if (!snapshotText) return false;
    let dict = emptyDictionary;
    if (modsText) {
      try {
        dict = readModsDictionary(JSON.parse(modsText));
      } catch {
        drop_cache("mods").catch(() => {});
      }
    }
    try {
      const doc: unknown = JSON.parse(snapshotText);
      const dev = isObject(doc) && doc.dev === true;
      if (dev && !this.fixture) {
        drop_cache("snapshot").catch(() => {});
        drop_cache("mods").catch(() => {});
        return false;
      }
      this.useSnapshot(doc, dict, dev ? "fixture" : "cache");
      return true;
    } catch (e) {
      logLine("error", `saved list not usable, dropped: ${errorText(e)}`);
      drop_cache("snapshot").catch(() => {});
      return false;
    }
  }

  // ---- applying documents ----

  private useSnapshot(doc: unknown, dict: ModsDictionary, source: ListState["source"], first: FirstFigures | null = null): void {
    const rows = readSnapshot(doc, dict);
    const wire = doc as Doc;
    if (this.state.servers.length > 0) {
      const byKey = this.byKey;
      for (const row of rows) {
        const old = byKey.get(row.key);
        if (old) {
          row.ping = old.ping;
          row.liveMods = old.liveMods;
        }
      }
    }
    if (!this.state.ready) startup_mark("data").catch(() => {});
    setSimulatedLive(source === "fixture");
    this.wire = wire;
    this.rowCtx = makeRowContext(wire);
    this.tick = intOr(wire.tick);
    this.indexes = null;
    this.indexedRows = rows;
    this.asSaved = true;
    this.set({
      ...this.takePendingGame(),
      servers: rows,
      dict,
      source,
      snapshotAt: finiteOr(wire.at) * 1000,
      listVersion: this.state.listVersion + 1,
      ready: true,
      first,
    });
  }

  private tryUseSnapshot(doc: unknown, dict: ModsDictionary, source: ListState["source"]): boolean {
    try {
      this.useSnapshot(doc, dict, source);
      return true;
    } catch (e) {
      logLine("error", `snapshot from ${source} not usable: ${errorText(e)}`);
      return false;
    }
  }

  /** A new dictionary: new search texts, and so a new list (the search keeps an index per list). */
  private useDict(dict: ModsDictionary): void {
    if (dict === this.state.dict) return;
    refreshSearchText(this.state.servers, dict);
    this.set({ servers: [...this.state.servers], dict, listVersion: this.state.listVersion + 1 });
  }

  // ---- refresh ----

  /** A full refresh; a call while one runs shares it (its own arguments then have no effect). */
  refresh(forced: boolean, pushAfter = false): Promise<void> {
    if (this.refreshing) return this.refreshing;
    const run = (async () => {
      try {
        await this.doRefresh(forced);
      } catch (e) {
        logLine("error", `refresh: ${errorText(e)}`);
      } finally {
        this.refreshing = null;
        if (pushAfter) this.pushVisible(true);
      }
    })();
    this.refreshing = run;
    return run;
  }

  private async doRefresh(forced: boolean): Promise<void> {
    if ((this.paused() && !forced) || Date.now() < this.busyUntil) return;
    let ages: CacheInfo;
    try {
      ages = await cache_info();
    } catch (e) {
      logLine("error", `reading the cache age: ${errorText(e)}`);
      ages = { snapshotAgeSecs: null, modsAgeSecs: null };
    }

    let d = this.state.dict;
    const dictAge = ages.modsAgeSecs;
    if (dictAge == null || dictAge > DICT_MAX_AGE_SECS || (this.wire && this.wire.modsVer !== d.v) || d === emptyDictionary) {
      const r = await this.fetchDict(d);
      if (r === FAILED) return;
      d = r;
    }

    const snapshotAge = ages.snapshotAgeSecs;
    if (!forced && this.state.source === "cache" && snapshotAge != null && snapshotAge < FRESH_SNAPSHOT_SECS) {
      this.useDict(d);
      this.pollDelta();
      return;
    }

    for (let attempt = 0; ; attempt++) {
      const answer = await this.request("snapshot", () => fetch_backend("snapshot", this.base), true);
      if (answer === FAILED) {
        this.useDict(d);
        return;
      }
      if (answer !== null) {
        let doc: unknown = null;
        try {
          doc = JSON.parse(answer);
        } catch (e) {
          logLine("error", `reading the snapshot: ${errorText(e)}`);
        }
        const modsVer = isObject(doc) ? doc.modsVer : undefined;
        if (typeof modsVer === "number" && Number.isFinite(modsVer) && modsVer !== d.v) {
          const r = await this.fetchDict(d);
          if (r !== FAILED) d = r;
        }
        if (doc !== null && this.tryUseSnapshot(doc, d, "backend")) this.needSnapshot = false;
        else {
          drop_cache("snapshot").catch(() => {});
          this.needSnapshot = true;
        }
        return;
      }
      // "Unchanged" while no snapshot is held: the backend matched the tag of the saved copy, so
      // that copy is current. When it can't be used (a tag kept beside a document that can't be
      // read), drop both; without the tag the next answer brings the document.
      if (!this.wire && attempt === 0) {
        const saved = await this.readCachedSnapshot();
        if (saved !== null && this.tryUseSnapshot(saved, d, "backend")) {
          this.needSnapshot = false;
          return;
        }
        await drop_cache("snapshot").catch(() => {});
        continue;
      }
      this.needSnapshot = false;
      if (this.wire && this.tick !== intOr(this.wire.tick)) {
        // Deltas moved the rows on: back to the snapshot, and deltas catch up from there.
        this.tryUseSnapshot(this.wire, d, "backend");
      } else {
        this.useDict(d);
        if (this.state.source === "cache") this.set({ source: "backend" });
      }
      return;
    }
  }

  private async fetchDict(d: ModsDictionary): Promise<ModsDictionary | typeof FAILED> {
    let answer = await this.request("mod dictionary", () => fetch_backend("mods", this.base), true);
    if (answer === null && d === emptyDictionary) {
      // "Unchanged" while none is loaded: the backend matched the cached copy's tag, so that copy
      // is the current one. When it can't be read, drop it with its tag and ask again.
      const cached = await this.readCachedDict();
      if (cached) return cached;
      await drop_cache("mods").catch(() => {});
      answer = await this.request("mod dictionary", () => fetch_backend("mods", this.base), true);
    }
    if (answer === FAILED) return FAILED;
    if (answer === null) return d;
    try {
      return readModsDictionary(JSON.parse(answer));
    } catch (e) {
      logLine("error", `reading the mod dictionary: ${errorText(e)}`);
      drop_cache("mods").catch(() => {});
      return d;
    }
  }

  /** The saved snapshot document, or null when there is none, it isn't JSON or it is a sample list out of place. */
  private async readCachedSnapshot(): Promise<unknown> {
    try {
      const text = await read_cache("snapshot");
      if (!text) return null;
      const doc: unknown = JSON.parse(text);
      return isObject(doc) && doc.dev === true && !this.fixture ? null : doc;
    } catch {
      return null;
    }
  }

  private async readCachedDict(): Promise<ModsDictionary | null> {
    try {
      const text = await read_cache("mods");
      if (!text) return null;
      const dict = readModsDictionary(JSON.parse(text));
      return dict === emptyDictionary ? null : dict;
    } catch {
      return null;
    }
  }

  private async request(label: string, call: () => Promise<string | null>, snapshotCall: boolean): Promise<Answer> {
    try {
      const answer = await call();
      this.reached();
      return answer;
    } catch (e) {
      this.failed(label, e, snapshotCall);
      return FAILED;
    }
  }

  private reached(): void {
    this.lastReached = Date.now();
    if (this.state.backend === "down") logLine("info", "backend reachable again");
    if (this.state.backend !== "ok") this.set({ backend: "ok" });
  }

  private failed(label: string, error: unknown, snapshotCall: boolean): BackendFailure["kind"] {
    const failure = classifyFailure(error);
    const message = `${label} failed: ${errorText(error).slice(0, LOG_ERROR_CHARS)}`;
    const now = Date.now();
    switch (failure.kind) {
      case "offline":
        if ((snapshotCall && this.state.servers.length === 0) || now - this.lastReached >= DOWN_AFTER_MS) {
          if (this.state.backend !== "down") {
            logLine("warn", `can't reach the backend, showing the saved list (${message})`);
            this.set({ backend: "down", syncedAt: this.state.backend === "ok" ? this.lastReached : this.state.syncedAt });
          }
        } else logLine("warn", message);
        break;
      case "busy": {
        const wait = Math.max(MIN_BUSY_WAIT_SECS, failure.retryAfter);
        this.busyUntil = now + wait * 1000;
        this.lastReached = now;
        logLine("warn", `${message}; the backend is busy, waiting ${wait} s`);
        break;
      }
      default:
        this.reached();
        logLine("error", message);
    }
    return failure.kind;
  }

  // ---- deltas ----

  private parseDelta(text: string, label: string): ListDelta | null {
    let value: unknown;
    try {
      value = JSON.parse(text);
    } catch (e) {
      logLine("error", `${label}: ${errorText(e)}`);
      return null;
    }
    if (isDelta(value)) return value;
    logLine("error", `${label}: not a delta`);
    return null;
  }

  /** One delta poll when allowed: not while hidden, busy or already polling, and seldom while DayZ runs unfocused. */
  async pollDelta(): Promise<void> {
    const now = Date.now();
    // A kept first screen holds only the rows at the top: deltas wait for the whole list.
    if (pageHidden() || !this.wire || this.state.first || this.polling || now < this.busyUntil) return;
    if (this.state.gameRunning && !windowFocused() && now - this.lastDeltaAt < UNFOCUSED_DELTA_GAP_MS) return;
    this.lastDeltaAt = now;
    this.polling = true;
    try {
      await this.pollDeltaOnce();
    } catch (e) {
      logLine("error", `delta: ${errorText(e)}`);
      this.needSnapshot = true;
    } finally {
      this.polling = false;
    }
  }

  private async pollDeltaOnce(): Promise<void> {
    const answer = await this.request("newest delta", () => fetch_delta(null, this.base), false);
    if (answer === FAILED || answer === null || !this.wire) return;
    const newest = this.parseDelta(answer, "newest delta");
    if (!newest || bootChanged(this.wire, newest) || newest.tick < this.tick || newest.tick - this.tick > MAX_CATCH_UP_TICKS) {
      await this.refresh(true);
      return;
    }
    if (newest.tick === this.tick) return;

    const wire = this.wire;
    const from = this.tick;
    const deltas: ListDelta[] = [];
    for (let t = from + 1; t < newest.tick; t++) {
      let text: string | null;
      try {
        text = await fetch_delta(t, this.base);
      } catch (e) {
        const kind = this.failed(`delta ${t}`, e, false);
        if (errorText(e).includes("HTTP 410") || kind === "refused" || kind === "bad") await this.refresh(true);
        return;
      }
      const delta = text === null ? null : this.parseDelta(text, `delta ${t}`);
      if (!delta) {
        await this.refresh(true);
        return;
      }
      deltas.push(delta);
    }
    deltas.push(newest);
    // A snapshot applied while the deltas were on their way already holds what they bring.
    if (this.wire !== wire || this.tick !== from) return;

    let d = this.state.dict;
    let listChanged = false;
    let misfit = false;
    for (const delta of deltas) {
      const r = applyDelta(this.rowIndexes(), delta, d, this.rowCtx);
      if (!r) {
        logLine("error", `delta ${delta.tick} doesn't fit the list; fetching a fresh snapshot`);
        misfit = true;
        break;
      }
      d = r.dict;
      listChanged ||= r.listChanged;
      this.tick = delta.tick;
    }
    if (listChanged || d !== this.state.dict) {
      this.set({
        servers: [...this.byKey.values()],
        dict: d,
        listVersion: this.state.listVersion + 1,
        liveVersion: this.state.liveVersion + 1,
      });
    } else this.set({ liveVersion: this.state.liveVersion + 1 });
    if (misfit) await this.refresh(true);
  }

  // ---- owner profiles and the local game ----

  async loadProfiles(base: string): Promise<void> {
    if (this.profilesLoaded) return;
    this.profilesLoaded = true;
    try {
      const profiles = new Map<string, OwnerProfile>();
      for (const p of await fetch_profiles(base)) for (const key of p.servers) if (typeof key === "string") profiles.set(key, p);
      this.set({ profiles });
    } catch {
      // servers show without owner profiles
    }
  }

  /**
   * The mods the player has: those on disk without the removed ones Steam hasn't taken back; and
   * the removed ones whose files on disk are current, which Steam keeps when it subscribes again.
   */
  private playerMods(left = this.state.unsubscribed): Pick<ListState, "installed" | "outdated" | "damaged" | "unsubscribedKept"> {
    // The same mods keep the same sets, so that the rows aren't drawn again for nothing.
    const has = (onDisk: Set<number>, before: Set<number>) => {
      const kept = left.size ? new Set([...onDisk].filter((id) => !left.has(id))) : onDisk;
      return sameMembers(kept, before) ? before : kept;
    };
    const { installed, outdated, damaged } = this.onDisk;
    const current = new Set([...left].filter((id) => installed.has(id) && !outdated.has(id) && !damaged.has(id)));
    const before = this.state.unsubscribedKept;
    return {
      installed: has(installed, this.state.installed),
      outdated: has(outdated, this.state.outdated),
      damaged: has(damaged, this.state.damaged),
      unsubscribedKept: sameMembers(current, before) ? before : current,
    };
  }

  private leaveOut(ids: ReadonlySet<number>): void {
    const mods = this.playerMods(ids);
    if (this.pendingGame?.installed) Object.assign(this.pendingGame, mods);
    this.set({ ...mods, unsubscribed: ids });
  }

  /** The store's fields from the local game's answer. */
  private localGameState(g: LocalGame): Partial<ListState> {
    this.onDisk = { installed: new Set(g.installedMods ?? []), outdated: new Set(g.outdatedMods ?? []), damaged: new Set(g.damagedMods ?? []) };
    return {
      ...this.playerMods(),
      gameVersion: g.gameVersion ?? null,
      dayzPath: g.dayzPath ?? null,
      localRead: true,
      personaName: g.personaName ?? null,
      steamRunning: g.steamRunning ?? false,
      steamSignedIn: g.steamSignedIn ?? g.steamRunning ?? false,
      steamInstalled: g.steamInstalled ?? true,
      steamFirstStart: g.steamFirstStart ?? false,
    };
  }

  /** What is waiting to be applied with the next list (the local game's answer), taken once. */
  private takePendingGame(): Partial<ListState> {
    const pending = this.pendingGame ?? {};
    this.pendingGame = null;
    return pending;
  }

  async reloadLocalGame(): Promise<void> {
    try {
      this.set(this.localGameState(await local_game(this.fixture)));
    } catch {
      // keep what we had
    }
  }

  // ---- live data ----

  /** A live result: applied in place to its row; the views hear of it once per frame. */
  onLive(info: ServerInfo): void {
    const row = this.byKeyGet(info.key);
    if (!row) return;
    applyLive(row, info, Date.now());
    this.asSaved = false;
    if (this.liveQueued) return;
    this.liveQueued = true;
    requestAnimationFrame(() => {
      this.liveQueued = false;
      this.bumpLive();
    });
  }

  bumpLive(): void {
    this.set({ liveVersion: this.state.liveVersion + 1 });
  }

  setVisible(keys: string[]): void {
    this.visible = keys;
    this.pushVisible(false);
  }

  /** The visible rows of the list (never direct rows) go to the live service. */
  pushVisible(forced: boolean): void {
    if (this.paused()) return;
    const keys = this.visible.filter((k) => this.byKey.has(k));
    if (keys.length) live_visible(keys, forced);
  }

  setManual(key: string, entry: ManualRefresh): void {
    const manual = new Map(this.state.manual);
    manual.set(key, entry);
    this.set({ manual, liveVersion: this.state.liveVersion + 1 });
  }

  /**
   * The player's refresh of one server; a second press while it runs joins the first. A failed
   * answer is shown by the row's manual state only; the row keeps its values.
   */
  refreshOne(key: string): Promise<void> {
    if (this.paused() || !this.byKeyGet(key)) return Promise.resolve();
    const running = this.manualInflight.get(key);
    if (running) return running;
    const run = (async () => {
      const prev = this.state.manual.get(key);
      const before = { busy: false, at: prev?.at ?? 0, ok: prev?.ok ?? true };
      this.setManual(key, { ...before, busy: true });
      try {
        const info = await live_refresh(key);
        const row = this.byKeyGet(key);
        if (row && info.ok) {
          applyLive(row, info, Date.now());
          this.asSaved = false;
        }
        this.setManual(key, { busy: false, at: Date.now(), ok: info.ok });
        // Ends the row's "fresh" or "No answer" marks.
        setTimeout(() => this.bumpLive(), info.ok ? REDRAW_AFTER_OK_MS : REDRAW_AFTER_FAIL_MS);
      } catch {
        this.setManual(key, before);
      } finally {
        this.manualInflight.delete(key);
      }
    })();
    this.manualInflight.set(key, run);
    return run;
  }

  /** Asks for a fresh live answer of the drawer's server. */
  selectedTick(key: string): void {
    if (this.paused() || !windowFocused()) return;
    live_selected(key);
  }

  /** The drawer's (or a join's) description and mods, asked once per server while not paused. */
  loadDetails(key: string): Promise<void> {
    if (this.paused() || this.state.details.has(key)) return Promise.resolve();
    const running = this.inflight.get(key);
    if (running) return running;
    const run = this.fetchDetails(key).finally(() => this.inflight.delete(key));
    this.inflight.set(key, run);
    return run;
  }

  /** One details answer into `details`; a row without mods of its own takes the server's. Failures are dropped. */
  async fetchDetails(key: string): Promise<void> {
    let answer: ServerDetails | null;
    try {
      answer = await server_details(key, false);
    } catch {
      return;
    }
    if (!answer) return;
    const details = new Map(this.state.details);
    details.set(key, answer);
    const row = this.byKeyGet(key);
    if (row && row.mods.length === 0 && answer.mods.length > 0) row.liveMods = answer.mods;
    this.set({ details });
  }

  /** Finds a server from a typed address or a join link; answers its key or fails with the command's text. */
  async connectDirect(text: string): Promise<string> {
    const listed = findServerRow(this.state.servers, text);
    if (listed) return listed.key;
    const found = await direct_find(text);
    if (!this.byKey.has(found.key)) await this.addDirect(found);
    return found.key;
  }

  /** Keeps the row of a server found by address; its details tell whether it needs mods. */
  async addDirect(found: DirectFound): Promise<void> {
    const row = directRow(found, Date.now());
    this.direct.set(found.key, row);
    this.bumpLive();
    await this.fetchDetails(found.key);
    const details = this.state.details.get(found.key);
    if (details && details.mods.length === 0) {
      row.flags &= ~ServerFlags.modded;
      this.bumpLive();
    }
  }

  isDirect(key: string): boolean {
    return !this.byKey.has(key) && this.direct.has(key);
  }

  /** Whether a saved direct server needs finding again: not while paused, never for a listed one. */
  directMissing(key: string): boolean {
    if (this.paused() || this.byKey.has(key)) return false;
    const row = this.direct.get(key);
    return !row || (row.flags & ServerFlags.online) === 0;
  }

  /** Finds a saved direct server again by its key; one that doesn't answer shows under its saved name. */
  async restoreDirect(key: string, saved: SavedDirect): Promise<void> {
    try {
      const found = await direct_find(key);
      if (!this.byKey.has(found.key)) await this.addDirect(found);
    } catch {
      if (!this.direct.has(key)) this.direct.set(key, savedDirectRow(key, saved, Date.now()));
    }
    this.bumpLive();
  }
}
