// Reading the list documents: what is lenient, what rejects a document, and how deltas change rows.
import { describe, expect, test } from "vitest";
import {
  applyDelta,
  bootChanged,
  emptyDictionary,
  inGameMinutes,
  isDelta,
  isNight,
  makeRowContext,
  readModsDictionary,
  readSnapshot,
  refreshSearchText,
  searchText,
  type ListDelta,
  type ModsDictionary,
} from "../formats";

/** A snapshot of three servers; `cols` overrides or adds columns of `s`. */
function snapshot(cols: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) {
  return {
    v: 2,
    tick: 40,
    at: 1_700_000_000,
    maps: ["ChernarusPlus", "enoch"],
    vers: ["1.28.161464", "1.27.1"],
    modsVer: 3,
    featured: ["192.0.2.2:27026"],
    s: {
      id: [1, 2, 3],
      ip: ["192.0.2.1", "192.0.2.2", "192.0.2.3"],
      gp: [2302, 2402, 2502],
      qp: [27016, 27026, 27036],
      name: ["Alpha | PVP", "Bravo", "Charlie"],
      map: [0, 1, 0],
      ver: [0, 1, 0],
      pl: [10, 20, 30],
      max: [60, 60, 60],
      q: [1, 2, 3],
      f: [128, 130, 192],
      tm: [600, -1, 1430],
      etm: [4, 0, 100],
      entm: [8, 0, 0],
      cc: ["de", " GB ", "XX"],
      mods: [[0, 1], [], [1]],
      ...cols,
    },
    ...extra,
  };
}

const dict: ModsDictionary = readModsDictionary({ v: 3, id: [101, 202], name: ["Common Framework", "Builder Items"], size: [10, 20] });

describe("mod dictionary", () => {
  test("reads each list leniently and keeps Workshop figures of the same length", () => {
    const d = readModsDictionary({
      v: 7.9,
      id: [1, "x", 3],
      name: ["A", 5, "C".repeat(300)],
      size: [10, -4],
      subs: [5.5, -1, "n"],
      trend: [-3, 2],
      trendDays: -2,
      gone: [-1, 2.5, 3, 2, 0],
    });
    expect(d.v).toBe(7);
    expect(d.id).toEqual([1, -1, 3]);
    expect(d.name).toEqual(["A", "", "C".repeat(200)]);
    expect(d.size).toEqual([10, 0, 0]);
    expect(d.ws!.subs).toEqual([5, 0, 0]);
    expect(d.ws!.trend).toEqual([-3, 2, 0]);
    expect(d.ws!.updated).toEqual([0, 0, 0]);
    expect(d.ws!.trendDays).toBe(0);
    // -1, 2.5 and 3 (the length) are not positions.
    expect([...d.ws!.gone].sort()).toEqual([0, 2]);
  });

  test.each([null, 5, [], {}, { id: [1] }, { id: 1, name: [] }])("a document without id and name lists is the empty dictionary: %j", (doc) => {
    expect(readModsDictionary(doc)).toBe(emptyDictionary);
  });
});

describe("snapshot", () => {
  test("builds rows from the columns, with tables, defaults and the search text", () => {
    const rows = readSnapshot(snapshot(), dict);
    expect(rows.map((r) => r.key)).toEqual(["192.0.2.1:27016", "192.0.2.2:27026", "192.0.2.3:27036"]);
    const [a, b, c] = rows;
    expect(a).toMatchObject({ id: 1, map: "chernarusplus", mapLabel: "Chernarus", version: "1.28.161464", players: 10, queue: 1, flags: 128, time: 600, timeAt: 1_700_000_000_000, dayAccel: 4, nightAccel: 8, country: "de", featured: -1, ping: null });
    expect(a.hay).toBe("alpha | pvp\n192.0.2.1:2302\ncommon framework\nbuilder items");
    expect(b).toMatchObject({ mapLabel: "Livonia", version: "1.27.1", featured: 0, country: " GB ", time: -1 });
    expect(c.mods).toEqual([1]);
  });

  test("a short optional column is ignored whole; a broken required column rejects the document", () => {
    const rows = readSnapshot(snapshot({ q: [5, 5], ver: "x", cc: [1, 2, 3] }), dict);
    expect(rows.map((r) => r.queue)).toEqual([0, 0, 0]);
    expect(rows.map((r) => r.version)).toEqual(["", "", ""]);
    expect(rows.map((r) => r.country)).toEqual(["", "", ""]);
    expect(() => readSnapshot(snapshot({ name: ["a", "b"] }), dict)).toThrow("snapshot column name is broken");
    expect(() => readSnapshot(snapshot({ gp: null, max: [1] }), dict)).toThrow("snapshot column gp is broken");
  });

  test.each([
    ["no ip column", snapshot({ ip: undefined })],
    ["another version", { ...snapshot(), v: 3 }],
    ["a text version", { ...snapshot(), v: "2" }],
    ["no columns", { v: 2 }],
    ["not an object", [1, 2]],
  ])("%s is not a v2 snapshot", (_, doc) => {
    expect(() => readSnapshot(doc, dict)).toThrow("not a v2 snapshot");
  });

  test("field values of the wrong type take defaults; map and version indexes outside their tables read as none", () => {
    const rows = readSnapshot(
      snapshot({
        id: [-5, "7", 2.9],
        name: [null, "x".repeat(250), 3],
        map: [7, -1, "0"],
        ver: [9, 0.5, null],
        pl: [-3, Infinity, 4.7],
        max: ["60", 60, 60],
        f: [1.5, null, 64],
        tm: ["x", 20, 30],
        mods: [[1, -1, 2.5, "3", 1], 4, [99]],
      }),
      dict,
    );
    expect(rows.map((r) => r.id)).toEqual([-5, -1, 2]);
    expect(rows.map((r) => r.name.length)).toEqual([0, 200, 0]);
    expect(rows.map((r) => [r.map, r.mapLabel])).toEqual([["", "Unknown"], ["", "Unknown"], ["", "Unknown"]]);
    expect(rows.map((r) => r.version)).toEqual(["", "1.28.161464", ""]);
    expect(rows.map((r) => r.players)).toEqual([0, 0, 4]);
    expect(rows.map((r) => r.maxPlayers)).toEqual([0, 60, 60]);
    expect(rows.map((r) => r.flags)).toEqual([1, 0, 64]);
    expect(rows.map((r) => r.time)).toEqual([-1, 20, 30]);
    // Whole numbers of at least 0 stay, repeats and positions beyond the dictionary included.
    expect(rows.map((r) => r.mods)).toEqual([[1, 1], [], [99]]);
  });

  test("a mod list that holds only positions is the document's own list, not a copy; one with others is a new list", () => {
    const clean = [3, 0, 3];
    const mixed = [0, "1", 2];
    const rows = readSnapshot(snapshot({ mods: [clean, mixed, []] }), dict);
    expect(rows[0].mods).toBe(clean);
    expect(rows[1].mods).toEqual([0, 2]);
    expect(mixed).toEqual([0, "1", 2]);
    expect(rows[2].mods).toEqual([]);
  });

  test("a server named twice in featured takes its later position; other entries still count", () => {
    const ctx = makeRowContext({ featured: ["a", 5, "b", "a"] });
    expect([...ctx.featured]).toEqual([["a", 3], ["b", 2]]);
    expect(makeRowContext(null).featured.size).toBe(0);
  });

  test.each([
    ["ΟΔΟΣ ΣΤΟ ΒΟΥΝΟ", ["ΧΑΡΤΗΣ ΟΔΟΣ", "Σ", "ΑΣ."], [0, 1, 2]],
    ["İstanbul  PVP", ["Big\r\nTitle", "", "ÄÖÜ Mods"], [0, 1, 2, 7]],
    ["plain", ["Unused"], []],
  ])("the search text of %j is the whole text lower-cased: name, address, one line per title", (name, titles, mods) => {
    const d = readModsDictionary({ v: 1, id: titles.map((_, k) => k + 1), name: titles, size: [] });
    const lines = [name.replace(/\s+/g, " "), "192.0.2.1:2302"];
    for (const k of mods) if (titles[k]) lines.push(titles[k].replace(/[\r\n]+/g, " "));
    const expected = lines.join("\n").toLowerCase();
    expect(searchText(name, "192.0.2.1", 2302, mods, d)).toBe(expected);
    // Twice with the same dictionary: the second reads the titles made for the first.
    expect(searchText(name, "192.0.2.1", 2302, mods, d)).toBe(expected);
  });

  test("line breaks in a name stay on the name's line of the search text", () => {
    const [row] = readSnapshot(snapshot({ name: ["Two\nLines", "b", "c"] }), dict);
    expect(row.hay.split("\n")[0]).toBe("two lines");
    expect(row.hay.split("\n")[1]).toBe("192.0.2.1:2302");
  });
});

describe("in-game clock", () => {
  const now = 1_700_000_000_000;
  test.each([
    [{ time: 1430, dayAccel: 100, nightAccel: 0, timeAt: now - 5 * 60_000 }, 310, true],
    [{ time: 600, dayAccel: 0, nightAccel: 0, timeAt: now - 30 * 60_000 }, 630, false],
    [{ time: 600, dayAccel: 4, nightAccel: 8, timeAt: now + 60_000 }, 600, false],
    [{ time: 1199, dayAccel: 1, nightAccel: 0, timeAt: now - 60_000 }, 1200, true],
    [{ time: -1, dayAccel: 4, nightAccel: 8, timeAt: now }, -1, false],
  ])("%j reads %i (night: %s)", (row, minutes, night) => {
    expect(inGameMinutes(row, now)).toBe(minutes);
    expect(isNight(minutes)).toBe(night);
  });
  test("06:00 is day, 05:59 and 20:00 are night", () => {
    expect([isNight(359), isNight(360), isNight(1199), isNight(1200)]).toEqual([true, false, false, true]);
  });

  /**
   * A DayZ server's clock as its settings describe it: serverTimeAcceleration in-game seconds
   * per real second, and by night serverNightTimeAcceleration times that; night before 06:00
   * and from 20:00. Run in small real steps, the true in-game minute (with its fraction)
   * `seconds` after `start`.
   */
  function serverClock(start: number, seconds: number, timeAccel: number, nightTimeAccel: number): number {
    const STEP = 0.005;
    let m = start;
    for (let t = 0; t < seconds - 1e-9; t += STEP) {
      const night = m < 360 || m >= 1200;
      m = (m + (Math.min(STEP, seconds - t) * timeAccel * (night ? nightTimeAccel : 1)) / 60) % 1440;
    }
    return m;
  }

  /** How far apart two minutes of the day are, the short way round midnight. */
  const apart = (a: number, b: number) => Math.min(Math.abs(a - b), 1440 - Math.abs(a - b));

  // A server answers with the whole minute its clock shows (the seconds cut off); the row runs
  // on from that answer until the next one, a live round (30 to 60 s) or a few minutes later.
  test.each([
    { what: "a night at 4 × 8", at: "02:00", seconds: 30, etm: 4, entm: 8 },
    { what: "a night read late in its minute", at: "02:00.99", seconds: 60, etm: 4, entm: 8 },
    { what: "across midnight", at: "23:50", seconds: 60, etm: 4, entm: 8 },
    { what: "across dawn", at: "05:50", seconds: 60, etm: 4, entm: 8 },
    { what: "across dawn, read late in its minute", at: "05:59.9", seconds: 30, etm: 6, entm: 4 },
    { what: "across dusk", at: "19:58", seconds: 60, etm: 4, entm: 8 },
    { what: "a whole night and on into the day", at: "19:00", seconds: 40 * 60, etm: 4, entm: 8 },
    { what: "a slow night (factor below 1)", at: "21:30", seconds: 60, etm: 2, entm: 0.5 },
    { what: "a night at the day's speed", at: "03:00", seconds: 60, etm: 12, entm: 1 },
  ])("a row read at $at runs as the server does over $seconds s: $what", ({ at, seconds, etm, entm }) => {
    const [h, rest] = at.split(":");
    const start = Number(h) * 60 + Number(rest);
    const answered = now - seconds * 1000;
    const row = { time: Math.floor(start), timeAt: answered, dayAccel: etm, nightAccel: entm };
    const server = Math.floor(serverClock(start, seconds, etm, entm));
    expect(apart(inGameMinutes(row, now), server)).toBeLessThanOrEqual(1);
  });

  test.each([
    ["a day speed beyond the cap runs at it", { time: 600, dayAccel: 100, nightAccel: 1 }, 600 + 64],
    ["a night speed beyond the cap runs at it", { time: 120, dayAccel: 12, nightAccel: 8 }, 120 + 64],
    ["a night factor without a day speed counts from real time", { time: 120, dayAccel: 0, nightAccel: 8 }, 120 + 8],
    ["no night factor: the night runs at the day's speed", { time: 120, dayAccel: 4, nightAccel: 0 }, 120 + 4],
    ["a negative night factor counts as none", { time: 120, dayAccel: 4, nightAccel: -20 }, 120 + 4],
  ])("%s", (_, row, minutes) => {
    expect(inGameMinutes({ ...row, timeAt: now - 60_000 }, now)).toBe(minutes);
  });
});

// ---- deltas ----

function delta(over: Record<string, unknown> = {}): ListDelta {
  return { v: 3, tick: 41, at: 1_700_000_100, i: [], pl: [], q: [], max: [], f: [], ...over } as ListDelta;
}

function addColumns(rows: Record<string, unknown>[]) {
  const cols: Record<string, unknown[]> = { id: [], ip: [], gp: [], qp: [], name: [], map: [], ver: [], pl: [], max: [], mods: [] };
  for (const r of rows) for (const k of Object.keys(cols)) cols[k].push(r[k] ?? (k === "mods" ? [] : k === "map" || k === "ver" || k === "name" ? "" : 0));
  return cols;
}

function loaded() {
  const rows = readSnapshot(snapshot(), dict);
  const byKey = new Map(rows.map((r) => [r.key, r]));
  const byId = new Map(rows.map((r) => [r.id, r]));
  return { rows, byKey, byId, ctx: makeRowContext(snapshot()) };
}

describe("isDelta", () => {
  test.each([
    [delta(), true],
    [delta({ ti: [1], tm: [5], rm: [2] }), true],
    [delta({ v: 2 }), false],
    [delta({ tick: "41" }), false],
    [delta({ tick: NaN }), false],
    [delta({ i: [1], pl: [1], q: [1], max: [1], f: [] }), false],
    [delta({ ti: [1] }), false],
    [delta({ rm: 5 }), false],
    [delta({ add: { id: [1], ip: ["x"], gp: [1], qp: [1], name: ["n"], map: ["m"], ver: ["v"], pl: [1] } }), false],
    [delta({ md: { i: [0], id: [1], name: [] } }), false],
    ["{}", false],
  ])("%j → %s", (value, ok) => {
    expect(isDelta(value)).toBe(ok);
  });
});

describe("applyDelta", () => {
  test("new figures change rows in place; unknown ids, a zero maximum and a fractional flag change nothing", () => {
    const { rows, byKey, byId, ctx } = loaded();
    const r = applyDelta({ byKey, byId }, delta({ i: [1, 2, 99], pl: [12, -3, 5], q: [0, 4, 0], max: [0, 70, 1], f: [3.5, 2, 0], ti: [3], tm: [15] }), dict, ctx);
    expect(r).toEqual({ dict, listChanged: false });
    expect(rows[0]).toMatchObject({ players: 12, queue: 0, maxPlayers: 60, flags: 128 });
    expect(rows[1]).toMatchObject({ players: 0, queue: 4, maxPlayers: 70, flags: 2 });
    expect(rows[2]).toMatchObject({ time: 15, timeAt: 1_700_000_100_000 });
  });

  test("removed servers leave both indexes; added ones come last", () => {
    const { byKey, byId, ctx } = loaded();
    const add = addColumns([{ id: 9, ip: "198.51.100.1", gp: 2302, qp: 27016, name: "New", map: "ENOCH", ver: "1.28", pl: 3, max: 50, mods: [0] }]);
    const r = applyDelta({ byKey, byId }, delta({ rm: [2, 77], add }), dict, ctx)!;
    expect(r.listChanged).toBe(true);
    expect([...byKey.keys()]).toEqual(["192.0.2.1:27016", "192.0.2.3:27036", "198.51.100.1:27016"]);
    expect(byId.has(2)).toBe(false);
    expect(byId.get(9)).toMatchObject({ map: "enoch", mapLabel: "Livonia", version: "1.28", hay: "new\n198.51.100.1:2302\ncommon framework" });
  });

  test("a server id moved to a new address keeps its record but starts without ping and live mods", () => {
    const { rows, byKey, byId, ctx } = loaded();
    rows[0].ping = 40;
    rows[0].liveMods = [{ id: 5, name: "x" }];
    rows[1].ping = 50;
    const moved = addColumns([
      { id: 1, ip: "203.0.113.9", gp: 2302, qp: 27016, name: "Alpha moved", map: "enoch", pl: 1, max: 60 },
      { id: 2, ip: "192.0.2.2", gp: 2402, qp: 27026, name: "Bravo renamed", map: "enoch", pl: 1, max: 60 },
    ]);
    applyDelta({ byKey, byId }, delta({ add: moved }), dict, ctx);
    expect(byId.get(1)).toBe(rows[0]);
    expect(rows[0]).toMatchObject({ key: "203.0.113.9:27016", ping: null, liveMods: undefined });
    expect(byKey.has("192.0.2.1:27016")).toBe(false);
    expect(rows[1]).toMatchObject({ name: "Bravo renamed", ping: 50, featured: 0 });
    expect([...byKey.keys()]).toEqual(["192.0.2.2:27026", "192.0.2.3:27036", "203.0.113.9:27016"]);
  });

  test("a search text read before a change follows the change: a server's new name and mods, a new dictionary", () => {
    const { rows, byKey, byId, ctx } = loaded();
    expect(rows.map((r) => r.hay)).toEqual(["alpha | pvp\n192.0.2.1:2302\ncommon framework\nbuilder items", "bravo\n192.0.2.2:2402", "charlie\n192.0.2.3:2502\nbuilder items"]);
    const renamed = addColumns([{ id: 2, ip: "192.0.2.2", gp: 2402, qp: 27026, name: "Bravo  Renamed", map: "enoch", pl: 1, max: 60, mods: [1] }]);
    applyDelta({ byKey, byId }, delta({ add: renamed }), dict, ctx);
    expect(rows[1].hay).toBe("bravo renamed\n192.0.2.2:2402\nbuilder items");
    const next = readModsDictionary({ v: 4, id: [101, 202], name: ["Core", "Kit"], size: [1, 2] });
    refreshSearchText(rows, next);
    expect(rows.map((r) => r.hay)).toEqual(["alpha | pvp\n192.0.2.1:2302\ncore\nkit", "bravo renamed\n192.0.2.2:2402\nkit", "charlie\n192.0.2.3:2502\nkit"]);
  });

  test("a server added under another id's key removes that other row", () => {
    const { byKey, byId, ctx } = loaded();
    const add = addColumns([{ id: 50, ip: "192.0.2.3", gp: 2502, qp: 27036, name: "Taker", map: "enoch", pl: 1, max: 60 }]);
    applyDelta({ byKey, byId }, delta({ add }), dict, ctx);
    expect(byId.has(3)).toBe(false);
    expect(byKey.get("192.0.2.3:27036")!.id).toBe(50);
  });

  test("dictionary growth: appended positions in order make a new dictionary; renames refresh search texts", () => {
    const { rows, byKey, byId, ctx } = loaded();
    const withWs = readModsDictionary({ v: 3, id: [101, 202], name: ["Common Framework", "Builder Items"], size: [10, 20], subs: [1, 2], gone: [1] });
    const r = applyDelta({ byKey, byId }, delta({ modsVer: 5, md: { i: [1, 2, 3], id: [203, 303, "x"], name: ["Builder Kit", "Third", "Fourth"], gone: [3] } }), withWs, ctx)!;
    expect(r.dict).not.toBe(withWs);
    expect(r.dict.v).toBe(5);
    expect(r.dict.id).toEqual([101, 203, 303, -1]);
    expect(r.dict.size).toEqual([10, 0, 0, 0]);
    expect(r.dict.ws!.subs).toEqual([1, 2, 0, 0]);
    expect([...r.dict.ws!.gone]).toEqual([3]);
    expect(withWs.id).toEqual([101, 202]);
    expect(r.listChanged).toBe(true);
    expect(rows[0].hay).toBe("alpha | pvp\n192.0.2.1:2302\ncommon framework\nbuilder kit");
  });

  test.each([
    ["a position beyond the end", { md: { i: [3], id: [1], name: ["x"] } }],
    ["appended out of order", { md: { i: [3, 2], id: [1, 2], name: ["x", "y"] } }],
    ["a negative position", { md: { i: [-1], id: [1], name: ["x"] } }],
    ["an added server naming a mod beyond the dictionary", { add: addColumns([{ id: 9, ip: "198.51.100.1", gp: 1, qp: 2, name: "n", map: "m", pl: 1, max: 2, mods: [2] }]) }],
    ["an add with a broken column", { add: { ...addColumns([{ id: 9, ip: "198.51.100.1", gp: 1, qp: 2, name: "n", map: "m", pl: 1, max: 2 }]), qp: [] } }],
  ])("%s doesn't fit, and nothing changes", (_, over) => {
    const { rows, byKey, byId, ctx } = loaded();
    const before = JSON.stringify(rows);
    expect(applyDelta({ byKey, byId }, delta({ i: [1], pl: [55], q: [0], max: [60], f: [128], rm: [3], ...over }), dict, ctx)).toBeNull();
    expect(JSON.stringify(rows)).toBe(before);
    expect(byKey.size).toBe(3);
    expect(dict.id).toEqual([101, 202]);
  });

  test("appending [n, n+1] to a dictionary of length n fits", () => {
    const { byKey, byId, ctx } = loaded();
    const r = applyDelta({ byKey, byId }, delta({ md: { i: [2, 3], id: [1, 2], name: ["x", "y"] } }), dict, ctx)!;
    expect(r.dict.name).toEqual(["Common Framework", "Builder Items", "x", "y"]);
    expect(r.dict.ws!.subs).toEqual([0, 0, 0, 0]);
  });
});

test("bootChanged only when both name a run and the runs differ", () => {
  expect(bootChanged({ boot: "a" }, { boot: "b" })).toBe(true);
  expect(bootChanged({ boot: { n: 1 } }, { boot: { n: 1 } })).toBe(false);
  expect(bootChanged({ boot: 1 }, { boot: "1" })).toBe(true);
  expect(bootChanged({}, { boot: "b" })).toBe(false);
  expect(bootChanged({ boot: "a" }, {})).toBe(false);
});

