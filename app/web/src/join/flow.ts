// The one store of a join: from the player's Play through the password question, the mod
// download, the launch and the watch that DayZ went where it was sent, to the explanation of
// a game that ended badly. It publishes one view record; the drawer, the panels, the Continue
// banner and the password prompt draw it.
//
// Every asynchronous step remembers the generation (`run`) it started under and drops its
// result once a cancel or a new Play has moved it on: that is the only cancellation here.
// The typed password lives in memory and in the launch request only.
import {
  join_cancel,
  join_download,
  join_launch,
  join_outcome,
  join_target,
  listenJoinProgress,
  listenModsProgress,
  logLine,
  mods_download,
  password_forget,
  password_rejected,
  password_save,
  password_saved,
  server_details,
  type DownloadResult,
  type ItemInfo,
  type LaunchOptions,
  type LaunchResult,
} from "../bridge";
import { errorText, ServerFlags, type ModsDictionary, type ServerRow } from "../list/formats";
import { installState, needsDownload, needsFetch, serverModList, shortName, sizedByDict, unusableModList, type JoinMod, type OwnMods } from "./mods";
import { DAYZ_NOT_FOUND_STEP, DAYZ_NOT_FOUND_TEXT } from "./playing";
import { downloadSummary, estimate, itemReady, RateWindow, type DownloadSummary } from "./progress";
import { majorMinorText, versionGap } from "./version";

export type JoinPhase = "idle" | "password" | "checking" | "downloading" | "launching" | "started" | "error";

export interface JoinError {
  title: string;
  /** The problems, one a line: the panel counts them. */
  lines: string[];
  /** What the player can do about them, shown after them and not counted as problems. */
  steps?: string[];
  /** The panel offers to close DayZ. */
  game?: boolean;
  /** The panel offers to start Steam. */
  steam?: boolean;
  /** DayZ is in no Steam library: the panel already says what every Play's button says. */
  noDayz?: boolean;
  /** Workshop ids Steam reports as gone; the drawer offers to join without them. */
  gone?: number[];
  /** Workshop ids whose files are damaged and which Steam fetched nothing of; the drawer offers to repair them. */
  damaged?: number[];
  /** The diagnosis of a finished game. */
  left?: { who: string; code: string | null; detail: string | null };
}

export interface WrongTarget {
  /** ip:port DayZ was told to join, null when it started without one. */
  to: string | null;
  /** The listed server at that address. */
  name: string | null;
}

export interface JoinView {
  phase: JoinPhase;
  key: string | null;
  name: string;
  mods: JoinMod[];
  summary: DownloadSummary | null;
  rate: number;
  eta: number | null;
  error: JoinError | null;
  dryRun: boolean;
  command: string | null;
  gameSeen: boolean;
  queue: number;
  players: string;
  version: string | null;
  pwNote: string | null;
  /** Why the keyring refused the last password to remember, while it hasn't saved one since. */
  pwUnsaved: string | null;
  wrong: WrongTarget | null;
  /**
   * The server of the DayZ this store started, from the start until that game ends (or never
   * came): its panel may be closed meanwhile, the game still runs there.
   */
  playing: string | null;
  /**
   * Damaged mods a plain join stops at, for this session: Steam fetched nothing of them, or the
   * launch found them damaged. Every Play of a server needing one repairs it instead, until it is
   * repaired or the scan no longer finds it damaged.
   */
  toRepair: readonly number[];
}

export const initialJoinView: Readonly<JoinView> = Object.freeze({
  phase: "idle",
  key: null,
  name: "",
  mods: [],
  summary: null,
  rate: 0,
  eta: null,
  error: null,
  dryRun: false,
  command: null,
  gameSeen: false,
  queue: 0,
  players: "",
  version: null,
  pwNote: null,
  pwUnsaved: null,
  wrong: null,
  playing: null,
  toRepair: [],
});

export interface JoinOptions {
  /** Typed in the prompt; goes into the launch even when one is saved. */
  password?: string;
  /** The gone-mods re-check is done, or the player chose to join without them. */
  checked?: boolean;
  /** Mods to repair (installed afresh through Steam) in place of the download. */
  repair?: number[];
}

/** What the frame gives the store; read afresh at every use. */
export interface JoinDeps {
  server(key: string): ServerRow | undefined;
  dict(): ModsDictionary;
  installed(): ReadonlySet<number>;
  outdated(): ReadonlySet<number>;
  damaged(): ReadonlySet<number>;
  /** The local game, once read, found DayZ in no Steam library. */
  dayzMissing(): boolean;
  /** The removed mods whose current files are still on disk: Steam only subscribes to them again. */
  unsubscribedKept(): ReadonlySet<number>;
  gameVersion(): string | null;
  gameRunning(): boolean;
  liveMods(key: string): OwnMods | null;
  loadDetails(key: string): Promise<void>;
  options(): LaunchOptions;
  joined(row: ServerRow): void;
  /** Reads the local game again (installed, outdated and damaged mods); settles once read. */
  reloadLocal(): Promise<void>;
  notify(text: string): void;
  serverAt(ip: string, gamePort: number): ServerRow | undefined;
}

const FRESH_LIST_MS = 1_800_000;
const TARGET_CHECKS_MS = [3_000, 10_000, 20_000, 40_000, 70_000, 120_000];
const START_TIMEOUT_MS = 180_000;
// The game watch looks for DayZ every 5 s, so a DayZ that starts, writes its log and ends in
// between is never seen running. While DayZ isn't seen the store looks for a log of this launch
// every few seconds; once there is one and a full look of the watch (with room to spare) has
// still not seen DayZ, it ran and ended.
const START_LOG_POLL_MS = 3_000;
const GAME_WATCH_LOOK_MS = 7_000;
const GONE_MOD = /removed from the Workshop|made private|not found/i;
// The application's refusals that a step of the player's own mends: a Steam that isn't running
// ("Steam isn't running. Start Steam, then …", or with both Steams installed "The Flatpak Steam
// isn't running. Start it, then …") or isn't signed in, DayZ already running, and no DayZ in
// any library. Whichever stage gave them, their cause is their title: the Steam named comes first.
const STEAM_NOT_RUNNING = /^(.*?) isn't running\. Start (Steam|it), then/;
const STEAM_SIGNED_OUT = /^(.*?) is open but not signed in \(or is in offline mode\)\. Sign in to/;
const DAYZ_RUNNING = /^DayZ is already running\./;
const DAYZ_NOT_FOUND = /^DayZ wasn't found/;
// The launch's refusal of mods whose files it found damaged, naming them ("Code Lock has damaged
// files. Repair it, then …"): the page's word on them was older than the damage.
const DAMAGED_AT_LAUNCH = /^(.*) (has|have) damaged files\. Repair (it|them), then/;
// The download's word for a mod whose files are damaged though Steam has it installed and current:
// Steam checks nothing it has installed, so asking again fetched nothing.
const DAMAGED_MOD = /files are damaged, and Steam didn't fetch it again/;

export const PW_SAVED_REFUSED = "Saved password didn't work — enter the new one.";
export const PW_TYPED_REFUSED = "That password didn't work. Check it and try again.";
/** Goes before the keyring's own sentence of why it refused a password. */
export const PW_NOT_SAVED = "Couldn't save the password: ";
const SERVER_SIDE = "This is on the server's side; nothing on your PC needs fixing.";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, Math.max(0, ms)));

interface Launch {
  key: string;
  ip: string;
  gamePort: number;
  at: number;
}

export class JoinFlow {
  private view: JoinView = initialJoinView;
  private listeners = new Set<(view: JoinView) => void>();
  private run = 0;
  private startTimer: ReturnType<typeof setTimeout> | null = null;
  private launched = new Map<string, number>();
  private lastLaunch: Launch | null = null;
  /** The server of the DayZ this store started (`JoinView.playing`), and whether it was seen running. */
  private playing: string | null = null;
  private playingSeen = false;
  private rejected = new Set<string>();
  private freshList = new Map<string, { mods: JoinMod[]; at: number }>();
  private skip = new Map<string, Set<number>>();
  /** The keyring's reason for refusing the last password to remember; null once one is saved. */
  private saveRefused: string | null = null;
  /** The run whose `join_download` is in flight: only that Steam job is this join's to stop. */
  private downloadRun: number | null = null;
  /** The join that stopped at damaged mods, with what it was given, for Repair & join. */
  private damagedJoin: { key: string; options: JoinOptions } | null = null;
  /** `JoinView.toRepair`: kept across every view this store publishes. */
  private toRepair: readonly number[] = [];

  constructor(private readonly deps: JoinDeps) {}

  subscribe(fn: (view: JoinView) => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  get(): JoinView {
    return this.view;
  }

  get busy(): boolean {
    const p = this.view.phase;
    return p === "checking" || p === "downloading" || p === "launching";
  }

  private publish(view: JoinView): void {
    const published =
      view.playing === this.playing && view.toRepair === this.toRepair ? view : { ...view, playing: this.playing, toRepair: this.toRepair };
    this.view = published;
    for (const fn of [...this.listeners]) fn(published);
  }

  private update(changes: Partial<JoinView>): void {
    this.publish({ ...this.view, ...changes });
  }

  private stopTimer(): void {
    if (this.startTimer !== null) clearTimeout(this.startTimer);
    this.startTimer = null;
  }

  private fail(run: number, title: string, lines: string[], more: Pick<JoinError, "game" | "steam" | "steps" | "noDayz"> = {}): void {
    if (run !== this.run) return;
    logLine("error", `join failed: ${title}: ${[...lines, ...(more.steps ?? [])].join(" | ")}`);
    this.update({ phase: "error", error: { title, lines, ...more } });
  }

  /**
   * A download or launch the application refused: the stage's own title, unless the refusal
   * names its cause (Steam not running or not signed in, DayZ not there or already running),
   * which is then the title whatever the stage, with the offer of the step that mends it.
   */
  private refused(run: number, title: string, text: string): void {
    if (DAYZ_NOT_FOUND.test(text)) return this.fail(run, "DayZ wasn't found", [text], { steps: [DAYZ_NOT_FOUND_STEP], noDayz: true });
    if (DAYZ_RUNNING.test(text)) return this.fail(run, "DayZ is already running", [text], { game: true });
    const down = STEAM_NOT_RUNNING.exec(text);
    if (down) return this.fail(run, `${down[1]} isn't running`, [text], { steam: true });
    const out = STEAM_SIGNED_OUT.exec(text);
    if (out) return this.fail(run, `${out[1]} isn't signed in`, [text]);
    this.fail(run, title, [text]);
  }

  /** Published with the next view. */
  private setToRepair(ids: readonly number[]): void {
    this.toRepair = Object.freeze([...ids]);
  }

  /** The view is the panel of a DayZ this store started: a Play now could only take its place. */
  get holdsGame(): boolean {
    return this.view.phase === "started" && !this.view.dryRun;
  }

  async play(key: string, options: JoinOptions = {}): Promise<void> {
    if (this.busy || this.holdsGame) return;
    const run = ++this.run;
    this.stopTimer();
    const deps = this.deps;
    const row = deps.server(key);
    if (!row) {
      this.publish({ ...initialJoinView, key });
      return this.fail(run, "Can't join", ["This server isn't in the list right now."]);
    }
    this.publish({ ...initialJoinView, key, name: row.name });

    const gap = versionGap(row.version, deps.gameVersion());
    if (gap) {
      return this.fail(run, "Can't join: different DayZ version", [`The server runs DayZ ${gap.server} and you have ${gap.game}.`], {
        steps: ["Update DayZ in Steam, or wait for the server to update."],
      });
    }
    if (deps.gameRunning()) {
      return this.fail(run, "DayZ is already running", ["Close DayZ, then press Try again. After a crash it can stay open in the background."], { game: true });
    }
    // Nothing is fetched for a game that isn't there (the download refuses too, on a fresh look).
    if (deps.dayzMissing()) return this.fail(run, "DayZ wasn't found", [DAYZ_NOT_FOUND_TEXT], { steps: [DAYZ_NOT_FOUND_STEP], noDayz: true });

    if (row.flags & ServerFlags.password && options.password === undefined) {
      const at = this.launched.get(key);
      if (at !== undefined) {
        this.launched.delete(key);
        const refused = await password_rejected(row.ip, row.gamePort, at).catch(() => false);
        if (refused) this.rejected.add(key);
        if (run !== this.run) return;
      }
      const saved = await password_saved(key).catch(() => false);
      if (run !== this.run) return;
      const refused = this.rejected.has(key);
      if (!saved || refused) {
        this.update({
          phase: "password",
          pwNote: refused ? (saved ? PW_SAVED_REFUSED : PW_TYPED_REFUSED) : null,
          pwUnsaved: this.saveRefused,
        });
        return;
      }
      // Otherwise the launch uses the saved one.
    }

    const fresh = this.freshList.get(key);
    if (fresh && Date.now() - fresh.at > FRESH_LIST_MS) this.freshList.delete(key);
    let list = this.freshList.get(key)?.mods ?? serverModList(row, deps.dict(), deps.liveMods(key));
    if (unusableModList(list, row)) {
      this.update({ phase: "checking" });
      await deps.loadDetails(key).catch(() => {});
      if (run !== this.run) return;
      list = serverModList(row, deps.dict(), deps.liveMods(key));
      if (unusableModList(list, row)) {
        return this.fail(run, "Couldn't read the mod list", [
          row.flags & ServerFlags.online
            ? "Tarnwick hasn't read this server's mod list yet. Try again in a few seconds."
            : "The server is offline and Tarnwick hasn't read its mod list yet. Try again when it's back up.",
        ]);
      }
    }
    const skipped = this.skip.get(key);
    const wanted = list!.filter((m) => m.id > 0 && !skipped?.has(m.id));

    // Asked again for a damaged mod it holds as current, Steam fetches nothing: once it has
    // declined, a plain join could only stop there again.
    const local = { installed: deps.installed(), outdated: deps.outdated(), damaged: deps.damaged() };
    const declined = this.toRepair.filter((id) => installState(id, local) === "damaged" && wanted.some((m) => m.id === id));
    const asked = options.repair ?? (declined.length ? declined : undefined);
    if (wanted.length > 0 && !(await this.download(run, key, wanted, { ...options, repair: asked }))) return;
    await this.launch(run, key, row, wanted, options);
  }

  /**
   * The download stage; true when the join goes on to the launch. With `options.repair` it is the
   * Mods page's Repair of those mods instead (Steam installs them afresh), which gets whatever
   * else the join still needs along with them.
   */
  private async download(run: number, key: string, wanted: JoinMod[], options: JoinOptions): Promise<boolean> {
    const deps = this.deps;
    const local = { installed: deps.installed(), outdated: deps.outdated(), damaged: deps.damaged(), unsubscribedKept: deps.unsubscribedKept() };
    const repaired = new Set(wanted.filter((m) => options.repair?.includes(m.id)).map((m) => m.id));
    const repair = repaired.size ? wanted.filter((m) => repaired.has(m.id) || needsFetch(m.id, local)) : null;
    // What the panel counts as downloading: a removed mod kept on disk is only subscribed to
    // again, unless Steam reports it fetching after all.
    const need = new Set((repair ?? wanted).filter((m) => repaired.has(m.id) || needsDownload(m.id, local)).map((m) => m.id));
    // Steam knows nothing of damage it didn't cause: asked again for a damaged mod it holds as
    // installed and current, it reports it ready at once, having fetched nothing. Such a mod is
    // done only once Steam has been seen fetching it.
    const unfetched = new Set([...need].filter((id) => local.installed.has(id) && !local.outdated.has(id)));
    const items = new Map<number, ItemInfo>();
    const rates = new RateWindow();
    // "Downloading" only once Steam reports a mod it is fetching: until then the download may
    // still be refused (Steam closed, or a Steam the helper can't reach), and Steam may find a
    // mod the page counts as missing or damaged ready after all.
    let fetching = false;
    this.update({ phase: "checking", mods: wanted, summary: downloadSummary(wanted, items, need, unfetched) });

    const listen = repair ? listenModsProgress : listenJoinProgress;
    const stop = await listen((reported) => {
      if (run !== this.run) return;
      for (const item of reported) {
        items.set(item.id, item);
        if (itemReady(item)) continue;
        need.add(item.id);
        unfetched.delete(item.id);
        fetching = true;
      }
      const summary = downloadSummary(wanted, items, need, unfetched);
      rates.push(Date.now(), summary.done);
      const rate = rates.rate();
      this.update({
        phase: fetching ? "downloading" : this.view.phase,
        summary,
        rate,
        eta: estimate(summary.total - summary.done, rate),
      });
    }).catch(() => () => {});
    if (run !== this.run) {
      stop();
      return false;
    }

    let result: DownloadResult;
    this.downloadRun = run;
    try {
      result = repair
        ? await mods_download(
            repair.map((m) => ({ id: m.id, size: m.size })),
            true,
          )
        : await join_download(
            wanted.map((m) => ({ id: m.id, size: m.size })),
            wanted.filter((m) => !need.has(m.id)).map((m) => m.id),
          );
    } catch (e) {
      this.refused(run, repair ? "Couldn't repair the mods" : "Couldn't get the mods", errorText(e));
      return false;
    } finally {
      stop();
      if (this.downloadRun === run) this.downloadRun = null;
    }
    if (run !== this.run) return false;
    if (result.cancelled) {
      this.publish(initialJoinView);
      return false;
    }
    if (!result.ok) {
      const failed = result.failed ?? [];
      const gone = failed.filter((f) => GONE_MOD.test(f.message)).map((f) => f.id);
      if (failed.length > 0 && gone.length === failed.length && !options.checked && !repair) {
        await this.goneMods(run, key, wanted, gone, options);
        return false;
      }
      const nameOf = (id: number) => wanted.find((m) => m.id === id)?.name ?? `Mod ${id}`;
      const damaged = failed.filter((f) => DAMAGED_MOD.test(f.message)).map((f) => f.id);
      if (failed.length > 0 && damaged.length === failed.length && !repair) {
        this.damagedMods(run, key, damaged.map(nameOf), damaged, options);
        return false;
      }
      const n = failed.length;
      const title = repair
        ? n === 1
          ? `Couldn't repair ${nameOf(failed[0].id)}`
          : `Couldn't repair ${n} mods`
        : n === 1
          ? "Steam couldn't get 1 mod"
          : `Steam couldn't get ${n} mods`;
      this.fail(
        run,
        title,
        failed.map((f) => `${nameOf(f.id)}: ${f.message}`),
      );
      return false;
    }
    if (repair) this.setToRepair(this.toRepair.filter((id) => !repaired.has(id)));
    void deps.reloadLocal();
    if (need.size) this.update({ summary: downloadSummary(wanted, items, need, unfetched) });
    return true;
  }

  /**
   * Damaged mods stop the join before DayZ starts, and the drawer offers to repair them and join
   * (repairAndJoin): every failure of the download was one Steam fetched nothing of, or the
   * launch found them damaged after the download (`atLaunch`: the page's word on them was older).
   */
  private damagedMods(run: number, key: string, names: string[], ids: number[], options: JoinOptions, atLaunch = false): void {
    const one = ids.length === 1;
    const it = one ? "it" : "them";
    const why = atLaunch
      ? `${names.join(", ")}: ${one ? "its" : "their"} files were found damaged as DayZ was about to start.`
      : `${names.join(", ")}: Steam didn't fetch ${it} again, since it doesn't check the files of a mod it has installed.`;
    this.fail(run, one ? `${names[0]} has damaged files` : `${ids.length} of the server's mods have damaged files`, [why], {
      steps: [`DayZ wasn't started. Repair & join has Steam install ${it} afresh, then joins.`],
    });
    if (run !== this.run || !this.view.error) return;
    this.damagedJoin = { key, options };
    this.setToRepair([...new Set([...this.toRepair, ...ids])]);
    this.update({ error: { ...this.view.error, damaged: ids } });
  }

  /** Every failure was a gone mod: asks the server whether it still lists them. */
  private async goneMods(run: number, key: string, wanted: JoinMod[], gone: number[], options: JoinOptions): Promise<void> {
    this.update({ phase: "checking" });
    const answer = await server_details(key, true).catch(() => null);
    if (run !== this.run) return;
    let left = gone;
    if (answer && answer.complete && answer.mods.length > 0) {
      const listed = new Set(answer.mods.map((m) => m.id));
      left = gone.filter((id) => listed.has(id));
      if (left.length === 0) {
        const dict = this.deps.dict();
        const mods = answer.mods.map((m) => sizedByDict(m, dict));
        this.freshList.set(key, { mods, at: Date.now() });
        logLine("info", `join: ${gone.join(",")} gone from Steam and no longer on ${key}; joining with the server's current list`);
        this.update({ phase: "idle" });
        void this.play(key, { ...options, checked: true });
        return;
      }
    }
    const names = left.map((id) => wanted.find((m) => m.id === id)?.name ?? `Mod ${id}`);
    const it = left.length === 1 ? "it" : "them";
    this.fail(
      run,
      left.length === 1 ? `${names[0]} is gone from Steam` : `${left.length} of the server's mods are gone from Steam`,
      [
        `${names.join(", ")}: removed from the Workshop or made private, so Steam can't download ${it}.`,
        answer
          ? `The server still lists ${it}, so it may refuse players without ${it}.`
          : `The server didn't answer, so Tarnwick couldn't check whether it still needs ${it}.`,
      ],
      { steps: [`Only the server's owner can fix this. You can still try: Join without ${it}.`] },
    );
    if (run === this.run && this.view.error) this.update({ error: { ...this.view.error, gone: left } });
  }

  private async launch(run: number, key: string, row: ServerRow, wanted: JoinMod[], options: JoinOptions): Promise<void> {
    const deps = this.deps;
    this.update({ phase: "launching", version: majorMinorText(deps.gameVersion()) });
    const at = Date.now();
    let result: LaunchResult;
    try {
      result = await join_launch({
        key,
        ip: row.ip,
        gamePort: row.gamePort,
        queryPort: row.queryPort,
        mods: wanted.map((m) => m.id),
        names: wanted.map((m) => m.name),
        password: options.password ?? null,
        options: deps.options(),
      });
    } catch (e) {
      const text = errorText(e);
      const damaged = DAMAGED_AT_LAUNCH.exec(text);
      if (damaged) {
        if (await this.damagedAtLaunch(run, key, wanted, options)) return;
        return this.fail(run, `${damaged[1]} ${damaged[2]} damaged files`, [text]);
      }
      return this.refused(run, "DayZ didn't start", text);
    }
    if (run !== this.run) return;
    const real = result.started && !result.dryRun;
    if (real && row.flags & ServerFlags.password) this.launched.set(key, at);
    this.lastLaunch = real ? { key, ip: row.ip, gamePort: row.gamePort, at } : null;
    if (real) {
      this.playing = key;
      this.playingSeen = false;
    }
    deps.joined(row);
    this.update({
      phase: "started",
      wrong: null,
      dryRun: result.dryRun,
      command: result.command,
      queue: row.queue,
      players: `${row.players}/${row.maxPlayers}`,
    });
    if (!real) return;
    void this.watchStartLog(run);
    this.startTimer = setTimeout(() => {
      this.startTimer = null;
      if (run !== this.run || this.view.phase !== "started" || this.view.gameSeen) return;
      this.playing = null;
      this.fail(run, "DayZ hasn't started", [], {
        steps: ["If a Steam or BattlEye window is waiting for an answer, answer it.", "Otherwise check that DayZ starts from Steam, then press Play again."],
      });
    }, START_TIMEOUT_MS);
  }

  /**
   * The launch refused mods it found damaged: once the local game is read again (it then knows
   * them), the join ends as a download that stopped at them does, offering Repair & join. False
   * when the page still can't tell which of the server's mods they are.
   */
  private async damagedAtLaunch(run: number, key: string, wanted: JoinMod[], options: JoinOptions): Promise<boolean> {
    await this.deps.reloadLocal().catch(() => {});
    if (run !== this.run) return true;
    const damaged = this.deps.damaged();
    const found = wanted.filter((m, i) => damaged.has(m.id) && wanted.findIndex((o) => o.id === m.id) === i);
    if (found.length === 0) return false;
    this.damagedMods(
      run,
      key,
      found.map((m) => m.name),
      found.map((m) => m.id),
      options,
      true,
    );
    return true;
  }

  submitPassword(password: string, remember: boolean): Promise<void> {
    const key = this.view.key;
    if (this.view.phase !== "password" || !key) return Promise.resolve();
    const run = this.run;
    this.rejected.delete(key);
    this.update({ phase: "idle", pwNote: null, pwUnsaved: null });
    const kept = remember
      ? password_save(key, password).then(
          () => {
            this.saveRefused = null;
          },
          (e) => {
            const text = errorText(e);
            this.saveRefused = text;
            this.deps.notify(PW_NOT_SAVED + text);
            logLine("error", `saving a server password failed: ${text}`);
          },
        )
      : password_forget(key).catch(() => {});
    return kept.then(() => {
      if (run === this.run) return this.play(key, { password });
    });
  }

  cancel(): void {
    const phase = this.view.phase;
    const ownDownload = this.downloadRun === this.run;
    this.run++;
    this.stopTimer();
    // A start put away before its DayZ was seen is given up; a game seen still runs there.
    if (!this.playingSeen) this.playing = null;
    this.damagedJoin = null;
    // Without a download of its own in flight the Steam job that runs (if any) is another
    // page's: the guard can't tell jobs apart, so it is left alone.
    if ((phase === "checking" || phase === "downloading") && ownDownload) join_cancel().catch(() => {});
    this.publish(initialJoinView);
  }

  /** After damaged mods stopped the join: repairs them (Steam installs them afresh), then joins. */
  repairAndJoin(): void {
    const key = this.view.key;
    const damaged = this.view.error?.damaged;
    const held = this.damagedJoin;
    if (!key || !damaged || this.busy || held?.key !== key) return;
    this.damagedJoin = null;
    this.update({ phase: "idle" });
    void this.play(key, { ...held.options, repair: damaged });
  }

  joinAnyway(): void {
    const key = this.view.key;
    const gone = this.view.error?.gone;
    if (!key || !gone || this.busy) return;
    const skipped = this.skip.get(key) ?? new Set<number>();
    for (const id of gone) skipped.add(id);
    this.skip.set(key, skipped);
    this.update({ phase: "idle" });
    void this.play(key, { checked: true });
  }

  /** The browser preview's sample of a join state; whatever ran is dropped. */
  preview(view: JoinView): void {
    this.run++;
    this.stopTimer();
    this.publish(view);
  }

  onGame(running: boolean): void {
    const ours = this.holdsGame;
    if (running) {
      if (this.playing !== null) this.playingSeen = true;
      if (ours && !this.view.gameSeen) {
        this.stopTimer();
        this.update({ gameSeen: true });
        void this.checkTarget(this.run);
      }
      return;
    }
    if (!this.playingSeen) return;
    this.playing = null;
    this.playingSeen = false;
    if (ours && this.view.gameSeen) {
      this.publish(initialJoinView);
      void this.explain(this.run);
    } else this.publish(this.view);
  }

  /** A DayZ whose log of this launch is there but which the game watch never saw: seen and ended. */
  private async watchStartLog(run: number): Promise<void> {
    const launch = this.lastLaunch;
    if (!launch) return;
    const unseen = () => run === this.run && this.view.phase === "started" && !this.view.gameSeen;
    for (;;) {
      await sleep(START_LOG_POLL_MS);
      if (!unseen()) return;
      const logged = await join_target(launch.ip, launch.gamePort, launch.at).catch(() => null);
      if (!unseen()) return;
      if (logged) break;
    }
    // A DayZ that still runs is seen within this wait.
    await sleep(GAME_WATCH_LOOK_MS);
    if (!unseen() || this.deps.gameRunning()) return;
    this.stopTimer();
    this.playing = null;
    logLine("info", `join: DayZ wrote its log for ${launch.ip}:${launch.gamePort} and ended before it was seen running`);
    this.publish(initialJoinView);
    void this.explain(run);
  }

  /** Asks DayZ's log where it went, at fixed moments after it was first seen. */
  private async checkTarget(run: number): Promise<void> {
    const launch = this.lastLaunch;
    if (!launch) return;
    const start = Date.now();
    const current = () => run === this.run && this.view.phase === "started";
    for (const offset of TARGET_CHECKS_MS) {
      await sleep(start + offset - Date.now());
      if (!current()) return;
      const target = await join_target(launch.ip, launch.gamePort, launch.at).catch(() => null);
      if (!current()) return;
      if (!target) continue; // DayZ hasn't written its log yet
      if (target.matches) return;
      const [ip, port] = target.connect ? target.connect.split(":") : [];
      const found = ip && port ? this.deps.serverAt(ip, Number(port)) : undefined;
      const to = target.connect ? (port ? `${ip}:${port}` : ip) : null;
      this.update({ wrong: { to, name: found?.name ?? null } });
      const picked = this.view.name ? shortName(this.view.name) : "the server you picked";
      this.deps.notify(
        target.connect ? `DayZ went to ${found ? shortName(found.name) : "another server"}, not ${picked}` : "DayZ started without a server",
      );
      logLine("warn", `join target mismatch: wanted ${launch.ip}:${launch.gamePort}, DayZ got ${target.connect ?? "no -connect"}`);
      return;
    }
  }

  /** After a real game ends: the diagnosis of its log, when one matches. */
  private async explain(run: number): Promise<void> {
    const launch = this.lastLaunch;
    this.lastLaunch = null;
    if (!launch) return;
    const d = await join_outcome(launch.ip, launch.gamePort, launch.at).catch(() => null);
    if (!d || run !== this.run || this.view.phase !== "idle") return;
    const row = this.deps.server(launch.key);
    const lines = [d.cause, ...d.steps];
    if (d.who === "server") lines.push(SERVER_SIDE);
    this.publish({
      ...initialJoinView,
      key: launch.key,
      name: row?.name ?? "",
      phase: "error",
      error: { title: d.title, lines, left: { who: d.who, code: d.code, detail: d.detail } },
    });
    this.deps.notify(`${row ? shortName(row.name) : "The server"}: ${d.title}`);
  }
}
