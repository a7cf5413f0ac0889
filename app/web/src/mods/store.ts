// The mods store: the one store of the installed mods and of every Steam job the Mods pages
// start. It holds the latest scan and the play history, follows its own download and a
// join's download through their progress events, runs the full check and the bulk removal,
// leaves out the removed mods Steam hasn't taken back (the frame's set of them, which it tells
// what each scan and removal found), and keeps one notice per tab, each gone once its cause is.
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
  namesAndMore,
  RateTracker,
  runProgress,
  runRefused,
  causeOf,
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
/** Names shown in a notice before " and {n} more". */
const NAMES_SHOWN = 4;

/** The Mods page's tabs; each shows the notices of what was done on it. */
export type ModsTab = "installed" | "workshop" | "removed";

/**
 * What a notice is about, when it is about a state that ends: DayZ running, Steam not running or
 * not signed in, or Tarnwick busy with Steam. Such a notice goes when that state does.
 */
export type NoticeCause = "game" | "steam" | "busy";

export interface Notice {
  text: string;
  cause: NoticeCause | null;
  /** The store's order of results (notices, checks, "Updated" notes): the newest shows. */
  seq: number;
}

export type Notices = Readonly<Record<ModsTab, Notice | null>>;

const noNotices: Notices = { installed: null, workshop: null, removed: null };

/** "Restored: A, B", "Subscribed again: C and 2 more". */
export const namesNotice = (what: string, names: readonly string[]) => `${what}: ${namesAndMore(names, NAMES_SHOWN)}`;

export interface ModsJob {
  reason: string;
  ids: number[];
  items: ReadonlyMap<number, ItemInfo>;
  running: boolean;
  started: number;
  /** The download of a join, seen through its progress events. */
  join: boolean;
  /** The tab whose press started it: its notices go there. */
  tab: ModsTab;
  /** Tells one job from the next. */
  seq: number;
}

export interface CheckState {
  phase: "idle" | "checking" | "done";
  done: number;
  total: number;
  problems: number[];
  /** The listed mods it checked. */
  ids: number[];
  /** When it started or ended, in the store's order of results. */
  seq: number;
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
  notices: Notices;
  updated: number[];
  /** When the newest "Updated" note came, in the store's order of results. */
  updatedSeq: number;
}

/** Whether a download or a removal runs: Steam does one at a time, so neither starts beside the other. */
export function isBusy(state: Pick<ModsState, "job" | "run">): boolean {
  return !!(state.run?.running || state.job?.running);
}

const idleCheck: CheckState = { phase: "idle", done: 0, total: 0, problems: [], ids: [], seq: 0 };

/** The listed mods (the removed ones Steam hasn't taken back left out) whose files the scan finds damaged. */
export function damagedListed(scan: ModScan, left: ReadonlySet<number>): Set<number> {
  return new Set(scan.mods.filter((m) => m.state.kind === "problem" && !left.has(m.id)).map((m) => m.id));
}

/**
 * Whether a finished check no longer agrees with the mods as now scanned: one it checked is no
 * longer listed (removed, say), or another set of them is damaged (repaired, or damaged since).
 */
export function checkOutdated(state: Pick<ModsState, "check" | "scan" | "unsubscribed">): boolean {
  const { check, scan, unsubscribed } = state;
  if (check.phase !== "done" || !scan) return false;
  const listed = new Set(scan.mods.map((m) => m.id).filter((id) => !unsubscribed.has(id)));
  if (check.ids.some((id) => !listed.has(id))) return true;
  const damaged = damagedListed(scan, unsubscribed);
  const found = new Set(check.problems);
  return check.ids.some((id) => damaged.has(id) !== found.has(id));
}

/** The notices without those whose cause has ended. */
export function withoutCause(notices: Notices, cause: NoticeCause): Notices {
  const keep = (n: Notice | null) => (n?.cause === cause ? null : n);
  const { installed, workshop, removed } = notices;
  if (keep(installed) === installed && keep(workshop) === workshop && keep(removed) === removed) return notices;
  return { installed: keep(installed), workshop: keep(workshop), removed: keep(removed) };
}

export type InstalledNote = "check" | "updated" | "notice";

/**
 * Which result the Installed tab's note bar shows: the newest of the check, the "Updated" note
 * (when it names a listed mod) and the tab's notice. Dismissing it shows the one before.
 */
export function installedNote(state: Pick<ModsState, "check" | "updated" | "updatedSeq" | "notices">, listed: (id: number) => boolean): InstalledNote | null {
  const shown: [InstalledNote, number][] = [];
  if (state.check.phase !== "idle") shown.push(["check", state.check.seq]);
  if (state.updated.some(listed)) shown.push(["updated", state.updatedSeq]);
  if (state.notices.installed) shown.push(["notice", state.notices.installed.seq]);
  shown.sort((a, b) => b[1] - a[1]);
  return shown.length ? shown[0][0] : null;
}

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
  /** Hears of every scan the listed mods whose files it finds damaged; set by the frame. */
  afterScan: (damaged: ReadonlySet<number>) => void = () => {};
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
    notices: noNotices,
    updated: [],
    updatedSeq: 0,
  };
  private listeners = new Set<Listener>();
  private started = false;
  /** Grows at every start and stop, so that a subscription that resolves late ends at once. */
  private generation = 0;
  private scanning: Promise<void> | null = null;
  /** The scan asked for to follow the one under way. */
  private following: Promise<void> | null = null;
  private jobSeq = 0;
  private resultSeq = 0;
  /** The mods a restore under way brings back: it announces them itself. */
  private restoring = new Set<number>();
  /**
   * Removed mods that came back and whose fetch may still be under way, each with the count of
   * scans asked for by then: their version is noted once a later scan finds it settled, so that
   * coming back is not announced as an update.
   */
  private returning = new Map<number, number>();
  private scansAsked = 0;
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
    const next = { ...this.state, ...change, version: this.state.version + 1 };
    // A notice that Tarnwick is busy goes once it no longer is.
    if (!isBusy(next)) next.notices = withoutCause(next.notices, "busy");
    // A check's counts hold only as long as the scans agree: once a repair, a removal or damage
    // since made them wrong, the result goes rather than show again behind a newer one.
    if (("scan" in change || "unsubscribed" in change) && checkOutdated(next)) next.check = idleCheck;
    this.state = next;
    for (const fn of [...this.listeners]) fn(this.state);
  }

  private nextSeq(): number {
    return ++this.resultSeq;
  }

  /** The tab's notice replaced (or cleared, with no text). */
  private noticed(tab: ModsTab, text: string | null, cause: NoticeCause | null = causeOf(text)): Notices {
    return { ...this.state.notices, [tab]: text ? { text, cause, seq: this.nextSeq() } : null };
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
        const asked = ++this.scansAsked;
        const scan = await mods_scan();
        if (!scan || !Array.isArray(scan.mods)) throw "Tarnwick couldn't read the mods list.";
        this.acceptScan(scan, asked);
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

  /** A scan's answer; `asked` is its place among the scans asked for. */
  private acceptScan(scan: ModScan, asked: number, extra: Partial<ModsState> = {}): void {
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
    this.set({ scan, loading: false, error: null, ...this.noteUpdates(scan, asked), ...extra });
    if (moved) this.afterJob();
    this.afterScan(damagedListed(scan, this.state.unsubscribed));
  }

  /** The record of the versions seen, as stored (an unreadable one counts as empty), and its text. */
  private readVersions(): { stored: Record<string, number>; before: string | null } {
    let stored: Record<string, number> = {};
    let before: string | null = null;
    try {
      before = this.storage()?.getItem(VERSIONS_KEY) ?? null;
      const parsed = JSON.parse(before ?? "{}");
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) stored = parsed;
    } catch {
      // an unreadable record counts as empty
    }
    return { stored, before };
  }

  private writeVersions(versions: Record<string, number>, before: string | null): void {
    // Scans come every 2 s while Steam works and mostly change nothing: the record is
    // written only when it differs.
    const after = JSON.stringify(versions);
    if (after === before) return;
    try {
      this.storage()?.setItem(VERSIONS_KEY, after);
    } catch {
      // a full or refused storage only costs a notice later
    }
  }

  /**
   * Removed mods leave the record at once: one that comes back, maybe in a later run and before
   * the page is opened, is new to it rather than updated.
   */
  private forgetVersions(ids: readonly number[]): void {
    const { stored, before } = this.readVersions();
    for (const id of ids) delete stored[String(id)];
    this.writeVersions(stored, before);
  }

  private noteUpdates(scan: ModScan, asked: number): Pick<ModsState, "updated" | "updatedSeq"> {
    const { stored, before } = this.readVersions();
    // A scan asked for before a mod came back read the files Steam had not fetched yet.
    const removed = new Set(this.unsubscribedMods.get().ids);
    const returning = new Set<number>();
    for (const [id, mark] of this.returning) (asked > mark ? returning : removed).add(id);
    const { updated, versions, settled } = updatedNotices(scan.mods, stored, { removed, returning });
    for (const id of settled) this.returning.delete(id);
    this.writeVersions(versions, before);
    if (!updated.length) return { updated: this.state.updated, updatedSeq: this.state.updatedSeq };
    return { updated: [...this.state.updated.filter((id) => !updated.includes(id)), ...updated], updatedSeq: this.nextSeq() };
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
          tab: "installed",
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

  /** Downloads through Steam; how it ended is noticed on the tab that asked. */
  async download(mods: WantedMod[], reason: string, force: boolean, tab: ModsTab = "installed"): Promise<DownloadResult | null> {
    if (this.busy() || mods.length === 0) return null;
    const job: ModsJob = { reason, ids: mods.map((m) => m.id), items: new Map(), running: true, started: this.now(), join: false, tab, seq: ++this.jobSeq };
    this.set({ job, notices: this.noticed(tab, null) });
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
      // A quiet ending leaves what was said while it ran (a mod subscribed again, say).
      this.set({ job: this.finished(job), ...(message ? { notices: this.noticed(tab, message) } : {}) });
    } catch (e) {
      this.set({ job: this.finished(job), notices: this.noticed(tab, errorText(e)) });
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

  /** Subscribes again to removed mods and has Steam download them; says "Restored: …" on the tab that asked. */
  async restore(mods: readonly RunItem[], tab: ModsTab = "removed"): Promise<number[]> {
    if (!mods.length) return [];
    const reason = mods.length === 1 ? `Restoring ${mods[0].name}` : `Restoring ${mods.length} mods`;
    const ids = mods.map((m) => m.id);
    // Steam reports them subscribed while the download runs; this restore, not that, tells of them.
    for (const id of ids) this.restoring.add(id);
    let result: DownloadResult | null;
    let restored: number[] = [];
    try {
      result = await this.download(
        mods.map((m) => ({ id: m.id, size: m.size })),
        reason,
        false,
        tab,
      );
      if (!result || result.cancelled) return [];
      const failed = new Set(result.failed.map((f) => f.id));
      restored = ids.filter((id) => !failed.has(id));
      for (const id of restored) this.returning.set(id, this.scansAsked);
      this.unsubscribedMods.back(restored);
    } finally {
      for (const id of ids) this.restoring.delete(id);
    }
    // Test mode fetched nothing, and says so already.
    if (restored.length && !result.dryRun.length) {
      const said = this.state.notices[tab]?.text;
      const names = mods.filter((m) => restored.includes(m.id)).map((m) => m.name);
      this.set({ notices: this.noticed(tab, [namesNotice("Restored", names), said].filter(Boolean).join(". ")) });
    }
    void this.refresh(false);
    return restored;
  }

  /**
   * Removed mods Steam has again, other than through a restore here: a join or a Workshop
   * subscribe fetched them, or Steam did on its own. Said on the tab of the download that
   * fetched them, else on Installed, where they are listed again.
   */
  cameBack(mods: readonly { id: number; name: string }[]): void {
    for (const m of mods) this.returning.set(m.id, this.scansAsked);
    const names = mods.filter((m) => !this.restoring.has(m.id)).map((m) => m.name);
    if (!names.length) return;
    const job = this.state.job;
    const tab = job?.running ? job.tab : "installed";
    this.set({ notices: this.noticed(tab, namesNotice("Subscribed again", names)) });
  }

  /** DayZ started or ended: what was refused because it ran goes once it has ended. */
  gameChanged(running: boolean): void {
    if (!running) this.causeEnded("game");
  }

  /** Steam is running and signed in, or no longer: what was refused because it wasn't goes once it is. */
  steamChanged(ready: boolean): void {
    if (ready) this.causeEnded("steam");
  }

  /** The notices of an ended cause go, and so does a removal it refused as a whole. */
  private causeEnded(cause: NoticeCause): void {
    const notices = withoutCause(this.state.notices, cause);
    const run = this.state.run;
    const refused = !!run && runRefused(run) && causeOf(run.error) === cause;
    if (notices === this.state.notices && !refused) return;
    this.set({ notices, ...(refused ? { run: null } : {}) });
  }

  // ---- check ----

  async check(): Promise<number[]> {
    if (this.state.check.phase === "checking") return [];
    this.set({ check: { phase: "checking", done: 0, total: this.state.scan?.mods.length ?? 0, problems: [], ids: [], seq: this.nextSeq() } });
    try {
      const asked = ++this.scansAsked;
      const result = await mods_check((done, total) => {
        if (this.state.check.phase === "checking") this.set({ check: { ...this.state.check, done, total } });
      });
      if (result.cancelled || !result.scan) {
        this.set({ check: idleCheck });
        return [];
      }
      this.acceptScan(result.scan, asked);
      // The check walks the folders of removed mods that are still on disk too; it counts, as the
      // list does, only the mods the player has.
      const left = this.state.unsubscribed;
      const listed = result.scan.mods.filter((m) => !left.has(m.id));
      const n = listed.length;
      const problems = [...damagedListed(result.scan, left)];
      this.set({ check: { phase: "done", done: n, total: n, problems, ids: listed.map((m) => m.id), seq: this.nextSeq() } });
      return problems;
    } catch (e) {
      this.set({ check: idleCheck, notices: this.noticed("installed", errorText(e)) });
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
    this.set({ run, notices: this.noticed("installed", null) });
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
    // What Recently removed said of earlier restores is past once a mod is listed there again
    // (the one restored, say): it would stand above that mod, listed as removed.
    const listedAgain = run.ok.length > 0 && !run.dryRun;
    this.set({ run, ...(listedAgain ? { notices: this.noticed("removed", null) } : {}) });
    if (run.dryRun) {
      // Test mode removes nothing: the mods left out while it ran come back at once.
      this.unsubscribedMods.forget(run.items.map((i) => i.id));
    } else if (run.ok.length) {
      this.unsubscribedMods.add(versions(run.ok));
      this.forgetVersions(run.ok);
      // The removal frees what Steam let go of at once.
      this.afterJob();
    } else if (causeOf(run.error) === "steam") {
      // Steam was found stopped or signed out: the page looks again, and waits for it.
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

  clearMessage(tab: ModsTab = "installed"): void {
    if (this.state.notices[tab]) this.set({ notices: this.noticed(tab, null) });
  }

  /** A notice on the tab; one about DayZ running (by its words) goes when DayZ ends. */
  notify(text: string, tab: ModsTab = "installed", cause?: NoticeCause | null): void {
    this.set({ notices: this.noticed(tab, text, cause) });
  }
}
