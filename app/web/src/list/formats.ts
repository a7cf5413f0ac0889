// The backend's list documents as the interface reads them: the mod dictionary, the snapshot
// (servers column by column), deltas and the in-game clock of a row. Every field is read on its
// own with lenient rules so that a value of the wrong type never costs a whole document; only
// the structural checks below reject one.
import type { ModRef } from "../bridge";
import { labelOfMap } from "./places";

/** Flag bits of a server, as the snapshot's column `f` and a delta's `f` carry them. */
export const ServerFlags = {
  password: 1,
  firstPerson: 2,
  battleye: 4,
  external: 8,
  privateHive: 16,
  whitelist: 32,
  modded: 64,
  online: 128,
  live: 256,
  modsCut: 512,
  filePatching: 1024,
  dlc: 2048,
  modsUnknown: 4096,
  suspect: 8192,
} as const;

// ---- reading rules ----

type Obj = Record<string, unknown>;

export const isObject = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);

export function finiteOr(value: unknown, fallback = 0): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function intOr(value: unknown, fallback = 0): number {
  return Math.trunc(finiteOr(value, fallback));
}

const TEXT_LIMIT = 200;

export function textOf(value: unknown, n = TEXT_LIMIT): string {
  return typeof value === "string" ? value.slice(0, n) : "";
}

export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

const isWhole = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v);

/** An error of a document's structure; its text is what the log shows. */
export function documentError(text: string): Error {
  return new Error(text);
}

/** The text of a failure: a command's error text as it is, an exception as its name and message. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error || (isObject(error) && typeof error.message === "string")) {
    const e = error as { name?: string; message: string };
    return e.name && e.name !== "Error" ? `${e.name}: ${e.message}` : e.message;
  }
  return String(error);
}

// ---- mod dictionary ----

export interface WorkshopFigures {
  subs: number[];
  updated: number[];
  trend: number[];
  trendDays: number;
  gone: Set<number>;
}

/** The mod dictionary: position k of every list describes one Workshop item. Never changed in place. */
export interface ModsDictionary {
  readonly v: number;
  /** Workshop id per position, -1 where the document held no number. */
  readonly id: readonly number[];
  readonly name: readonly string[];
  readonly size: readonly number[];
  readonly ws?: WorkshopFigures;
}

/** No dictionary loaded yet; the store tests for it by identity. */
export const emptyDictionary: ModsDictionary = Object.freeze({ v: 0, id: [], name: [], size: [] });

export function readModsDictionary(doc: unknown): ModsDictionary {
  if (!isObject(doc) || !Array.isArray(doc.id) || !Array.isArray(doc.name)) return emptyDictionary;
  const n = doc.id.length;
  const names = doc.name;
  const sizes = listOf(doc.size);
  const subs = listOf(doc.subs);
  const updated = listOf(doc.updated);
  const trend = listOf(doc.trend);
  const out = {
    v: intOr(doc.v, 0),
    id: doc.id.map((x) => intOr(x, -1)),
    name: new Array<string>(n),
    size: new Array<number>(n),
    ws: { subs: new Array<number>(n), updated: new Array<number>(n), trend: new Array<number>(n), trendDays: Math.max(0, intOr(doc.trendDays)), gone: new Set<number>() },
  };
  for (let k = 0; k < n; k++) {
    out.name[k] = textOf(names[k]);
    out.size[k] = Math.max(0, finiteOr(sizes[k]));
    out.ws.subs[k] = Math.max(0, intOr(subs[k]));
    out.ws.updated[k] = Math.max(0, intOr(updated[k]));
    out.ws.trend[k] = intOr(trend[k]);
  }
  for (const g of listOf(doc.gone)) if (isWhole(g) && g >= 0 && g < n) out.ws.gone.add(g);
  return out;
}

// ---- rows ----

/** One server as the interface holds it; deltas and live results change the record in place. */
export interface ServerRow {
  key: string;
  id: number;
  ip: string;
  gamePort: number;
  queryPort: number;
  name: string;
  map: string;
  mapLabel: string;
  version: string;
  players: number;
  maxPlayers: number;
  queue: number;
  flags: number;
  time: number;
  timeAt: number;
  dayAccel: number;
  nightAccel: number;
  country: string;
  mods: number[];
  featured: number;
  hay: string;
  /** null: not queried yet; -1: queried and never answered; else the last answer's ping. */
  ping: number | null;
  /** The mod list read from the server itself, only while `mods` is empty. */
  liveMods?: ModRef[];
}

export interface RowContext {
  featured: Map<string, number>;
}

export function makeRowContext(doc: unknown): RowContext {
  const featured = new Map<string, number>();
  if (isObject(doc)) listOf(doc.featured).forEach((key, p) => typeof key === "string" && featured.set(key, p));
  return { featured };
}

export interface ColumnSet {
  n: number;
  cols: Record<string, unknown[]>;
  /** The columns a row is built from, each an empty list when absent. */
  row: RowColumns;
  mapOf: (x: unknown) => string;
  versionOf: (x: unknown) => string;
  atMs: number;
}

type RowColumns = Record<(typeof ROW_COLUMNS)[number], unknown[]>;

const ROW_COLUMNS = ["id", "ip", "gp", "qp", "name", "map", "ver", "pl", "max", "q", "f", "tm", "etm", "entm", "cc", "mods"] as const;

const REQUIRED_COLUMNS = ["ip", "gp", "qp", "name", "map", "pl", "max"];
const NO_COLUMN: unknown[] = [];

export function readColumns(columns: unknown, mapOf: ColumnSet["mapOf"], versionOf: ColumnSet["versionOf"], atMs: number): ColumnSet {
  const obj = isObject(columns) ? columns : {};
  if (!Array.isArray(obj.ip)) throw documentError("rows without ip");
  const n = obj.ip.length;
  for (const name of REQUIRED_COLUMNS) {
    const col = obj[name];
    if (!Array.isArray(col) || col.length !== n) throw documentError(`snapshot column ${name} is broken`);
  }
  const cols: Record<string, unknown[]> = {};
  for (const [name, col] of Object.entries(obj)) cols[name] = Array.isArray(col) && col.length === n ? col : NO_COLUMN;
  const row = {} as RowColumns;
  for (const name of ROW_COLUMNS) row[name] = Object.hasOwn(cols, name) ? cols[name] : NO_COLUMN;
  return { n, cols, row, mapOf, versionOf, atMs };
}

const MAX_IP = 64;
const MAX_COUNTRY = 4;
const LINE_BREAKS = /[\r\n]+/g;
/** Runs of white space and blanks other than a space; a lone space needs no change. */
const BLANKS_TO_FOLD = /\s{2,}|[^\S ]/g;

/**
 * Each title of a dictionary as its line of a search text: a line break, then the title in
 * lower case with its own line breaks turned into blanks; empty for an empty title. Made once
 * per dictionary, since thousands of rows name the same few hundred mods.
 */
const titleLinesOf = new WeakMap<ModsDictionary, string[]>();

function titleLines(dict: ModsDictionary): string[] {
  let lines = titleLinesOf.get(dict);
  if (!lines) {
    lines = dict.name.map((title) => (title ? "\n" + title.replace(LINE_BREAKS, " ").toLowerCase() : ""));
    titleLinesOf.set(dict, lines);
  }
  return lines;
}

/**
 * The lower-case text a search looks through: the name, then the address with the game port,
 * then one line per dictionary mod title. The name's white space is folded here, once, so that
 * a keystroke only looks for the phrase; line breaks in a title become blanks so that each
 * keeps to its own line. (Lower-casing line by line gives the same text as lower-casing it
 * whole: no letter's lower case depends on what stands beyond a line break.)
 */
export function searchText(name: string, ip: string, gamePort: number, mods: readonly number[], dict: ModsDictionary): string {
  let hay = `${name.replace(BLANKS_TO_FOLD, " ")}\n${ip}:${gamePort}`.toLowerCase();
  if (mods.length === 0) return hay;
  const lines = titleLines(dict);
  for (const k of mods) {
    const line = lines[k];
    if (line) hay += line;
  }
  return hay;
}

/** New search texts from this dictionary; a row read from a document makes its own when next read. */
export function refreshSearchText(rows: Iterable<ServerRow>, dict: ModsDictionary): void {
  for (const row of rows) {
    if (row instanceof DocumentRow) row.searchWith(dict);
    else row.hay = searchText(row.name, row.ip, row.gamePort, row.mods, dict);
  }
}

const NO_MODS = Object.freeze([]) as unknown as number[];

/**
 * Whole numbers of at least 0 from a list, in order, repeats kept. A list that holds nothing
 * else (what the backend sends) is kept as it is rather than copied: rows and documents are
 * never changed in place, and thousands of servers each carry one.
 */
function positions(value: unknown): number[] {
  if (!Array.isArray(value) || value.length === 0) return NO_MODS;
  let k = 0;
  while (k < value.length && isWhole(value[k]) && value[k] >= 0) k++;
  if (k === value.length) return value as number[];
  const out = value.slice(0, k) as number[];
  for (; k < value.length; k++) if (isWhole(value[k]) && value[k] >= 0) out.push(value[k]);
  return out;
}

/**
 * A row read from a document. Its search text is made the first time something reads it: a
 * start shows its first rows without waiting for tens of thousands of texts that only a search
 * needs. The dictionary it is made from is the one the row was read with (dictionaries never
 * change in place), and it reads the row's own fields, which change only through
 * `applyDelta`'s copy, which sets the text afresh.
 */
class DocumentRow implements ServerRow {
  key: string;
  id: number;
  ip: string;
  gamePort: number;
  queryPort: number;
  name: string;
  map: string;
  mapLabel: string;
  version: string;
  players: number;
  maxPlayers: number;
  queue: number;
  flags: number;
  time: number;
  timeAt: number;
  dayAccel: number;
  nightAccel: number;
  country: string;
  mods: number[];
  featured: number;
  ping: number | null = null;
  liveMods?: ModRef[] = undefined;
  #hay: string | undefined = undefined;
  #dict: ModsDictionary;

  constructor(set: ColumnSet, r: number, dict: ModsDictionary, ctx: RowContext) {
    // An absent column reads as an empty one: every row takes the default.
    const c = set.row;
    const ip = textOf(c.ip[r], MAX_IP);
    const queryPort = intOr(c.qp[r]);
    const key = `${ip}:${queryPort}`;
    const map = set.mapOf(c.map[r]);
    this.key = key;
    this.id = intOr(c.id[r], -1);
    this.ip = ip;
    this.gamePort = intOr(c.gp[r]);
    this.queryPort = queryPort;
    this.name = textOf(c.name[r]);
    this.map = map;
    this.mapLabel = map ? labelOfMap(map) : "Unknown";
    this.version = set.versionOf(c.ver[r]);
    this.players = Math.max(0, intOr(c.pl[r]));
    this.maxPlayers = Math.max(0, intOr(c.max[r]));
    this.queue = Math.max(0, intOr(c.q[r]));
    this.flags = intOr(c.f[r]);
    this.time = intOr(c.tm[r], -1);
    this.timeAt = set.atMs;
    this.dayAccel = finiteOr(c.etm[r]);
    this.nightAccel = finiteOr(c.entm[r]);
    this.country = textOf(c.cc[r], MAX_COUNTRY);
    this.mods = positions(c.mods[r]);
    this.featured = ctx.featured.get(key) ?? -1;
    this.#dict = dict;
  }

  get hay(): string {
    if (this.#hay === undefined) this.#hay = searchText(this.name, this.ip, this.gamePort, this.mods, this.#dict);
    return this.#hay;
  }

  set hay(text: string) {
    this.#hay = text;
  }

  /** The search text is made again, from this dictionary, when next read. */
  searchWith(dict: ModsDictionary): void {
    this.#dict = dict;
    this.#hay = undefined;
  }
}

export function buildRow(set: ColumnSet, r: number, dict: ModsDictionary, ctx: RowContext): ServerRow {
  return new DocumentRow(set, r, dict, ctx);
}

const MAX_MAP = 64;
const MAX_VERSION = 32;

/** The servers of a snapshot in the document's order; fails on a document that isn't one. */
export function readSnapshot(doc: unknown, dict: ModsDictionary): ServerRow[] {
  if (!isObject(doc) || doc.v !== 2 || !isObject(doc.s) || !Array.isArray(doc.s.ip)) throw documentError("not a v2 snapshot");
  const maps = listOf(doc.maps).map((x) => textOf(x, MAX_MAP).toLowerCase());
  const vers = listOf(doc.vers).map((x) => textOf(x, MAX_VERSION));
  const set = readColumns(
    doc.s,
    (x) => maps[intOr(x, -1)] ?? "",
    (x) => vers[intOr(x, -1)] ?? "",
    finiteOr(doc.at) * 1000,
  );
  const ctx = makeRowContext(doc);
  const rows = new Array<ServerRow>(set.n);
  for (let r = 0; r < set.n; r++) rows[r] = buildRow(set, r, dict, ctx);
  return rows;
}

// ---- deltas ----

/** A delta that passed `isDelta`; the other fields are read leniently when applied. */
export interface ListDelta {
  v: 3;
  tick: number;
  [field: string]: unknown;
}

const sameLength = (n: number, ...lists: unknown[]) => lists.every((l) => Array.isArray(l) && l.length === n);

export function isDelta(value: unknown): value is ListDelta {
  if (!isObject(value) || value.v !== 3 || typeof value.tick !== "number" || !Number.isFinite(value.tick)) return false;
  const d = value;
  if (!Array.isArray(d.i) || !sameLength(d.i.length, d.pl, d.q, d.max, d.f)) return false;
  if (d.ti !== undefined && (!Array.isArray(d.ti) || !sameLength(d.ti.length, d.tm))) return false;
  if (d.rm !== undefined && !Array.isArray(d.rm)) return false;
  if (d.add !== undefined) {
    const a = d.add;
    if (!isObject(a) || !Array.isArray(a.id) || !sameLength(a.id.length, a.ip, a.gp, a.qp, a.name, a.map, a.ver, a.pl, a.max)) return false;
  }
  if (d.md !== undefined) {
    const m = d.md;
    if (!isObject(m) || !Array.isArray(m.i) || !sameLength(m.i.length, m.id, m.name)) return false;
  }
  return true;
}

/** True when both documents name the backend's run and the runs differ. */
export function bootChanged(snapshot: unknown, delta: unknown): boolean {
  if (!isObject(snapshot) || !isObject(delta) || snapshot.boot === undefined || delta.boot === undefined) return false;
  const a = snapshot.boot;
  const b = delta.boot;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return a !== b;
  return JSON.stringify(a) !== JSON.stringify(b);
}

export interface ListIndexes {
  byKey: Map<string, ServerRow>;
  byId: Map<number, ServerRow>;
}

/**
 * Applies one delta to the rows in place. Answers the dictionary after it and whether rows
 * joined, left or changed their search text; answers null, with nothing changed, when the
 * delta doesn't fit the list and the dictionary.
 */
export function applyDelta(
  indexes: ListIndexes,
  delta: ListDelta,
  dict: ModsDictionary,
  ctx: RowContext,
): { dict: ModsDictionary; listChanged: boolean } | null {
  const { byKey, byId } = indexes;
  // Everything that can refuse the delta is tested before anything changes.
  const md = isObject(delta.md) && listOf(delta.md.i).length > 0 ? delta.md : null;
  let length = dict.id.length;
  if (md) {
    for (const el of listOf(md.i)) {
      const p = intOr(el, -1);
      if (p < 0 || p > length) return null;
      if (p === length) length++;
    }
  }
  const atMs = finiteOr(delta.at) * 1000;
  let added: ColumnSet | null = null;
  if (delta.add !== undefined) {
    try {
      added = readColumns(delta.add, (x) => textOf(x, MAX_MAP).toLowerCase(), (x) => textOf(x, MAX_VERSION), atMs);
    } catch {
      return null;
    }
    for (const entry of added.cols.mods ?? NO_COLUMN) {
      for (const x of listOf(entry)) if (isWhole(x) && x >= length) return null;
    }
  }

  let listChanged = false;
  let namesChanged = false;
  let next = dict;
  if (md) {
    const id = [...dict.id];
    const name = [...dict.name];
    const size = [...dict.size];
    const old = dict.ws;
    const gone = old ? new Set(old.gone) : null;
    const goneNow = new Set(listOf(md.gone).filter(isWhole));
    const ids = listOf(md.id);
    const names = listOf(md.name);
    const sizes = listOf(md.size);
    listOf(md.i).forEach((el, j) => {
      const p = intOr(el);
      const title = textOf(names[j]);
      if (p < dict.name.length && dict.name[p] !== title) namesChanged = true;
      id[p] = intOr(ids[j], -1);
      name[p] = title;
      size[p] = Math.max(0, finiteOr(sizes[j]));
      if (gone) {
        if (goneNow.has(p)) gone.add(p);
        else gone.delete(p);
      }
    });
    const grown = (list: number[]) => [...list, ...new Array<number>(Math.max(0, id.length - list.length)).fill(0)];
    next = {
      v: Math.max(dict.v, intOr(delta.modsVer, dict.v)),
      id,
      name,
      size,
      ws: old && gone ? { subs: grown(old.subs), updated: grown(old.updated), trend: grown(old.trend), trendDays: old.trendDays, gone } : undefined,
    };
    if (!next.ws) delete (next as { ws?: WorkshopFigures }).ws;
  }

  const remove = (row: ServerRow) => {
    if (byId.get(row.id) === row) byId.delete(row.id);
    if (byKey.get(row.key) === row) byKey.delete(row.key);
    listChanged = true;
  };
  for (const x of listOf(delta.rm)) {
    const row = byId.get(intOr(x, -1));
    if (row) remove(row);
  }

  if (added) {
    for (let r = 0; r < added.n; r++) {
      const row = buildRow(added, r, next, ctx);
      if (row.id < 0) continue;
      const old = byId.get(row.id);
      const clash = byKey.get(row.key);
      if (clash && clash !== old) remove(clash);
      if (old) {
        if (old.key === row.key) {
          row.ping = old.ping;
          row.liveMods = old.liveMods;
        } else if (byKey.get(old.key) === old) {
          byKey.delete(old.key);
        }
        Object.assign(old, row);
        // The copy takes own fields only; the search text follows the new name and mods.
        old.hay = row.hay;
        byKey.set(row.key, old);
      } else {
        byId.set(row.id, row);
        byKey.set(row.key, row);
      }
      listChanged = true;
    }
  }

  const i = listOf(delta.i);
  const pl = listOf(delta.pl);
  const q = listOf(delta.q);
  const max = listOf(delta.max);
  const f = listOf(delta.f);
  i.forEach((x, j) => {
    const row = byId.get(intOr(x, -1));
    if (!row) return;
    row.players = Math.max(0, intOr(pl[j]));
    row.queue = Math.max(0, intOr(q[j]));
    if (finiteOr(max[j]) > 0) row.maxPlayers = intOr(max[j]);
    if (isWhole(f[j])) row.flags = f[j] as number;
  });
  const tm = listOf(delta.tm);
  listOf(delta.ti).forEach((x, j) => {
    const row = byId.get(intOr(x, -1));
    if (!row) return;
    row.time = intOr(tm[j], -1);
    row.timeAt = atMs;
  });

  if (namesChanged) {
    refreshSearchText(byKey.values(), next);
    listChanged = true;
  }
  return { dict: next, listChanged };
}

// ---- in-game clock ----

const MINUTES_PER_DAY = 1440;
/** The most in-game minutes a row's clock runs per real minute, by day or by night. */
const MAX_ACCEL = 64;
const MS_PER_MINUTE = 60_000;
const DAWN = 360;
const DUSK = 1200;

/** The server is down: its row shows "Offline" in place of its players. */
export function isOffline(row: Pick<ServerRow, "flags">): boolean {
  return (row.flags & ServerFlags.online) === 0;
}

/**
 * The row's in-game minute of the day now (0 to 1439), or -1 when the server gave no clock.
 * DayZ runs its clock `dayAccel` times real time by day and `nightAccel` times faster still by
 * night (its night factor multiplies the day's speed); a speed the server didn't give counts as
 * 1. Each speed is held to MAX_ACCEL, so a made-up figure can't send a row's clock spinning.
 */
export function inGameMinutes(row: Pick<ServerRow, "time" | "timeAt" | "dayAccel" | "nightAccel">, now: number): number {
  if (row.time < 0) return -1;
  const elapsed = Math.max(0, (now - row.timeAt) / MS_PER_MINUTE);
  const day = row.dayAccel > 0 ? row.dayAccel : 1;
  const factor = row.nightAccel > 0 ? row.nightAccel : 1;
  const m = runClock(row.time % MINUTES_PER_DAY, elapsed, Math.min(day, MAX_ACCEL), Math.min(day * factor, MAX_ACCEL));
  return Math.floor(m) % MINUTES_PER_DAY;
}

/** The in-game minute (0 to under 1440) `elapsed` real minutes after `minute`, crossing dawn and dusk at their own speeds. */
function runClock(minute: number, elapsed: number, daySpeed: number, nightSpeed: number): number {
  // A whole in-game day takes the same real time from any minute of it.
  const wholeDay = (DUSK - DAWN) / daySpeed + (MINUTES_PER_DAY - DUSK + DAWN) / nightSpeed;
  let left = elapsed % wholeDay;
  let m = minute;
  // Night to dawn, day to dusk, night to midnight, and on round: never more than a day's stretches.
  for (let stretch = 0; stretch < 4; stretch++) {
    const night = m < DAWN || m >= DUSK;
    const speed = night ? nightSpeed : daySpeed;
    const edge = m < DAWN ? DAWN : m < DUSK ? DUSK : MINUTES_PER_DAY;
    const needed = (edge - m) / speed;
    if (left < needed) return m + left * speed;
    left -= needed;
    m = edge % MINUTES_PER_DAY;
  }
  return m;
}

export function isNight(m: number): boolean {
  return m >= 0 && (m < DAWN || m >= DUSK);
}
