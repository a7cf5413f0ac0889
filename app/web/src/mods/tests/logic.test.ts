// The Mods pages' rules: display states, sorts and filters, removed-list dates, updated
// notices, the dependency guess, the selection rules (in scenarios and as properties),
// removal runs, your servers and the download figures.
import fc from "fast-check";
import { describe, expect, test } from "vitest";
import { formatAgo } from "../../bridge/format";
import { playedAt } from "../../list/filters";
import type { ModsDictionary } from "../../list/formats";
import { repairModSort } from "../../prefs/prefs";
import { makeRow } from "../../testing/rows";
import {
  addRemoved,
  autoReasons,
  currentRemoved,
  DAY_MS,
  daysLeft,
  dependencyGuess,
  displayState,
  downloadsList,
  filterCounts,
  finalCheck,
  finishRun,
  finishRunError,
  headerState,
  lastUsedMap,
  modGraph,
  modRows,
  neededByMap,
  passesFilter,
  progressText,
  prune,
  RateTracker,
  rateText,
  removalSet,
  removedRecords,
  runProgress,
  saysGameRuns,
  saysSteamDown,
  causeOf,
  runTitle,
  searchRows,
  selectWith,
  sortRows,
  sortState,
  startRun,
  steamBlock,
  steamReadiness,
  timeLeftText,
  toggle,
  toggleRange,
  toggleSort,
  updatedNotices,
  useCounts,
  whyNot,
  yourServers,
  type DisplayState,
  type ModGraph,
  type ModRow,
  type NeededBy,
  type RemovedMod,
} from "../logic";

const NOW = Date.UTC(2026, 5, 1, 12);

function mod(id: number, over: Partial<ModRow> = {}): ModRow {
  return {
    id,
    name: `Mod ${id}`,
    size: 1_000_000,
    expected: 1_000_000,
    updated: 0,
    folder: null,
    state: { kind: "ready" },
    workshopSize: 0,
    lastUsed: null,
    neededBy: [],
    usedBy: 0,
    keep: null,
    ...over,
  };
}

const fav = (name: string): NeededBy => ({ key: `k-${name}`, name, kind: "fav", at: null });
const played = (name: string, at: number | null = null): NeededBy => ({ key: `k-${name}`, name, kind: "played", at });

function dictOf(ids: number[], names: string[] = []): ModsDictionary {
  return { v: 1, id: ids, name: ids.map((_, k) => names[k] ?? ""), size: ids.map(() => 0) };
}

// ---- display state ----

describe("display state with the interface's own download", () => {
  const ready: DisplayState = { kind: "ready" };
  const problem: DisplayState = { kind: "problem", message: "Files missing." };
  test.each([
    ["no item: the scan's state", problem, null, false, problem],
    ["downloading with bytes", ready, { id: 1, state: 17, done: 5, total: 10 }, false, { kind: "downloading", done: 5, total: 10 }],
    ["downloading without figures", ready, { id: 1, state: 17, total: 0 }, false, { kind: "downloading", done: 0, total: null }],
    ["downloading but stalled", ready, { id: 1, state: 17, done: 5, total: 10 }, true, { kind: "waiting", reason: "stalled" }],
    ["installed and current, scan fine", { kind: "update", size: null }, { id: 1, state: 5 }, false, ready],
    ["installed and current keeps the scan's problem", problem, { id: 1, state: 5 }, false, problem],
    ["needs an update: queued", ready, { id: 1, state: 13 }, false, { kind: "waiting", reason: "queued" }],
    ["pending: queued", ready, { id: 1, state: 37 }, false, { kind: "waiting", reason: "queued" }],
    ["pending and stalled", ready, { id: 1, state: 33 }, true, { kind: "waiting", reason: "stalled" }],
  ] as const)("%s", (_, scan, item, stalled, want) => {
    expect(displayState(scan, item, stalled)).toEqual(want);
  });
});

test("rows: the dictionary's name first, then the folder's, then a made-up one; hidden ids left out", () => {
  const dict = dictOf([11, 12], ["Dict Eleven", ""]);
  const scan = [11, 12, 13, 14].map((id) => ({
    id,
    name: id === 13 ? null : `Folder ${id}`,
    size: 5,
    expected: 6,
    updated: 7,
    state: { kind: "ready" } as const,
    folder: null,
  }));
  const rows = modRows(scan, {
    dict,
    dictIndex: new Map([
      [11, 0],
      [12, 1],
    ]),
    neededBy: new Map([[11, [fav("Alpha | PvP")]]]),
    useCounts: new Map([[11, 4]]),
    lastUsed: new Map(),
    jobItems: null,
    stalled: () => false,
    hidden: new Set([14]),
  });
  expect(rows.map((r) => r.name)).toEqual(["Dict Eleven", "Folder 12", "Workshop mod 13"]);
  expect(rows[0]).toMatchObject({ usedBy: 4, keep: "Your favourite Alpha needs it.", lastUsed: null });
});

// ---- sorts, filters, search ----

describe("sorting", () => {
  const rows = [
    mod(1, { name: "beta", size: 5, lastUsed: 100, neededBy: [played("S")], state: { kind: "ready" } }),
    mod(2, { name: "Alpha", size: 5, lastUsed: null, state: { kind: "problem", message: "x" } }),
    mod(3, { name: "Álpha", size: 9, lastUsed: 300, neededBy: [played("S"), fav("T")], state: { kind: "waiting", reason: "queued" } }),
    mod(4, { name: "gamma", size: 1, lastUsed: null, state: { kind: "update", size: null } }),
    mod(5, { name: "delta", size: 2, lastUsed: 200, state: { kind: "downloading", done: 1, total: 2 } }),
  ];
  const ids = (key: Parameters<typeof sortRows>[1]["key"], rev = false) => sortRows(rows, { key, rev }).map((r) => r.id);
  test.each([
    ["name", false, [2, 3, 1, 5, 4]],
    ["name", true, [4, 5, 1, 2, 3]],
    ["size", false, [3, 2, 1, 5, 4]],
    ["size", true, [4, 5, 2, 1, 3]],
    ["status", false, [2, 4, 5, 3, 1]],
    ["status", true, [1, 3, 5, 4, 2]],
    ["servers", false, [3, 1, 2, 5, 4]],
    ["servers", true, [1, 3, 2, 5, 4]],
    ["last", false, [3, 5, 1, 2, 4]],
    ["last", true, [1, 5, 3, 2, 4]],
  ] as const)("%s, reversed %s", (key, rev, want) => {
    expect(ids(key, rev)).toEqual(want);
  });

  test("the header: clicking the sorted column flips it, another starts in its natural direction", () => {
    expect(toggleSort({ key: "size", rev: false }, "size")).toEqual({ key: "size", rev: true });
    expect(toggleSort({ key: "size", rev: true }, "name")).toEqual({ key: "name", rev: false });
    expect(sortState({ key: "size", rev: false }, "size")).toBe("descending");
    expect(sortState({ key: "name", rev: true }, "name")).toBe("descending");
    expect(sortState({ key: "name", rev: false }, "size")).toBe("none");
  });

  test.each([
    [{ key: "servers", rev: true }, { key: "servers", rev: true }],
    [{ key: "servers", rev: "yes" }, { key: "servers", rev: false }],
    ["size", { key: "size", rev: false }],
    ["name", { key: "name", rev: false }],
    ["recent", { key: "last", rev: false }],
    ["oldest", { key: "last", rev: true }],
    ["players", { key: "size", rev: false }],
    [{ key: "bogus" }, { key: "size", rev: false }],
    [null, { key: "size", rev: false }],
  ])("stored sort %j reads as %j", (stored, want) => {
    expect(repairModSort(stored)).toEqual(want);
  });
});

test("filters: unused is more than 90 days, never is no use at all; updates take downloads in", () => {
  const rows = [
    mod(1, { lastUsed: NOW - 90 * DAY_MS }),
    mod(2, { lastUsed: NOW - 90 * DAY_MS - 1 }),
    mod(3, { lastUsed: null, state: { kind: "downloading", done: 0, total: null } }),
    mod(4, { lastUsed: NOW, state: { kind: "update", size: 3 } }),
    mod(5, { lastUsed: NOW, state: { kind: "problem", message: "m" } }),
  ];
  expect(rows.filter((r) => passesFilter(r, "unused", NOW)).map((r) => r.id)).toEqual([2]);
  expect(filterCounts(rows, NOW)).toEqual({ all: 5, unused: 1, never: 1, updates: 2, problems: 1 });
});

test("search: the name contains the text, or the id is exactly it", () => {
  const rows = [mod(1559212036, { name: "Community Framework" }), mod(1559212037, { name: "Other" })];
  expect(searchRows(rows, "  FRAME ").map((r) => r.id)).toEqual([1559212036]);
  expect(searchRows(rows, "1559212037").map((r) => r.id)).toEqual([1559212037]);
  expect(searchRows(rows, "155921")).toEqual([]);
});

// ---- removed list ----

describe("the removed list", () => {
  const entry = (id: number, ago: number): RemovedMod => ({ id, name: `M${id}`, size: 1, at: NOW - ago });
  test("29 days 23 hours ago leaves 1 day; 30 days ago is gone", () => {
    const list = [entry(1, 29 * DAY_MS + 23 * 3_600_000), entry(2, 30 * DAY_MS)];
    expect(currentRemoved(list, NOW).map((e) => e.id)).toEqual([1]);
    expect(daysLeft(list[0].at, NOW)).toBe(1);
    expect(daysLeft(NOW, NOW)).toBe(30);
    expect(daysLeft(list[1].at, NOW)).toBe(0);
  });
  // The page's clock (`now`) moves once a minute: a mod removed since its last tick is dated after it.
  test.each([
    { when: "a minute ahead of the clock", ago: -60_000, left: 30 },
    { when: "a moment ahead of the clock", ago: -1, left: 30 },
    { when: "at the clock", ago: 0, left: 30 },
    { when: "a moment ago", ago: 1, left: 30 },
    { when: "a day less a moment ago", ago: DAY_MS - 1, left: 30 },
    { when: "a day ago", ago: DAY_MS, left: 29 },
    { when: "29 days and a moment ago", ago: 29 * DAY_MS + 1, left: 1 },
    { when: "30 days less a moment ago", ago: 30 * DAY_MS - 1, left: 1 },
    { when: "30 days ago", ago: 30 * DAY_MS, left: 0 },
    { when: "31 days ago", ago: 31 * DAY_MS, left: 0 },
  ])("removed $when: $left days left", ({ ago, left }) => {
    expect(daysLeft(NOW - ago, NOW)).toBe(left);
  });
  test("every entry the list shows has from 1 to 30 days left, as the page says it keeps them for 30 days", () => {
    fc.assert(
      fc.property(fc.integer({ min: -2 * 60_000, max: 31 * DAY_MS }), (ago) => {
        const shown = currentRemoved([entry(1, ago)], NOW).length === 1;
        const left = daysLeft(NOW - ago, NOW);
        return shown ? left >= 1 && left <= 30 : left <= 30;
      }),
    );
  });
  test("a removal up to a minute ahead of the clock still counts", () => {
    expect(currentRemoved([entry(1, -60_000), entry(2, -60_001)], NOW).map((e) => e.id)).toEqual([1]);
  });
  test("add puts the new records first, replaces older entries of the same ids, drops old ones and keeps 300", () => {
    const old = [entry(1, DAY_MS), entry(2, 2 * DAY_MS), entry(3, 31 * DAY_MS)];
    const added = addRemoved(old, [entry(2, 0), entry(9, 0)], NOW);
    expect(added.map((e) => [e.id, e.at])).toEqual([
      [2, NOW],
      [9, NOW],
      [1, NOW - DAY_MS],
    ]);
    const many = Array.from({ length: 400 }, (_, i) => entry(1000 + i, 0));
    expect(addRemoved([], many, NOW)).toHaveLength(300);
  });
});

// ---- updated notices ----

test("updated notices: none the first time, one when the version moves on, none while downloading", () => {
  const scanned = (id: number, updated: number, kind: "ready" | "downloading" = "ready") => ({
    id,
    name: null,
    size: 1,
    expected: 1,
    updated,
    folder: null,
    state: kind === "ready" ? ({ kind: "ready" } as const) : ({ kind: "downloading", done: 0, total: null } as const),
  });
  const first = updatedNotices([scanned(1, 1_700_000_000)], {});
  expect(first).toEqual({ updated: [], versions: { "1": 1_700_000_000 }, settled: [] });
  const later = updatedNotices([scanned(1, 1_700_100_000), scanned(2, 5)], { ...first.versions, "77": 3 });
  expect(later).toEqual({ updated: [1], versions: { "1": 1_700_100_000, "2": 5 }, settled: [] });
  const busy = updatedNotices([scanned(1, 1_800_000_000, "downloading"), scanned(2, 0)], { "1": 10, "2": 5 });
  expect(busy).toEqual({ updated: [], versions: { "1": 10, "2": 5 }, settled: [] });
});

test("updated notices: a removed mod's version is forgotten; one that came back is noted without a notice once Steam settled it", () => {
  const scanned = (id: number, updated: number, kind: "ready" | "update" | "downloading" = "ready") => ({
    id,
    name: null,
    size: 1,
    expected: 1,
    updated,
    folder: null,
    state: kind === "ready" ? ({ kind } as const) : kind === "update" ? ({ kind, size: null } as const) : ({ kind, done: 0, total: null } as const),
  });
  const stored = { "1": 100, "2": 100, "3": 100 };
  const removed = updatedNotices([scanned(1, 100), scanned(2, 200)], stored, { removed: new Set([1, 2]) });
  expect(removed).toEqual({ updated: [], versions: {}, settled: [] });
  const returning = new Set([1, 2, 3]);
  const fetching = updatedNotices([scanned(1, 100, "update"), scanned(2, 100, "downloading"), scanned(3, 0)], stored, { returning });
  expect(fetching).toEqual({ updated: [], versions: {}, settled: [] });
  const settled = updatedNotices([scanned(1, 300), scanned(2, 300, "update"), scanned(3, 300)], {}, { returning });
  expect(settled).toEqual({ updated: [], versions: { "1": 300, "3": 300 }, settled: [1, 3] });
});

test.each([
  // Steam keeps a running game's mods whatever else goes on; one job at a time otherwise.
  { job: "download", game: true, steam: "ready", busy: true, want: "Close DayZ first: Steam can't download mods while it runs." },
  { job: "removal", game: true, steam: "stopped", busy: false, want: "Close DayZ first: Steam can't remove mods while it runs." },
  { job: "any", game: true, steam: "ready", busy: false, want: "Close DayZ first: Steam can't download, update, repair or remove mods while it runs." },
  // A Steam that isn't running or signed in takes no job, busy or not.
  { job: "download", game: false, steam: "stopped", busy: true, want: "Start Steam first: mods download through it." },
  { job: "removal", game: false, steam: "stopped", busy: false, want: "Start Steam first: removing a mod unsubscribes it in Steam." },
  { job: "any", game: false, steam: "stopped", busy: false, want: "Steam isn't running. Start it to download, update, repair or remove mods." },
  { job: "download", game: false, steam: "signedOut", busy: false, want: "Sign in to Steam first: mods download through your Steam account." },
  { job: "removal", game: false, steam: "signedOut", busy: true, want: "Sign in to Steam first: removing a mod unsubscribes it in your Steam account." },
  {
    job: "any",
    game: false,
    steam: "signedOut",
    busy: false,
    want: "Steam is open but not signed in (or is in offline mode). Sign in to it to download, update, repair or remove mods.",
  },
  { job: "download", game: false, steam: "ready", busy: true, want: "Tarnwick is busy with Steam. Wait for it to finish." },
  { job: "removal", game: false, steam: "ready", busy: false, want: null },
] as const)("the one rule: a $job with DayZ running $game, Steam $steam and busy $busy", ({ job, game, steam, busy, want }) => {
  expect(steamBlock(job, { gameRunning: game, steam }, busy)).toBe(want);
});

test.each([
  // A press of Start Steam under way is what a stopped Steam's jobs wait for, busy or not.
  { job: "download", game: false, steam: "stopped", busy: false, want: "Steam is starting. These work once it's open." },
  { job: "removal", game: false, steam: "stopped", busy: true, want: "Steam is starting. These work once it's open." },
  // DayZ running still comes first; a Steam that has opened is no longer starting, whatever the press.
  { job: "any", game: true, steam: "stopped", busy: false, want: "Close DayZ first: Steam can't download, update, repair or remove mods while it runs." },
  { job: "download", game: false, steam: "signedOut", busy: false, want: "Sign in to Steam first: mods download through your Steam account." },
  { job: "download", game: false, steam: "ready", busy: false, want: null },
] as const)("while Steam starts: a $job with DayZ running $game, Steam $steam and busy $busy", ({ job, game, steam, busy, want }) => {
  expect(steamBlock(job, { gameRunning: game, steam, starting: true }, busy)).toBe(want);
});

test.each([
  // The local game's answer: running and signed in is ready.
  { running: true, signedIn: true, test: false, want: "ready" },
  { running: false, signedIn: false, test: false, want: "stopped" },
  { running: true, signedIn: false, test: false, want: "signedOut" },
  // No answer yet: nothing is known to stop a press, so none is stopped.
  { running: false, signedIn: null, test: false, want: "ready" },
  // Test mode never asks Steam.
  { running: false, signedIn: false, test: true, want: "ready" },
] as const)("Steam running $running, signed in $signedIn, test mode $test: $want", ({ running, signedIn, test: testMode, want }) => {
  expect(steamReadiness(running, signedIn, testMode)).toBe(want);
});

test.each([
  ["DayZ is already running. Close it first, then try again.", "game"],
  ["DayZ is already running. Close it first, then remove mods.", "game"],
  ["Close DayZ first: Steam can't download mods while it runs.", "game"],
  ["Steam isn't running. Start Steam, then try again.", "steam"],
  ["Steam is open but not signed in (or is in offline mode). Sign in to Steam, then remove mods.", "steam"],
  ["The Flatpak Steam isn't running. Start it, then try again.", "steam"],
  ["The Steam from your distribution's packages is open but not signed in (or is in offline mode). Sign in to it, then try again.", "steam"],
  ["Start Steam first: mods download through it.", "steam"],
  ["Steam is starting. These work once it's open.", "steam"],
  ["Restored: DayZ is already running", null],
  ["Restored: Steam isn't running", null],
  ["Steam couldn't remove Alpha. Try again.", null],
])("the state a refusal names: %s", (text, cause) => {
  expect(saysGameRuns(text)).toBe(cause === "game");
  expect(saysSteamDown(text)).toBe(cause === "steam");
  expect(causeOf(text)).toBe(cause);
});

// ---- dependency guess ----

describe("dependency guess", () => {
  const A = 101;
  const B = 102;
  const C = 103;
  const dict = dictOf([A, B, C]);
  const server = (...ids: number[]) => makeRow({ mods: ids.map((id) => dict.id.indexOf(id)) });
  const all = new Set([A, B, C]);

  test("five servers always with B: A is guessed to need B", () => {
    const servers = Array.from({ length: 5 }, () => server(A, B));
    expect(dependencyGuess(servers, dict, all)).toEqual(
      new Map([
        [A, [B]],
        [B, [A]],
      ]),
    );
  });
  test("on two servers only there is no guess", () => {
    expect(dependencyGuess([server(A, B), server(A, B)], dict, all).size).toBe(0);
  });
  test("one server with A alone, or with A but without B, ends the guess", () => {
    const base = Array.from({ length: 4 }, () => server(A, B, C));
    expect(dependencyGuess([...base, server(A)], dict, all).has(A)).toBe(false);
    const g = dependencyGuess([...base, server(A, C)], dict, all);
    expect(g.get(A)).toEqual([C]);
    expect(g.get(B)).toEqual([A, C]);
  });
  test("mods that aren't installed don't count", () => {
    const servers = Array.from({ length: 5 }, () => server(A, B));
    expect(dependencyGuess(servers, dict, new Set([A])).size).toBe(0);
  });
});

// ---- selection ----

/** A graph from rows and "X needs Y" pairs. */
function graphOf(rows: ModRow[], needs: [number, number[]][]): ModGraph {
  return modGraph(rows, new Map(needs));
}

describe("selection scenarios", () => {
  const A = mod(1, { name: "Alpha" });
  const B = mod(2, { name: "Bravo" });
  const F = mod(3, { name: "Fav", keep: "Your favourite Base needs it." });
  const D = mod(4, { name: "Delta" });
  const E = mod(5, { name: "Echo" });

  test("ticking B selects A that needs it, with the reason naming B", () => {
    const g = graphOf([A, B, D], [[1, [2]]]);
    const before = new Set<number>();
    const after = toggle(g, before, 2);
    expect([...after].sort()).toEqual([1, 2]);
    expect(autoReasons(g, before, after, [2], new Map())).toEqual(new Map([[1, "Needs Bravo"]]));
  });

  test("a mod a favourite needs, directly or through another mod, can't be ticked", () => {
    // Fav needs Delta; Echo needs nothing.
    const g = graphOf([A, B, F, D, E], [[3, [4]]]);
    expect(toggle(g, new Set(), 3).size).toBe(0);
    expect(whyNot(g, new Set(), 3)).toBe("Your favourite Base needs it.");
    expect(toggle(g, new Set(), 4).size).toBe(0);
    expect(whyNot(g, new Set(), 4)).toBe("Fav needs it, and a favourite server needs that.");
    expect(whyNot(g, new Set(), 5)).toBeNull();
  });

  test("unticking a mod unticks its partners and every mod still needed by an unticked one", () => {
    // Alpha and Bravo need each other; Delta needs Alpha.
    const g = graphOf(
      [A, B, D],
      [
        [1, [2]],
        [2, [1]],
        [4, [1]],
      ],
    );
    const all = toggle(g, new Set(), 1);
    expect([...all].sort()).toEqual([1, 2, 4]);
    // Delta only needs Alpha: it may still go alone; Alpha can't go while Delta stays.
    expect([...toggle(g, all, 1)]).toEqual([4]);
    expect([...toggle(g, all, 4)]).toEqual([]);
  });

  test("a range from the anchor selects every visible mod between; again on a selected one clears it", () => {
    const g = graphOf([A, B, D, E], []);
    const visible = [1, 2, 4, 5];
    const sel = toggleRange(g, new Set([1]), 1, 4, visible);
    expect([...sel].sort()).toEqual([1, 2, 4]);
    expect([...toggleRange(g, sel, 4, 1, visible)]).toEqual([]);
    expect([...toggleRange(g, new Set(), 99, 5, visible)]).toEqual([5]);
  });

  test("the final check keeps the ids that may go and names those that must stay now", () => {
    const g = graphOf([A, B, F], [[3, [2]]]);
    expect(finalCheck(g, [1, 2, 3])).toEqual({ kept: [1], dropped: [2, 3] });
  });

  test("the header box: none, some, all", () => {
    const g = graphOf([A, B, D], []);
    expect(headerState(g, new Set(), [1, 2])).toBe("none");
    expect(headerState(g, new Set([1]), [1, 2])).toBe("some");
    expect(headerState(g, new Set([1, 2]), [1, 2])).toBe("all");
  });

  test("the removal set of one mod: the mod first, then what goes with it; empty when it must stay", () => {
    const g = graphOf([A, B, F], [[1, [2]], [3, [2]]]);
    expect(removalSet(g, 1)).toEqual([1]);
    expect(removalSet(g, 2)).toEqual([]);
    const h = graphOf([A, B], [[1, [2]]]);
    expect(removalSet(h, 2)).toEqual([2, 1]);
  });
});

describe("selection properties", () => {
  /** Up to 8 installed mods, some protected, with random "needs" edges. */
  const world = fc
    .record({
      n: fc.integer({ min: 1, max: 8 }),
      protectedBits: fc.array(fc.boolean(), { minLength: 8, maxLength: 8 }),
      edges: fc.array(fc.tuple(fc.integer({ min: 1, max: 8 }), fc.integer({ min: 1, max: 8 })), { maxLength: 20 }),
      picks: fc.array(fc.integer({ min: 1, max: 9 }), { maxLength: 12 }),
    })
    .map(({ n, protectedBits, edges, picks }) => {
      const rows = Array.from({ length: n }, (_, i) => mod(i + 1, { keep: protectedBits[i] ? "kept" : null }));
      const needs = new Map<number, number[]>();
      for (const [x, y] of edges) {
        if (x > n || y > n || x === y) continue;
        const list = needs.get(x) ?? [];
        if (!list.includes(y)) list.push(y);
        needs.set(x, list);
      }
      return { g: modGraph(rows, needs), picks };
    });

  const noProtected = (g: ModGraph, sel: Iterable<number>) => [...sel].every((id) => !g.fav.has(id));
  const noOpenDependent = (g: ModGraph, sel: ReadonlySet<number>) => [...sel].every((id) => (g.neededBy.get(id) ?? []).every((d) => sel.has(d)));

  test("pruning is a fixed point and leaves no open dependent", () => {
    fc.assert(
      fc.property(world, ({ g, picks }) => {
        const once = prune(g, picks);
        expect([...prune(g, once)].sort()).toEqual([...once].sort());
        expect(noOpenDependent(g, once)).toBe(true);
      }),
    );
  });

  test("no sequence of clicks ever selects a protected mod or leaves an open dependent", () => {
    fc.assert(
      fc.property(world, ({ g, picks }) => {
        let sel: Set<number> = new Set();
        let anchor: number | null = null;
        for (const [i, id] of picks.entries()) {
          sel = i % 3 === 2 ? toggleRange(g, sel, anchor, id, [...g.installed]) : toggle(g, sel, id);
          anchor = id;
          expect(noProtected(g, sel)).toBe(true);
          expect(noOpenDependent(g, sel)).toBe(true);
        }
        const all = selectWith(g, sel, [...g.installed]);
        expect(noProtected(g, all)).toBe(true);
        expect(noOpenDependent(g, all)).toBe(true);
      }),
    );
  });

  test("a removal set never leaves an open dependent", () => {
    fc.assert(
      fc.property(world, ({ g }) => {
        for (const id of g.installed) {
          const set = new Set(removalSet(g, id));
          expect(noOpenDependent(g, set)).toBe(true);
          expect(noProtected(g, set)).toBe(true);
        }
      }),
    );
  });
});

// ---- removal run ----

describe("removal run", () => {
  const items = [1, 2, 3, 4, 5].map((id) => ({ id, name: `M${id}`, size: 10 }));
  test("titles while running and after", () => {
    let run = startRun(items);
    expect(runTitle(run)).toBe("Removing 1 of 5…");
    run = runProgress(runProgress(run, 1, true), 2, true);
    expect(runTitle({ ...run, stopping: true })).toBe("Stopping after 3 of 5…");
    expect(runTitle(finishRun(run, { removed: [1, 2], failed: [], skipped: [3, 4, 5], dryRun: false }))).toBe("Stopped · removed 2 of 5");
    expect(runTitle(finishRun(run, { removed: [1, 2, 3, 4], failed: [5], skipped: [], dryRun: false }))).toBe("Removed 4 of 5 · 1 failed");
    expect(runTitle(finishRun(startRun(items.slice(0, 1)), { removed: [1], failed: [], skipped: [], dryRun: false }))).toBe("Removed 1 mod");
    expect(runTitle(finishRun(run, { removed: [1, 2, 3, 4, 5], failed: [], skipped: [], dryRun: false }))).toBe("Removed 5 mods");
  });
  test("progress counts each item once and ignores strangers", () => {
    let run = runProgress(startRun(items), 1, true);
    run = runProgress(run, 1, false);
    run = runProgress(run, 99, true);
    expect(run).toMatchObject({ done: 1, ok: [1], failed: [] });
  });
  test("the result sorts the items; unreported ones count as failed", () => {
    const run = finishRun(startRun(items), { removed: [2], failed: [], skipped: [4], dryRun: false });
    expect(run).toMatchObject({ ok: [2], skipped: [4], failed: [1, 3, 5], done: 4, running: false });
  });
  test("an error fails every item not removed", () => {
    const run = finishRunError(runProgress(startRun(items), 3, true), "Steam didn't answer.");
    expect(run).toMatchObject({ ok: [3], failed: [1, 2, 4, 5], done: 5, error: "Steam didn't answer.", running: false });
  });
  test("a test-mode run leaves no records", () => {
    const real = finishRun(startRun(items), { removed: [1, 3], failed: [], skipped: [], dryRun: false });
    expect(removedRecords(real, NOW)).toEqual([
      { id: 1, name: "M1", size: 10, at: NOW },
      { id: 3, name: "M3", size: 10, at: NOW },
    ]);
    expect(removedRecords({ ...real, dryRun: true }, NOW)).toEqual([]);
  });
});

// ---- your servers ----

describe("your servers", () => {
  const dict = dictOf([501, 502, 503]);
  const fav1 = makeRow({ name: "Fav One | PvE", mods: [0] });
  const play1 = makeRow({ name: "Played One", mods: [1, 1] });
  const logged = makeRow({ name: "Logged Row", mods: [2], ip: "203.0.113.50", gamePort: 2402 });
  const servers = [fav1, play1, logged];
  const rowOf = (key: string) => servers.find((s) => s.key === key);

  test("favourites first, then played servers latest first, then servers only the logs know", () => {
    const history = [
      { key: play1.key, name: "x", at: 100 },
      { key: "gone:1", name: "gone", at: 500 },
    ];
    const logs = [
      { addr: "203.0.113.50:2402", at: 300, mods: [503] },
      { addr: "198.51.100.9", at: 200, mods: [501] },
      { addr: "198.51.100.10:2302", at: 400, mods: [] },
    ];
    const entries = yourServers(servers, [fav1.key, "missing:1"], history, logs, rowOf);
    expect(entries.map((e) => [e.key, e.kind, e.at])).toEqual([
      [fav1.key, "fav", null],
      [logged.key, "played", 300],
      [play1.key, "played", 100],
      ["log:198.51.100.9:2302", "played", 200],
    ]);
    expect(entries[3].name).toBe("198.51.100.9:2302 (not in today's list)");
    const needed = neededByMap(entries, dict);
    expect(needed.get(501)!.map((n) => n.kind)).toEqual(["fav", "played"]);
    expect(needed.get(502)).toHaveLength(1);
  });

  test("a server joined through Tarnwick reads the join's time, as the server list does, though its log was written on after", () => {
    const history = [{ key: logged.key, name: "x", at: NOW - 270_000 }];
    // DayZ wrote the log of that join until 12 s later: 4.3 minutes ago where the join was 4.5.
    const logs = [{ addr: "203.0.113.50:2402", at: NOW - 258_000, mods: [503] }];
    const [entry] = yourServers(servers, [], history, logs, rowOf);
    expect(entry).toMatchObject({ key: logged.key, kind: "played", at: NOW - 270_000 });
    expect(formatAgo(entry.at!, NOW)).toBe(formatAgo(playedAt(history).get(logged.key)!, NOW));
  });

  test("use counts count a mod twice when a server lists it twice; last use takes the latest", () => {
    expect(useCounts(servers, dict)).toEqual(
      new Map([
        [501, 1],
        [502, 2],
        [503, 1],
      ]),
    );
    const last = lastUsedMap([{ id: 501, at: 50 }], [{ key: fav1.key, name: "", at: 70 }, { key: "missing:1", name: "", at: 90 }], rowOf, dict);
    expect(last).toEqual(new Map([[501, 70]]));
  });
});

// ---- download figures ----

test("the rate tracker smooths, ignores close samples and starts again when bytes go down", () => {
  const t = new RateTracker();
  expect(t.push(1, 0, 0)).toBe(0);
  expect(t.push(1, 1_000_000, 1_000)).toBe(1_000_000);
  expect(t.push(1, 1_500_000, 1_100)).toBe(1_000_000);
  expect(t.push(1, 2_000_000, 2_000)).toBeCloseTo(1_000_000 * 0.6 + 1_000_000 * 0.4);
  expect(t.idle(1, 5_000)).toBe(3_000);
  expect(t.push(1, 10, 3_000)).toBe(0);
  t.keep([2]);
  expect(t.rate(1)).toBe(0);
});

test.each([
  [0, 100, ""],
  [100, 0, ""],
  [59_000, 1_000, "~59 s"],
  [59_500, 1_000, "~1 min"],
  [60_000, 1_000, "~1 min"],
  [3_570_000, 1_000, "~1 h 0 min"],
  [7_800_000, 1_000, "~2 h 10 min"],
])("time left for %d bytes at %d B/s: %s", (left, rate, want) => {
  expect(timeLeftText(left, rate)).toBe(want);
});

test.each([
  [0, ""],
  [400, "1 KB/s"],
  [12_600, "13 KB/s"],
  [1_250_000, "1.3 MB/s"],
  [12_500_000, "13 MB/s"],
])("rate %d: %s", (rate, want) => {
  expect(rateText(rate)).toBe(want);
});

test.each([
  [5_000_000, null, "5 MB"],
  [0, null, "0 MB"],
  [250_000_000, 900_000_000, "250 of 900 MB"],
  [1_250_000_000, 2_000_000_000, "1.3 of 2.0 GB"],
])("progress %d of %s: %s", (done, total, want) => {
  expect(progressText(done, total)).toBe(want);
});

test("the downloads list: downloading first, then queued, then other waiting; bytes left and rates added up", () => {
  const rows = [
    mod(1, { name: "Zed", state: { kind: "waiting", reason: "notStarted" } }),
    mod(2, { name: "Yak", state: { kind: "waiting", reason: "queued" } }),
    mod(3, { name: "Bee", state: { kind: "downloading", done: 30, total: 100 } }),
    mod(4, { name: "Ant", state: { kind: "downloading", done: 10, total: null } }),
    mod(5, { name: "Done" }),
  ];
  const rates = { rate: (id: number) => (id === 3 ? 7 : id === 4 ? 3 : 99) };
  const list = downloadsList(rows, rates);
  expect(list.items.map((i) => i.id)).toEqual([4, 3, 2, 1]);
  expect(list).toMatchObject({ left: 70, rate: 10, eta: "~7 s" });
});
