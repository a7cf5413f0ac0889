import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { addHistory, defaultPrefs, loadPrefs, PREFS_KEY, repairPrefs, savePrefs } from "../prefs";

const NOW = Date.UTC(2026, 9, 20, 12);
const DAY = 86_400_000;

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

test.each([
  ["nothing stored", null],
  ["an empty text", ""],
  ["text that is not JSON", "{welcomed: true"],
  ["a number", "42"],
  ["null", "null"],
  ["a list", "[1,2]"],
])("%s reads as the defaults (and so the welcome shows)", (_, stored) => {
  if (stored !== null) localStorage.setItem(PREFS_KEY, stored);
  const prefs = loadPrefs();
  expect(prefs).toEqual(defaultPrefs());
  expect(prefs.welcomed).toBe(false);
});

test("a bad field falls back alone: the rest of the record keeps its stored values", () => {
  const stored = { ...defaultPrefs(), welcomed: true, profile: "Wanderer", noPause: true, extraLaunch: "x".repeat(600) };
  localStorage.setItem(PREFS_KEY, JSON.stringify(stored));
  expect(loadPrefs()).toEqual({ ...stored, extraLaunch: "" });
});

test.each([
  ["profile", "p".repeat(65), ""],
  ["profile", 7, ""],
  ["backendUrl", "h".repeat(301), ""],
  ["continueHidden", "c".repeat(301), ""],
  ["scene", "deadisle", "chernarus"],
  ["scene", "sakhal", "sakhal"],
  ["reduceEffects", "true", false],
  ["serverThemes", 0, true],
  ["serversView", "Shelf", "list"],
  ["serversView", "shelf", "shelf"],
  ["welcomed", 1, false],
])("%s stored as %j reads as %j", (field, value, expected) => {
  expect(repairPrefs({ [field]: value }, NOW)[field as keyof ReturnType<typeof defaultPrefs>]).toEqual(expected);
});

test("favourites: the first 1000 texts of at most 64 characters; longer ones are dropped, not cut", () => {
  const keys = Array.from({ length: 1200 }, (_, i) => `192.0.2.${i % 250}:${27016 + i}`);
  const prefs = repairPrefs({ favourites: ["k".repeat(65), 5, ...keys] }, NOW);
  expect(prefs.favourites).toEqual(keys.slice(0, 1000));
});

test("history: valid entries only, the first 50 (duplicates included), texts cut", () => {
  const entries = Array.from({ length: 60 }, (_, i) => ({ key: `k${i}`, name: `n${i}`, at: NOW - i }));
  entries[1].key = "k0";
  entries[2].name = "N".repeat(300);
  const prefs = repairPrefs({ history: [{ key: "bad", name: "x", at: "yesterday" }, { key: 1, name: "x", at: 1 }, ...entries] }, NOW);
  expect(prefs.history).toHaveLength(50);
  expect(prefs.history[1].key).toBe("k0");
  expect(prefs.history[2].name).toBe("N".repeat(200));
  expect(prefs.history[49].key).toBe("k49");
});

test.each([
  [{ key: "name", desc: false }, { key: "name", desc: false }],
  [{ key: "rating", desc: false }, { key: "players", desc: false }],
  [{ key: "ping", desc: "no" }, { key: "ping", desc: true }],
  ["players", { key: "players", desc: true }],
])("sort %j reads as %j", (stored, expected) => {
  expect(repairPrefs({ sort: stored }, NOW).sort).toEqual(expected);
});

test.each([
  ["oldest", { key: "last", rev: true }],
  ["recent", { key: "last", rev: false }],
  ["name", { key: "name", rev: false }],
  ["size", { key: "size", rev: false }],
  ["biggest", { key: "size", rev: false }],
  [{ key: "size", rev: "yes" }, { key: "size", rev: false }],
  [{ key: "status", rev: true }, { key: "status", rev: true }],
  [{ key: "recent", rev: true }, { key: "size", rev: false }],
  [null, { key: "size", rev: false }],
])("mods sort %j (older versions stored one word) reads as %j", (stored, expected) => {
  expect(repairPrefs({ modSort: stored }, NOW).modSort).toEqual(expected);
});

test("filters: each field by the type of its default; unknown keys disappear", () => {
  const prefs = repairPrefs({ filters: { maxPing: -5, search: "dm", sameVersion: false, map: 3, region: "r".repeat(201), oldKey: true } }, NOW);
  expect(prefs.filters).toEqual({ ...defaultPrefs().filters, search: "dm", sameVersion: false });
  expect(repairPrefs({ filters: { maxPing: "100" } }, NOW).filters.maxPing).toBe(0);
  expect(repairPrefs({ filters: { maxPing: 150 } }, NOW).filters.maxPing).toBe(150);
  expect(repairPrefs({ filters: "all" }, NOW).filters).toEqual(defaultPrefs().filters);
});

test("removed mods: within 30 days and at most a minute ahead, first of each id, at most 300", () => {
  const mod = (id: number, at: number, name = `m${id}`) => ({ id, name, size: 1_000, at });
  const prefs = repairPrefs(
    {
      removed: [
        mod(1, NOW - 31 * DAY),
        mod(2, NOW + 2 * 60_000),
        mod(3, NOW - DAY, "first"),
        mod(3, NOW - 2 * DAY, "second"),
        mod(4, NOW + 60_000),
        mod(5, NOW - 30 * DAY + 1),
        mod(6, NOW - 30 * DAY),
        { id: 7.5, name: "x", size: 1, at: NOW },
        { id: 2 ** 53, name: "x", size: 1, at: NOW },
        { id: 8, name: "x", size: -1, at: NOW },
        { id: 9, name: "y".repeat(250), size: 0, at: NOW },
      ],
    },
    NOW,
  );
  expect(prefs.removed.map((r) => [r.id, r.name.length > 10 ? r.name.length : r.name])).toEqual([
    [3, "first"],
    [4, "m4"],
    [5, "m5"],
    [9, 200],
  ]);
  const many = Array.from({ length: 350 }, (_, i) => mod(i + 1, NOW - i));
  expect(repairPrefs({ removed: many }, NOW).removed).toHaveLength(300);
  expect(repairPrefs({ removed: { 1: mod(1, NOW) } }, NOW).removed).toEqual([]);
});

test("a removed mod keeps the version it was removed at, when that is a time", () => {
  const at = NOW - DAY;
  const removed = repairPrefs(
    {
      removed: [1_700_000_000, -5, "1700000000", Infinity, null].map((updated, i) => ({ id: i + 1, name: "m", size: 1, at, updated })),
    },
    NOW,
  ).removed;
  expect(removed).toEqual([
    { id: 1, name: "m", size: 1, at, updated: 1_700_000_000 },
    ...[2, 3, 4, 5].map((id) => ({ id, name: "m", size: 1, at })),
  ]);
});

test("direct servers: only an object of valid entries, the last 50 in stored order", () => {
  const entries = Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`198.51.100.${i}:27016`, { name: `s${i}`, gamePort: 2302 }]));
  const prefs = repairPrefs(
    { directServers: { ...entries, "host:1": { name: "n", gamePort: 1 }, "1.2.3.4:5": { name: "n", gamePort: 2.5 } } },
    NOW,
  );
  expect(Object.keys(prefs.directServers)).toEqual(Object.keys(entries).slice(10));
  expect(prefs.directServers["198.51.100.59:27016"]).toEqual({ name: "s59", gamePort: 2302 });
  expect(repairPrefs({ directServers: [{ name: "s", gamePort: 1 }] }, NOW).directServers).toEqual({});
});

test("recent direct texts: the first 5 short texts", () => {
  expect(repairPrefs({ directRecent: ["a", 1, "b".repeat(101), "c", "d", "e", "f", "g"] }, NOW).directRecent).toEqual(["a", "c", "d", "e", "f"]);
  expect(repairPrefs({ directRecent: "a" }, NOW).directRecent).toEqual([]);
});

test("changes 100 ms apart make one write, 150 ms after the last, holding the last record", () => {
  vi.useFakeTimers();
  const setItem = vi.spyOn(localStorage, "setItem");
  const first = { ...defaultPrefs(), profile: "A" };
  savePrefs(first);
  vi.advanceTimersByTime(100);
  savePrefs({ ...first, windowMode: true });
  vi.advanceTimersByTime(149);
  expect(setItem).not.toHaveBeenCalled();
  vi.advanceTimersByTime(1);
  expect(setItem).toHaveBeenCalledTimes(1);
  expect(JSON.parse(localStorage.getItem(PREFS_KEY)!)).toMatchObject({ profile: "A", windowMode: true });
  setItem.mockRestore();
});

test("a refused write is ignored", () => {
  vi.useFakeTimers();
  const setItem = vi.spyOn(localStorage, "setItem").mockImplementation(() => {
    throw new DOMException("full", "QuotaExceededError");
  });
  savePrefs(defaultPrefs());
  expect(() => vi.advanceTimersByTime(150)).not.toThrow();
  setItem.mockRestore();
});

test("addHistory puts the server first, drops its older entry and keeps 50", () => {
  const start = { ...defaultPrefs(), history: Array.from({ length: 50 }, (_, i) => ({ key: `k${i}`, name: `n${i}`, at: i })) };
  const next = addHistory(start, "k7", "Seven again", 999);
  expect(next.history[0]).toEqual({ key: "k7", name: "Seven again", at: 999 });
  expect(next.history.filter((h) => h.key === "k7")).toHaveLength(1);
  expect(next.history).toHaveLength(50);
  const added = addHistory(start, "new", "New", 1);
  expect(added.history).toHaveLength(50);
  expect(added.history.at(-1)!.key).toBe("k48");
  expect(start.history[0].key).toBe("k0"); // the old record is untouched
});
