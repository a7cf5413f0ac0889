// The generated sample list (measurement mode and the browser preview) and the sample
// content that the simulated commands answer from. Names and addresses are made up;
// addresses come from the ranges reserved for documentation and benchmarking.
import { scenePicture } from "../frame/scenes";
import { onWindows } from "../shell/system";
import type { DayzProfiles, LocalGame, ModScan, ModsHistory, ScannedMod } from "./types";

export const SAMPLE_COUNT = 1203;
export const SAMPLE_SEED = 20261020;

const FIRST_GENERATED_ID = 1_559_212_036;
const GENERATED_ID_STEP = 7_919;
const GENERATED_MODS = 600;
const QUERY_PORT_OFFSET = 24_714;
const TREND_DAYS = 7;

const FLAG_BATTLEYE = 4;
const FLAG_FIRST_PERSON = 2;
const FLAG_PASSWORD = 1;
const FLAG_MODDED = 64;
const FLAG_ONLINE = 128;

/** mulberry32: a small seeded generator, so one count and seed always give one list. */
export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 1831565813) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const SAMPLE_MAPS = ["chernarusplus", "enoch", "sakhal", "namalsk", "deerisle", "banovplus", "esseker", "takistanplus"];
export const SAMPLE_VERSIONS = ["1.28.161464", "1.27.159586", "1.26.158640"];

/** Fixed sample mods: [id, name, size in bytes]. */
const FIXED_MODS: [number, string, number][] = [
  [2_400_000_011, "Common Framework", 42_000_000],
  [2_400_000_029, "Builder Items", 187_000_000],
  [2_400_000_037, "Trader Post", 96_000_000],
  [2_400_000_041, "Winter Kit", 1_450_000_000],
  [2_400_000_053, "Field Radios", 12_500_000],
  [2_400_000_067, "Code Locks", 3_800_000],
  [2_400_000_071, "Overland Vehicles", 2_300_000_000],
  [2_400_000_083, "Forest Animals", 612_000_000],
  [2_400_000_097, "Map Markers", 900_000],
  [2_400_000_101, "Old Bunkers", 3_100_000_000],
  [2_400_000_113, "Survivor Clothing", 845_000_000],
  [2_400_000_127, "Retired Weapons Pack", 1_020_000_000],
];
/** The sample mod that has left the Workshop. */
const GONE_MOD = FIXED_MODS.length - 1;
/** Fixed mods the sample player has installed (all but the gone one and two large ones). */
const INSTALLED_FIXED = [0, 1, 2, 3, 4, 5, 7, 8, 10];

const WORDS_A = ["Dusk", "Iron", "Pale", "Red", "Quiet", "Frost", "Ash", "Grey", "Wild", "Lone", "Stone", "Deep"];
const WORDS_B = ["Camp", "Gear", "Tools", "Weapons", "Vehicles", "Buildings", "Traders", "Zombies", "Loot", "Sounds", "Maps", "Medics"];
const SERVER_WORDS = ["Outpost", "Haven", "Frontier", "Wasteland", "Refuge", "Hollow", "Ridge", "Harbour", "Valley", "Border"];
const SERVER_TAGS = ["PVP", "PVE", "Hardcore", "Vanilla+", "Deathmatch", "Roleplay", "Trader", "Raid weekends"];
const COUNTRIES = ["DE", "GB", "US", "FR", "PL", "FI", "NL", "CA", "AU", "BR", "RU", "SE", "CZ", "JP", "ZA", "es", " de "];
const SLOT_CHOICES = [32, 40, 50, 60, 60, 64, 80, 100, 127];
const ACCEL_CHOICES = [0, 1, 2, 4, 6, 8, 12, 2.5];
// Night factors multiply the day's speed, as DayZ's serverNightTimeAcceleration does; 0 stands
// for a server that gives none, whose nights run at the day's speed.
const NIGHT_FACTORS = [0, 1, 2, 4, 0, 1.5, 3, 2, 0, 4, 1];
const ADDRESS_BLOCKS = ["192.0.2.", "198.51.100.", "203.0.113.", "198.18.0.", "198.19.7."];

interface FixedServer {
  name: string;
  ip: string;
  gp: number;
  map: number;
  ver: number;
  pl: number;
  max: number;
  q: number;
  flags: number;
  tm: number;
  etm: number;
  /** DayZ's night factor (serverNightTimeAcceleration, a multiple of the day's); 0: none given. */
  entm: number;
  cc: string;
  mods: number[];
  featured?: boolean;
  theme?: string;
}

const FIXED_SERVERS: FixedServer[] = [
  { name: "Tarnwick Sample | Chernarus | 1PP | Fresh wipe", ip: "192.0.2.10", gp: 2302, map: 0, ver: 0, pl: 58, max: 60, q: 4, flags: FLAG_FIRST_PERSON, tm: 610, etm: 4, entm: 2, cc: "DE", mods: [], featured: true },
  { name: "Grey Ridge | Livonia | Traders | Builder", ip: "192.0.2.22", gp: 2402, map: 1, ver: 0, pl: 41, max: 80, q: 0, flags: 0, tm: 1260, etm: 6, entm: 4, cc: "GB", mods: [0, 1, 2, 5, 8], featured: true, theme: "deadisle" },
  { name: "Frost Harbour | Sakhal | Hardcore", ip: "198.51.100.7", gp: 2302, map: 2, ver: 0, pl: 12, max: 50, q: 0, flags: FLAG_FIRST_PERSON, tm: 300, etm: 2, entm: 0, cc: "FI", mods: [0, 3, 4], featured: true },
  { name: "Quiet Hollow | Namalsk | PVE", ip: "198.51.100.31", gp: 2502, map: 3, ver: 0, pl: 7, max: 40, q: 0, flags: 0, tm: 840, etm: 8, entm: 1, cc: "US", mods: [0, 6, 9] },
  { name: "Lone Refuge | Deer Isle | Password", ip: "203.0.113.5", gp: 2302, map: 4, ver: 1, pl: 3, max: 30, q: 0, flags: FLAG_PASSWORD, tm: -1, etm: 0, entm: 0, cc: "CA", mods: [0, 7, 10, 11] },
  { name: "Ash Valley | Banov | Vanilla+", ip: "203.0.113.77", gp: 2602, map: 5, ver: 0, pl: 0, max: 60, q: 0, flags: 0, tm: 720, etm: 1, entm: 3, cc: "PL", mods: [] },
];

export interface SampleDictionary {
  v: number;
  id: number[];
  name: string[];
  size: number[];
  subs: number[];
  updated: number[];
  trend: number[];
  trendDays: number;
  gone: number[];
}

export interface SampleSnapshot {
  v: 2;
  tick: number;
  at: number;
  modsVer: number;
  dev: true;
  maps: string[];
  vers: string[];
  featured: string[];
  themes: Record<string, string>;
  s: Record<string, unknown[]>;
}

export interface SampleList {
  snapshot: SampleSnapshot;
  dictionary: SampleDictionary;
}

/** The last generated list's dictionary and the sample mods that count as installed. */
let currentDictionary: SampleDictionary | null = null;
export const installedSampleMods = new Set<number>();
/** Installed sample mods whose files are damaged, until a download fetches them again. */
export const damagedSampleMods = new Set<number>();

export function sampleDictionary(): SampleDictionary | null {
  return currentDictionary;
}

function makeDictionary(rand: () => number, nowSecs: number): SampleDictionary {
  const d: SampleDictionary = { v: 1, id: [], name: [], size: [], subs: [], updated: [], trend: [], trendDays: TREND_DAYS, gone: [GONE_MOD] };
  const pick = <T,>(list: T[]) => list[Math.floor(rand() * list.length)];
  const add = (id: number, name: string, size: number) => {
    d.id.push(id);
    d.name.push(name);
    d.size.push(size);
    d.subs.push(Math.floor(rand() ** 3 * 900_000));
    d.updated.push(nowSecs - Math.floor(rand() * 400 * 86_400));
    d.trend.push(Math.floor(rand() * 4_000) - 400);
  };
  for (const [id, name, size] of FIXED_MODS) add(id, name, size);
  for (let i = 0; i < GENERATED_MODS; i++) {
    const name = `${pick(WORDS_A)} ${pick(WORDS_B)}${rand() < 0.3 ? " " + (2 + Math.floor(rand() * 4)) : ""}`;
    add(FIRST_GENERATED_ID + GENERATED_ID_STEP * i, name, Math.floor(rand() ** 2 * 2_500_000_000) + 50_000);
  }
  return d;
}

/** Builds a sample list of `count` servers with its mod dictionary, the same for one count and seed. */
export function makeSampleList(count: number = SAMPLE_COUNT, seed: number = SAMPLE_SEED): SampleList {
  const rand = mulberry32(seed);
  const nowSecs = Math.floor(Date.now() / 1000);
  const dictionary = makeDictionary(rand, nowSecs);
  const modCount = dictionary.id.length;

  // Columns are filled in place, a row at a time: tens of thousands of rows are made at a start
  // in measurement mode, so no row is made as an object first.
  const n = Math.max(0, count);
  const column = <T,>() => new Array<T>(n);
  const id = column<number>(), ip = column<string>(), gp = column<number>(), qp = column<number>();
  const name = column<string>(), map = column<number>(), ver = column<number>(), pl = column<number>();
  const max = column<number>(), q = column<number>(), f = column<number>(), tm = column<number>();
  const etm = column<number>(), entm = column<number>(), cc = column<string>(), mods = column<number[]>();
  const featured: string[] = [];
  const themes: Record<string, string> = {};
  const put = (r: number, s: FixedServer) => {
    id[r] = 1000 + r;
    ip[r] = s.ip;
    gp[r] = s.gp;
    qp[r] = s.gp + QUERY_PORT_OFFSET;
    name[r] = s.name;
    map[r] = s.map;
    ver[r] = s.ver;
    pl[r] = s.pl;
    max[r] = s.max;
    q[r] = s.q;
    f[r] = s.flags | FLAG_ONLINE | FLAG_BATTLEYE | (s.mods.length ? FLAG_MODDED : 0);
    tm[r] = s.tm;
    etm[r] = s.etm;
    entm[r] = s.entm;
    cc[r] = s.cc;
    mods[r] = s.mods;
    if (s.featured) featured.push(`${s.ip}:${qp[r]}`);
    if (s.theme) themes[`${s.ip}:${qp[r]}`] = s.theme;
  };

  const fixed = Math.min(n, FIXED_SERVERS.length);
  for (let r = 0; r < fixed; r++) put(r, FIXED_SERVERS[r]);
  // The draws below come in one order, so that one count and seed give one list.
  const pick = <T,>(list: T[]) => list[Math.floor(rand() * list.length)];
  for (let r = fixed; r < n; r++) {
    const slots = pick(SLOT_CHOICES);
    const busy = rand();
    const players = busy < 0.25 ? 0 : Math.min(slots, Math.floor(busy ** 2 * slots * 1.1));
    const nMods = rand() < 0.4 ? 0 : 1 + Math.floor(rand() * 14);
    const own: number[] = [];
    for (let k = 0; k < nMods; k++) own.push(Math.floor(rand() ** 1.5 * modCount));
    const accel = pick(ACCEL_CHOICES);
    name[r] = `${pick(WORDS_A)} ${pick(SERVER_WORDS)} #${1 + Math.floor(rand() * 99)} | ${pick(SERVER_TAGS)}${rand() < 0.4 ? " | 1PP" : ""}`;
    ip[r] = pick(ADDRESS_BLOCKS) + (1 + Math.floor(rand() * 254));
    const port = 2302 + 100 * Math.floor(rand() * 30);
    gp[r] = port;
    qp[r] = port + QUERY_PORT_OFFSET;
    map[r] = Math.floor(rand() ** 1.6 * SAMPLE_MAPS.length);
    ver[r] = rand() < 0.85 ? 0 : 1 + Math.floor(rand() * 2);
    pl[r] = players;
    max[r] = slots;
    q[r] = players === slots ? Math.floor(rand() * 12) : 0;
    const flags = (rand() < 0.35 ? FLAG_FIRST_PERSON : 0) | (rand() < 0.05 ? FLAG_PASSWORD : 0);
    f[r] = flags | FLAG_ONLINE | FLAG_BATTLEYE | (nMods ? FLAG_MODDED : 0);
    tm[r] = rand() < 0.1 ? -1 : Math.floor(rand() * 1440);
    etm[r] = accel;
    // Taken by place rather than drawn, so that the rest of a list stays as it was for its seed.
    entm[r] = NIGHT_FACTORS[r % NIGHT_FACTORS.length];
    cc[r] = pick(COUNTRIES);
    mods[r] = own;
    id[r] = 1000 + r;
  }
  const cols: Record<string, unknown[]> = { id, ip, gp, qp, name, map, ver, pl, max, q, f, tm, etm, entm, cc, mods };

  currentDictionary = dictionary;
  installedSampleMods.clear();
  for (const k of INSTALLED_FIXED) installedSampleMods.add(dictionary.id[k]);
  for (let k = 0; k < 8; k++) installedSampleMods.add(dictionary.id[FIXED_MODS.length + k * 3]);
  damagedSampleMods.clear();
  damagedSampleMods.add(installedSampleIds()[4]);

  return {
    snapshot: {
      v: 2,
      tick: 1,
      at: nowSecs,
      modsVer: 1,
      dev: true,
      maps: SAMPLE_MAPS,
      vers: SAMPLE_VERSIONS,
      featured,
      themes,
      s: cols,
    },
    dictionary,
  };
}

const DAY_SECS = 86_400;
const CREATED_BEFORE_UPDATE_SECS = 34_560_000;
const CATEGORIES = ["Weapons", "Vehicles", "Buildings", "Clothing", "Utility", "Sounds"];
const SCENES = ["chernarus", "livonia", "sakhal", "namalsk", "badlands"];

/** Workshop item details for the sample mods, in the form the backend answers. */
export function sampleWorkshopItems(ids: unknown[]): { items: unknown[] } {
  const d = currentDictionary;
  if (!d) return { items: [] };
  const items: unknown[] = [];
  for (const raw of ids) {
    const k = d.id.indexOf(Number(raw));
    if (k < 0) continue;
    items.push({
      id: d.id[k],
      title: d.name[k],
      desc: `${d.name[k]} adds ${CATEGORIES[k % CATEGORIES.length].toLowerCase()} to DayZ. Sample text of the browser preview.`,
      size: d.size[k],
      subs: d.subs[k],
      updated: d.updated[k],
      created: d.updated[k] - CREATED_BEFORE_UPDATE_SECS,
      preview: scenePicture(SCENES[k % SCENES.length], true),
      tags: ["Mod", CATEGORIES[k % CATEGORIES.length]],
      gone: false,
    });
  }
  return { items };
}

// Where things lie on the system the page is built for: a Steam library, the drive that holds
// it, and DayZ's profiles folder (in the game's Proton prefix on Linux).
const SAMPLE_STEAM = onWindows ? "C:\\Program Files (x86)\\Steam" : "/home/player/.local/share/Steam";
const SEP = onWindows ? "\\" : "/";
const inSteam = (...parts: string[]) => [SAMPLE_STEAM, ...parts].join(SEP);
export const SAMPLE_DAYZ_PATH = inSteam("steamapps", "common", "DayZ");
export const SAMPLE_WORKSHOP_PATH = inSteam("steamapps", "workshop", "content", "221100");
const SAMPLE_DRIVE = onWindows ? "C:" : "/";
const SAMPLE_PROFILES_FOLDER = onWindows
  ? "C:\\Users\\Player\\Documents\\DayZ"
  : inSteam("steamapps", "compatdata", "221100", "pfx", "drive_c", "users", "steamuser", "Documents", "DayZ");

/** Installed sample mods in ascending order. */
export function installedSampleIds(): number[] {
  return [...installedSampleMods].sort((a, b) => a - b);
}

/** The local game of the preview: DayZ and its mods with the sample list, and Steam's state as given. */
export function sampleLocalGame(withGame: boolean, outdated: boolean, noVersion: boolean, steam: { installed: boolean; running: boolean }): LocalGame {
  const steamFields = { steamRunning: steam.running, steamSignedIn: steam.running, steamInstalled: steam.installed, steamFirstStart: false };
  if (!withGame || !steam.installed) {
    return { dayzPath: null, gameVersion: null, installedMods: [], outdatedMods: [], damagedMods: [], ...steamFields, personaName: null };
  }
  const installed = installedSampleIds();
  return {
    dayzPath: SAMPLE_DAYZ_PATH,
    gameVersion: noVersion ? null : SAMPLE_VERSIONS[0],
    installedMods: installed,
    outdatedMods: outdated ? installed.slice(0, 3) : [],
    damagedMods: installed.filter((id) => damagedSampleMods.has(id)),
    ...steamFields,
    personaName: null,
  };
}

/** The sample scan; `inFlight` adds one mod still downloading and one waiting. */
export function sampleScan(inFlight: boolean): ModScan {
  const d = currentDictionary;
  const mods: ScannedMod[] = [];
  if (d) {
    installedSampleIds().forEach((id, n) => {
      const k = d.id.indexOf(id);
      const size = d.size[k];
      const state: ScannedMod["state"] =
        damagedSampleMods.has(id) ? { kind: "problem", message: "The mod's folder is missing files. Check & repair downloads it again." }
        : n === 1 ? { kind: "update", size: Math.round(size * 0.2) }
        : { kind: "ready" };
      mods.push({ id, name: d.name[k], size, expected: size, updated: d.updated[k], state, folder: `${SAMPLE_WORKSHOP_PATH}${SEP}${id}` });
    });
    if (inFlight) {
      const a = FIXED_MODS[6];
      const b = FIXED_MODS[9];
      mods.push({ id: a[0], name: a[1], size: Math.round(a[2] * 0.35), expected: a[2], updated: d.updated[6], state: { kind: "downloading", done: Math.round(a[2] * 0.35), total: a[2] }, folder: null });
      mods.push({ id: b[0], name: b[1], size: 0, expected: b[2], updated: d.updated[9], state: { kind: "waiting", reason: "notStarted" }, folder: null });
    }
  }
  return {
    mods,
    drive: { name: SAMPLE_DRIVE, total: 1_000_204_886_016, free: 212_450_000_000 },
    inFlight,
    walked: mods.length,
    workshopFolder: true,
  };
}

export function sampleHistory(empty: boolean): ModsHistory {
  if (empty) return { mods: [], servers: [], sessions: 0, since: null };
  const now = Date.now();
  const ids = installedSampleIds();
  const day = DAY_SECS * 1000;
  return {
    mods: ids.slice(0, 6).map((id, n) => ({ id, at: now - (n + 1) * 2 * day })),
    servers: [
      { addr: "192.0.2.22:2402", at: now - 2 * day, mods: ids.slice(0, 3) },
      { addr: "198.51.100.7:2302", at: now - 9 * day, mods: ids.slice(0, 2) },
    ],
    sessions: 14,
    since: now - 80 * day,
  };
}

export const SAMPLE_PROFILES: DayzProfiles = {
  profiles: [
    { name: "Wanderer", lastUsed: Date.UTC(2026, 9, 18), main: true },
    { name: "Wanderer_2", lastUsed: null, main: false },
  ],
  folder: SAMPLE_PROFILES_FOLDER,
  playerName: "Wanderer",
  privateNames: [],
};

/** Keys of the fixed sample servers, which the preview switches and the owner simulation use. */
export const SAMPLE_SERVER_KEYS = FIXED_SERVERS.map((s) => `${s.ip}:${s.gp + QUERY_PORT_OFFSET}`);
export const SAMPLE_SERVER_NAMES = FIXED_SERVERS.map((s) => s.name);

/** One owner profile for the first sample server; pictures are the page's own assets. */
export function sampleProfile() {
  return {
    id: "sample",
    name: "Sample owner",
    tagline: "A friendly sample community with weekly events.",
    color: "#f2a65e",
    logo: scenePicture("sakhal", true),
    banner: scenePicture("chernarus"),
    art: scenePicture("chernarus", true),
    showcase: [scenePicture("livonia"), scenePicture("namalsk")],
    captions: [{ title: "Base building", text: "Build anywhere outside the safe zones." }, null],
    links: { website: "https://example.org/" },
    servers: [SAMPLE_SERVER_KEYS[0]],
  };
}

/** The sample list keeps its featured servers only when the page address asks for them. */
export function hasSampleFeatured(): boolean {
  return typeof location !== "undefined" && new URLSearchParams(location.search).has("featured");
}
