// The rules behind the Mods pages, as pure functions over plain records: the rows of the
// Installed page from the scan, the play history, the favourites and the server list; the
// guess which installed mod needs which; the selection that never breaks a mod the player
// keeps; the bookkeeping of a removal run; and the 30-day list of removed mods.
import { formatSize, lazily, type ItemInfo, type ModScan, type ModsHistory, type ScannedMod } from "../bridge";
import type { ModsDictionary, ServerRow } from "../list/formats";
import type { HistoryEntry, ModSort, ModSortKey, RemovedMod } from "../prefs/prefs";
import { DAY_MS } from "./removed";

export * from "./removed";

export type { ModSort, ModSortKey, RemovedMod };

// ---- constants ----

/** Not used for this long counts as long out of use. */
export const UNUSED_MS = 90 * DAY_MS;
export const STALL_MS = 15_000;
/** A mod seen with the same companions on this many servers is guessed to need them. */
export const GUESS_SERVERS = 3;
const RATE_OLD = 0.6;
const RATE_NEW = 0.4;
const RATE_MIN_GAP_S = 0.2;
export const DEFAULT_GAME_PORT = 2302;

// ---- records ----

export type WaitReason = "queued" | "stalled" | "notStarted";

/** A mod's state as the page shows it: the scan's, or that of a download the interface runs. */
export type DisplayState =
  | { kind: "ready" }
  | { kind: "update"; size: number | null }
  | { kind: "downloading"; done: number; total: number | null }
  | { kind: "waiting"; reason: WaitReason }
  | { kind: "problem"; message: string };

export interface NeededBy {
  /** A server key, or "log:" and the address for a logged server not in the list. */
  key: string;
  name: string;
  kind: "fav" | "played";
  at: number | null;
}

export interface ModRow {
  id: number;
  name: string;
  size: number;
  expected: number;
  updated: number;
  folder: string | null;
  state: DisplayState;
  /**
   * The mod's size on the Workshop (the mod dictionary's; 0 when it has none): the newest
   * version's, which the Workshop pages show. An update downloads at most that much.
   */
  workshopSize: number;
  lastUsed: number | null;
  neededBy: NeededBy[];
  usedBy: number;
  keep: string | null;
}

export interface RunItem {
  id: number;
  name: string;
  size: number;
  /** The time of the installed version (the scan's), kept with a removal when known. */
  updated?: number;
}

export interface RemovalRun {
  items: RunItem[];
  done: number;
  ok: number[];
  failed: number[];
  skipped: number[];
  stopping: boolean;
  running: boolean;
  dryRun: boolean;
  error: string | null;
}

// ---- small texts ----

/** A server's name up to the first " | ". */
export function shortName(name: string): string {
  const cut = name.indexOf(" | ");
  return cut < 0 ? name : name.slice(0, cut);
}

export function lowerFirst(text: string): string {
  return text ? text[0].toLowerCase() + text.slice(1) : text;
}

export const plural = (n: number, word: string) => (n === 1 ? word : `${word}s`);

const collator = lazily(() => new Intl.Collator("en", { sensitivity: "base" }));
export const compareNames = (a: string, b: string) => collator().compare(a, b);

const isInProgress = (s: DisplayState) => s.kind === "downloading" || s.kind === "waiting";
export { isInProgress };

export const STATE_LABELS = {
  ready: ["Ready", "Installed and up to date."],
  update: [
    "Update available",
    "Steam has a newer version. Steam updates it on its own when it gets to it, or press Update to get it now.",
  ],
  downloading: ["Downloading", "Steam is downloading it now."],
  queued: ["Queued", "Steam will download it after the mods ahead of it."],
  notStarted: [
    "Waiting for Steam",
    "You're subscribed, but Steam hasn't started downloading it. Steam may be busy with other downloads, or downloads may be paused in Steam. Nudge Steam asks it to download this now.",
  ],
  stalled: [
    "Waiting for Steam",
    "Steam has this download queued but nothing has arrived for a while. Steam may be busy with other downloads, downloads may be paused in Steam, or Steam is offline. Nudge Steam asks it to download this now, at high priority.",
  ],
} as const;

/** The short label and the long explanation of a state. */
export function stateText(s: DisplayState): { label: string; long: string } {
  if (s.kind === "problem") return { label: "Problem", long: s.message };
  const [label, long] = s.kind === "waiting" ? STATE_LABELS[s.reason] : STATE_LABELS[s.kind];
  return { label, long };
}

// ---- display state ----

const BIT_INSTALLED = 4;
const BIT_NEEDS_UPDATE = 8;
const BIT_DOWNLOADING = 16;
const BIT_PENDING = 32;

/** The scan's state, replaced by what the interface's own download last reported for the mod. */
export function displayState(scan: DisplayState, item: ItemInfo | null | undefined, stalled: boolean): DisplayState {
  if (!item) return scan;
  if (item.state & BIT_DOWNLOADING) {
    if (stalled) return { kind: "waiting", reason: "stalled" };
    return { kind: "downloading", done: item.done ?? 0, total: item.total ? item.total : null };
  }
  if (item.state & BIT_INSTALLED && !(item.state & (BIT_NEEDS_UPDATE | BIT_PENDING))) {
    return scan.kind === "problem" ? scan : { kind: "ready" };
  }
  return { kind: "waiting", reason: stalled ? "stalled" : "queued" };
}

// ---- your servers, needed-by, use counts, last use ----

export type RowLookup = (key: string) => ServerRow | undefined;

export interface YourServer {
  key: string;
  name: string;
  kind: "fav" | "played";
  at: number | null;
  row?: ServerRow;
  /** The logged mods of a server that is not in the list. */
  ids?: number[];
}

/** A logged address as ip and port, the default game port when it has none. */
export function normaliseAddress(addr: string): string {
  const text = addr.trim();
  return text.includes(":") ? text : `${text}:${DEFAULT_GAME_PORT}`;
}

/** The player's servers: listed favourites, then listed played servers (latest first), then logged-only servers. */
export function yourServers(
  servers: readonly ServerRow[],
  favourites: readonly string[],
  history: readonly HistoryEntry[],
  logged: ModsHistory["servers"] | null | undefined,
  rowOf: RowLookup,
): YourServer[] {
  const lastPlay = new Map<string, number>();
  for (const h of history) if (h.at > (lastPlay.get(h.key) ?? -Infinity)) lastPlay.set(h.key, h.at);
  // A server joined through Tarnwick reads the time of that join, as the server list shows it:
  // DayZ writes its log on through the game, so the log of the same join reads later and the two
  // pages would name two ages for one play. The logs add the servers played otherwise.
  const joined = new Set(lastPlay.keys());

  const loggedOnly: YourServer[] = [];
  if (logged && logged.length) {
    // Only the rows at a logged host are indexed: the list may hold tens of thousands.
    const hosts = new Set(logged.map((s) => normaliseAddress(s.addr).split(":")[0]));
    const byAddress = new Map<string, ServerRow>();
    for (const row of servers) {
      if (!hosts.has(row.ip)) continue;
      const addr = `${row.ip}:${row.gamePort}`;
      if (!byAddress.has(addr)) byAddress.set(addr, row);
    }
    for (const s of logged) {
      const addr = normaliseAddress(s.addr);
      const row = byAddress.get(addr);
      if (row) {
        if (!joined.has(row.key) && s.at > (lastPlay.get(row.key) ?? -Infinity)) lastPlay.set(row.key, s.at);
      } else if (s.mods.length > 0) {
        loggedOnly.push({ key: `log:${addr}`, name: `${addr} (not in today's list)`, kind: "played", at: s.at, ids: [...s.mods] });
      }
    }
  }

  const out: YourServer[] = [];
  const taken = new Set<string>();
  for (const key of favourites) {
    const row = rowOf(key);
    if (!row || taken.has(key)) continue;
    taken.add(key);
    out.push({ key, name: row.name, kind: "fav", at: lastPlay.get(key) ?? null, row });
  }
  const played = [...lastPlay.entries()].sort((a, b) => b[1] - a[1]);
  for (const [key, at] of played) {
    if (taken.has(key)) continue;
    const row = rowOf(key);
    if (!row) continue;
    taken.add(key);
    out.push({ key, name: row.name, kind: "played", at, row });
  }
  loggedOnly.sort((a, b) => (b.at ?? 0) - (a.at ?? 0));
  for (const s of loggedOnly) {
    if (taken.has(s.key)) continue;
    taken.add(s.key);
    out.push(s);
  }
  return out;
}

/** The Workshop ids a server runs: its snapshot mods, else the list read from the server. */
export function rowModIds(row: ServerRow, dict: ModsDictionary): number[] {
  if (row.mods.length) {
    const ids: number[] = [];
    for (const k of row.mods) {
      const id = dict.id[k];
      if (id > 0) ids.push(id);
    }
    return ids;
  }
  return (row.liveMods ?? []).map((m) => m.id);
}

export function neededByMap(entries: readonly YourServer[], dict: ModsDictionary): Map<number, NeededBy[]> {
  const map = new Map<number, NeededBy[]>();
  for (const e of entries) {
    const ids = new Set(e.row ? rowModIds(e.row, dict) : (e.ids ?? []));
    for (const id of ids) {
      const need: NeededBy = { key: e.key, name: e.name, kind: e.kind, at: e.at };
      const list = map.get(id);
      if (list) list.push(need);
      else map.set(id, [need]);
    }
  }
  return map;
}

/** How many listed servers carry each mod (snapshot lists only); only the given ids when there are some. */
export function useCounts(servers: readonly ServerRow[], dict: ModsDictionary, only?: ReadonlySet<number>): Map<number, number> {
  const perIndex = new Uint32Array(dict.id.length);
  for (const row of servers) for (const k of row.mods) if (k >= 0 && k < perIndex.length) perIndex[k]++;
  const out = new Map<number, number>();
  for (let k = 0; k < perIndex.length; k++) {
    if (!perIndex[k]) continue;
    const id = dict.id[k];
    if (id > 0 && (!only || only.has(id))) out.set(id, (out.get(id) ?? 0) + perIndex[k]);
  }
  return out;
}

export function lastUsedMap(
  logged: ModsHistory["mods"] | null | undefined,
  history: readonly HistoryEntry[],
  rowOf: RowLookup,
  dict: ModsDictionary,
): Map<number, number> {
  const out = new Map<number, number>();
  const note = (id: number, at: number) => {
    if (at > (out.get(id) ?? -Infinity)) out.set(id, at);
  };
  for (const m of logged ?? []) note(m.id, m.at);
  for (const h of history) {
    const row = rowOf(h.key);
    if (row) for (const id of rowModIds(row, dict)) note(id, h.at);
  }
  return out;
}

// ---- rows ----

export interface RowsContext {
  dict: ModsDictionary;
  /** Dictionary position of each Workshop id. */
  dictIndex: ReadonlyMap<number, number>;
  neededBy: ReadonlyMap<number, NeededBy[]>;
  useCounts: ReadonlyMap<number, number>;
  lastUsed: ReadonlyMap<number, number>;
  /** What the interface's running download last reported, per id. */
  jobItems: ReadonlyMap<number, ItemInfo> | null;
  stalled: (id: number) => boolean;
  hidden: ReadonlySet<number>;
}

/** The first dictionary position of each id (of the given ids only, when there are some). */
export function dictionaryIndex(dict: ModsDictionary, only?: ReadonlySet<number>): Map<number, number> {
  const map = new Map<number, number>();
  for (let k = 0; k < dict.id.length; k++) {
    const id = dict.id[k];
    if (id > 0 && (!only || only.has(id)) && !map.has(id)) map.set(id, k);
  }
  return map;
}

export function keepText(neededBy: readonly NeededBy[]): string | null {
  const fav = neededBy.find((n) => n.kind === "fav");
  return fav ? `Your favourite ${shortName(fav.name)} needs it.` : null;
}

export function modRows(mods: readonly ScannedMod[], ctx: RowsContext): ModRow[] {
  const out: ModRow[] = [];
  for (const m of mods) {
    if (ctx.hidden.has(m.id)) continue;
    const k = ctx.dictIndex.get(m.id);
    const dictName = k === undefined ? "" : ctx.dict.name[k];
    const neededBy = ctx.neededBy.get(m.id) ?? [];
    const item = ctx.jobItems?.get(m.id);
    out.push({
      id: m.id,
      name: dictName || m.name || `Workshop mod ${m.id}`,
      size: m.size,
      expected: m.expected,
      updated: m.updated,
      folder: m.folder,
      state: displayState(m.state, item, item ? ctx.stalled(m.id) : false),
      workshopSize: k === undefined ? 0 : (ctx.dict.size[k] ?? 0),
      lastUsed: ctx.lastUsed.get(m.id) ?? null,
      neededBy,
      usedBy: ctx.useCounts.get(m.id) ?? 0,
      keep: keepText(neededBy),
    });
  }
  return out;
}

// ---- updated notices ----

export interface NoticeSkips {
  /** Removed mods: their version is forgotten, so that one coming back is new to the record. */
  removed?: ReadonlySet<number>;
  /**
   * Removed mods that came back: the fetch that brought them back may still be under way, so
   * their version is noted, without a notice, once Steam has settled it.
   */
  returning?: ReadonlySet<number>;
}

const noIds: ReadonlySet<number> = new Set();

/**
 * The "Updated" notices of a scan against the versions seen before, the versions to keep, and
 * the returning mods whose version it noted.
 */
export function updatedNotices(
  mods: readonly ScannedMod[],
  stored: Readonly<Record<string, number>>,
  { removed = noIds, returning = noIds }: NoticeSkips = {},
): { updated: number[]; versions: Record<string, number>; settled: number[] } {
  const versions: Record<string, number> = {};
  const updated: number[] = [];
  const settled: number[] = [];
  for (const m of mods) {
    if (removed.has(m.id)) continue;
    const key = String(m.id);
    const before = Object.hasOwn(stored, key) ? stored[key] : undefined;
    if (returning.has(m.id)) {
      if (m.updated === 0 || m.state.kind === "downloading" || m.state.kind === "update") continue;
      versions[key] = m.updated;
      settled.push(m.id);
      continue;
    }
    if (m.state.kind === "downloading" || m.updated === 0) {
      if (before !== undefined) versions[key] = before;
      continue;
    }
    versions[key] = m.updated;
    if (before !== undefined && m.updated > before) updated.push(m.id);
  }
  return { updated, versions, settled };
}

// ---- download rates ----

interface RateEntry {
  bytes: number;
  time: number;
  rate: number;
  moved: number;
}

/** Bytes per second per mod, smoothed; times are milliseconds. */
export class RateTracker {
  private entries = new Map<number, RateEntry>();

  push(id: number, bytes: number, time: number): number {
    const e = this.entries.get(id);
    if (!e || bytes < e.bytes) {
      this.entries.set(id, { bytes, time, rate: 0, moved: time });
      return 0;
    }
    const secs = (time - e.time) / 1000;
    if (secs < RATE_MIN_GAP_S) return e.rate;
    const instant = (bytes - e.bytes) / secs;
    const rate = e.rate === 0 ? instant : e.rate * RATE_OLD + instant * RATE_NEW;
    this.entries.set(id, { bytes, time, rate, moved: bytes > e.bytes ? time : e.moved });
    return rate;
  }

  rate(id: number): number {
    return this.entries.get(id)?.rate ?? 0;
  }

  idle(id: number, now: number): number {
    const e = this.entries.get(id);
    return e ? now - e.moved : 0;
  }

  keep(ids: Iterable<number>): void {
    const kept = new Set(ids);
    for (const id of [...this.entries.keys()]) if (!kept.has(id)) this.entries.delete(id);
  }
}

export function timeLeftText(left: number, rate: number): string {
  if (!(left > 0) || !(rate > 0)) return "";
  const s = Math.ceil(left / rate);
  if (s < 60) return `~${s} s`;
  const m = Math.round(s / 60);
  if (m < 60) return `~${m} min`;
  return `~${Math.floor(m / 60)} h ${m % 60} min`;
}

export function rateText(rate: number): string {
  if (!(rate > 0)) return "";
  if (rate >= 1_000_000) return `${rate < 10_000_000 ? (rate / 1_000_000).toFixed(1) : Math.round(rate / 1_000_000)} MB/s`;
  return `${Math.max(1, Math.round(rate / 1_000))} KB/s`;
}

// ---- filters, search, sort ----

export const modFilters = ["all", "unused", "never", "updates", "problems"] as const;
export type ModFilter = (typeof modFilters)[number];

export function passesFilter(row: ModRow, filter: ModFilter, now: number): boolean {
  switch (filter) {
    case "all":
      return true;
    case "unused":
      return row.lastUsed !== null && now - row.lastUsed > UNUSED_MS;
    case "never":
      return row.lastUsed === null;
    case "updates":
      return row.state.kind === "update" || isInProgress(row.state);
    case "problems":
      return row.state.kind === "problem";
  }
}

export function filterCounts(rows: readonly ModRow[], now: number): Record<ModFilter, number> {
  const counts = { all: 0, unused: 0, never: 0, updates: 0, problems: 0 };
  for (const row of rows) for (const f of modFilters) if (passesFilter(row, f, now)) counts[f]++;
  return counts;
}

export function searchRows(rows: readonly ModRow[], query: string): ModRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => r.name.toLowerCase().includes(q) || String(r.id) === q);
}

const STATUS_ORDER: Record<DisplayState["kind"], number> = { problem: 0, update: 1, downloading: 2, waiting: 3, ready: 4 };

/** A sorted copy; equal rows keep their order. */
export function sortRows(rows: readonly ModRow[], sort: ModSort): ModRow[] {
  const dir = sort.rev ? -1 : 1;
  const byName = (a: ModRow, b: ModRow) => compareNames(a.name, b.name);
  let cmp: (a: ModRow, b: ModRow) => number;
  switch (sort.key) {
    case "name":
      cmp = (a, b) => dir * byName(a, b) || a.id - b.id;
      break;
    case "size":
      cmp = (a, b) => dir * (b.size - a.size) || byName(a, b);
      break;
    case "status":
      cmp = (a, b) => dir * (STATUS_ORDER[a.state.kind] - STATUS_ORDER[b.state.kind]) || byName(a, b);
      break;
    case "servers":
      cmp = (a, b) => {
        const na = a.neededBy.length > 0;
        const nb = b.neededBy.length > 0;
        if (na !== nb) return na ? -1 : 1;
        return dir * (b.neededBy.length - a.neededBy.length) || byName(a, b);
      };
      break;
    case "last":
      cmp = (a, b) => {
        if ((a.lastUsed === null) !== (b.lastUsed === null)) return a.lastUsed === null ? 1 : -1;
        if (a.lastUsed === null || b.lastUsed === null) return byName(a, b);
        return dir * (b.lastUsed - a.lastUsed) || byName(a, b);
      };
      break;
  }
  return rows.map((r, i) => [r, i] as const).sort((x, y) => cmp(x[0], y[0]) || x[1] - y[1]).map(([r]) => r);
}

const NATURAL: Record<ModSortKey, "ascending" | "descending"> = {
  name: "ascending",
  servers: "descending",
  last: "descending",
  size: "descending",
  status: "ascending",
};

/** Clicking the sorted column flips it; another column starts in its natural direction. */
export function toggleSort(sort: ModSort, key: ModSortKey): ModSort {
  return sort.key === key ? { key, rev: !sort.rev } : { key, rev: false };
}

/** The column's accessible sort state. */
export function sortState(sort: ModSort, key: ModSortKey): "none" | "ascending" | "descending" {
  if (sort.key !== key) return "none";
  const natural = NATURAL[key];
  if (!sort.rev) return natural;
  return natural === "ascending" ? "descending" : "ascending";
}

/** The direction a column's arrow shows: its current one, or its natural one when not sorted. */
export function sortArrow(sort: ModSort, key: ModSortKey): "ascending" | "descending" {
  const s = sortState(sort, key);
  return s === "none" ? NATURAL[key] : s;
}

// ---- downloads list ----

export interface DownloadLine {
  id: number;
  name: string;
  state: DisplayState;
  done: number;
  total: number | null;
  rate: number;
}

export function downloadsList(rows: readonly ModRow[], rates: Pick<RateTracker, "rate">): { items: DownloadLine[]; left: number; rate: number; eta: string } {
  const rank = (s: DisplayState) => (s.kind === "downloading" ? 0 : s.kind === "waiting" && s.reason === "queued" ? 1 : 2);
  const items = rows
    .filter((r) => isInProgress(r.state))
    .map((r): DownloadLine => {
      const s = r.state;
      const dl = s.kind === "downloading";
      return { id: r.id, name: r.name, state: s, done: dl ? s.done : 0, total: dl ? s.total : null, rate: dl ? rates.rate(r.id) : 0 };
    })
    .sort((a, b) => rank(a.state) - rank(b.state) || compareNames(a.name, b.name));
  let left = 0;
  let rate = 0;
  for (const i of items) {
    if (i.total !== null) left += Math.max(0, i.total - i.done);
    rate += i.rate;
  }
  return { items, left, rate, eta: timeLeftText(left, rate) };
}

// ---- dependency guess and graph ----

/** Which installed mod seems to need which: the companions it has on every server that carries it. */
export function dependencyGuess(servers: readonly ServerRow[], dict: ModsDictionary, installed: ReadonlySet<number>): Map<number, number[]> {
  // Installed mods are numbered 1.. by first dictionary position, so that the walk over every
  // server's list works on small whole numbers rather than on Workshop ids.
  const slot = new Int32Array(dict.id.length);
  const slotOfId = new Map<number, number>();
  const ids: number[] = [0];
  for (let k = 0; k < dict.id.length; k++) {
    const id = dict.id[k];
    if (!(id > 0) || !installed.has(id)) continue;
    let n = slotOfId.get(id);
    if (n === undefined) {
      n = ids.length;
      ids.push(id);
      slotOfId.set(id, n);
    }
    slot[k] = n;
  }
  const count = new Uint32Array(ids.length);
  const companions: (Set<number> | undefined)[] = new Array(ids.length);
  const order: number[] = [];
  const s: number[] = [];
  for (const row of servers) {
    s.length = 0;
    for (const k of row.mods) {
      const n = slot[k];
      if (n && !s.includes(n)) s.push(n);
    }
    if (s.length < 2) {
      if (s.length === 1) {
        const n = s[0];
        if (!companions[n]) order.push(n);
        count[n]++;
        companions[n] = new Set();
      }
      continue;
    }
    for (const x of s) {
      const c = companions[x];
      if (c === undefined) {
        companions[x] = new Set(s.filter((y) => y !== x));
        count[x] = 1;
        order.push(x);
        continue;
      }
      count[x]++;
      if (c.size) for (const y of c) if (!s.includes(y)) c.delete(y);
    }
  }
  const guess = new Map<number, number[]>();
  for (const x of order) {
    const c = companions[x]!;
    if (count[x] >= GUESS_SERVERS && c.size > 0) guess.set(ids[x], [...c].map((n) => ids[n]));
  }
  return guess;
}

export interface ModGraph {
  installed: ReadonlySet<number>;
  needs: ReadonlyMap<number, readonly number[]>;
  neededBy: ReadonlyMap<number, readonly number[]>;
  fav: ReadonlyMap<number, string>;
  nameOf: (id: number) => string;
}

export function modGraph(rows: readonly ModRow[], guess: ReadonlyMap<number, readonly number[]>): ModGraph {
  const installed = new Set(rows.map((r) => r.id));
  const names = new Map(rows.map((r) => [r.id, r.name]));
  const needs = new Map<number, number[]>();
  const neededBy = new Map<number, number[]>();
  for (const [x, comps] of guess) {
    if (!installed.has(x)) continue;
    const kept = comps.filter((y) => y !== x && installed.has(y));
    if (!kept.length) continue;
    needs.set(x, kept);
    for (const y of kept) {
      const list = neededBy.get(y);
      if (list) list.push(x);
      else neededBy.set(y, [x]);
    }
  }
  const fav = new Map<number, string>();
  for (const r of rows) if (r.keep) fav.set(r.id, r.keep);
  return { installed, needs, neededBy, fav, nameOf: (id) => names.get(id) ?? `Workshop mod ${id}` };
}

// ---- selection ----

export type Selection = ReadonlySet<number>;
const none: readonly number[] = [];
const needsOf = (g: ModGraph, id: number) => g.needs.get(id) ?? none;
const neededByOf = (g: ModGraph, id: number) => g.neededBy.get(id) ?? none;

/** The mods that need X and that X needs as well: they only go together. */
export function partners(g: ModGraph, x: number): number[] {
  const mine = needsOf(g, x);
  return neededByOf(g, x).filter((y) => mine.includes(y));
}

const hasOpenDependent = (g: ModGraph, x: number, set: ReadonlySet<number>) => neededByOf(g, x).some((y) => !set.has(y));

/** Only installed, unprotected ids that no unselected mod needs, repeated until it holds. */
export function prune(g: ModGraph, sel: Iterable<number>): Set<number> {
  let cur = [...sel].filter((id) => g.installed.has(id) && !g.fav.has(id));
  for (;;) {
    const set = new Set(cur);
    const next = cur.filter((id) => !hasOpenDependent(g, id, set));
    if (next.length === cur.length) return set;
    cur = next;
  }
}

export function selectWith(g: ModGraph, sel: Selection, additions: Iterable<number>): Set<number> {
  const adds: number[] = [];
  const push = (id: number) => {
    if (g.installed.has(id) && !g.fav.has(id) && !adds.includes(id)) adds.push(id);
  };
  for (const id of additions) if (g.installed.has(id) && !g.fav.has(id)) push(id);
  for (const id of [...adds]) for (const p of partners(g, id)) push(p);
  for (;;) {
    const all = new Set([...sel, ...adds]);
    const drop = adds.findIndex((id) => hasOpenDependent(g, id, all));
    if (drop < 0) return all;
    adds.splice(drop, 1);
  }
}

/** Every mod that needs X, directly or through others, outside the selection; null when a protected one does. */
export function dependentsClosure(g: ModGraph, x: number, sel: Selection): number[] | null {
  const met: number[] = [];
  const seen = new Set<number>([x]);
  const stack = [...neededByOf(g, x)].reverse();
  while (stack.length) {
    const y = stack.pop()!;
    if (seen.has(y) || sel.has(y)) continue;
    seen.add(y);
    if (g.fav.has(y)) return null;
    met.push(y);
    const next = neededByOf(g, y);
    for (let i = next.length - 1; i >= 0; i--) stack.push(next[i]);
  }
  return met;
}

export function toggle(g: ModGraph, sel: Selection, x: number): Set<number> {
  if (sel.has(x)) {
    const gone = new Set([x, ...partners(g, x)]);
    return prune(g, [...sel].filter((id) => !gone.has(id)));
  }
  if (!g.installed.has(x) || g.fav.has(x)) return new Set(sel);
  const closure = dependentsClosure(g, x, sel);
  if (closure === null) return new Set(sel);
  return selectWith(g, sel, [x, ...closure]);
}

/** Shift-click from the anchor to X over the visible order. */
export function toggleRange(g: ModGraph, sel: Selection, anchor: number | null, x: number, visible: readonly number[]): Set<number> {
  const a = anchor === null ? -1 : visible.indexOf(anchor);
  const b = visible.indexOf(x);
  if (a < 0 || b < 0) return toggle(g, sel, x);
  const span = visible.slice(Math.min(a, b), Math.max(a, b) + 1);
  if (sel.has(x)) {
    const gone = new Set(span);
    return prune(g, [...sel].filter((id) => !gone.has(id)));
  }
  return selectWith(g, sel, span);
}

export const selectMany = (g: ModGraph, sel: Selection, visible: readonly number[]) => selectWith(g, sel, visible);

/** Why X can't be ticked now, or null when it can (or is). */
export function whyNot(g: ModGraph, sel: Selection, x: number): string | null {
  if (sel.has(x) || toggle(g, sel, x).has(x)) return null;
  const fav = g.fav.get(x);
  if (fav) return fav;
  const by = neededByOf(g, x);
  const d = by.find((y) => g.fav.has(y)) ?? by[0];
  if (d === undefined) return "A favourite server needs it.";
  return `${g.nameOf(d)} needs it, and a favourite server needs that.`;
}

/** What removing one mod takes with it: the mod first, or nothing when it must stay. */
export function removalSet(g: ModGraph, x: number): number[] {
  const got = toggle(g, new Set(), x);
  if (!got.has(x)) return [];
  return [x, ...[...got].filter((id) => id !== x)];
}

/** Right before removing: the ids that may go and those that must stay now, in the given order. */
export function finalCheck(g: ModGraph, ids: readonly number[]): { kept: number[]; dropped: number[] } {
  const ok = prune(g, ids);
  return { kept: ids.filter((id) => ok.has(id)), dropped: ids.filter((id) => !ok.has(id)) };
}

/** Why each mod the player did not click got ticked. */
export function autoReasons(
  g: ModGraph,
  before: Selection,
  after: Selection,
  clicked: readonly number[],
  earlier: ReadonlyMap<number, string>,
): Map<number, string> {
  const out = new Map<number, string>();
  for (const [id, reason] of earlier) if (after.has(id)) out.set(id, reason);
  const inAfter = (id: number) => after.has(id);
  for (const id of after) {
    if (before.has(id) || clicked.includes(id)) continue;
    const by = neededByOf(g, id).filter(inAfter);
    const d = by.find((y) => clicked.includes(y)) ?? by[0];
    const mine = needsOf(g, id);
    const n = mine.find((y) => clicked.includes(y)) ?? mine.find(inAfter);
    out.set(id, d !== undefined ? `${g.nameOf(d)} needs it` : n !== undefined ? `Needs ${g.nameOf(n)}` : "Goes with a mod you ticked");
  }
  return out;
}

export function headerState(g: ModGraph, sel: Selection, visible: readonly number[]): "none" | "some" | "all" {
  if (!visible.some((id) => sel.has(id))) return "none";
  const target = selectWith(g, sel, visible);
  for (const id of target) if (!sel.has(id)) return "some";
  return "all";
}

export function selectedTotals(rows: readonly ModRow[], sel: Selection): { count: number; bytes: number } {
  let count = 0;
  let bytes = 0;
  for (const r of rows) {
    if (!sel.has(r.id)) continue;
    count++;
    bytes += r.size;
  }
  return { count, bytes };
}

export interface PlayedWarning {
  id: number;
  mod: string;
  server: string;
}

export function playedWarnings(rows: readonly Pick<ModRow, "id" | "name" | "neededBy">[]): PlayedWarning[] {
  const out: PlayedWarning[] = [];
  for (const r of rows) {
    const p = r.neededBy.find((n) => n.kind === "played");
    if (p) out.push({ id: r.id, mod: r.name, server: shortName(p.name) });
  }
  return out;
}

/** A removed mod whose current files are still on disk: subscribing again downloads nothing. */
export const FILES_STILL_HERE = "Subscribe again: its files are still here";

// ---- what keeps a Steam job from starting ----

export const BUSY_WAIT = "Tarnwick is busy with Steam. Wait for it to finish.";
export const CLOSE_DAYZ_TO_REMOVE = "Close DayZ first: Steam can't remove mods while it runs.";
export const CLOSE_DAYZ_TO_DOWNLOAD = "Close DayZ first: Steam can't download mods while it runs.";
export const CLOSE_DAYZ_FOR_MODS = "Close DayZ first: Steam can't download, update, repair or remove mods while it runs.";
export const START_STEAM_TO_REMOVE = "Start Steam first: removing a mod unsubscribes it in Steam.";
export const START_STEAM_TO_DOWNLOAD = "Start Steam first: mods download through it.";
export const START_STEAM_FOR_MODS = "Steam isn't running. Start it to download, update, repair or remove mods.";
export const SIGN_IN_TO_REMOVE = "Sign in to Steam first: removing a mod unsubscribes it in your Steam account.";
export const SIGN_IN_TO_DOWNLOAD = "Sign in to Steam first: mods download through your Steam account.";
/** While a press of Start Steam is under way: every job waits for the Steam it starts. */
export const STEAM_STARTING = "Steam is starting. These work once it's open.";
export const SIGN_IN_FOR_MODS =
  "Steam is open but not signed in (or is in offline mode). Sign in to it to download, update, repair or remove mods.";

/** What a press asks of Steam: a download (update, nudge, repair, restore, subscribe), a removal, or either. */
export type SteamJob = "download" | "removal" | "any";

/**
 * Steam as the page last saw it: running and signed in, not running, or open but not signed in
 * (or offline). The local game's look, taken again every few seconds while it isn't ready.
 */
export type SteamReady = "ready" | "stopped" | "signedOut";

/** What every Steam job waits for, whoever asks: DayZ to close, and Steam to be ready. */
export interface SteamWait {
  gameRunning: boolean;
  steam: SteamReady;
  /** Start Steam was pressed and the Steam it starts hasn't shown yet (the page's one start, `useSteamStart`). */
  starting?: boolean;
}

/**
 * Steam's state from the local game's answer (`signedIn` null: no answer yet, so nothing is known
 * to stop a press). Test mode never asks Steam, so nothing of it holds a job back there.
 */
export function steamReadiness(running: boolean, signedIn: boolean | null, testMode: boolean): SteamReady {
  if (testMode || signedIn === null) return "ready";
  if (!running) return "stopped";
  return signedIn ? "ready" : "signedOut";
}

const HELD: Record<"game" | Exclude<SteamReady, "ready">, Record<SteamJob, string>> = {
  game: { download: CLOSE_DAYZ_TO_DOWNLOAD, removal: CLOSE_DAYZ_TO_REMOVE, any: CLOSE_DAYZ_FOR_MODS },
  stopped: { download: START_STEAM_TO_DOWNLOAD, removal: START_STEAM_TO_REMOVE, any: START_STEAM_FOR_MODS },
  signedOut: { download: SIGN_IN_TO_DOWNLOAD, removal: SIGN_IN_TO_REMOVE, any: SIGN_IN_FOR_MODS },
};

/** What holds Steam's jobs back, busy or not: DayZ running, or Steam not ready; null when nothing. */
export function steamHold(wait: SteamWait): "game" | "steam" | null {
  if (wait.gameRunning) return "game";
  return wait.steam === "ready" ? null : "steam";
}

/**
 * Why no Steam job of this kind can start now, or null; every control that asks Steam for one
 * is disabled with this reason. Steam keeps a running game's mods, and a Steam that isn't running
 * or signed in takes no job (the program refuses too, but only after the press); and Tarnwick
 * runs one Steam job at a time, `busyText` being the place's own wording of that.
 */
export function steamBlock(job: SteamJob, wait: SteamWait, busy: boolean, busyText: string = BUSY_WAIT): string | null {
  if (wait.gameRunning) return HELD.game[job];
  if (wait.steam === "stopped" && wait.starting) return STEAM_STARTING;
  if (wait.steam !== "ready") return HELD[wait.steam][job];
  return busy ? busyText : null;
}

/** Whether a refusal is about DayZ running: the program's own ("DayZ is already running. …") or the page's. */
export const saysGameRuns = (text: string): boolean => /^(DayZ is already running\b|Close DayZ first\b)/.test(text);

/**
 * Whether a refusal is about Steam not running or not signed in: the program's own, which names
 * the Steam meant where two are installed, or the page's.
 */
export const saysSteamDown = (text: string): boolean =>
  /^((The Flatpak Steam|The Steam from your distribution's packages|Steam) (isn't running|is open but not signed in|is starting)\b|(Start Steam|Sign in to Steam) first\b)/.test(
    text,
  );

/** The state a refusal names by its words (DayZ running, Steam not ready), if it names one. */
export function causeOf(text: string | null): "game" | "steam" | null {
  if (!text) return null;
  if (saysGameRuns(text)) return "game";
  return saysSteamDown(text) ? "steam" : null;
}

// ---- removal run ----

export function startRun(items: readonly RunItem[]): RemovalRun {
  return { items: [...items], done: 0, ok: [], failed: [], skipped: [], stopping: false, running: true, dryRun: false, error: null };
}

export function runProgress(run: RemovalRun, id: number, ok: boolean): RemovalRun {
  if (run.ok.includes(id) || run.failed.includes(id) || !run.items.some((i) => i.id === id)) return run;
  return ok ? { ...run, done: run.done + 1, ok: [...run.ok, id] } : { ...run, done: run.done + 1, failed: [...run.failed, id] };
}

export function finishRunError(run: RemovalRun, error: string): RemovalRun {
  return {
    ...run,
    running: false,
    stopping: false,
    failed: run.items.map((i) => i.id).filter((id) => !run.ok.includes(id)),
    skipped: [],
    done: run.items.length,
    error,
  };
}

export function finishRun(run: RemovalRun, result: { removed: readonly number[]; failed: readonly number[]; skipped: readonly number[]; dryRun: boolean }): RemovalRun {
  const removed = new Set(result.removed);
  const skippedIds = new Set(result.skipped);
  const ok: number[] = [];
  const skipped: number[] = [];
  const failed: number[] = [];
  for (const { id } of run.items) {
    if (removed.has(id)) ok.push(id);
    else if (skippedIds.has(id)) skipped.push(id);
    else failed.push(id);
  }
  return { ...run, running: false, stopping: false, ok, skipped, failed, done: ok.length + failed.length, dryRun: result.dryRun };
}

/**
 * A run that ended with an error and removed nothing: refused as a whole (DayZ running, Steam
 * closed, another job) or failed before Steam took any mod off. Nothing was freed, and no mod
 * failed on its own.
 */
export const runRefused = (run: RemovalRun): boolean => !run.running && run.error !== null && run.ok.length === 0;

const REFUSED_TITLE = "Nothing was removed";

export function runTitle(run: RemovalRun): string {
  const n = run.items.length;
  if (run.running) {
    const i = Math.min(run.done + 1, n);
    return run.stopping ? `Stopping after ${i} of ${n}…` : `Removing ${i} of ${n}…`;
  }
  if (runRefused(run)) return REFUSED_TITLE;
  const k = run.ok.length;
  if (run.skipped.length) return `Stopped · removed ${k} of ${n}`;
  if (run.failed.length) return `Removed ${k} of ${n} · ${run.failed.length} failed`;
  return `Removed ${k} ${plural(k, "mod")}`;
}

export function removedRecords(run: RemovalRun, at: number): RemovedMod[] {
  if (run.dryRun) return [];
  const ok = new Set(run.ok);
  return run.items
    .filter((i) => ok.has(i.id))
    .map((i) => ({ id: i.id, name: i.name, size: i.size, at, ...(i.updated ? { updated: i.updated } : {}) }));
}

// ---- sizes and dates as the pages write them ----

/** The size, or the given text for none. */
export const sizeOr = (bytes: number, empty: string) => formatSize(bytes) || empty;

const dayFormat = lazily(() => new Intl.DateTimeFormat("en-GB", { day: "numeric", month: "short", year: "numeric" }));
/** A day as British English writes it: 5 Mar 2024. */
export function dayText(secs: number): string {
  return dayFormat().format(new Date(secs * 1000));
}

export const scanIds = (scan: ModScan | null) => (scan ? scan.mods.map((m) => m.id) : []);

/** "{done} of {total} GB" (or MB) for a download with a total, else the bytes so far. */
export function progressText(done: number, total: number | null): string {
  if (!total) return sizeOr(done, "0 MB");
  if (total >= 1_000_000_000) return `${(done / 1_000_000_000).toFixed(1)} of ${(total / 1_000_000_000).toFixed(1)} GB`;
  return `${Math.round(done / 1_000_000)} of ${Math.round(total / 1_000_000)} MB`;
}

/** Done over total as a whole percentage, at most 100; null without a total. */
export function percent(done: number, total: number | null): number | null {
  if (!total) return null;
  return Math.min(100, Math.floor((done / total) * 100));
}

const monthFormat = lazily(() => new Intl.DateTimeFormat("en-GB", { month: "long", year: "numeric" }));
/** A month as British English writes it: March 2024. */
export function monthText(ms: number): string {
  return monthFormat().format(new Date(ms));
}

/** "A, B and 3 more": the first few names, then a count of the rest. */
export function namesAndMore(names: readonly string[], shown: number): string {
  const rest = names.length - shown;
  return names.slice(0, shown).join(", ") + (rest > 0 ? ` and ${rest} more` : "");
}
