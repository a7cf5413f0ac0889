// Which servers the "All servers" view shows and in which order, the featured block's choice
// and rotation, and the Map dropdown's choices. Pure functions over the store's rows.
import { versionGap } from "../join/version";
import { defaultFilters, sortKeys, type ServerFilters, type ServerSort, type SortKey } from "../prefs/prefs";
import { inGameMinutes, ServerFlags, type ServerRow } from "./formats";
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

export function filtersChanged(f: ServerFilters): boolean {
  return (Object.keys(defaultFilters) as (keyof ServerFilters)[]).some((k) => f[k] !== defaultFilters[k]);
}

const BLANKS = /\s+/;
const BLANK_RUNS = /\s+/g;
/** A name needs its white space folded only when it has a run of it or a blank other than a space. */
const NEEDS_FOLD = /\s\s|[^\S ]/;

export function searchWords(search: string): string[] {
  return search.toLowerCase().split(BLANKS).filter(Boolean);
}

/** A match in the name (white space folded), in the address, or a mod's whole title. */
export function matchesSearch(row: ServerRow, phrase: string): boolean {
  const hay = row.hay;
  const nameEnd = hay.indexOf("\n");
  const name = nameEnd < 0 ? hay : hay.slice(0, nameEnd);
  // A raw match survives folding, so folding is needed only when the raw name misses.
  if (name.includes(phrase) || (NEEDS_FOLD.test(name) && name.replace(BLANK_RUNS, " ").includes(phrase))) return true;
  if (nameEnd < 0) return false;
  const addressEnd = hay.indexOf("\n", nameEnd + 1);
  const address = addressEnd < 0 ? hay.slice(nameEnd + 1) : hay.slice(nameEnd + 1, addressEnd);
  if (address.includes(phrase)) return true;
  if (addressEnd < 0) return false;
  // Mod titles match only whole: compare each line with the phrase.
  let start = addressEnd + 1;
  while (start <= hay.length) {
    const end = hay.indexOf("\n", start);
    const stop = end < 0 ? hay.length : end;
    if (stop - start === phrase.length && hay.startsWith(phrase, start)) return true;
    if (end < 0) break;
    start = end + 1;
  }
  return false;
}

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

function passes(row: ServerRow, f: ServerFilters, phrase: string, ctx: FilterContext, hasGap: GapTest): boolean {
  if (!f.showHidden && row.flags & ServerFlags.suspect) return false;
  if (f.favouritesOnly && !ctx.favourites.has(row.key)) return false;
  if (f.playedOn && !ctx.played.has(row.key)) return false;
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
const collator = new Intl.Collator("en", { sensitivity: "base", numeric: true });

type Comparator = (a: ServerRow, b: ServerRow) => number;

/** Compares two optional numbers with missing ones last in both directions; 0 when both are missing. */
function missingLast(a: number | undefined, b: number | undefined, s: number): number {
  if (a === undefined) return b === undefined ? 0 : 1;
  if (b === undefined) return -1;
  return s * (a - b);
}

const morePlayersFirst: Comparator = (a, b) => b.players - a.players;
const validPing = (p: number | null) => (p === null || p < 0 ? undefined : p);

export function compareRows(sort: ServerSort, ctx: FilterContext): Comparator {
  const s = sort.desc ? -1 : 1;
  switch (sort.key) {
    case "name":
      return (a, b) => s * collator.compare(a.name, b.name);
    case "map":
      return (a, b) => s * collator.compare(a.mapLabel, b.mapLabel) || morePlayersFirst(a, b);
    case "mods":
      return (a, b) => s * (a.mods.length - b.mods.length) || morePlayersFirst(a, b);
    case "ping":
      return (a, b) => missingLast(validPing(a.ping), validPing(b.ping), s) || morePlayersFirst(a, b);
    case "played":
      return (a, b) => missingLast(ctx.played.get(a.key), ctx.played.get(b.key), s) || morePlayersFirst(a, b);
    case "time": {
      const now = Date.now();
      const minute = (r: ServerRow) => {
        const m = inGameMinutes(r, now);
        return m < 0 ? undefined : m;
      };
      return (a, b) => missingLast(minute(a), minute(b), s);
    }
    default:
      return (a, b) => s * (a.players - b.players || a.queue - b.queue);
  }
}

export function favouritesFirstApplies(f: ServerFilters, ctx: FilterContext): boolean {
  return ctx.favouritesFirst && !f.favouritesOnly && ctx.favourites.size > 0;
}

/** Indexes of the rows to show, in display order. */
export function filterAndSort(rows: readonly ServerRow[], f: ServerFilters, sort: ServerSort, ctx: FilterContext): number[] {
  const phrase = searchWords(f.search).join(" ");
  const hasGap = gapTest(ctx.gameVersion);
  const shown: number[] = [];
  for (let i = 0; i < rows.length; i++) if (passes(rows[i], f, phrase, ctx, hasGap)) shown.push(i);
  const cmp = compareRows(sort, ctx);
  shown.sort((a, b) => cmp(rows[a], rows[b]) || a - b);
  if (!favouritesFirstApplies(f, ctx)) return shown;
  const starred: number[] = [];
  const rest: number[] = [];
  for (const i of shown) (ctx.favourites.has(rows[i].key) ? starred : rest).push(i);
  return starred.concat(rest);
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
  const labels = [...counts.keys()].sort((a, b) => counts.get(b)! - counts.get(a)! || collator.compare(a, b));
  if (f.map && !counts.has(f.map)) labels.push(f.map);
  return labels;
}

export const isSortKey = (key: unknown): key is SortKey => (sortKeys as readonly unknown[]).includes(key);
