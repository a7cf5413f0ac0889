// Which rows the list shows and in which order.
import { describe, expect, test, vi } from "vitest";
import { makeRow } from "../../testing/rows";
import {
  compareRows,
  defaultFilters,
  filterAndSort,
  filterRows,
  filtersChanged,
  filtersSet,
  mapChoices,
  matchesSearch,
  passesFilters,
  pickFeatured,
  pinnedCount,
  searchKeeps,
  searchSetsAside,
  searching,
  searchWords,
  sortRows,
  type FilterContext,
  type ServerFilters,
} from "../filters";
import { mulberry32, makeSampleList } from "../../bridge/sample";
import { sortKeys } from "../../prefs/prefs";
import { readModsDictionary, readSnapshot, ServerFlags, type ServerRow } from "../formats";

const ctx = (over: Partial<FilterContext> = {}): FilterContext => ({
  favourites: new Set(),
  played: new Map(),
  gameVersion: "1.28.161464",
  favouritesFirst: false,
  ...over,
});
const filters = (over: Partial<ServerFilters> = {}): ServerFilters => ({ ...defaultFilters, ...over });
const passes = (row: ServerRow, f: Partial<ServerFilters>, c: FilterContext = ctx()) =>
  passesFilters(row, filters(f), searchWords(f.search ?? ""), c);

const dict = readModsDictionary({ v: 1, id: [1, 2], name: ["Common Framework", "Trader"], size: [1, 1] });

describe("search", () => {
  const row = makeRow({ name: "Grey   Ridge |\tLivonia", ip: "192.0.2.22", gamePort: 2402, queryPort: 27116, mods: [0, 1] }, dict);

  test.each([
    ["  grey  ridge  ", true],
    ["RIDGE | LIVONIA", true],
    ["192.0.2.22:2402", true],
    ["192.0.2.22:27116", false],
    ["2.22:24", true],
    ["trader", true],
    ["TRADER", true],
    ["trad", false],
    ["  COMMON   framework ", true],
    ["framework", false],
    ["alpha", false],
  ])("%j matches: %s", (search, ok) => {
    expect(matchesSearch(row, searchWords(search).join(" "))).toBe(ok);
  });

  test("the search looks past map, region, ping and tick boxes, but not favourites, played on or fakes", () => {
    const r = makeRow({ name: "Needle", mapLabel: "Livonia", country: "US", ping: 300, players: 0, flags: ServerFlags.online | ServerFlags.password });
    const blocking = { map: "Chernarus", region: "EU", maxPing: 50, hasPlayers: true, hidePassword: true, vanillaOnly: false, moddedOnly: true, notFull: false };
    expect(passes(r, blocking)).toBe(false);
    expect(passes(r, { ...blocking, search: "needle" })).toBe(true);
    expect(passes(r, { search: "needle", favouritesOnly: true })).toBe(false);
    expect(passes(r, { search: "needle", favouritesOnly: true }, ctx({ favourites: new Set([r.key]) }))).toBe(true);
    expect(passes(r, { search: "needle", playedOn: true })).toBe(false);
    const fake = makeRow({ name: "Needle", flags: ServerFlags.online | ServerFlags.suspect });
    expect(passes(fake, { search: "needle" })).toBe(false);
    expect(passes(fake, { search: "needle", showHidden: true })).toBe(true);
  });
});

describe("what a search leaves on", () => {
  const list = makeSampleList(600, 3);
  const rows = readSnapshot(list.snapshot, readModsDictionary(list.dictionary));
  const rand = mulberry32(5);
  for (const row of rows) row.ping = rand() < 0.2 ? null : Math.floor(rand() * 300);
  rows.forEach((row, i) => {
    if (i % 10 === 5) row.flags |= ServerFlags.suspect;
  });
  const c = ctx({
    favourites: new Set(rows.filter((_, i) => i % 3 === 0).map((r) => r.key)),
    played: new Map(rows.filter((_, i) => i % 4 === 0).map((r, i) => [r.key, 1_700_000_000_000 + i])),
  });
  // Each filter set against its default, so that it narrows (or, for the ones on by default, widens) the list.
  const setTo: { [K in keyof ServerFilters]?: ServerFilters[K] } = { map: rows[0].mapLabel, region: "EU", maxPing: 50 };
  const fields = (Object.keys(defaultFilters) as (keyof ServerFilters)[]).filter((k) => k !== "search");
  const shown = (f: ServerFilters) => filterAndSort(rows, f, { key: "name", desc: false }, c);

  test.each(fields)("%s: applies under a search exactly when the panel keeps it on", (field) => {
    const value = field in setTo ? setTo[field] : !defaultFilters[field];
    const on = { ...defaultFilters, [field]: value } as ServerFilters;
    // Without a search it changes what shows: the comparison below means something.
    expect(shown(on)).not.toEqual(shown(defaultFilters));
    const search = "|"; // in nearly every name
    const withSearch = shown({ ...on, search });
    expect(withSearch.length).toBeGreaterThan(0);
    expect(withSearch.join() !== shown({ ...defaultFilters, search }).join()).toBe(searchKeeps.has(field));
  });

  test.each([
    ["", false],
    ["   ", false],
    [" red ", true],
  ])("search %j turns the others off: %s", (search, on) => {
    expect(searching(filters({ search }))).toBe(on);
  });
});

describe("filters", () => {
  test.each<[string, Partial<ServerRow>, Partial<ServerFilters>, boolean]>([
    ["ping never queried stays", { ping: null }, { maxPing: 80 }, true],
    ["ping failed goes", { ping: -1 }, { maxPing: 80 }, false],
    ["ping at the limit stays", { ping: 80 }, { maxPing: 80 }, true],
    ["ping above goes", { ping: 81 }, { maxPing: 80 }, false],
    ["no country fails a region", { country: "" }, { region: "EU" }, false],
    ["a country in no region fails", { country: "XX" }, { region: "EU" }, false],
    ["ME is a European country", { country: "me" }, { region: "EU" }, true],
    ["NA the country is African", { country: "NA" }, { region: "NA" }, false],
    ["a region that isn't one filters nothing", { country: "" }, { region: "Mars" }, true],
    ["map by exact label", { mapLabel: "Livonia" }, { map: "Livonia" }, true],
    ["another map", { mapLabel: "Chernarus" }, { map: "Livonia" }, false],
    ["empty server", { players: 0 }, { hasPlayers: true }, false],
    ["password", { flags: ServerFlags.online | ServerFlags.password }, { hidePassword: true }, false],
    ["modded by list", { mods: [1] }, { vanillaOnly: true }, false],
    ["modded by bit", { flags: ServerFlags.online | ServerFlags.modded }, { vanillaOnly: true }, false],
    ["vanilla when modded only", {}, { moddedOnly: true }, false],
    ["first person wanted, third person server", {}, { firstPerson: true }, false],
    ["third person wanted, first person server", { flags: ServerFlags.online | ServerFlags.firstPerson }, { thirdPerson: true }, false],
    ["both perspectives show both", { flags: ServerFlags.online | ServerFlags.firstPerson }, { firstPerson: true, thirdPerson: true }, true],
    ["full by players", { players: 60, maxPlayers: 60 }, { notFull: true }, false],
    ["a maximum of 0 is full", { players: 0, maxPlayers: 0 }, { notFull: true }, false],
    ["other minor version", { version: "1.27.159586" }, { sameVersion: true }, false],
    ["same minor, other build", { version: "1.28.1" }, { sameVersion: true }, true],
    ["a version without digits-dot-digits never hides", { version: "beta" }, { sameVersion: true }, true],
    ["likely fake hidden", { flags: ServerFlags.online | ServerFlags.suspect }, {}, false],
  ])("%s", (_, row, f, ok) => {
    expect(passes(makeRow(row), f)).toBe(ok);
  });

  test("modded only and vanilla only together show nothing", () => {
    const f = { moddedOnly: true, vanillaOnly: true };
    expect(passes(makeRow({ mods: [1] }), f) || passes(makeRow(), f)).toBe(false);
  });

  test("same version hides nothing while DayZ isn't found", () => {
    expect(passes(makeRow({ version: "1.20.1" }), { sameVersion: true }, ctx({ gameVersion: null }))).toBe(true);
  });

  test.each<[Partial<ServerFilters>, boolean, boolean]>([
    [{}, false, false],
    [{ search: "code lock" }, false, false],
    [{ search: "code lock", sameVersion: false }, true, true],
    [{ search: "code lock", maxPing: 80 }, true, true],
    [{ search: "code lock", notFull: true }, true, true],
    [{ search: "code lock", favouritesOnly: true, playedOn: true, showHidden: true }, true, false],
    [{ search: "  ", region: "EU" }, true, false],
    [{ region: "EU" }, true, false],
  ])("with %j a filter is set: %s; a search sets one aside: %s", (over, set, asides) => {
    expect(filtersSet(filters(over))).toBe(set);
    expect(searchSetsAside(filters(over))).toBe(asides);
  });

  test("filtersChanged: defaults are unchanged; any field makes a change", () => {
    expect(filtersChanged(filters())).toBe(false);
    expect(filtersChanged(filters({ sameVersion: false }))).toBe(true);
    expect(filtersChanged(filters({ search: "x" }))).toBe(true);
  });
});

describe("sort", () => {
  const keysOf = (rows: ServerRow[], order: number[]) => order.map((i) => rows[i].name);

  test.each([false, true])("by ping (desc %s): servers without a ping go last, more players first among them", (desc) => {
    const rows = [
      makeRow({ name: "none-few", ping: null, players: 1 }),
      makeRow({ name: "fast", ping: 20 }),
      makeRow({ name: "failed-many", ping: -1, players: 50 }),
      makeRow({ name: "slow", ping: 90 }),
    ];
    const order = filterAndSort(rows, filters(), { key: "ping", desc }, ctx());
    expect(keysOf(rows, order)).toEqual(desc ? ["slow", "fast", "failed-many", "none-few"] : ["fast", "slow", "failed-many", "none-few"]);
  });

  test("by players, descending: the longer queue first at equal players, then the list's order", () => {
    const rows = [makeRow({ name: "a", players: 5 }), makeRow({ name: "b", players: 9, queue: 0 }), makeRow({ name: "c", players: 9, queue: 3 }), makeRow({ name: "d", players: 5 })];
    expect(keysOf(rows, filterAndSort(rows, filters(), { key: "players", desc: true }, ctx()))).toEqual(["c", "b", "a", "d"]);
  });

  test.each([true, false])("by players (desc %s): the figures the rows show, so a row drawn \"Offline\" goes last", (desc) => {
    // Offline rows keep the list's counts and queue, which their cells don't draw.
    const rows = [
      makeRow({ name: "down-full", players: 60, queue: 4, flags: 0 }),
      makeRow({ name: "few", players: 3 }),
      makeRow({ name: "down-empty", players: 0, flags: 0 }),
      makeRow({ name: "many", players: 40 }),
    ];
    const order = filterAndSort(rows, filters(), { key: "players", desc }, ctx());
    expect(keysOf(rows, order)).toEqual(desc ? ["many", "few", "down-full", "down-empty"] : ["few", "many", "down-full", "down-empty"]);
  });

  test("by players: the rows' current figures, which live answers change in place", () => {
    const rows = [makeRow({ name: "a", players: 50 }), makeRow({ name: "b", players: 20 }), makeRow({ name: "c", players: 30 })];
    const f = filters();
    const shown = filterRows(rows, f, ctx());
    expect(keysOf(rows, sortRows(rows, shown, f, { key: "players", desc: true }, ctx()))).toEqual(["a", "c", "b"]);
    rows[0].players = 5;
    rows[1].players = 41;
    expect(keysOf(rows, sortRows(rows, shown, f, { key: "players", desc: true }, ctx()))).toEqual(["b", "c", "a"]);
  });

  test("by time: the in-game minutes at the moment the rows are drawn for, not the moment of sorting", () => {
    const drawnAt = 1_000_000;
    // A fast clock gains 12 in-game minutes a real minute: a minute later "fast" has passed "steady".
    const rows = [makeRow({ name: "steady", time: 600, timeAt: drawnAt }), makeRow({ name: "fast", time: 595, dayAccel: 12, timeAt: drawnAt })];
    vi.useFakeTimers({ now: drawnAt + 60_000 });
    try {
      expect(keysOf(rows, filterAndSort(rows, filters(), { key: "time", desc: false }, ctx()))).toEqual(["steady", "fast"]);
      expect(keysOf(rows, filterAndSort(rows, filters(), { key: "time", desc: false }, ctx(), drawnAt))).toEqual(["fast", "steady"]);
    } finally {
      vi.useRealTimers();
    }
  });

  test("by name: case and accents ignored, digit runs by value", () => {
    const rows = ["Server 10", "server 2", "Élan", "alpha"].map((name) => makeRow({ name }));
    expect(keysOf(rows, filterAndSort(rows, filters(), { key: "name", desc: false }, ctx()))).toEqual(["alpha", "Élan", "server 2", "Server 10"]);
  });

  test("by played: never joined last in both directions", () => {
    const rows = [makeRow({ name: "never" }), makeRow({ name: "old" }), makeRow({ name: "new" })];
    const played = new Map([[rows[1].key, 100], [rows[2].key, 200]]);
    for (const desc of [true, false]) {
      const order = filterAndSort(rows, filters(), { key: "played", desc }, ctx({ played }));
      expect(keysOf(rows, order)).toEqual(desc ? ["new", "old", "never"] : ["old", "new", "never"]);
    }
  });

  test("by time: the current in-game minute, servers without a clock last", () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const rows = [makeRow({ name: "no clock", time: -1 }), makeRow({ name: "late", time: 1000, timeAt: 1_000_000 }), makeRow({ name: "wrapped", time: 1430, dayAccel: 10, timeAt: 1_000_000 - 60_000 })];
    expect(keysOf(rows, filterAndSort(rows, filters(), { key: "time", desc: false }, ctx()))).toEqual(["wrapped", "late", "no clock"]);
    vi.useRealTimers();
  });

  test("by map and by mods: more players first at a tie", () => {
    const rows = [makeRow({ name: "a", map: "enoch", mapLabel: "Livonia", players: 1 }), makeRow({ name: "b", mapLabel: "Chernarus", players: 1 }), makeRow({ name: "c", mapLabel: "Chernarus", players: 7 })];
    expect(keysOf(rows, filterAndSort(rows, filters(), { key: "map", desc: true }, ctx()))).toEqual(["a", "c", "b"]);
    const modded = [makeRow({ name: "x", mods: [1, 2], players: 1 }), makeRow({ name: "y", mods: [3], players: 1 }), makeRow({ name: "z", mods: [4], players: 8 })];
    expect(keysOf(modded, filterAndSort(modded, filters(), { key: "mods", desc: false }, ctx()))).toEqual(["z", "y", "x"]);
    expect(compareRows({ key: "mods", desc: false }, ctx())(modded[1], modded[1])).toBe(0);
  });
});

describe("favourites on top", () => {
  const rows = [makeRow({ name: "a", players: 50 }), makeRow({ name: "b", players: 40 }), makeRow({ name: "c", players: 30 })];
  const favourites = new Set([rows[2].key]);

  test("starred rows lead, both groups keep the sort, and the divider count follows them", () => {
    const c = ctx({ favourites, favouritesFirst: true });
    const order = filterAndSort(rows, filters(), { key: "players", desc: true }, c);
    expect(order).toEqual([2, 0, 1]);
    expect(pinnedCount(rows, order, filters(), c)).toBe(1);
  });

  test.each([
    ["with favourites only", ctx({ favourites, favouritesFirst: true }), filters({ favouritesOnly: true })],
    ["without favourites", ctx({ favouritesFirst: true }), filters()],
    ["when every shown row is starred", ctx({ favourites: new Set(rows.map((r) => r.key)), favouritesFirst: true }), filters()],
    ["when switched off", ctx({ favourites }), filters()],
  ])("no divider %s", (_, c, f) => {
    const order = filterAndSort(rows, f, { key: "players", desc: true }, c);
    expect(pinnedCount(rows, order, f, c)).toBe(0);
  });
});

describe("featured", () => {
  const rows = Array.from({ length: 9 }, (_, i) => makeRow({ name: `f${i}`, featured: i < 8 ? 7 - i : -1 }));

  test("the first six by featured position take part, rotated to start at the offset", () => {
    expect(pickFeatured(rows, 0).map((r) => r.featured)).toEqual([0, 1, 2, 3, 4, 5]);
    expect(pickFeatured(rows, 7).map((r) => r.featured)).toEqual([1, 2, 3, 4, 5, 0]);
    expect(pickFeatured(rows, -1.5).map((r) => r.featured)).toEqual([4, 5, 0, 1, 2, 3]);
    expect(pickFeatured([makeRow()], 3)).toEqual([]);
  });
});

describe("map choices", () => {
  test("counted over the other filters, most common first, a chosen map kept at the end", () => {
    const rows = [
      makeRow({ mapLabel: "Livonia" }),
      makeRow({ mapLabel: "Chernarus" }),
      makeRow({ mapLabel: "Livonia" }),
      makeRow({ mapLabel: "Banov" }),
      makeRow({ mapLabel: "Sakhal", players: 0 }),
    ];
    expect(mapChoices(rows, filters({ map: "Livonia", search: "zzz" }), ctx())).toEqual(["Livonia", "Banov", "Chernarus", "Sakhal"]);
    expect(mapChoices(rows, filters({ hasPlayers: true, map: "Namalsk" }), ctx())).toEqual(["Livonia", "Banov", "Chernarus", "Namalsk"]);
  });
});

describe("the fast paths give the plain rules' answers", () => {
  const list = makeSampleList(3000, 7);
  const sampleDict = readModsDictionary(list.dictionary);
  const rows = readSnapshot(list.snapshot, sampleDict);
  // Rows whose text puts the phrase at the edges of lines and rows.
  rows.push(
    makeRow({ name: "trader", mods: [] }),
    makeRow({ name: "x", mods: [1] }, readModsDictionary({ v: 1, id: [1, 2], name: ["a", "trader"], size: [1, 1] })),
    makeRow({ name: "x", mods: [0] }, readModsDictionary({ v: 1, id: [1], name: ["trader camp"], size: [1] })),
    makeRow({ name: "x", ip: "10.0.0.1", gamePort: 2302 }),
  );
  const rand = mulberry32(99);
  for (const row of rows) row.ping = rand() < 0.3 ? null : rand() < 0.2 ? -1 : Math.floor(rand() * 300);
  // Some servers down, with the counts and queues the list last had.
  for (const row of rows) if (rand() < 0.05) row.flags &= ~ServerFlags.online;

  test.each(["r", "red", "red valley", "trader", "trader camp", "10.0.0.1:2302", "0.1:23", "2302", "dusk camp 3", "| pvp", "zzz", "stone medics"])("search %j", (phrase) => {
    const f = filters({ search: phrase });
    const plain = rows.flatMap((r, i) => (matchesSearch(r, phrase) && !(r.flags & ServerFlags.suspect) ? [i] : []));
    const fast = filterAndSort(rows, f, { key: "name", desc: false }, ctx());
    expect([...fast].sort((a, b) => a - b)).toEqual(plain);
  });

  const byPlainRules = (list: ServerRow[], phrase: string) =>
    list.flatMap((r, i) => (matchesSearch(r, phrase) && !(r.flags & ServerFlags.suspect) ? [i] : []));

  test("phrases typed on, corrected and typed anew find what the plain rules find", () => {
    // A list of its own, so that only these phrases were looked for before. "camp" comes before
    // "trader camp": the longer phrase holds it, but a title that is "trader camp" doesn't begin with it.
    const own = [...rows];
    const typed = ["t", "tr", "tra", "trader", "camp", "trader ", "trader c", "trader camp", "trader", "valley", "red valley", "red", "red v", "red", "0.1", "0.1:23", "10.0.0.1:2302", "zzz", "zzzz", "r"];
    for (const phrase of typed) {
      const fast = filterAndSort(own, filters({ search: phrase }), { key: "players", desc: true }, ctx());
      expect([...fast].sort((a, b) => a - b), phrase).toEqual(byPlainRules(own, searchWords(phrase).join(" ")));
    }
  });

  test("a new list with new search texts is searched anew", () => {
    // Plain copies: a spread takes own fields only, and a read row makes its search text on demand.
    const some = rows.slice(0, 50).map((r) => ({ ...r, hay: r.hay }));
    const f = filters({ search: "needle here" });
    expect(filterAndSort(some, f, { key: "players", desc: true }, ctx())).toEqual([]);
    some[7].hay = "needle here\n1.2.3.4:1";
    expect(filterAndSort([...some], f, { key: "players", desc: true }, ctx())).toEqual([7]);
  });

  test.each([false, true])("pings too far apart to count in buckets sort the same (desc %s)", (desc) => {
    const wide = rows.map((r, i) => ({ ...r, ping: i % 5 === 0 ? null : (i * 7919) % 1_000_003 }));
    const sort = { key: "ping" as const, desc };
    const cmp = compareRows(sort, ctx());
    const plain = wide.map((_, i) => i).sort((a, b) => cmp(wide[a], wide[b]) || a - b);
    expect(filterAndSort(wide, filters({ sameVersion: false, showHidden: true }), sort, ctx())).toEqual(plain);
  });

  test.each(sortKeys.flatMap((key) => [false, true].map((desc) => ({ key, desc }))))("sort %j", (sort) => {
    const c = ctx({ played: new Map(rows.filter((_, i) => i % 7 === 0).map((r, i) => [r.key, 1_700_000_000_000 + i * 1000])) });
    // One moment for both: the in-game clocks move on between two reads of the time.
    const now = Date.now();
    const cmp = compareRows(sort, c, now);
    const plain = rows.map((_, i) => i).sort((a, b) => cmp(rows[a], rows[b]) || a - b);
    expect(filterAndSort(rows, filters({ sameVersion: false, showHidden: true }), sort, c, now)).toEqual(plain);
  });
});
