// Live answers merged into rows, and the rows of servers found by address.
import { expect, test } from "vitest";
import type { ServerInfo } from "../../bridge";
import { makeRow } from "../../testing/rows";
import { ServerFlags } from "../formats";
import { applyLive, directRow, findServerRow, savedDirectRow } from "../live";

const NOW = 1_760_000_000_000;
const key = "192.0.2.1:27016";
const answer = (over: Partial<ServerInfo>): ServerInfo => ({ key, ok: true, ...over });

test.each([
  ["a failure marks an unknown ping", { ping: null }, { key, ok: false, error: "timeout" }, { ping: -1, players: 10 }],
  ["a failure keeps a known ping and the rest", { ping: 40 }, { key, ok: false, error: "timeout", players: 1 }, { ping: 40, players: 10 }],
  ["ping, counts and a missing queue as 0", { queue: 5 }, answer({ ping: 31, players: 12, maxPlayers: 70, queue: null }), { ping: 31, players: 12, maxPlayers: 70, queue: 0 }],
  ["no players: the queue stays", { queue: 5 }, answer({ players: null, queue: 3 }), { players: 10, queue: 5 }],
  ["in-game time and when it was read", {}, answer({ time: "07:05" }), { time: 425, timeAt: NOW }],
  ["a time that doesn't read leaves the clock", { time: 100, timeAt: 5 }, answer({ time: "x:05" }), { time: 100, timeAt: 5 }],
  ["an empty time leaves the clock", { time: 100, timeAt: 5 }, answer({ time: "" }), { time: 100, timeAt: 5 }],
  ["accelerations and version only when set", { dayAccel: 2, nightAccel: 3, version: "1.27" }, answer({ dayAccel: 0, nightAccel: null, version: "" }), { dayAccel: 2, nightAccel: 3, version: "1.27" }],
  ["accelerations and version copied", {}, answer({ dayAccel: 4, nightAccel: 8, version: "1.28.2" }), { dayAccel: 4, nightAccel: 8, version: "1.28.2" }],
  ["names and maps stay the list's", { name: "Listed", map: "enoch" }, answer({ name: "Live", map: "chernarusplus" }), { name: "Listed", map: "enoch" }],
])("applyLive: %s", (_what, before, info, after) => {
  const row = makeRow(before);
  applyLive(row, info as ServerInfo, NOW);
  expect(row).toMatchObject(after);
});

test("applyLive sets the online flag and follows the first-person and password flags both ways", () => {
  const row = makeRow({ flags: ServerFlags.password | ServerFlags.modded });
  applyLive(row, answer({ firstPerson: true, password: false }), NOW);
  expect(row.flags).toBe(ServerFlags.online | ServerFlags.firstPerson | ServerFlags.modded);
  applyLive(row, answer({ firstPerson: null, password: true }), NOW);
  expect(row.flags).toBe(ServerFlags.online | ServerFlags.firstPerson | ServerFlags.modded | ServerFlags.password);
  applyLive(row, answer({ firstPerson: false }), NOW);
  expect(row.flags & ServerFlags.firstPerson).toBe(0);
  const offline = makeRow({ flags: 0 });
  applyLive(offline, { key, ok: false }, NOW);
  expect(offline.flags).toBe(0);
});

test("a direct row takes the find's address and answer; without a name or map it uses the key and Unknown", () => {
  const found = {
    key: "10.0.0.5:27016", ip: "10.0.0.5", gamePort: 2302, queryPort: 27016,
    info: { key: "10.0.0.5:27016", ok: true, ping: 12, players: 3, maxPlayers: 20, name: "Home", map: "ChernarusPlus" },
  };
  expect(directRow(found, NOW)).toEqual({
    key: found.key, id: -1, ip: "10.0.0.5", gamePort: 2302, queryPort: 27016, name: "Home", map: "chernarusplus",
    mapLabel: "Chernarus", version: "", players: 3, maxPlayers: 20, queue: 0,
    flags: ServerFlags.modded | ServerFlags.online | ServerFlags.live, time: -1, timeAt: NOW, dayAccel: 0, nightAccel: 0,
    country: "", mods: [], featured: -1, hay: "", ping: 12,
  });
  const bare = directRow({ ...found, info: { key: found.key, ok: true, name: null, map: null } }, NOW);
  expect([bare.name, bare.map, bare.mapLabel]).toEqual([found.key, "", "Unknown"]);
});

test("a saved direct server's stand-in: its key's address, the saved name and game port, offline and its ping unknown", () => {
  const row = savedDirectRow("203.0.113.5:27016", { name: "Saved", gamePort: 2402 }, NOW);
  expect(row).toMatchObject({ ip: "203.0.113.5", queryPort: 27016, gamePort: 2402, name: "Saved", ping: -1 });
  expect(row.flags).toBe(ServerFlags.modded);
});

test("a typed address finds a listed row by query port first, then by game port", () => {
  const a = makeRow({ ip: "192.0.2.7", queryPort: 2302, gamePort: 2402 });
  const b = makeRow({ ip: "192.0.2.7", queryPort: 27016, gamePort: 2302 });
  const c = makeRow({ ip: "192.0.2.8", queryPort: 27016, gamePort: 2303 });
  const rows = [b, a, c];
  expect(findServerRow(rows, "192.0.2.7:2302")).toBe(a);
  expect(findServerRow(rows, " 192.0.2.8:2303 ")).toBe(c);
  expect(findServerRow(rows, "192.0.2.8:2302")).toBeUndefined();
  for (const text of ["192.0.2.7", "192.0.2.7:", "192.0.2.7:0", "192.0.2.7:abc", ":27016"]) expect(findServerRow(rows, text)).toBeUndefined();
});
