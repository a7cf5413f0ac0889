// The Promote page's rules as tables: search limits, the batch, the view, polling,
// the code's lifetime and the counts heading.
import { expect, test } from "vitest";
import { makeRow } from "../../testing/rows";
import {
  batchOf,
  checkPageUrl,
  currentBatch,
  displayName,
  initialPromoteState,
  joinLink,
  lifetimeText,
  pickRows,
  pollEveryMs,
  searchServers,
  SITE,
  statsHeading,
  viewOf,
  type PromoteState,
} from "../logic";
import { readOwnerState, type OwnerServer, type OwnerState } from "../ownerState";

const server = (key: string, status: "pending" | "claimed", since: number, claimedAt: number | null = null, name = ""): OwnerServer => ({
  key,
  name,
  country: "",
  status,
  since,
  claimedAt,
  stats: null,
});

const doc = (servers: OwnerServer[], over: Partial<OwnerState> = {}): OwnerState => ({
  code: "TWK-AB12",
  pendingSecs: 172_800,
  checkSecs: 30,
  countsSince: null,
  statsDays: null,
  servers,
  ...over,
});

const state = (over: Partial<PromoteState>): PromoteState => ({ ...initialPromoteState, signedIn: "yes", ...over });

test("search: at least two characters, claimed servers never, at most 50 rows", () => {
  const rows = Array.from({ length: 51 }, (_, i) => makeRow({ name: `Alpha ${i}` }));
  const none = new Set<string>();
  for (const q of ["", "a", "  ", " a "]) expect(searchServers(rows, q, none)).toEqual({ rows: [], more: false });

  const all = searchServers(rows, "  ALPHA ", none);
  expect(all.rows).toHaveLength(50);
  expect(all.more).toBe(true);
  const fifty = searchServers(rows.slice(0, 50), "alpha", none);
  expect([fifty.rows.length, fifty.more]).toEqual([50, false]);
  // A claimed one makes room: exactly 50 are left.
  const claimed = searchServers(rows, "alpha", new Set([rows[3].key]));
  expect([claimed.rows.length, claimed.more]).toEqual([50, false]);
  expect(claimed.rows.map((r) => r.key)).not.toContain(rows[3].key);
});

test("search matches the name, the game address or the key, in list order", () => {
  const a = makeRow({ name: "Winter Hive", ip: "203.0.113.7", gamePort: 2402, queryPort: 27020 });
  const b = makeRow({ name: "Summer", ip: "198.51.100.2", gamePort: 2302, queryPort: 27016 });
  const found = (q: string) => searchServers([a, b], q, new Set()).rows.map((r) => r.name);
  expect(found("hive")).toEqual(["Winter Hive"]);
  expect(found("113.7:2402")).toEqual(["Winter Hive"]);
  expect(found("113.7:27020")).toEqual(["Winter Hive"]);
  expect(found("198.51")).toEqual(["Summer"]);
  expect(found("er")).toEqual(["Winter Hive", "Summer"]);
  expect(found("zzz")).toEqual([]);
});

test("picked servers the search doesn't show come first, named and addressed as well as known", () => {
  const listed = makeRow({ name: "Listed", ip: "192.0.2.9", gamePort: 2302 });
  const shown = makeRow({ name: "Shown" });
  const byKey = (k: string) => (k === listed.key ? listed : undefined);
  const owner = doc([server("10.0.0.1:2302", "pending", 1, null, "From the backend")]);
  const rows = pickRows([shown.key, listed.key, "10.0.0.1:2302", "10.0.0.2:2302"], [shown], owner, byKey);
  expect(rows.map((r) => [r.name, r.address])).toEqual([
    ["Listed", "192.0.2.9:2302"],
    ["From the backend", "10.0.0.1:2302"],
    ["10.0.0.2:2302", "10.0.0.2:2302"],
    ["Shown", `${shown.ip}:${shown.gamePort}`],
  ]);
});

test("display name: the backend's when it has one, then the list's, then the key", () => {
  const row = makeRow({ name: "From the list" });
  const byKey = (k: string) => (k === row.key ? row : undefined);
  expect(displayName(row.key, server(row.key, "claimed", 0, 0, "Mine"), byKey)).toBe("Mine");
  expect(displayName(row.key, server(row.key, "claimed", 0, 0, ""), byKey)).toBe("From the list");
  expect(displayName(row.key, undefined, byKey)).toBe("From the list");
  expect(displayName("1.2.3.4:5", undefined, byKey)).toBe("1.2.3.4:5");
});

test("the batch: every pending server and those claimed since the earliest of them was picked", () => {
  const servers = [
    server("a", "claimed", 10, 50), // claimed before the batch began
    server("b", "claimed", 100, 150),
    server("c", "pending", 100),
    server("d", "pending", 120),
    server("e", "claimed", 90, 100), // claimed exactly when the batch began
  ];
  expect(currentBatch(doc(servers))).toEqual(["b", "c", "d", "e"]);
  expect(currentBatch(doc([server("a", "claimed", 1, 2)]))).toEqual([]);
  expect(currentBatch(null)).toEqual([]);
  // A shown batch wins, without keys the owner state lacks.
  expect(batchOf(state({ ownerDoc: doc(servers), shownBatch: ["a", "zz", "c"] })).map((s) => s.key)).toEqual(["a", "c"]);
});

test("which of the four views shows", () => {
  const pending = doc([server("a", "pending", 1)]);
  const owned = doc([server("a", "claimed", 1, 2)]);
  const cases: [Partial<PromoteState>, string][] = [
    [{ signedIn: "awaiting" }, "signin"],
    [{ signedIn: "no", ownerDoc: owned }, "signin"],
    [{ ownerDoc: null }, "pick"],
    [{ ownerDoc: doc([]) }, "pick"],
    [{ ownerDoc: owned }, "overview"],
    [{ ownerDoc: owned, picking: true }, "pick"],
    [{ ownerDoc: pending }, "code"],
    [{ ownerDoc: owned, shownBatch: ["a"] }, "code"],
    // "Open your servers" empties the shown batch: the overview, unless nothing is claimed.
    [{ ownerDoc: doc([server("a", "claimed", 1, 2), server("b", "pending", 3)]), shownBatch: [] }, "overview"],
    [{ ownerDoc: pending, shownBatch: [] }, "pick"],
  ];
  for (const [over, view] of cases) expect(viewOf(state(over)), JSON.stringify(over)).toBe(view);
});

test("polling runs every max(10, checkSecs) seconds while a batch server waits", () => {
  const waiting = [server("a", "pending", 1), server("b", "claimed", 1, 2)];
  expect(pollEveryMs(state({ ownerDoc: doc(waiting, { checkSecs: 5 }) }))).toBe(10_000);
  expect(pollEveryMs(state({ ownerDoc: doc(waiting, { checkSecs: 45 }) }))).toBe(45_000);
  expect(pollEveryMs(state({ ownerDoc: doc([server("b", "claimed", 1, 2)]) }))).toBeNull();
  expect(pollEveryMs(state({ ownerDoc: doc(waiting), shownBatch: ["b"] }))).toBeNull();
  expect(pollEveryMs(state({ ownerDoc: null }))).toBeNull();
});

test("the code's lifetime: days from two days on, else hours, halves rounded up", () => {
  const cases: [number, string][] = [
    [172_800, "2 days"],
    [129_600, "2 days"], // 1.5 days
    [129_599, "36 hours"],
    [86_400, "24 hours"],
    [5_400, "2 hours"], // 1.5 hours
    [604_800, "7 days"],
  ];
  for (const [secs, text] of cases) expect(lifetimeText(secs), String(secs)).toBe(text);
});

test("the counts heading: none without counts; the note while counting is younger than the window", () => {
  const now = Date.UTC(2026, 2, 8, 12) / 1000;
  const started = now - 3 * 86_400;
  const heading = statsHeading(doc([], { countsSince: started, statsDays: 7 }), now);
  const date = new Date(started * 1000).toLocaleDateString("en-US", { month: "short", day: "numeric" });
  expect(heading).toEqual({ title: "Last 7 days", note: `Counting started ${date}` });
  expect(date).toMatch(/^Mar \d+$/);
  expect(statsHeading(doc([], { countsSince: now - 10 * 86_400, statsDays: 7 }), now)).toEqual({ title: "Last 7 days", note: null });
  expect(statsHeading(doc([], { countsSince: now - 7 * 86_400, statsDays: 7 }), now)?.note).toBeNull();
  expect(statsHeading(doc([], { countsSince: 0, statsDays: 7 }), now)).toBeNull();
  expect(statsHeading(doc([], { countsSince: started, statsDays: null }), now)).toBeNull();
});

test("web addresses: the join link and the check page with a typed address", () => {
  expect(joinLink("192.0.2.1:27016")).toBe(`${SITE}/join/192.0.2.1:27016`);
  expect(checkPageUrl(" 192.0.2.1:2302 ")).toBe(`${SITE}/check?addr=192.0.2.1%3A2302`);
  expect(checkPageUrl("192.0.2.1")).toBe(`${SITE}/check?addr=192.0.2.1`);
  expect(checkPageUrl("my server")).toBe(`${SITE}/check`);
  expect(checkPageUrl("192.0.2:2302")).toBe(`${SITE}/check`);
});

test("owner state documents are checked before the page reads them", () => {
  expect(() => readOwnerState(null)).toThrow();
  expect(() => readOwnerState({ code: "x" })).toThrow();
  expect(() => readOwnerState([])).toThrow();
  const read = readOwnerState({
    code: null,
    checkSecs: "30",
    servers: [
      { key: "1.2.3.4:5", status: "claimed", since: 1, claimedAt: 2, stats: { saw: 3 } },
      { key: "1.2.3.4:6", status: "lost" },
      { status: "pending" },
      "x",
    ],
  });
  expect(read).toEqual({
    code: null,
    pendingSecs: 0,
    checkSecs: 0,
    countsSince: null,
    statsDays: null,
    servers: [{ key: "1.2.3.4:5", name: "", country: "", status: "claimed", since: 1, claimedAt: 2, stats: { saw: 3, joined: 0 } }],
  });
});
