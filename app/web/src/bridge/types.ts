// Records that cross between the page and the application, as the page sees them.

/** Live state of one server, as a "live" event or `live_refresh` carries it. */
export interface ServerInfo {
  key: string;
  ok: boolean;
  error?: string | null;
  ping?: number | null;
  players?: number | null;
  maxPlayers?: number | null;
  queue?: number | null;
  time?: string | null;
  dayAccel?: number | null;
  nightAccel?: number | null;
  version?: string | null;
  name?: string | null;
  map?: string | null;
  firstPerson?: boolean | null;
  password?: boolean | null;
}

export interface ModRef {
  id: number;
  name: string;
}

export interface ServerDetails {
  key: string;
  description: string | null;
  mods: ModRef[];
  complete: boolean;
}

export interface DirectFound {
  key: string;
  ip: string;
  gamePort: number;
  queryPort: number;
  info: ServerInfo;
}

/** One Workshop item as the Steam helper reports it; keys stay snake_case. */
export interface ItemInfo {
  id: number;
  state: number;
  folder?: string;
  size_on_disk?: number;
  timestamp?: number;
  done?: number;
  total?: number;
  title?: string;
}

/** One mod to fetch; a missing size counts as 0 (the application refuses null). */
export interface WantedMod {
  id: number;
  size?: number;
}

export interface FailedItem {
  id: number;
  message: string;
}

export interface DownloadResult {
  ok: boolean;
  cancelled: boolean;
  failed: FailedItem[];
  dryRun: string[];
}

export interface RemoveProgress {
  id: number;
  ok: boolean;
  done: number;
  total: number;
}

export interface RemoveResult {
  removed: number[];
  freed: number;
  failed: number[];
  skipped: number[];
  dryRun: string[];
}

/** The freeing of removed mods: the bytes it freed, and the mods Steam has subscribed again. */
export interface FreeResult {
  freed: number;
  subscribed: number[];
}

export interface LocalGame {
  dayzPath: string | null;
  gameVersion: string | null;
  installedMods: number[];
  outdatedMods: number[];
  /** Installed mods whose files the mods scan found damaged: a download fetches them again. */
  damagedMods: number[];
  steamRunning: boolean;
  steamSignedIn: boolean;
  personaName: string | null;
  /** A Steam is installed, running or not. */
  steamInstalled: boolean;
  /** The Steam that Start Steam starts has never started: its first start sets it up, which takes minutes. */
  steamFirstStart: boolean;
}

export interface DayzProfile {
  name: string;
  lastUsed: number | null;
  main: boolean;
}

export interface DayzProfiles {
  profiles: DayzProfile[];
  folder: string | null;
  playerName: string | null;
  privateNames: string[];
}

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface SizeChoice {
  width: number;
  height: number;
  label: string;
}

export interface WindowInfo {
  saved: WindowRect | null;
  /** Whether one screen holds the saved window where it is: its size and its place. */
  fits: boolean;
  /** The sizes some screen is big enough for; the saved size is among them when it is. */
  choices: SizeChoice[];
}

export interface LaunchOptions {
  profile: string | null;
  window: boolean;
  noPause: boolean;
  extra: string;
}

export interface LaunchRequest {
  key: string;
  ip: string;
  gamePort: number;
  queryPort?: number | null;
  mods: number[];
  names?: string[];
  password?: string | null;
  options: LaunchOptions;
}

export interface LaunchResult {
  started: boolean;
  dryRun: boolean;
  command: string;
  usesLinks: boolean;
}

export interface JoinTarget {
  connect: string | null;
  matches: boolean;
}

export interface Diagnosis {
  id: string;
  title: string;
  cause: string;
  steps: string[];
  who: string;
  code: string | null;
  detail: string | null;
}

export type ModState =
  | { kind: "ready" }
  | { kind: "update"; size: number | null }
  | { kind: "downloading"; done: number; total: number | null }
  | { kind: "waiting"; reason: "stalled" | "notStarted" }
  | { kind: "problem"; message: string };

export interface ScannedMod {
  id: number;
  name: string | null;
  size: number;
  expected: number;
  updated: number;
  state: ModState;
  folder: string | null;
}

export interface DriveSpace {
  /** Where its file system is mounted ("/", "/mnt/games"; "C:" on Windows); shown through driveName. */
  name: string;
  total: number;
  free: number;
}

export interface ModScan {
  mods: ScannedMod[];
  drive: DriveSpace | null;
  inFlight: boolean;
  walked: number;
  /** A Steam library holds DayZ's Workshop folder, the one "Open mods folder" opens; Steam makes it with the first mod. */
  workshopFolder: boolean;
}

export interface CheckResult {
  scan: ModScan | null;
  cancelled: boolean;
}

export interface ModsHistory {
  mods: { id: number; at: number }[];
  servers: { addr: string; at: number; mods: number[] }[];
  sessions: number;
  since: number | null;
}

export interface CacheInfo {
  snapshotAgeSecs: number | null;
  modsAgeSecs: number | null;
}

export interface ReportRequest {
  message: string;
  page: string;
  server?: string | null;
  join?: string | null;
}

/** What the owner wrappers need of a listed server; only the simulation uses it. */
export type NameLookup = (key: string) => { name: string; country: string } | null | undefined;

/** One owner profile; only entries whose `servers` is a list are kept. */
export interface OwnerProfile {
  servers: string[];
  [field: string]: unknown;
}
