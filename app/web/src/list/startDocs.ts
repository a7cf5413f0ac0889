// The list a start shows first, read by rules the list store and the start worker share: the
// saved documents parsed, measurement mode's sample list, and the first screen of either — the
// rows the list shows before the page has turned the whole list into rows.
import { makeSampleList, type SampleDictionary } from "../bridge/sample";
import type { ServerFilters, ServerSort } from "../prefs/prefs";
import { filterAndSort, pickFeatured, type FilterContext } from "./filters";
import { emptyDictionary, errorText, isObject, readModsDictionary, readSnapshot, type ModsDictionary } from "./formats";

/** The saved snapshot as read: its document, or the error of text that isn't JSON. */
export type SavedSnapshot = { doc: unknown; dev: boolean } | { notJson: string };

/** The saved dictionary: read, none saved, or saved text that isn't JSON. */
export type SavedDict = ModsDictionary | "none" | "broken";

export interface SavedDocs {
  /** Null when no snapshot is saved. */
  snapshot: SavedSnapshot | null;
  dict: SavedDict;
}

/** Reads the saved documents' texts (null: nothing saved) as the list store takes them. */
export function prepareSaved(snapshotText: string | null, modsText: string | null): SavedDocs {
  let dict: SavedDict = "none";
  if (modsText) {
    try {
      dict = readModsDictionary(JSON.parse(modsText));
    } catch {
      dict = "broken";
    }
  }
  let snapshot: SavedSnapshot | null = null;
  if (snapshotText) {
    try {
      const doc: unknown = JSON.parse(snapshotText);
      snapshot = { doc, dev: isObject(doc) && doc.dev === true };
    } catch (e) {
      snapshot = { notJson: errorText(e) };
    }
  }
  return { snapshot, dict };
}

const utf8 = new TextDecoder();

/** A saved document's bytes as text; none stays none. */
export const bytesText = (bytes: ArrayBuffer | null): string | null => (bytes ? utf8.decode(bytes) : null);

/** A generated sample list of `count` servers; its featured servers only when asked for. */
export function generateSample(count: number, featured: boolean) {
  const list = makeSampleList(count);
  if (!featured) list.snapshot.featured = [];
  return list;
}

export interface SampleTexts {
  snapshot: string;
  mods: string;
}

/** Measurement mode's sample list as the list store applies it. */
export interface SampleDocs {
  /** The snapshot document; null when it is lost. */
  snapshot: () => Promise<unknown>;
  dictionary: SampleDictionary;
  /** The two documents' JSON texts for the cache; null when they are lost. */
  texts: () => Promise<SampleTexts | null>;
}

// ---- the first screen ----

/** What the list shows first, as the page's preferences were when it loaded. */
export interface StartView {
  filters: ServerFilters;
  sort: ServerSort;
  favourites: string[];
  /** Server key and time of its newest join. */
  played: [string, number][];
  favouritesFirst: boolean;
  /** Keys of servers the My servers shelf names besides the favourites. */
  shelf: string[];
  /** The most rows a screen shows, with the rows drawn beyond its edges. */
  rows: number;
}

/** The first screen of a list: a snapshot document with only the servers it shows. */
export interface FirstScreen {
  /**
   * The document with its servers cut down, in the document's order, to those the list's first
   * `rows` places show, the featured ones and those the shelf names; every other field as it was.
   */
  snapshot: Record<string, unknown>;
  /** The servers of the whole list that pass the filters, and their players. */
  whole: { rows: number; players: number };
}

/**
 * The first screen of a list: the servers the list shows first under the view, found with the
 * list's own filters and sort. Sorting only these (their order in the document breaking ties,
 * as it does for the whole list) puts them in the same places. The game version isn't known yet
 * when a start shows its first rows, so it counts as unknown here too.
 */
export function firstScreen(doc: unknown, dict: ModsDictionary, view: StartView): FirstScreen {
  const rows = readSnapshot(doc, dict);
  const ctx: FilterContext = {
    favourites: new Set(view.favourites),
    played: new Map(view.played),
    gameVersion: null,
    favouritesFirst: view.favouritesFirst,
  };
  const order = filterAndSort(rows, view.filters, view.sort, ctx);
  let players = 0;
  for (const i of order) players += rows[i].players;
  const kept = new Set(order.slice(0, view.rows));
  const named = new Set([...view.favourites, ...view.shelf, ...pickFeatured(rows, 0).map((r) => r.key)]);
  rows.forEach((r, i) => named.has(r.key) && kept.add(i));
  const picked = [...kept].sort((a, b) => a - b);

  const s = (doc as { s: Record<string, unknown> }).s;
  const columns: Record<string, unknown> = {};
  for (const [name, col] of Object.entries(s)) {
    // A column the whole list can't use (not a list of one value per server) stays unusable.
    columns[name] = Array.isArray(col) && col.length === rows.length ? picked.map((i) => col[i]) : null;
  }
  return { snapshot: { ...(doc as object), s: columns }, whole: { rows: order.length, players } };
}

// ---- between the page and the start worker ----

/** `emptyDictionary` is told apart by identity, which a copy between threads loses. */
export type WireDict = ModsDictionary | "empty";

export const dictToWire = (dict: ModsDictionary): WireDict => (dict === emptyDictionary ? "empty" : dict);
export const dictFromWire = (dict: WireDict): ModsDictionary => (dict === "empty" ? emptyDictionary : dict);

/** Messages of the page to the start worker, each sent once. */
export type ToWorker =
  /** The saved documents' bytes; null when they couldn't be read. */
  | { saved: { snapshot: ArrayBuffer | null; mods: ArrayBuffer | null } | null }
  | { count: number | null; featured: boolean }
  | { view: StartView };

/** What the start worker shows first: the saved list's first screen, or the sample list's. */
export interface WorkerScreen extends FirstScreen {
  dict: WireDict;
  source: "cache" | "fixture";
  /** The generated list's dictionary document, for a sample list. */
  dictionary?: SampleDictionary;
}

/** Messages of the start worker to the page, in this order; the texts only for a sample list. */
export type FromWorker = { screen: WorkerScreen | null } | { texts: SampleTexts };

/** The saved list's first screen, or null when the store won't show the saved list. */
function savedScreen(docs: SavedDocs, count: number | null, view: StartView): WorkerScreen | null {
  const s = docs.snapshot;
  if (!s || !("doc" in s) || (s.dev && count === null)) return null;
  const dict = typeof docs.dict === "string" ? emptyDictionary : docs.dict;
  try {
    return { ...firstScreen(s.doc, dict, view), dict: dictToWire(dict), source: s.dev ? "fixture" : "cache" };
  } catch {
    return null; // not a list: the store drops it
  }
}

/**
 * What the start worker answers, by the rules the list store follows: the first screen of the
 * saved list when the store will show it, else in measurement mode the sample list's (with its
 * texts after it), else none. Saved documents that couldn't be read (null) are read again by the
 * page, which decides then: no first screen.
 */
export function* workerAnswers(
  saved: SavedDocs | null,
  asked: { count: number | null; featured: boolean },
  view: StartView,
): Generator<FromWorker> {
  if (saved === null) return yield { screen: null };
  const screen = savedScreen(saved, asked.count, view);
  if (screen || asked.count === null || asked.count <= 0) return yield { screen };
  const list = generateSample(asked.count, asked.featured);
  const dict = readModsDictionary(list.dictionary);
  yield { screen: { ...firstScreen(list.snapshot, dict, view), dict: dictToWire(dict), source: "fixture", dictionary: list.dictionary } };
  // Made only after the first screen has gone: the page needs the texts for the whole list and
  // the cache, after its first rows.
  yield { texts: { snapshot: JSON.stringify(list.snapshot), mods: JSON.stringify(list.dictionary) } };
}
