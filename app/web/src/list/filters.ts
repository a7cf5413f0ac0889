// Which servers the "All servers" view shows and in which order, the featured block's choice
// and rotation, and the Map dropdown's choices. Pure functions over the store's rows.
import { lazily } from "../bridge";
import { versionGap } from "../join/version";
import { defaultFilters, sortKeys, type HistoryEntry, type ServerFilters, type ServerSort, type SortKey } from "../prefs/prefs";
import { inGameMinutes, isOffline, ServerFlags, type ServerRow } from "./formats";
import { isRegionCode, regionOf } from "./places";

export { defaultFilters, type ServerFilters, type ServerSort, type SortKey };

export const defaultSort: Readonly<ServerSort> = Object.freeze({ key: "players", desc: true });

/** The direction a column takes when it is first chosen; also the set of valid sort keys. */
export const sortFirstDesc: Readonly<Record<SortKey, boolean>> = Object.freeze({
  name: false,
  time: false,
  played: true,
  map: false,
  players: true,
  mods: false,
  ping: false,
});

/** When each server was last played, from the play history (newest first). */
export function playedAt(history: readonly HistoryEntry[]): Map<string, number> {
  const map = new Map<string, number>();
  for (const h of history) if (!map.has(h.key)) map.set(h.key, h.at);
  return map;
}

export interface FilterContext {
  favourites: Set<string>;
  /** Server key → time of its newest join. */
  played: Map<string, number>;
  gameVersion: string | null;
  favouritesFirst: boolean;
}

/** The tick boxes of the filters panel, in order. */
export const filterTicks: readonly [keyof ServerFilters, string][] = [
  ["favouritesOnly", "Favourites only"],
  ["playedOn", "Played on"],
  ["hasPlayers", "Has players"],
  ["hidePassword", "Hide password-protected"],
  ["moddedOnly", "Modded only"],
  ["vanillaOnly", "Vanilla only"],
  ["firstPerson", "First person"],
  ["thirdPerson", "Third person"],
  ["notFull", "Not full"],
  ["sameVersion", "Same version as me"],
  ["showHidden", "Show likely fake servers"],
];

/** Max ping choices in ms; 0 means any. */
export const pingChoices: readonly number[] = [0, 50, 80, 120, 200];

const filterFields = Object.keys(defaultFilters) as (keyof ServerFilters)[];

/** The fields that differ from their defaults: what the player set. */
function setFields(f: ServerFilters): (keyof ServerFilters)[] {
  return filterFields.filter((k) => f[k] !== defaultFilters[k]);
}

export function filtersChanged(f: ServerFilters): boolean {
  return setFields(f).length > 0;
}

/**
 * Whether the player set a filter besides the search. A typed search shows in its own field; it
 * doesn't make the filters look set, and neither does a default that is on ("Same version as me").
 */
export function filtersSet(f: ServerFilters): boolean {
  return setFields(f).some((k) => k !== "search");
}

const BLANKS = /\s+/;

export function searchWords(search: string): string[] {
  return search.toLowerCase().split(BLANKS).filter(Boolean);
}

/**
 * The filters a search leaves on. A search looks through all servers: of the rest only the
 * starred or played ones when so ticked, and the likely fakes stay out unless asked for. The
 * others keep their values and apply again once the search is cleared.
 */
export const searchKeeps: ReadonlySet<keyof ServerFilters> = new Set(["favouritesOnly", "playedOn", "showHidden"]);

/** Whether the filters hold a search (blanks alone are none), which turns the others off. */
export function searching(f: ServerFilters): boolean {
  return searchWords(f.search).length > 0;
}

/**
 * Whether a search turns off a filter the player set, which is then worth a word: a filter left
 * at its default that the search sets aside ("Same version as me") changes nothing the player chose.
 */
export function searchSetsAside(f: ServerFilters): boolean {
  return searching(f) && setFields(f).some((k) => k !== "search" && !searchKeeps.has(k));
}

/**
 * A match in the name, in the address, or a mod's whole title. The search text's name line has
 * its white space folded already and the phrase holds no line break, so every match lies inside
 * one line and a row that doesn't hold the phrase anywhere is out after one look.
 */
export function matchesSearch(row: ServerRow, phrase: string): boolean {
  const hay = row.hay;
  let at = hay.indexOf(phrase);
  if (at < 0) return false;
  const nameEnd = hay.indexOf("\n");
  if (nameEnd < 0 || at < nameEnd) return true;
  let addressEnd = hay.indexOf("\n", nameEnd + 1);
  if (addressEnd < 0) addressEnd = hay.length;
  if (at < addressEnd) return true;
  // Mod titles match only whole: an occurrence from a line's start to its end.
  const len = phrase.length;
  for (; at >= 0; at = hay.indexOf(phrase, at + 1)) {
    const end = at + len;
    if (hay.charCodeAt(at - 1) === NEWLINE && (end === hay.length || hay.charCodeAt(end) === NEWLINE)) return true;
  }
  return false;
}

const NEWLINE = 10;

const isModded = (row: ServerRow) => row.mods.length > 0 || (row.flags & ServerFlags.modded) !== 0;

/** The row's version against the game's, remembered per version text during one pass. */
type GapTest = (version: string) => boolean;

function gapTest(gameVersion: string | null): GapTest {
  const seen = new Map<string, boolean>();
  return (version) => {
    let gap = seen.get(version);
    if (gap === undefined) seen.set(version, (gap = versionGap(version, gameVersion) !== null));
    return gap;
  };
}

/** The tests in order; `searched` means the row already matched the search, so only the first three apply. */
function passes(row: ServerRow, f: ServerFilters, phrase: string, ctx: FilterContext, hasGap: GapTest, searched = false): boolean {
  if (!f.showHidden && row.flags & ServerFlags.suspect) return false;
  if (f.favouritesOnly && !ctx.favourites.has(row.key)) return false;
  if (f.playedOn && !ctx.played.has(row.key)) return false;
  if (searched) return true;
  if (phrase) return matchesSearch(row, phrase);
  if (f.map && f.map !== row.mapLabel) return false;
  if (isRegionCode(f.region) && regionOf(row.country) !== f.region) return false;
  if (f.maxPing > 0 && row.ping !== null && (row.ping < 0 || row.ping > f.maxPing)) return false;
  if (f.hasPlayers && row.players <= 0) return false;
  if (f.hidePassword && row.flags & ServerFlags.password) return false;
  if ((f.moddedOnly && !isModded(row)) || (f.vanillaOnly && isModded(row))) return false;
  if (f.firstPerson !== f.thirdPerson) {
    const fp = (row.flags & ServerFlags.firstPerson) !== 0;
    if ((f.firstPerson && !fp) || (f.thirdPerson && fp)) return false;
  }
  if (f.notFull && row.players >= row.maxPlayers) return false;
  if (f.sameVersion && ctx.gameVersion && hasGap(row.version)) return false;
  return true;
}

export function passesFilters(row: ServerRow, f: ServerFilters, words: string[], ctx: FilterContext): boolean {
  return passes(row, f, words.join(" "), ctx, gapTest(ctx.gameVersion));
}

/** English collation without case or accents, digit runs by value ("…2" before "…10"). */
const collation = lazily(() => new Intl.Collator("en", { sensitivity: "base", numeric: true }));

type Comparator = (a: ServerRow, b: ServerRow) => number;

/** Compares two optional numbers with missing ones last in both directions; 0 when both are missing. */
function missingLast(a: number | undefined, b: number | undefined, s: number): number {
  if (a === undefined) return b === undefined ? 0 : 1;
  if (b === undefined) return -1;
  return s * (a - b);
}

const morePlayersFirst: Comparator = (a, b) => b.players - a.players;

// The figures a sort reads are the ones the row draws: no players on a row that shows "Offline",
// no ping where the cell is blank or "—", and the in-game time at the moment the rows are drawn
// for, not at the moment of sorting (they differ by up to a minute, many in-game minutes on a
// fast clock). Missing ones are undefined here and null as ranks.
const shownPlayers = (r: ServerRow) => (isOffline(r) ? undefined : r.players);
const shownPing = (r: ServerRow) => (r.ping === null || r.ping < 0 ? undefined : r.ping);
const shownMinute = (r: ServerRow, now: number) => {
  const m = inGameMinutes(r, now);
  return m < 0 ? undefined : m;
};

/**
 * The sort's comparator; `now` is the moment the rows' in-game times are drawn for (the root's
 * clock), the present by default.
 */
export function compareRows(sort: ServerSort, ctx: FilterContext, now = Date.now()): Comparator {
  const s = sort.desc ? -1 : 1;
  switch (sort.key) {
    case "name": {
      const c = collation();
      return (a, b) => s * c.compare(a.name, b.name);
    }
    case "map": {
      const c = collation();
      return (a, b) => s * c.compare(a.mapLabel, b.mapLabel) || morePlayersFirst(a, b);
    }
    case "mods":
      return (a, b) => s * (a.mods.length - b.mods.length) || morePlayersFirst(a, b);
    case "ping":
      return (a, b) => missingLast(shownPing(a), shownPing(b), s) || morePlayersFirst(a, b);
    case "played":
      return (a, b) => missingLast(ctx.played.get(a.key), ctx.played.get(b.key), s) || morePlayersFirst(a, b);
    case "time":
      return (a, b) => missingLast(shownMinute(a, now), shownMinute(b, now), s);
    default:
      // The queue is drawn only beside players, so two offline rows are equal.
      return (a, b) => {
        const pa = shownPlayers(a);
        return missingLast(pa, shownPlayers(b), s) || (pa === undefined ? 0 : s * (a.queue - b.queue));
      };
  }
}

export function favouritesFirstApplies(f: ServerFilters, ctx: FilterContext): boolean {
  return ctx.favouritesFirst && !f.favouritesOnly && ctx.favourites.size > 0;
}

/** A row's sort value for the packed sort: a whole number, or null for a missing value (last). */
type Rank = (row: ServerRow) => number | null;

/** The whole-number keys of the sorts that have them (as `compareRows`): primary, then an optional tie-break. */
function ranksOf(sort: ServerSort, now: number): [Rank, Rank | null] | null {
  const s = sort.desc ? -1 : 1;
  const lessPlayers: Rank = (r) => -r.players;
  const rank = (x: number | undefined) => (x === undefined ? null : s * x);
  switch (sort.key) {
    case "players":
      return [(r) => rank(shownPlayers(r)), (r) => (isOffline(r) ? 0 : s * r.queue)];
    case "mods":
      return [(r) => s * r.mods.length, lessPlayers];
    case "ping":
      return [(r) => rank(shownPing(r)), lessPlayers];
    case "time":
      return [(r) => rank(shownMinute(r, now)), null];
    default:
      return null;
  }
}

/** Most buckets a counting sort may use; wider keys take the comparison sort of packed keys. */
const MAX_BUCKETS = 1 << 16;

/**
 * The same order as `compareRows` with the list's order as the last tie-break, without a
 * comparison per pair: a keystroke may re-sort tens of thousands of rows. Whole-number keys
 * with a narrow span (players, queue, mods, ping, the in-game minute) go into buckets, a
 * counting sort that keeps `shown`'s ascending order within a bucket; wider ones are packed
 * as (rank, tie-break rank, index) into one number each for one numeric sort. Null when a
 * value isn't a whole number or the keys would not fit exactly.
 */
function packedOrder(rows: readonly ServerRow[], shown: readonly number[], [first, second]: [Rank, Rank | null]): number[] | null {
  const n = shown.length;
  if (n === 0) return [];
  const a = new Float64Array(n);
  const b = new Float64Array(n);
  let minA = Infinity;
  let maxA = -Infinity;
  let minB = Infinity;
  let maxB = -Infinity;
  for (let j = 0; j < n; j++) {
    const row = rows[shown[j]];
    const x = first(row);
    const y = second ? second(row) : 0;
    if ((x !== null && !Number.isInteger(x)) || y === null || !Number.isInteger(y)) return null;
    a[j] = x === null ? NaN : x;
    b[j] = y;
    if (x !== null) {
      if (x < minA) minA = x;
      if (x > maxA) maxA = x;
    }
    if (y < minB) minB = y;
    if (y > maxB) maxB = y;
  }
  if (minA === Infinity) minA = maxA = 0;
  // Missing values take the rank after every present one.
  const spanA = maxA - minA + 2;
  const spanB = maxB - minB + 1;
  const buckets = spanA * spanB;
  const rank = (j: number) => (Number.isNaN(a[j]) ? spanA - 1 : a[j] - minA) * spanB + (b[j] - minB);
  if (buckets <= MAX_BUCKETS) {
    const bucket = new Int32Array(n);
    const start = new Int32Array(buckets + 1);
    for (let j = 0; j < n; j++) start[(bucket[j] = rank(j)) + 1]++;
    for (let k = 0; k < buckets; k++) start[k + 1] += start[k];
    const out = new Array<number>(n);
    for (let j = 0; j < n; j++) out[start[bucket[j]]++] = shown[j];
    return out;
  }
  const total = rows.length;
  if (buckets * total > Number.MAX_SAFE_INTEGER) return null;
  const keys = new Float64Array(n);
  for (let j = 0; j < n; j++) keys[j] = rank(j) * total + shown[j];
  keys.sort();
  const out = new Array<number>(n);
  for (let j = 0; j < n; j++) out[j] = keys[j] % total;
  return out;
}

/**
 * Every row's search text in two strings, so that a keystroke makes one pass for the phrase
 * instead of one search per row (each search has a set-up cost that 50,000 rows multiply): the
 * names and addresses, where any part matches, and the mod titles, where only a whole line
 * does, so they are looked for with a line break on both sides. Kept for one list: the store
 * hands out a new list whenever search texts change (a snapshot, a dictionary, a delta), so a
 * keystroke needn't visit every row to know the index still holds.
 */
interface SearchIndex {
  rows: readonly ServerRow[];
  heads: string;
  /** Where each row's name and address start in `heads`; one more entry for the end. */
  headAt: Int32Array;
  /** Each row's name and address on their own. */
  headOf: string[];
  /** Each row's mod titles, every one after a line break and before one. */
  titles: string;
  titleAt: Int32Array;
  titleOf: string[];
  recent: Map<string, Found>;
}

/**
 * What a recent phrase found, each list ascending. Typing on mostly looks among these rows
 * only: a row whose name or address holds a phrase holds every part of it, and a row with a
 * title that is a phrase has a title that begins with each of its beginnings. A correction
 * finds its phrase again.
 */
interface Found {
  heads: Int32Array;
  /** Rows with a title that begins with the phrase. */
  titleStarts: Int32Array;
  /** Rows with a title that is the phrase. */
  titles: Int32Array;
}

const ROW_BREAK = "\u0000";
const LINE_BREAK = "\n";
/** Phrases whose finds are kept: enough for a few words typed and corrected. */
const RECENT_KEPT = 32;
/** Narrowing tests row by row, which pays only while it visits far fewer rows than the whole list. */
const NARROW_BELOW_SHARE = 8;
let searchIndex: SearchIndex | null = null;

function indexFor(rows: readonly ServerRow[]): SearchIndex {
  if (searchIndex?.rows === rows) return searchIndex;
  const n = rows.length;
  const headOf = new Array<string>(n);
  const titleOf = new Array<string>(n);
  const headAt = new Int32Array(n + 1);
  const titleAt = new Int32Array(n + 1);
  for (let i = 0; i < n; i++) {
    const hay = rows[i].hay;
    const nameEnd = hay.indexOf(LINE_BREAK);
    const addressEnd = nameEnd < 0 ? -1 : hay.indexOf(LINE_BREAK, nameEnd + 1);
    headOf[i] = addressEnd < 0 ? hay : hay.slice(0, addressEnd);
    titleOf[i] = addressEnd < 0 ? "" : hay.slice(addressEnd) + LINE_BREAK;
    headAt[i + 1] = headAt[i] + headOf[i].length + ROW_BREAK.length;
    titleAt[i + 1] = titleAt[i] + titleOf[i].length + ROW_BREAK.length;
  }
  searchIndex = {
    rows,
    heads: headOf.join(ROW_BREAK),
    headAt,
    headOf,
    titles: titleOf.join(ROW_BREAK),
    titleAt,
    titleOf,
    recent: new Map(),
  };
  return searchIndex;
}

/** The rows in whose part of `text` the pattern stands, ascending: one pass, on to the next row after each find. */
function rowsHolding(text: string, at: Int32Array, pattern: string): Int32Array {
  const found: number[] = [];
  let r = 0;
  for (let pos = text.indexOf(pattern); pos >= 0; pos = text.indexOf(pattern, at[r + 1])) {
    while (at[r + 1] <= pos) r++;
    found.push(r);
  }
  return Int32Array.from(found);
}

/** Of the candidate rows, those whose own text holds the pattern. */
function narrow(candidates: Int32Array, textOf: string[], pattern: string): Int32Array {
  const kept = new Int32Array(candidates.length);
  let k = 0;
  for (const i of candidates) if (textOf[i].includes(pattern)) kept[k++] = i;
  return kept.slice(0, k);
}

function find(index: SearchIndex, phrase: string): Found {
  const n = index.rows.length;
  const few = (rows: Int32Array | null): rows is Int32Array => rows !== null && rows.length * NARROW_BELOW_SHARE < n;
  let heads: Int32Array | null = null;
  let titleStarts: Int32Array | null = null;
  for (const [p, found] of index.recent) {
    if ((!heads || found.heads.length < heads.length) && phrase.includes(p)) heads = found.heads;
    if ((!titleStarts || found.titleStarts.length < titleStarts.length) && phrase.startsWith(p)) titleStarts = found.titleStarts;
  }
  const start = LINE_BREAK + phrase;
  const line = start + LINE_BREAK;
  heads = few(heads) ? narrow(heads, index.headOf, phrase) : rowsHolding(index.heads, index.headAt, phrase);
  titleStarts = few(titleStarts) ? narrow(titleStarts, index.titleOf, start) : rowsHolding(index.titles, index.titleAt, start);
  const titles = few(titleStarts) ? narrow(titleStarts, index.titleOf, line) : rowsHolding(index.titles, index.titleAt, line);
  return { heads, titleStarts, titles };
}

/** The indexes of the rows whose search text matches the phrase, as `matchesSearch` decides, in order. */
function searchRows(rows: readonly ServerRow[], phrase: string): number[] {
  if (phrase.includes(ROW_BREAK)) return rows.flatMap((r, i) => (matchesSearch(r, phrase) ? [i] : []));
  const index = indexFor(rows);
  let found = index.recent.get(phrase);
  if (!found) {
    found = find(index, phrase);
    if (index.recent.size >= RECENT_KEPT) index.recent.delete(index.recent.keys().next().value!);
    index.recent.set(phrase, found);
  }
  const { heads, titles } = found;
  if (titles.length === 0) return Array.from(heads);
  // Both ascend: merged, a row in both once.
  const merged: number[] = [];
  let h = 0;
  let t = 0;
  while (h < heads.length || t < titles.length) {
    const next = t >= titles.length || (h < heads.length && heads[h] <= titles[t]) ? heads[h] : titles[t];
    if (h < heads.length && heads[h] === next) h++;
    if (t < titles.length && titles[t] === next) t++;
    merged.push(next);
  }
  return merged;
}

/** Indexes of the rows the filters and the search let through, in the list's order. */
export function filterRows(rows: readonly ServerRow[], f: ServerFilters, ctx: FilterContext): number[] {
  const phrase = searchWords(f.search).join(" ");
  const hasGap = gapTest(ctx.gameVersion);
  const shown: number[] = [];
  if (phrase) {
    // With a phrase only the fake, favourite and played tests still apply besides the search.
    for (const i of searchRows(rows, phrase)) if (passes(rows[i], f, "", ctx, hasGap, true)) shown.push(i);
  } else {
    for (let i = 0; i < rows.length; i++) if (passes(rows[i], f, "", ctx, hasGap)) shown.push(i);
  }
  return shown;
}

/**
 * The rows `filterRows` let through (ascending) in display order: by the sort, equal ones in
 * the list's order, the starred ones first when they go on top. The figures are read from the
 * rows as they are now, which live answers change in place; `now` is the moment their in-game
 * times are drawn for.
 */
export function sortRows(
  rows: readonly ServerRow[],
  shown: readonly number[],
  f: ServerFilters,
  sort: ServerSort,
  ctx: FilterContext,
  now = Date.now(),
): number[] {
  const ranks = ranksOf(sort, now);
  let order = ranks ? packedOrder(rows, shown, ranks) : null;
  if (!order) {
    const cmp = compareRows(sort, ctx, now);
    order = shown.slice().sort((a, b) => cmp(rows[a], rows[b]) || a - b);
  }
  if (!favouritesFirstApplies(f, ctx)) return order;
  const starred: number[] = [];
  const rest: number[] = [];
  for (const i of order) (ctx.favourites.has(rows[i].key) ? starred : rest).push(i);
  return starred.concat(rest);
}

/** Indexes of the rows to show, in display order. */
export function filterAndSort(rows: readonly ServerRow[], f: ServerFilters, sort: ServerSort, ctx: FilterContext, now = Date.now()): number[] {
  return sortRows(rows, filterRows(rows, f, ctx), f, sort, ctx, now);
}

/** How many starred rows lead the order, when a divider belongs after them. */
export function pinnedCount(rows: readonly ServerRow[], order: readonly number[], f: ServerFilters, ctx: FilterContext): number {
  if (!favouritesFirstApplies(f, ctx)) return 0;
  let n = 0;
  while (n < order.length && ctx.favourites.has(rows[order[n]].key)) n++;
  return n < order.length ? n : 0;
}

const FEATURED_SPOTS = 6;

/** Up to six featured servers in the backend's order, rotated to start at the offset. */
export function pickFeatured(rows: readonly ServerRow[], offset: number): ServerRow[] {
  const kept = rows
    .filter((r) => r.featured >= 0)
    .sort((a, b) => a.featured - b.featured)
    .slice(0, FEATURED_SPOTS);
  const n = kept.length;
  if (n === 0) return [];
  const k = ((Math.floor(offset) % n) + n) % n;
  return kept.slice(k).concat(kept.slice(0, k));
}

/** Map labels of the servers the other filters let through, the most common first. */
export function mapChoices(rows: readonly ServerRow[], f: ServerFilters, ctx: FilterContext): string[] {
  const open = { ...f, map: "", search: "" };
  const hasGap = gapTest(ctx.gameVersion);
  const counts = new Map<string, number>();
  for (const row of rows) if (passes(row, open, "", ctx, hasGap)) counts.set(row.mapLabel, (counts.get(row.mapLabel) ?? 0) + 1);
  const c = collation();
  const labels = [...counts.keys()].sort((a, b) => counts.get(b)! - counts.get(a)! || c.compare(a, b));
  if (f.map && !counts.has(f.map)) labels.push(f.map);
  return labels;
}

export const isSortKey = (key: unknown): key is SortKey => (sortKeys as readonly unknown[]).includes(key);
