// The mods store: the one store of the installed mods and of every Steam job the Mods pages
// start. It holds the latest scan and the play history, follows its own download and a
// join's download through their progress events, runs the full check and the bulk removal,
// leaves out the removed mods Steam hasn't taken back (the frame's set of them, which it tells
// what each scan and removal found), and keeps one message line.
import {
  listenJoinProgress,
  listenModsProgress,
  mods_check,
  mods_check_cancel,
  mods_download,
  mods_download_cancel,
  mods_history,
  mods_remove,
  mods_remove_stop,
  mods_scan,
  type DownloadResult,
  type ItemInfo,
  type ModScan,
  type ModsHistory,
  type WantedMod,
} from "../bridge";
import { errorText } from "../list/formats";
import { storage } from "../prefs/prefs";
import { UnsubscribedMods } from "./unsubscribed";
import {
  finishRun,
  finishRunError,
  RateTracker,
  runProgress,
  shortName,
  STALL_MS,
  startRun,
  updatedNotices,
  type RemovalRun,
  type RunItem,
} from "./logic";

export const REFRESH_MS = 2_000;
export const VERSIONS_KEY = "twk.modVersions";

export const STOPPED_TEXT = "Stopped. Steam may still finish downloads it had already started.";
export const TEST_DOWNLOAD_TEXT = "Test mode: nothing was downloaded (the progress was simulated).";

export interface ModsJob {
  reason: string;
  ids: number[];
  items: ReadonlyMap<number, ItemInfo>;
  running: boolean;
  started: number;
  /** The download of a join, seen through its progress events. */
  join: boolean;
  /** Tells one job from the next. */
  seq: number;
}

export interface CheckState {
  phase: "idle" | "checking" | "done";
  done: number;
  total: number;
  problems: number[];
}

export interface ModsState {
  version: number;
  scan: ModScan | null;
  loading: boolean;
  error: string | null;
  history: ModsHistory | null;
  job: ModsJob | null;
  check: CheckState;
  /** The removed mods Steam hasn't taken back (their files may still be on disk), left out of the list. */
  unsubscribed: ReadonlySet<number>;
  run: RemovalRun | null;
  message: string | null;
  updated: number[];
}

/** Whether a download or a removal runs: Steam does one at a time, so neither starts beside the other. */
export function isBusy(state: Pick<ModsState, "job" | "run">): boolean {
  return !!(state.run?.running || state.job?.running);
}

const idleCheck: CheckState = { phase: "idle", done: 0, total: 0, problems: [] };

export interface ModsStoreOptions {
  now?: () => number;
  /** Whether the page is hidden (the window minimised or covered). */
  hidden?: () => boolean;
  storage?: () => Pick<Storage, "getItem" | "setItem"> | null;
  /** Where focus and visibility changes come from. */
  target?: { window: Pick<Window, "addEventListener" | "removeEventListener">; document: Pick<Document, "addEventListener" | "removeEventListener"> } | null;
  /** The removed mods left out of what the player has; the frame's, shared with its other views. */
  unsubscribedMods?: UnsubscribedMods;
}

type Listener = (state: ModsState) => void;

export class ModsStore {
  /** The name of the join flow's server, or nothing; set by the frame. */
  joinName: () => string | null = () => null;
  /**
   * Re-reads the local game once the mods on disk changed: after a download or a removal, and
   * when a scan finds a removed mod's folder gone or there again, or another version in it; set by
   * the frame.
   */
  afterJob: () => void = () => {};
  readonly rates = new RateTracker();
  readonly unsubscribedMods: UnsubscribedMods;

  private state: ModsState = {
    version: 0,
    scan: null,
    loading: false,
    error: null,
    history: null,
    job: null,
    check: idleCheck,
    unsubscribed: new Set(),
    run: null,
    message: null,
    updated: [],
  };
  private listeners = new Set<Listener>();
  private started = false;
  /** Grows at every start and stop, so that a subscription that resolves late ends at once. */
  private generation = 0;
  private scanning: Promise<void> | null = null;
  /** The scan asked for to follow the one under way. */
  private following: Promise<void> | null = null;
  private jobSeq = 0;
  private timer: ReturnType<typeof setInterval> | null = null;
  private ends: (() => void)[] = [];
  private readonly now: () => number;
  private readonly hidden: () => boolean;
  private readonly storage: () => Pick<Storage, "getItem" | "setItem"> | null;
  private readonly target: ModsStoreOptions["target"];

  constructor(opts: ModsStoreOptions = {}) {
    this.now = opts.now ?? (() => Date.now());
    this.hidden = opts.hidden ?? (() => typeof document !== "undefined" && document.visibilityState === "hidden");
    this.storage = opts.storage ?? storage;
    this.target = opts.target === undefined ? (typeof window === "undefined" ? null : { window, document }) : opts.target;
    this.unsubscribedMods = opts.unsubscribedMods ?? new UnsubscribedMods();
    this.state = { ...this.state, unsubscribed: this.unsubscribedMods.get().ids };
    // Both live as long as the page.
    this.unsubscribedMods.subscribe(({ ids }) => this.set({ unsubscribed: ids }));
  }

  get(): ModsState {
    return this.state;
  }

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  private set(change: Partial<ModsState>): void {
    this.state = { ...this.state, ...change, version: this.state.version + 1 };
    for (const fn of [...this.listeners]) fn(this.state);
  }

  // ---- watching ----

  start(): void {
    if (this.started) return;
    this.started = true;
    const gen = ++this.generation;
    void this.refresh(true);
    if (!this.state.history) {
      mods_history().then(
        (history) => this.set({ history }),
        () => {},
      );
    }
    const again = () => void this.refresh(false);
    if (this.target) {
      this.target.window.addEventListener("focus", again);
      this.target.document.addEventListener("visibilitychange", again);
      const t = this.target;
      this.ends.push(() => {
        t.window.removeEventListener("focus", again);
        t.document.removeEventListener("visibilitychange", again);
      });
    }
    const keep = (end: () => void) => {
      if (gen === this.generation) this.ends.push(end);
      else end();
    };
    listenModsProgress((items) => this.onProgress(items, false)).then(keep, () => {});
    listenJoinProgress((items) => this.onProgress(items, true)).then(keep, () => {});
    this.timer = setInterval(() => {
      const { scan, job } = this.state;
      if ((scan?.inFlight || job?.running) && !this.hidden()) void this.refresh(false);
    }, REFRESH_MS);
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.generation++;
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    for (const end of this.ends.splice(0)) end();
  }

  /** Scans now; nothing while a scan is under way (its promise is answered), or when not forced and hidden. */
  refresh(forced: boolean): Promise<void> {
    if (this.scanning) return this.scanning;
    if (!forced && this.hidden()) return Promise.resolve();
    if (forced && !this.state.scan) this.set({ loading: true });
    this.scanning = (async () => {
      try {
        const scan = await mods_scan();
        if (!scan || !Array.isArray(scan.mods)) throw "Tarnwick couldn't read the mods list.";
        this.acceptScan(scan);
      } catch (e) {
        this.set({ loading: false, error: errorText(e) });
      } finally {
        this.scanning = null;
      }
    })();
    return this.scanning;
  }

  /**
   * A scan that reads the folders after now. The one under way may have read them before a
   * download ended, so after a download it doesn't do: one more follows it.
   */
  private rescan(forced: boolean): Promise<void> {
    const under = this.scanning;
    if (!under) return this.refresh(forced);
    this.following ??= under.then(() => {
      this.following = null;
      return this.refresh(forced);
    });
    return this.following;
  }

  private acceptScan(scan: ModScan, extra: Partial<ModsState> = {}): void {
    const now = this.now();
    const job = this.state.job;
    const jobIds = new Set(job?.running ? job.ids : []);
    const tracked: number[] = [...jobIds];
    for (const m of scan.mods) {
      if (m.state.kind !== "downloading") continue;
      tracked.push(m.id);
      if (!jobIds.has(m.id)) this.rates.push(m.id, m.state.done, now);
    }
    this.rates.keep(tracked);
    const moved = this.unsubscribedMods.scanned(scan.mods);
    this.set({ scan, loading: false, error: null, updated: this.noteUpdates(scan), ...extra });
    if (moved) this.afterJob();
  }

  private noteUpdates(scan: ModScan): number[] {
    let stored: Record<string, number> = {};
    let before: string | null = null;
    const storage = this.storage();
    try {
      before = storage?.getItem(VERSIONS_KEY) ?? null;
      const parsed = JSON.parse(before ?? "{}");
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) stored = parsed;
    } catch {
      // an unreadable record counts as empty
    }
    const { updated, versions } = updatedNotices(scan.mods, stored);
    // Scans come every 2 s while Steam works and mostly change nothing: the record is
    // written only when it differs.
    const after = JSON.stringify(versions);
    if (after !== before) {
      try {
        storage?.setItem(VERSIONS_KEY, after);
      } catch {
        // a full or refused storage only costs a notice later
      }
    }
    if (!updated.length) return this.state.updated;
    return [...this.state.updated.filter((id) => !updated.includes(id)), ...updated];
  }

  private onProgress(items: ItemInfo[], fromJoin: boolean): void {
    const now = this.now();
    for (const i of items) if (i.done != null) this.rates.push(i.id, i.done, now);
    const job = this.state.job;
    if (job && job.join === fromJoin) {
      const merged = new Map(job.items);
      for (const i of items) merged.set(i.id, i);
      const ids = fromJoin ? [...job.ids, ...items.map((i) => i.id).filter((id) => !job.ids.includes(id))] : job.ids;
      this.set({ job: { ...job, ids, items: merged } });
    } else if (fromJoin && !job?.running) {
      const name = this.joinName();
      this.set({
        job: {
          reason: name ? `For ${shortName(name)}` : "For a server",
          ids: items.map((i) => i.id),
          items: new Map(items.map((i) => [i.id, i])),
          running: true,
          started: now,
          join: true,
          seq: ++this.jobSeq,
        },
      });
    }
  }

  /** Whether the running job's download of the mod has stopped moving. */
  stalled(id: number): boolean {
    const job = this.state.job;
    if (!job?.running || !job.ids.includes(id)) return false;
    const now = this.now();
    if (now - job.started < STALL_MS) return false;
    const item = job.items.get(id);
    if (!item || item.done == null) return true;
    return this.rates.idle(id, now) > STALL_MS;
  }

  // ---- downloads ----

  async download(mods: WantedMod[], reason: string, force: boolean): Promise<DownloadResult | null> {
    if (this.busy() || mods.length === 0) return null;
    const job: ModsJob = { reason, ids: mods.map((m) => m.id), items: new Map(), running: true, started: this.now(), join: false, seq: ++this.jobSeq };
    this.set({ job, message: null });
    void this.refresh(false);
    let result: DownloadResult | null = null;
    try {
      result = await mods_download(mods, force);
      const message = result.cancelled
        ? STOPPED_TEXT
        : result.failed.length
          ? result.failed.map((f) => f.message).join(" ")
          : result.dryRun.length
            ? TEST_DOWNLOAD_TEXT
            : null;
      this.set({ job: this.finished(job), message });
    } catch (e) {
      this.set({ job: this.finished(job), message: errorText(e) });
    }
    await this.rescan(true);
    if (this.state.job?.seq === job.seq) this.set({ job: null });
    this.afterJob();
    return result;
  }

  /** The job published as finished, unless a newer one took its place. */
  private finished(job: ModsJob): ModsJob | null {
    const now = this.state.job;
    return now?.seq === job.seq ? { ...now, running: false } : now;
  }

  /** The join left "downloading": its job goes, and the mods it fetched show as they are now. */
  joinIdle(): void {
    if (!this.state.job?.join) return;
    this.set({ job: null });
    void this.rescan(false);
  }

  stopJob(): void {
    void mods_download_cancel().catch(() => {});
  }

  async restore(mods: readonly RunItem[]): Promise<number[]> {
    if (!mods.length) return [];
    const reason = mods.length === 1 ? `Restoring ${mods[0].name}` : `Restoring ${mods.length} mods`;
    const result = await this.download(
      mods.map((m) => ({ id: m.id, size: m.size })),
      reason,
      false,
    );
    if (!result || result.cancelled) return [];
    const failed = new Set(result.failed.map((f) => f.id));
    const restored = mods.map((m) => m.id).filter((id) => !failed.has(id));
    this.unsubscribedMods.back(restored);
    void this.refresh(false);
    return restored;
  }

  // ---- check ----

  async check(): Promise<number[]> {
    if (this.state.check.phase === "checking") return [];
    this.set({ check: { phase: "checking", done: 0, total: this.state.scan?.mods.length ?? 0, problems: [] } });
    try {
      const result = await mods_check((done, total) => {
        if (this.state.check.phase === "checking") this.set({ check: { ...this.state.check, done, total } });
      });
      if (result.cancelled || !result.scan) {
        this.set({ check: idleCheck });
        return [];
      }
      this.acceptScan(result.scan);
      // The check walks the folders of removed mods that are still on disk too; it counts, as the
      // list does, only the mods the player has.
      const left = this.state.unsubscribed;
      const listed = result.scan.mods.filter((m) => !left.has(m.id));
      const n = listed.length;
      const problems = listed.filter((m) => m.state.kind === "problem").map((m) => m.id);
      this.set({ check: { phase: "done", done: n, total: n, problems } });
      return problems;
    } catch (e) {
      this.set({ check: idleCheck, message: errorText(e) });
      return [];
    }
  }

  cancelCheck(): void {
    void mods_check_cancel().catch(() => {});
  }

  dismissCheck(): void {
    this.set({ check: idleCheck });
  }

  // ---- removal ----

  busy(): boolean {
    return isBusy(this.state);
  }

  async removeMany(items: readonly RunItem[]): Promise<RemovalRun | null> {
    if (this.busy() || !items.length) return null;
    let run = startRun(items);
    this.set({ run, message: null });
    const versions = (ids: Iterable<number>) => {
      const wanted = new Set(ids);
      return items.filter((i) => wanted.has(i.id)).map((i) => ({ id: i.id, updated: i.updated }));
    };
    try {
      const result = await mods_remove(
        items.map((i) => i.id),
        (p) => {
          // The published run may have been marked as stopping meanwhile.
          run = runProgress(this.state.run?.running ? this.state.run : run, p.id, p.ok);
          this.set({ run });
          if (p.ok) this.unsubscribedMods.add(versions([p.id]));
        },
      );
      run = finishRun(this.state.run?.running ? this.state.run : run, { removed: result.removed, failed: result.failed, skipped: result.skipped, dryRun: result.dryRun.length > 0 });
    } catch (e) {
      run = finishRunError(this.state.run?.running ? this.state.run : run, errorText(e));
    }
    this.set({ run });
    if (run.dryRun) {
      // Test mode removes nothing: the mods left out while it ran come back at once.
      this.unsubscribedMods.forget(run.items.map((i) => i.id));
    } else if (run.ok.length) {
      this.unsubscribedMods.add(versions(run.ok));
      // The removal frees what Steam let go of at once.
      this.afterJob();
    }
    return run;
  }

  stopRun(): void {
    const run = this.state.run;
    if (!run?.running || run.stopping) return;
    this.set({ run: { ...run, stopping: true } });
    void mods_remove_stop().catch(() => {});
  }

  clearRun(): void {
    if (this.state.run && !this.state.run.running) this.set({ run: null });
  }

  // ---- small changes ----

  dismissUpdated(): void {
    this.set({ updated: [] });
  }

  clearMessage(): void {
    this.set({ message: null });
  }

  notify(text: string): void {
    this.set({ message: text });
  }
}
