import { expect, test } from "vitest";
import { ServerFlags, type ModsDictionary } from "../../list/formats";
import { makeRow } from "../../testing/rows";
import { missingMods, ownMods, serverModList, shortName, unusableModList, type OwnMods } from "../mods";

const dict: ModsDictionary = { v: 1, id: [11, 12, -1], name: ["Eleven", "", "Broken"], size: [5, 0, 7] };
const live = [{ id: 21, name: "" }, { id: 22, name: "TwentyTwo" }];
const whole = (mods: OwnMods["mods"]): OwnMods => ({ mods, whole: true });
const SNAPSHOT = [{ id: 11, name: "Eleven", size: 5 }, { id: 12, name: "Mod 12", size: 0 }];

test.each<{ what: string; mods: number[]; own: OwnMods | null; want: unknown }>([
  { what: "the snapshot's list by dictionary", mods: [1, 0, 2], own: null, want: [
    { id: 12, name: "Mod 12", size: 0 }, { id: 11, name: "Eleven", size: 5 }, { id: -1, name: "Broken", size: 7 }] },
  { what: "an index the dictionary lacks: the server's own list", mods: [0, 5], own: { mods: live, whole: false }, want: [
    { id: 21, name: "Mod 21", size: 0 }, { id: 22, name: "TwentyTwo", size: 0 }] },
  { what: "unreadable", mods: [5], own: null, want: null },
  { what: "no mods at all", mods: [], own: null, want: [] },
  // The snapshot lags a server that changed its mods: the server's whole list wins, sized by the dictionary.
  { what: "the server's whole list names other mods", mods: [0, 1], own: whole([{ id: 11, name: "" }, { id: 23, name: "New" }]), want: [
    { id: 11, name: "Mod 11", size: 5 }, { id: 23, name: "New", size: 0 }] },
  { what: "the server's whole list has them in another order", mods: [0, 1], own: whole([{ id: 12, name: "" }, { id: 11, name: "" }]), want: [
    { id: 12, name: "Mod 12", size: 0 }, { id: 11, name: "Mod 11", size: 5 }] },
  { what: "the server's whole list agrees", mods: [0, 1], own: whole([{ id: 11, name: "" }, { id: 12, name: "" }]), want: SNAPSHOT },
  { what: "the server's list was cut short", mods: [0, 1], own: { mods: [{ id: 23, name: "" }], whole: false }, want: SNAPSHOT },
  { what: "the server answered an empty list", mods: [0, 1], own: whole([]), want: SNAPSHOT },
])("server mod list: $what", ({ mods, own, want }) => {
  expect(serverModList(makeRow({ mods }), dict, own)).toEqual(want);
});

test("the server's own list: its loaded details, whole when they say so, else the row's live list", () => {
  const details = (mods: { id: number; name: string }[], complete: boolean) => ({ key: "k", description: null, mods, complete });
  const row = makeRow({ liveMods: [{ id: 31, name: "X" }] });
  expect(ownMods(row, details([{ id: 1, name: "" }], true))).toEqual({ mods: [{ id: 1, name: "" }], whole: true });
  expect(ownMods(row, details([{ id: 1, name: "" }], false))).toEqual({ mods: [{ id: 1, name: "" }], whole: false });
  expect(ownMods(row, details([], true))).toEqual({ mods: [{ id: 31, name: "X" }], whole: false });
  expect(ownMods(makeRow(), undefined)).toBeNull();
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
