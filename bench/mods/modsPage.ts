// The Mods page's derived work, timed as the Installed tab does it on each change: the mod
// rows with their use counts, servers and last use, and the dependency guess, for 500
// installed mods against 20,000 servers and a 20,000-mod dictionary; and the storage map's
// layout of 1,000 mods. Samples land in `window.rowsSamples` and `window.treemapSamples`.
import { mulberry32 } from "@web/bridge/sample";
import type { ModsHistory, ScannedMod } from "@web/bridge/types";
import { readModsDictionary, ServerFlags, type ServerRow } from "@web/list/formats";
import {
  dependencyGuess,
  dictionaryIndex,
  lastUsedMap,
  modGraph,
  modRows,
  neededByMap,
  useCounts,
  yourServers,
} from "@web/mods/logic";
import { squarify } from "@web/mods/treemap";

declare global {
  interface Window {
    rowsSamples?: number[];
    treemapSamples?: number[];
  }
}

const asked = new URLSearchParams(location.search);
const SERVERS = Number(asked.get("servers") ?? 20_000);
const MODS = 20_000;
const INSTALLED = 500;
const MAP_ROWS = 1_000;
const WARMUP = 5;
const ROUNDS = Number(asked.get("rounds") ?? 20);
const FIRST_ID = 1_559_212_036;

const rand = mulberry32(7);
const dict = readModsDictionary({
  v: 1,
  id: Array.from({ length: MODS }, (_, k) => FIRST_ID + k * 7_919),
  name: Array.from({ length: MODS }, (_, k) => `Mod ${k}`),
  size: Array.from({ length: MODS }, () => Math.floor(rand() * 2e9)),
});
// Popular mods are much more common than the rest, as on real servers.
const pick = () => Math.floor(rand() ** 3 * MODS);
const servers: ServerRow[] = Array.from({ length: SERVERS }, (_, n) => {
  const mods: number[] = [];
  const count = rand() < 0.35 ? 0 : 1 + Math.floor(rand() * 20);
  for (let i = 0; i < count; i++) mods.push(pick());
  const ip = `198.51.${(n >> 8) & 255}.${n & 255}`;
  return {
    key: `${ip}:27016`, id: n, ip, gamePort: 2302, queryPort: 27016, name: `Server ${n} | PvP`, map: "chernarusplus",
    mapLabel: "Chernarus", version: "1.28", players: Math.floor(rand() * 60), maxPlayers: 60, queue: 0, flags: ServerFlags.online,
    time: -1, timeAt: 0, dayAccel: 0, nightAccel: 0, country: "DE", mods, featured: -1, hay: "", ping: null,
  };
});
const byKey = new Map(servers.map((s) => [s.key, s]));
const rowOf = (key: string) => byKey.get(key);

const installedIdx = new Set<number>();
while (installedIdx.size < INSTALLED) installedIdx.add(pick());
const scan: ScannedMod[] = [...installedIdx].map((k) => ({
  id: dict.id[k], name: null, size: dict.size[k], expected: dict.size[k], updated: 1_700_000_000, state: { kind: "ready" }, folder: null,
}));
const favourites = servers.slice(0, 20).map((s) => s.key);
const history = servers.slice(100, 150).map((s, n) => ({ key: s.key, name: s.name, at: Date.now() - n * 3_600_000 }));
const logged: ModsHistory = {
  mods: scan.slice(0, 200).map((m, n) => ({ id: m.id, at: Date.now() - n * 60_000 })),
  servers: servers.slice(200, 400).map((s, n) => ({ addr: `${s.ip}:${s.gamePort}`, at: Date.now() - n * 60_000, mods: scan.slice(0, 5).map((m) => m.id) })),
  sessions: 300,
  since: Date.now() - 90 * 86_400_000,
};

function rowsOnce(): number {
  const ids = new Set(scan.map((m) => m.id));
  const entries = yourServers(servers, favourites, history, logged.servers, rowOf);
  const needed = neededByMap(entries, dict);
  const uses = useCounts(servers, dict, ids);
  const last = lastUsedMap(logged.mods, history, rowOf, dict);
  const rows = modRows(scan, {
    dict, dictIndex: dictionaryIndex(dict, ids), neededBy: needed, useCounts: uses, lastUsed: last,
    jobItems: null, stalled: () => false, hidden: new Set(),
  });
  const graph = modGraph(rows, dependencyGuess(servers, dict, new Set(rows.map((r) => r.id))));
  return graph.installed.size;
}

const mapRows = Array.from({ length: MAP_ROWS }, (_, n) => ({ id: n, size: Math.floor(rand() ** 2 * 3e9) + 1 }));

const time = (work: () => unknown) => {
  const t0 = performance.now();
  work();
  return performance.now() - t0;
};

const rowsSamples: number[] = [];
const treemapSamples: number[] = [];
// The first rounds run before the engine has compiled the code for speed; they don't count.
for (let r = 0; r < WARMUP; r++) {
  rowsOnce();
  squarify(mapRows, (m) => m.size, 0, 0, 1200, 700);
}
for (let r = 0; r < ROUNDS; r++) {
  rowsSamples.push(time(rowsOnce));
  treemapSamples.push(time(() => squarify(mapRows, (m) => m.size, 0, 0, 1200, 700)));
}
window.treemapSamples = treemapSamples;
window.rowsSamples = rowsSamples;

