import { beforeEach, expect, test } from "vitest";
import {
  dictionaryOf,
  FIRST_SCREEN_KEY,
  firstScreenView,
  keepFirstScreen,
  keepRows,
  keptDictionary,
  listStamp,
  readFirstScreen,
  viewKeepsFirstScreen,
} from "../firstScreen";
import { readModsDictionary, type ServerRow } from "../formats";
import { defaultPrefs } from "../../prefs/prefs";

const doc = {
  v: 2,
  tick: 3,
  at: 1_800_000_000,
  featured: ["a"],
  s: { ip: ["a", "b", "c", "d"], pl: [1, 2, 3, 4], meta: { kept: true }, short: [9] },
};

beforeEach(() => localStorage.clear());

test("keeping rows cuts every column of the list's length to those rows, in the list's order, once each", () => {
  const kept = keepRows(doc, [3, 0, 3, 9, -1]);
  expect(kept.s).toEqual({ ip: ["a", "d"], pl: [1, 4], meta: { kept: true }, short: [9] });
  expect({ ...kept, s: doc.s }).toEqual(doc);
  expect(listStamp(kept)).not.toBe(listStamp(doc));
});

test("a kept record is read back only for the same view, whole and well formed", () => {
  const view = firstScreenView(defaultPrefs());
  const dict = { v: 2, n: 3, k: [1], id: [7], name: ["Seven"], size: [70] };
  const record = { view, stamp: listStamp(doc), version: "1.28.161464", doc, dict, count: 4, players: 10, pinned: 0, maps: ["Chernarus"] };
  keepFirstScreen(record);
  expect(readFirstScreen(view)).toMatchObject(record);
  expect(readFirstScreen(firstScreenView({ ...defaultPrefs(), favourites: ["x"] }))).toBeNull();
  const stored = JSON.parse(localStorage.getItem(FIRST_SCREEN_KEY)!);
  const brokenDicts = [{ ...dict, k: [3] }, { ...dict, name: [] }, { ...dict, n: -1 }, null];
  for (const broken of [
    { ...stored, build: "another build" },
    { ...stored, count: "4" },
    { ...stored, maps: [1] },
    { ...stored, version: 1 },
    { ...stored, doc: { s: null } },
    ...brokenDicts.map((d) => ({ ...stored, dict: d })),
  ]) {
    localStorage.setItem(FIRST_SCREEN_KEY, JSON.stringify(broken));
    expect(readFirstScreen(view)).toBeNull();
  }
  localStorage.setItem(FIRST_SCREEN_KEY, "{not json");
  expect(readFirstScreen(view)).toBeNull();
});

test("the kept dictionary holds the entries the kept rows name, at their own positions", () => {
  const full = readModsDictionary({ v: 4, id: [10, 11, 12, 13], name: ["A", "B", "C", "D"], size: [1, 2, 3, 4] });
  const rows = [{ mods: [2, 0] }, { mods: [2] }, { mods: [9] }] as unknown as ServerRow[];
  const kept = keptDictionary(full, rows);
  expect(kept).toEqual({ v: 4, n: 4, k: [0, 2], id: [10, 12], name: ["A", "C"], size: [1, 3] });
  const back = dictionaryOf(kept);
  expect([back.v, back.id, back.name, back.size]).toEqual([4, [10, -1, 12, -1], ["A", "", "C", ""], [1, 0, 3, 0]]);
});

test.each([
  ["players, the default", {}, true],
  ["by name", { sort: { key: "name", desc: false } }, true],
  ["by in-game time", { sort: { key: "time", desc: true } }, false],
  ["by ping", { sort: { key: "ping", desc: false } }, false],
  ["a ping limit", { filters: { ...defaultPrefs().filters, maxPing: 80 } }, false],
  ["My servers", { serversView: "shelf" }, false],
] as const)("a view of %s keeps its first screen: %s", (_, change, keeps) => {
  expect(viewKeepsFirstScreen({ ...defaultPrefs(), ...change } as ReturnType<typeof defaultPrefs>)).toBe(keeps);
});
