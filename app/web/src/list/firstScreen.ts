// The first screen of the saved list, kept from the last start: the rows at the top of the
// table, the featured servers and the figures drawn around them. The next start draws it from
// a few kilobytes while the whole list (megabytes to read and sort) waits until it is on screen.
// It is drawn only for the same view (filters, sort, stars, play history) by the same build of
// the page; the saved list read after it is checked against it, and its rows replace it.
import type { Prefs } from "../prefs/prefs";
import { storage } from "../prefs/prefs";
import { pickFeatured } from "./filters";
import { isObject, readModsDictionary, type ModsDictionary, type ServerRow } from "./formats";

export const FIRST_SCREEN_KEY = "tarnwick.firstScreen";

/** Rows kept from the top of the order: more than the tallest window shows at once. */
const FIRST_ROWS = 160;

/** The largest dictionary a record may name: far above any real one. */
const MAX_KEPT_ENTRIES = 1_000_000;

/** The build of the page: a record made by another build may order or draw rows otherwise. */
const BUILD = import.meta.url;

/** What the table and the filters draw besides the rows themselves. */
export interface FirstFigures {
  /** Rows the filters let through. */
  count: number;
  /** Players on those rows. */
  players: number;
  pinned: number;
  maps: string[];
}

export interface FirstScreen extends FirstFigures {
  v: 1;
  build: string;
  /** The view the order was made for (`firstScreenView`). */
  view: string;
  /** The saved list's header with only the kept rows, in the list's own order. */
  doc: Record<string, unknown>;
  /** `listStamp` of the whole list. */
  stamp: string;
  /** The dictionary's entries the kept rows name. */
  dict: KeptDictionary;
  /**
   * The local game's version the screen was drawn with (its rows' version marks, and its order
   * under "Same version as me"); null when it wasn't known.
   */
  version: string | null;
}

/** Some entries of a dictionary of `n`, at positions `k`. */
export interface KeptDictionary {
  v: number;
  n: number;
  k: number[];
  id: number[];
  name: string[];
  size: number[];
}

/** The entries of the dictionary that these rows name. */
export function keptDictionary(dict: ModsDictionary, rows: readonly ServerRow[]): KeptDictionary {
  const n = dict.id.length;
  const k = [...new Set(rows.flatMap((r) => r.mods))].filter((x) => x >= 0 && x < n).sort((a, b) => a - b);
  return { v: dict.v, n, k, id: k.map((x) => dict.id[x]), name: k.map((x) => dict.name[x]), size: k.map((x) => dict.size[x]) };
}

/** A dictionary of the kept entries at their own positions, the others blank. */
export function dictionaryOf(kept: KeptDictionary): ModsDictionary {
  const id = new Array<number>(kept.n).fill(-1);
  const name = new Array<string>(kept.n).fill("");
  const size = new Array<number>(kept.n).fill(0);
  kept.k.forEach((x, i) => {
    id[x] = kept.id[i];
    name[x] = kept.name[i];
    size[x] = kept.size[i];
  });
  return readModsDictionary({ v: kept.v, id, name, size });
}

function isKeptDictionary(d: unknown): d is KeptDictionary {
  if (!isObject(d) || typeof d.v !== "number" || !Number.isInteger(d.n) || (d.n as number) < 0 || (d.n as number) > MAX_KEPT_ENTRIES) return false;
  const { k, id, name, size } = d;
  if (![k, id, name, size].every((a) => Array.isArray(a) && a.length === (k as unknown[]).length)) return false;
  return (k as unknown[]).every((x) => Number.isInteger(x) && (x as number) >= 0 && (x as number) < (d.n as number));
}

/** Everything in the preferences that the first screen's rows, order and figures follow. */
export function firstScreenView(p: ViewPrefs): string {
  return JSON.stringify([
    p.filters,
    p.sort,
    p.favouritesFirst,
    p.favourites,
    p.history.map((h) => [h.key, h.at]),
    p.serversView,
  ]);
}

/**
 * True when the table's first screen follows only the saved list and the preferences: not a
 * sort by in-game time (the clock) or ping, nor a ping limit (live answers); and the table, not
 * My servers, is the view.
 */
export function viewKeepsFirstScreen(p: Prefs): boolean {
  return p.serversView === "list" && p.sort.key !== "time" && p.sort.key !== "ping" && p.filters.maxPing === 0;
}

/** The preferences a view of the list is made of. */
export type ViewPrefs = Pick<Prefs, "filters" | "sort" | "favouritesFirst" | "favourites" | "history" | "serversView">;

/** What a first screen keeps of a list: the places of its rows, and its figures. */
export interface FirstParts extends FirstFigures {
  places: number[];
}

/**
 * The first screen of these rows (a list as read, in its document's order) as the table draws
 * them: the places of the rows at the top of its order, of the featured ones and of those of the
 * play history (the Continue banner), and the figures.
 */
export function firstScreenParts(
  rows: readonly ServerRow[],
  p: Pick<ViewPrefs, "history">,
  { order, pinned, maps }: { order: readonly number[]; pinned: number; maps: string[] },
): FirstParts {
  const places = order.slice(0, FIRST_ROWS);
  const extra = new Set(p.history.map((h) => h.key));
  for (const row of pickFeatured(rows, 0)) extra.add(row.key);
  rows.forEach((row, i) => extra.has(row.key) && places.push(i));
  let players = 0;
  for (const i of order) players += rows[i].players;
  return { places, count: order.length, players, pinned, maps };
}

/** What tells one saved list from another: its run, tick, time, dictionary version and length. */
export function listStamp(doc: Record<string, unknown>): string {
  const s = isObject(doc.s) ? doc.s : {};
  return JSON.stringify([doc.boot, doc.tick, doc.at, doc.modsVer, Array.isArray(s.ip) ? s.ip.length : -1]);
}

/**
 * The document with only the rows at those places (its own order kept): every column as long as
 * the list is cut down to them, every other field kept as it is.
 */
export function keepRows(doc: Record<string, unknown>, places: readonly number[]): Record<string, unknown> {
  const s = doc.s as Record<string, unknown>;
  const n = (s.ip as unknown[]).length;
  const kept = [...new Set(places)].filter((i) => i >= 0 && i < n).sort((a, b) => a - b);
  const columns: Record<string, unknown> = {};
  for (const [name, col] of Object.entries(s)) columns[name] = Array.isArray(col) && col.length === n ? kept.map((i) => col[i]) : col;
  return { ...doc, s: columns };
}

/** The record kept under `FIRST_SCREEN_KEY`, or null when there is none or it is broken. */
export function readFirstScreen(view: string): FirstScreen | null {
  let raw: string | null = null;
  try {
    raw = storage()?.getItem(FIRST_SCREEN_KEY) ?? null;
  } catch {
    return null;
  }
  if (!raw) return null;
  try {
    const r: unknown = JSON.parse(raw);
    if (!isObject(r) || r.v !== 1 || r.build !== BUILD || r.view !== view || typeof r.stamp !== "string") return null;
    if (!isObject(r.doc) || !isObject(r.doc.s) || !isKeptDictionary(r.dict)) return null;
    const numbers = [r.count, r.players, r.pinned];
    if (!numbers.every((x) => typeof x === "number" && Number.isFinite(x))) return null;
    if (!Array.isArray(r.maps) || !r.maps.every((m) => typeof m === "string")) return null;
    if (r.version !== null && typeof r.version !== "string") return null;
    return r as unknown as FirstScreen;
  } catch {
    return null;
  }
}

export function keepFirstScreen(record: Omit<FirstScreen, "v" | "build">): void {
  try {
    storage()?.setItem(FIRST_SCREEN_KEY, JSON.stringify({ v: 1, build: BUILD, ...record }));
  } catch {
    // a full or refused storage only costs the next start its head start
  }
}

export function dropFirstScreen(): void {
  try {
    storage()?.removeItem(FIRST_SCREEN_KEY);
  } catch {
    // as above
  }
}
