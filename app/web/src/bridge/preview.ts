// Simulated Steam jobs, owner account and game window of the browser preview.
import { delay, pageParam } from "./core";
import { damagedSampleMods, installedSampleMods, sampleScan, SAMPLE_SERVER_KEYS } from "./sample";
import { STEAM_START_FAILED } from "../shell/system";
import type {
  CheckResult,
  DownloadResult,
  ItemInfo,
  NameLookup,
  RemoveProgress,
  RemoveResult,
  WantedMod,
  WindowInfo,
  WindowRect,
} from "./types";

export type ItemsListener = (items: ItemInfo[]) => void;

export const joinProgressListeners = new Set<ItemsListener>();
export const modsProgressListeners = new Set<ItemsListener>();
export const signInListeners = new Set<() => void>();
export const gameListeners = new Set<(running: boolean) => void>();

/** One cancel flag per simulated job kind; each job lowers its own flag when it starts. */
export const cancelFlags = { join: false, mods: false, remove: false, check: false };

const STEP_MS = 250;
const JOIN_DEFAULT_SIZE = 50_000_000;
const MODS_DEFAULT_SIZE = 120_000_000;
const JOIN_STEPS = 16;
const MODS_STEPS = 12;

/** Steam item-state bits: subscribed + installed, + downloading, + waiting to download. */
const STATE_INSTALLED = 5;
const STATE_DOWNLOADING = 17;
const STATE_WAITING = 33;

const PREVIEW_PLAN = "(browser preview)";

interface Job {
  id: number;
  done: number;
  total: number;
}

function itemStates(requested: number[], jobs: Map<number, Job>): ItemInfo[] {
  let first = true;
  return requested.map((id) => {
    const job = jobs.get(id);
    if (!job || job.done >= job.total) return { id, state: STATE_INSTALLED };
    const state = first ? STATE_DOWNLOADING : STATE_WAITING;
    first = false;
    return { id, state, done: job.done, total: job.total };
  });
}

/** A finished download: the mod is there, whole. */
function fetched(id: number): void {
  installedSampleMods.add(id);
  damagedSampleMods.delete(id);
}

function tell(listeners: Set<ItemsListener>, items: ItemInfo[]): void {
  for (const fn of [...listeners]) fn(items);
}

/** A join's download: the mods not ready fill one after another, a sixteenth of the whole per step. */
export async function simulateJoinDownload(mods: WantedMod[], readyIds: number[]): Promise<DownloadResult> {
  cancelFlags.join = false;
  const have = new Set(readyIds);
  const requested = mods.map((m) => m.id);
  const jobs = new Map<number, Job>();
  for (const m of mods) if (!have.has(m.id)) jobs.set(m.id, { id: m.id, done: 0, total: m.size || JOIN_DEFAULT_SIZE });
  const wanted = [...jobs.values()];
  const total = wanted.reduce((sum, j) => sum + j.total, 0);
  const step = Math.max(1, Math.floor(total / JOIN_STEPS));
  for (;;) {
    if (cancelFlags.join) return { ok: false, cancelled: true, failed: [], dryRun: [] };
    let budget = step;
    for (const j of wanted) {
      const take = Math.min(budget, j.total - j.done);
      j.done += take;
      budget -= take;
      if (j.done >= j.total) fetched(j.id);
      if (budget === 0) break;
    }
    tell(joinProgressListeners, itemStates(requested, jobs));
    if (wanted.every((j) => j.done >= j.total)) return { ok: true, cancelled: false, failed: [], dryRun: [PREVIEW_PLAN] };
    await delay(STEP_MS);
  }
}

/** The Mods page's download: the first unfinished mod advances by a twelfth of its size per step. */
export async function simulateModsDownload(mods: WantedMod[]): Promise<DownloadResult> {
  cancelFlags.mods = false;
  const requested = mods.map((m) => m.id);
  const jobs = new Map<number, Job>();
  for (const m of mods) jobs.set(m.id, { id: m.id, done: 0, total: m.size || MODS_DEFAULT_SIZE });
  const all = [...jobs.values()];
  for (;;) {
    if (cancelFlags.mods) break;
    const next = all.find((j) => j.done < j.total);
    if (next) {
      next.done = Math.min(next.total, next.done + Math.max(1, Math.floor(next.total / MODS_STEPS)));
      if (next.done >= next.total) fetched(next.id);
    }
    tell(modsProgressListeners, itemStates(requested, jobs));
    if (all.every((j) => j.done >= j.total)) break;
    await delay(STEP_MS);
  }
  const cancelled = cancelFlags.mods;
  return { ok: !cancelled, cancelled, failed: [], dryRun: [PREVIEW_PLAN] };
}

const REMOVE_STEP_MS = 300;
const REMOVE_SLOW_STEP_MS = 1_200;

export async function simulateRemoval(ids: number[], progress: (p: RemoveProgress) => void): Promise<RemoveResult> {
  cancelFlags.remove = false;
  const bulk = pageParam("bulk");
  const slow = bulk === "progress" || bulk === "stop";
  const failing = bulk === "fail" || bulk === "progress";
  const result: RemoveResult = { removed: [], freed: 0, failed: [], skipped: [], dryRun: ids.map((id) => `unsubscribe ${id}`) };
  for (let n = 0; n < ids.length; n++) {
    if (cancelFlags.remove) {
      result.skipped = ids.slice(n);
      break;
    }
    await delay(slow ? REMOVE_SLOW_STEP_MS : REMOVE_STEP_MS);
    const id = ids[n];
    const ok = !(failing && (n === 1 || n === 4));
    if (ok) {
      result.removed.push(id);
      installedSampleMods.delete(id);
    } else result.failed.push(id);
    progress({ id, ok, done: n + 1, total: ids.length });
  }
  return result;
}

const CHECK_STEP_MS = 40;
const CHECK_SLOW_STEP_MS = 150;

export async function simulateCheck(progress: (done: number, total: number) => void): Promise<CheckResult> {
  cancelFlags.check = false;
  const scan = sampleScan(false);
  const total = scan.mods.length;
  const stepMs = pageParam("mods") === "checking" ? CHECK_SLOW_STEP_MS : CHECK_STEP_MS;
  for (let n = 1; n <= total; n++) {
    await delay(stepMs);
    if (cancelFlags.check) return { scan: null, cancelled: true };
    progress(n, total);
  }
  return { scan, cancelled: false };
}

// ---- owner account ----
// Behaves as the dev backend does: one code per owner, and a pending server is claimed
// once `checkSecs` have passed since it was picked (on the page's clock).

const DAY_SECS = 86_400;
const PENDING_SECS = 172_800;
const CHECK_SECS = 30;
const STATS_DAYS = 7;
const MAX_CLAIM = 50;
const SIGN_IN_NOTICE_MS = 400;

interface OwnerServerRecord {
  key: string;
  since: number;
  claimedAt: number | null;
}

interface OwnerRecord {
  signedIn: boolean;
  code: string | null;
  servers: OwnerServerRecord[];
}

const SAMPLE_CODE = "TWK-4F7Q";
const nowSecs = () => Math.floor(Date.now() / 1000);

/** Preview switch `promo`: "found" (two of four claimed), "claimed" or "owner" (all four claimed). */
function initialOwner(): OwnerRecord {
  const promo = pageParam("promo");
  if (promo !== "found" && promo !== "claimed" && promo !== "owner") return { signedIn: false, code: null, servers: [] };
  const t = nowSecs();
  const servers = SAMPLE_SERVER_KEYS.slice(0, 4).map((key, n): OwnerServerRecord => {
    const claimed = promo !== "found" || n < 2;
    // A waiting sample server stays waiting: its check time lies far ahead.
    return { key, since: claimed ? t - (n + 2) * DAY_SECS : t + DAY_SECS, claimedAt: claimed ? t - (n + 1) * DAY_SECS : null };
  });
  return { signedIn: true, code: SAMPLE_CODE, servers };
}

let owner: OwnerRecord | null = null;
const ownerRecord = () => (owner ??= initialOwner());

export function ownerSignedIn(): boolean {
  return ownerRecord().signedIn;
}

export function ownerSignIn(): void {
  ownerRecord().signedIn = true;
  setTimeout(() => {
    for (const fn of [...signInListeners]) fn();
  }, SIGN_IN_NOTICE_MS);
}

export function ownerSignOut(): void {
  const rec = ownerRecord();
  rec.signedIn = false;
}

function signedInRecord(): OwnerRecord {
  const rec = ownerRecord();
  if (!rec.signedIn) throw SIGNED_OUT;
  const now = nowSecs();
  for (const s of rec.servers) if (s.claimedAt === null && now >= s.since + CHECK_SECS) s.claimedAt = s.since + CHECK_SECS;
  return rec;
}

function ownerState(rec: OwnerRecord, lookup: NameLookup) {
  const startedDays = Number(pageParam("started") ?? 30);
  const since = nowSecs() - (Number.isFinite(startedDays) ? startedDays : 30) * DAY_SECS;
  return {
    code: rec.code,
    pendingSecs: PENDING_SECS,
    checkSecs: CHECK_SECS,
    countsSince: since,
    statsDays: STATS_DAYS,
    servers: rec.servers.map((s, n) => {
      const row = lookup(s.key);
      const claimed = s.claimedAt !== null;
      return {
        key: s.key,
        name: row?.name ?? "",
        country: row?.country ?? "",
        status: claimed ? "claimed" : "pending",
        since: s.since,
        claimedAt: s.claimedAt,
        stats: claimed ? { saw: Math.max(0, 1200 - n * 310), joined: Math.max(0, 180 - n * 41) } : null,
      };
    }),
  };
}

export function ownerMe(lookup: NameLookup) {
  return ownerState(signedInRecord(), lookup);
}

export function ownerClaim(servers: string[], lookup: NameLookup) {
  const rec = signedInRecord();
  if (servers.length < 1 || servers.length > MAX_CLAIM) throw "Pick 1 to 50 servers.";
  for (const key of servers) {
    if (!rec.servers.some((s) => s.key === key)) rec.servers.push({ key, since: nowSecs(), claimedAt: null });
  }
  rec.code ??= SAMPLE_CODE;
  return ownerState(rec, lookup);
}

export function ownerUnclaim(key: string, lookup: NameLookup) {
  const rec = signedInRecord();
  rec.servers = rec.servers.filter((s) => s.key !== key);
  return ownerState(rec, lookup);
}

/** The error text of owner calls while nobody is signed in. */
export const SIGNED_OUT = "signed-out";

// ---- a running DayZ ----

// The switch `running` starts the preview with DayZ running; Close it ends that game.
let gameUp: boolean | null = null;

export function gameRunning(): boolean {
  return (gameUp ??= pageParam("running") !== null);
}

/** Ends the simulated game: answers how many processes it closed and tells the listeners. */
export function closeGame(): number {
  if (!gameRunning()) return 0;
  gameUp = false;
  for (const fn of [...gameListeners]) fn(false);
  return 1;
}

// ---- Steam ----

// The preview's Steam runs with the sample list and is stopped without it; `nosteam` has none
// installed, and with `steamfails` it is stopped and Start Steam fails. Start Steam otherwise
// starts it, as the next look at the local game shows.
let steamStarted = false;

export function steamState(sample: boolean): { installed: boolean; running: boolean } {
  if (pageParam("nosteam") !== null) return { installed: false, running: false };
  const stopped = !sample || pageParam("steamfails") !== null;
  return { installed: true, running: steamStarted || !stopped };
}

export function startSteam(): void {
  if (pageParam("nosteam") !== null || pageParam("steamfails") !== null) throw STEAM_START_FAILED;
  steamStarted = true;
}

// ---- game window ----

// What the application answers for one 1920 × 1080 screen.
const gameWindow: WindowInfo = {
  saved: { x: 0, y: 0, width: 1920, height: 1080 },
  fits: true,
  choices: [
    { width: 1280, height: 720, label: "1280 × 720" },
    { width: 1366, height: 768, label: "1366 × 768" },
    { width: 1600, height: 900, label: "1600 × 900" },
    { width: 1920, height: 1080, label: "1920 × 1080 (fills your main screen)" },
  ],
};

export function windowInfo(): WindowInfo {
  return structuredClone(gameWindow);
}

export function windowSet(width: number, height: number): WindowRect {
  gameWindow.saved = { x: 0, y: 0, width, height };
  return { ...gameWindow.saved };
}
