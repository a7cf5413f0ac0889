// The interface's remembered settings: one JSON record in local storage, read and repaired
// field by field once per start, written 150 ms after the last change.
import { isScene } from "../frame/scenes";
import type { SceneName } from "../list/places";

export const PREFS_KEY = "tarnwick.prefs.v1";

export interface HistoryEntry {
  key: string;
  name: string;
  at: number;
}

export interface DirectServer {
  name: string;
  gamePort: number;
}

export interface RemovedMod {
  id: number;
  name: string;
  size: number;
  at: number;
  /** The time of the version that was removed, when the scan knew it: another version in its folder later was installed again. */
  updated?: number;
}

export interface ServerFilters {
  search: string;
  map: string;
  region: string;
  maxPing: number;
  favouritesOnly: boolean;
  playedOn: boolean;
  hasPlayers: boolean;
  hidePassword: boolean;
  moddedOnly: boolean;
  vanillaOnly: boolean;
  firstPerson: boolean;
  thirdPerson: boolean;
  notFull: boolean;
  sameVersion: boolean;
  showHidden: boolean;
}

export const sortKeys = ["name", "time", "played", "map", "players", "mods", "ping"] as const;
export type SortKey = (typeof sortKeys)[number];

export interface ServerSort {
  key: SortKey;
  desc: boolean;
}

export const modSortKeys = ["name", "servers", "last", "size", "status"] as const;
export type ModSortKey = (typeof modSortKeys)[number];

export interface ModSort {
  key: ModSortKey;
  rev: boolean;
}

export interface Prefs {
  scene: SceneName;
  reduceEffects: boolean;
  serverThemes: boolean;
  favourites: string[];
  history: HistoryEntry[];
  continueHidden: string;
  filters: ServerFilters;
  sort: ServerSort;
  backendUrl: string;
  profile: string;
  windowMode: boolean;
  noPause: boolean;
  extraLaunch: string;
  directRecent: string[];
  directServers: Record<string, DirectServer>;
  modSort: ModSort;
  modsNoteSeen: boolean;
  removed: RemovedMod[];
  welcomed: boolean;
  serversView: "list" | "shelf";
  favouritesFirst: boolean;
}

export const defaultFilters: Readonly<ServerFilters> = Object.freeze({
  search: "",
  map: "",
  region: "",
  maxPing: 0,
  favouritesOnly: false,
  playedOn: false,
  hasPlayers: false,
  hidePassword: false,
  moddedOnly: false,
  vanillaOnly: false,
  firstPerson: false,
  thirdPerson: false,
  notFull: false,
  sameVersion: true,
  showHidden: false,
});

export function defaultPrefs(): Prefs {
  return {
    scene: "chernarus",
    reduceEffects: false,
    serverThemes: true,
    favourites: [],
    history: [],
    continueHidden: "",
    filters: { ...defaultFilters },
    sort: { key: "players", desc: true },
    backendUrl: "",
    profile: "",
    windowMode: false,
    noPause: false,
    extraLaunch: "",
    directRecent: [],
    directServers: {},
    modSort: { key: "size", rev: false },
    modsNoteSeen: false,
    removed: [],
    welcomed: false,
    serversView: "list",
    favouritesFirst: false,
  };
}

// ---- repair ----

const MAX_FAVOURITES = 1000;
const MAX_KEY = 64;
const MAX_HISTORY = 50;
const MAX_HISTORY_NAME = 200;
const MAX_HIDDEN_MARK = 300;
const MAX_FILTER_TEXT = 200;
const MAX_BACKEND_URL = 300;
const MAX_PROFILE = 64;
const MAX_EXTRA_LAUNCH = 512;
const MAX_DIRECT_RECENT = 5;
const MAX_DIRECT_TEXT = 100;
const MAX_DIRECT_SERVERS = 50;
const MAX_DIRECT_NAME = 300;
const MAX_REMOVED = 300;
const MAX_REMOVED_NAME = 200;
/** A removal may be dated a little ahead of this start's clock, not further. */
const REMOVED_FUTURE_MS = 60_000;
export const REMOVED_KEEP_MS = 2_592_000_000;

type Obj = Record<string, unknown>;

const isObject = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const bool = (v: unknown, d: boolean) => (typeof v === "boolean" ? v : d);
const text = (v: unknown, max: number, d = "") => (typeof v === "string" && v.length <= max ? v : d);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isWholeId = (v: unknown): v is number => Number.isInteger(v) && (v as number) > 0 && (v as number) <= Number.MAX_SAFE_INTEGER;

function repairFilters(v: unknown): ServerFilters {
  const out: ServerFilters = { ...defaultFilters };
  if (!isObject(v)) return out;
  const target = out as unknown as Obj;
  for (const [field, d] of Object.entries(defaultFilters)) {
    const stored = v[field];
    if (typeof d === "boolean") target[field] = bool(stored, d);
    else if (typeof d === "number") target[field] = isFiniteNumber(stored) && stored >= 0 ? stored : d;
    else target[field] = text(stored, MAX_FILTER_TEXT, d);
  }
  return out;
}

function repairSort(v: unknown): ServerSort {
  const s = isObject(v) ? v : {};
  const key = (sortKeys as readonly unknown[]).includes(s.key) ? (s.key as SortKey) : "players";
  return { key, desc: bool(s.desc, true) };
}

/** Older versions stored the mods order as one word. */
const legacyModSorts: Record<string, ModSort> = {
  size: { key: "size", rev: false },
  name: { key: "name", rev: false },
  recent: { key: "last", rev: false },
  oldest: { key: "last", rev: true },
};

export function repairModSort(v: unknown): ModSort {
  if (isObject(v) && (modSortKeys as readonly unknown[]).includes(v.key)) {
    return { key: v.key as ModSortKey, rev: v.rev === true };
  }
  if (typeof v === "string" && Object.hasOwn(legacyModSorts, v)) return { ...legacyModSorts[v] };
  return { key: "size", rev: false };
}

function repairHistory(v: unknown): HistoryEntry[] {
  return list(v)
    .filter((e): e is Obj => isObject(e) && typeof e.key === "string" && typeof e.name === "string" && typeof e.at === "number")
    .slice(0, MAX_HISTORY)
    .map((e) => ({ key: (e.key as string).slice(0, MAX_KEY), name: (e.name as string).slice(0, MAX_HISTORY_NAME), at: e.at as number }));
}

const DIRECT_KEY = /^[0-9.]+:[0-9]+$/;

function repairDirectServers(v: unknown): Record<string, DirectServer> {
  if (!isObject(v)) return {};
  const kept = Object.entries(v).filter(
    ([key, s]) =>
      DIRECT_KEY.test(key) &&
      isObject(s) &&
      typeof s.name === "string" &&
      s.name.length <= MAX_DIRECT_NAME &&
      Number.isInteger(s.gamePort),
  );
  const out: Record<string, DirectServer> = {};
  for (const [key, s] of kept.slice(-MAX_DIRECT_SERVERS)) {
    const server = s as Obj;
    out[key] = { name: server.name as string, gamePort: server.gamePort as number };
  }
  return out;
}

/** Removed mods younger than 30 days (and not dated ahead), first entry per id, at most 300. */
export function keepRemoved(entries: RemovedMod[], now: number): RemovedMod[] {
  const seen = new Set<number>();
  const out: RemovedMod[] = [];
  for (const e of entries) {
    if (e.at - now > REMOVED_FUTURE_MS || now - e.at >= REMOVED_KEEP_MS) continue;
    if (seen.has(e.id)) continue;
    seen.add(e.id);
    out.push(e);
    if (out.length === MAX_REMOVED) break;
  }
  return out;
}

function repairRemoved(v: unknown, now: number): RemovedMod[] {
  const valid = list(v)
    .filter(
      (e): e is Obj =>
        isObject(e) &&
        isWholeId(e.id) &&
        typeof e.name === "string" &&
        isFiniteNumber(e.size) &&
        e.size >= 0 &&
        isFiniteNumber(e.at),
    )
    .map((e) => ({
      id: e.id as number,
      name: (e.name as string).slice(0, MAX_REMOVED_NAME),
      size: e.size as number,
      at: e.at as number,
      ...(isFiniteNumber(e.updated) && e.updated > 0 ? { updated: e.updated } : {}),
    }));
  return keepRemoved(valid, now);
}

/** Any parsed value in, a complete record out: each field that breaks its rule takes its default. */
export function repairPrefs(value: unknown, now: number = Date.now()): Prefs {
  const v: Obj = isObject(value) ? value : {};
  const d = defaultPrefs();
  return {
    scene: isScene(v.scene) ? v.scene : d.scene,
    reduceEffects: bool(v.reduceEffects, d.reduceEffects),
    serverThemes: bool(v.serverThemes, d.serverThemes),
    favourites: list(v.favourites)
      .filter((k): k is string => typeof k === "string" && k.length <= MAX_KEY)
      .slice(0, MAX_FAVOURITES),
    history: repairHistory(v.history),
    continueHidden: text(v.continueHidden, MAX_HIDDEN_MARK),
    filters: repairFilters(v.filters),
    sort: repairSort(v.sort),
    backendUrl: text(v.backendUrl, MAX_BACKEND_URL),
    profile: text(v.profile, MAX_PROFILE),
    windowMode: bool(v.windowMode, d.windowMode),
    noPause: bool(v.noPause, d.noPause),
    extraLaunch: text(v.extraLaunch, MAX_EXTRA_LAUNCH),
    directRecent: list(v.directRecent)
      .filter((t): t is string => typeof t === "string" && t.length <= MAX_DIRECT_TEXT)
      .slice(0, MAX_DIRECT_RECENT),
    directServers: repairDirectServers(v.directServers),
    modSort: repairModSort(v.modSort),
    modsNoteSeen: bool(v.modsNoteSeen, d.modsNoteSeen),
    removed: repairRemoved(v.removed, now),
    welcomed: bool(v.welcomed, d.welcomed),
    serversView: v.serversView === "shelf" ? "shelf" : "list",
    favouritesFirst: bool(v.favouritesFirst, d.favouritesFirst),
  };
}

// ---- read and write ----

/** The window's local storage, or nothing where it is missing or refused. */
export function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored record, repaired; defaults when there is none or it can't be read. */
export function loadPrefs(): Prefs {
  let raw: string | null = null;
  try {
    raw = storage()?.getItem(PREFS_KEY) ?? null;
  } catch {
    return defaultPrefs();
  }
  if (!raw) return defaultPrefs();
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return defaultPrefs();
  }
  return repairPrefs(parsed);
}

/** Writes at once; a full or refused storage is ignored (the record in memory stays in force). */
export function writePrefs(prefs: Prefs): void {
  try {
    storage()?.setItem(PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // nothing to tell the player: the next change tries again
  }
}

export const SAVE_DELAY_MS = 150;
let pending: ReturnType<typeof setTimeout> | null = null;

/** Schedules a write of the whole record; a burst of changes makes one write of the last one. */
export function savePrefs(prefs: Prefs): void {
  if (pending !== null) clearTimeout(pending);
  pending = setTimeout(() => {
    pending = null;
    writePrefs(prefs);
  }, SAVE_DELAY_MS);
}

/** Puts the server first in the play history, dropping its older entry; keeps 50. */
export function addHistory(prefs: Prefs, key: string, name: string, at: number = Date.now()): Prefs {
  const history = [{ key, name, at }, ...prefs.history.filter((h) => h.key !== key)].slice(0, MAX_HISTORY);
  return { ...prefs, history };
}
