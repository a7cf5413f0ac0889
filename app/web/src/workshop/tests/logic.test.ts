// The Browse Workshop rules: the item reader, use counts, search, rows and sorts, the
// subtitle, picture addresses, compact counts and a card's download state.
import { describe, expect, test } from "vitest";
import { readModsDictionary, ServerFlags } from "../../list/formats";
import { makeRow } from "../../testing/rows";
import { steamBlock } from "../../mods/logic";
import {
  BUSY_DOWNLOAD,
  compactCount,
  countModUse,
  downloadProgressOf,
  effectiveSort,
  imageAddress,
  matchesSearch,
  readWorkshopItems,
  serversRunning,
  shownTags,
  trendText,
  workshopRows,
  workshopSubtitle,
} from "../logic";

describe("reading the backend's items", () => {
  test("only objects with a positive safe whole-number id; texts cut, numbers made safe", () => {
    const items = readWorkshopItems({
      items: [
        null,
        "x",
        { id: "123", title: "text id" },
        { id: 0 },
        { id: 1.5 },
        { id: 2 ** 53 },
        {
          id: 42,
          title: "T".repeat(300),
          preview: 7,
          desc: "D".repeat(700),
          tags: ["Mod", 3, "X".repeat(50), ...Array.from({ length: 20 }, (_, i) => `t${i}`)],
          created: -5,
          updated: "soon",
          subs: Infinity,
          size: 1234,
          gone: "true",
        },
        { id: 43, gone: true },
      ],
    });
    expect(items.map((i) => i.id)).toEqual([42, 43]);
    const [a, b] = items;
    expect(a.title).toHaveLength(200);
    expect(a.desc).toHaveLength(600);
    expect(a.preview).toBe("");
    expect(a.tags).toHaveLength(12);
    expect(a.tags[1]).toHaveLength(40);
    expect(a).toMatchObject({ created: 0, updated: 0, subs: 0, size: 1234, gone: false });
    expect(b.gone).toBe(true);
  });
  test.each([null, [], {}, { items: {} }, { items: "x" }])("%j has no items", (answer) => {
    expect(readWorkshopItems(answer)).toEqual([]);
  });
});

describe("rows", () => {
  const dict = readModsDictionary({
    v: 1,
    id: [1001, 1002, 1003, 1004, -1, 1559212036, 1006],
    name: ["Alpha Pack", "beta tools", "", "Gone Mod", "bad", "Weapons 1559", "Quiet 12 Things"],
    size: [10, 20, 30, 40, 50, 60, 70],
    subs: [500, 500, 0, 900, 1, 100, 50],
    trend: [5, 50, 0, 0, 0, 9, 1],
    trendDays: 7,
    gone: [3],
  });
  const servers = [
    makeRow({ mods: [0, 0, 2], players: 10, mapLabel: "Livonia" }),
    makeRow({ mods: [1], players: -3, mapLabel: "Chernarus" }),
    makeRow({ mods: [1, 2], players: 30, mapLabel: "Chernarus", flags: ServerFlags.suspect | ServerFlags.online }),
  ];
  const use = countModUse(servers, dict, "");
  const rows = (query = "", map = "", sort: "popular" | "trending" | "servers" = "popular") =>
    workshopRows(dict, map ? countModUse(servers, dict, map) : use, query, map, sort).map((r) => r.id);

  test("use counts skip suspect servers and repeats; negative players count 0", () => {
    expect([...use.servers]).toEqual([1, 1, 1, 0, 0, 0, 0]);
    expect([...use.players]).toEqual([10, 0, 10, 0, 0, 0, 0]);
    expect(use.onMap).toBeNull();
  });

  test("listed: usable, not gone, with subscribers or servers; a mod without either is left out", () => {
    expect(rows()).toEqual([1001, 1002, 1559212036, 1006, 1003]);
    const row1003 = workshopRows(dict, use, "", "", "popular").find((r) => r.id === 1003)!;
    expect(row1003.name).toBe("Mod 1003");
  });

  test.each([
    ["popular", [1001, 1002, 1559212036, 1006, 1003]],
    ["trending", [1002, 1559212036, 1001, 1006, 1003]],
    ["servers", [1001, 1003, 1002, 1559212036, 1006]],
  ] as const)("%s order", (sort, want) => {
    expect(rows("", "", sort)).toEqual(want);
  });

  test("a map keeps the mods a non-suspect server on that map uses", () => {
    expect(rows("", "Chernarus")).toEqual([1002]);
    expect(rows("", "Sakhal")).toEqual([]);
  });

  test("search: names only; an id of 3 to 20 digits matches exactly or inside a name; words all count", () => {
    expect(matchesSearch("Weapons 1559", 1559212036, "1559")).toBe(true);
    expect(matchesSearch("Other", 1559212036, "1559")).toBe(false);
    expect(matchesSearch("Other", 1559212036, "1559212036")).toBe(true);
    expect(rows("12")).toEqual([1006]);
    expect(rows("tools BETA")).toEqual([1002]);
    expect(rows("   ")).toHaveLength(5);
  });

  test("without trend days the trending order is the popular one", () => {
    const flat = readModsDictionary({ v: 1, id: [1], name: ["x"], subs: [1] });
    expect(effectiveSort("trending", flat)).toBe("popular");
    expect(effectiveSort("trending", dict)).toBe("trending");
    expect(effectiveSort("bogus", dict)).toBe("popular");
  });
});

test.each([
  ["popular", 7, "", "Most subscribed on Steam"],
  ["trending", 7, "", "Most new subscribers this week"],
  ["trending", 1, "", "Most new subscribers since yesterday"],
  ["trending", 3, "", "Most new subscribers in the last 3 days"],
  ["servers", 7, "Livonia", "Most used by servers right now · on Livonia servers"],
] as const)("subtitle %s, %d days, map %j", (sort, days, map, want) => {
  expect(workshopSubtitle(sort, days, map)).toBe(want);
});

test("trend texts", () => {
  expect(trendText(40, 7)).toBe(" · +40 this week");
  expect(trendText(40, 1)).toBe(" · +40 since yesterday");
  expect(trendText(40, 3)).toBe(" · +40 in 3 days");
  expect(trendText(0, 7)).toBe("");
});

test.each([
  ["https://steamuserimages-a.akamaihd.net/ugc/1/2/", "https://steamuserimages-a.akamaihd.net/ugc/1/2/?imw=640&imh=360&impolicy=Letterbox"],
  ["https://steamuserimages-a.akamaihd.net/ugc/1/?x=1", "https://steamuserimages-a.akamaihd.net/ugc/1/?x=1"],
  ["https://images.steamusercontent.com/ugc/1/", "https://images.steamusercontent.com/ugc/1/"],
  ["https://steamuserimages-a.akamaihd.net:8443/ugc/1/", null],
  ["https://me@steamuserimages-a.akamaihd.net/ugc/1/", null],
  ["http://steamuserimages-a.akamaihd.net/ugc/1/", null],
  ["https://evil.example/ugc/1/", null],
  ["https://steamuserimages-a.akamaihd.net.evil.example/x", null],
  ["javascript:alert(1)", null],
  ["not a url", null],
  ["", null],
])("picture %j", (preview, want) => {
  expect(imageAddress(preview, 640, 360)).toBe(want);
});

test.each([
  [999, "999"],
  [1_000, "1k"],
  [1_234, "1.2k"],
  [45_600, "46k"],
  [1_000_000, "1M"],
  [2_500_000, "2.5M"],
  [12_345_678, "12M"],
])("compact %d: %s", (n, want) => {
  expect(compactCount(n)).toBe(want);
});

test("blocking reasons and a card's download state; a join's download shows none", () => {
  // The tab words the Mods pages' one rule with its own busy text.
  const ready = { gameRunning: false, steam: "ready" } as const;
  expect(steamBlock("download", { ...ready, gameRunning: true }, true, BUSY_DOWNLOAD)).toBe("Close DayZ first: Steam can't download mods while it runs.");
  expect(steamBlock("download", ready, true, BUSY_DOWNLOAD)).toBe("Tarnwick is busy with another download. Wait for it to finish.");
  expect(steamBlock("download", ready, false, BUSY_DOWNLOAD)).toBeNull();
  const job = {
    running: true,
    join: false,
    ids: [1, 2, 3],
    items: new Map([
      [1, { id: 1, state: 17, done: 999, total: 1000 }],
      [3, { id: 3, state: 17, done: 4_000_000 }],
    ]),
  };
  expect(downloadProgressOf(job, 1)).toEqual({ pct: 99, done: 999 });
  expect(downloadProgressOf(job, 2)).toEqual({ pct: null, done: 0 });
  // Bytes without a total: no percentage, but no longer starting either.
  expect(downloadProgressOf(job, 3)).toEqual({ pct: null, done: 4_000_000 });
  expect(downloadProgressOf(job, 4)).toBeNull();
  expect(downloadProgressOf({ ...job, join: true }, 1)).toBeNull();
  expect(downloadProgressOf({ ...job, running: false }, 1)).toBeNull();
});

test("the drawer's servers: non-suspect, most players first, then name; tags without mod and tag review", () => {
  const a = makeRow({ name: "B", players: 5, mods: [0] });
  const b = makeRow({ name: "A", players: 5, mods: [0] });
  const c = makeRow({ name: "C", players: 50, mods: [0], flags: ServerFlags.suspect });
  const d = makeRow({ name: "D", players: 1, mods: [1] });
  expect(serversRunning([a, b, c, d], 0, 1)).toEqual({ shown: [b], total: 2 });
  expect(shownTags(["Mod", "Weapons", "TAG REVIEW", "a", "b", "c"])).toEqual(["Weapons", "a", "b", "c"]);
  // A tag given twice (in any case) is shown once, and doesn't take the place of another.
  expect(shownTags(["Map", "Mod", "map", "Weapons", " Map", "Vehicles", "Server", "Clothing"])).toEqual(["Map", "Weapons", "Vehicles", "Server"]);
});
