import { expect, test } from "vitest";
import { ServerFlags, type ModsDictionary } from "../../list/formats";
import { makeRow } from "../../testing/rows";
import { missingMods, serverModList, shortName, unusableModList } from "../mods";

const dict: ModsDictionary = { v: 1, id: [11, 12, -1], name: ["Eleven", "", "Broken"], size: [5, 0, 7] };
const live = [{ id: 21, name: "" }, { id: 22, name: "TwentyTwo" }];

test.each([
  { what: "the snapshot's list by dictionary", mods: [1, 0, 2], live: null, own: undefined, want: [
    { id: 12, name: "Mod 12", size: 0 }, { id: 11, name: "Eleven", size: 5 }, { id: -1, name: "Broken", size: 7 }] },
  { what: "an index the dictionary lacks: the server's own list", mods: [0, 5], live, own: undefined, want: [
    { id: 21, name: "Mod 21", size: 0 }, { id: 22, name: "TwentyTwo", size: 0 }] },
  { what: "no details: the row's own live list", mods: [5], live: [], own: [{ id: 31, name: "X" }], want: [{ id: 31, name: "X", size: 0 }] },
  { what: "unreadable", mods: [5], live: null, own: undefined, want: null },
  { what: "no mods at all", mods: [], live: null, own: undefined, want: [] },
])("server mod list: $what", ({ mods, live: l, own, want }) => {
  expect(serverModList(makeRow({ mods, liveMods: own }), dict, l)).toEqual(want);
});

test("a list is unusable when unreadable, or empty on a modded server", () => {
  expect(unusableModList(null, makeRow())).toBe(true);
  expect(unusableModList([], makeRow({ flags: ServerFlags.modded }))).toBe(true);
  expect(unusableModList([], makeRow())).toBe(false);
});

test("missing mods count the snapshot's missing, not installed or outdated ones with their sizes", () => {
  const row = makeRow({ mods: [0, 1, 2], liveMods: [{ id: 99, name: "" }] });
  expect(missingMods(row, dict, new Set([11, 12]), new Set())).toEqual({ n: 1, bytes: 7 });
  expect(missingMods(row, dict, new Set([11, 12]), new Set([11]))).toEqual({ n: 2, bytes: 12 });
  expect(missingMods(makeRow({ liveMods: [{ id: 99, name: "" }] }), dict, new Set(), new Set())).toEqual({ n: 0, bytes: 0 });
  expect(missingMods(undefined, dict, new Set(), new Set())).toEqual({ n: 0, bytes: 0 });
});

test.each([
  ["Green Hill | PvE | Chernarus", "Green Hill"],
  ["No bars", "No bars"],
  ["A|B", "A|B"],
  [" | lead", ""],
])("short name of %j", (name, short) => {
  expect(shortName(name)).toBe(short);
});
