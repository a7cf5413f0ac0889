import { expect, test } from "vitest";
import { ServerFlags, type ModsDictionary } from "../../list/formats";
import { makeRow } from "../../testing/rows";
import { installState, missingMods, needsDownload, needsFetch, ownMods, serverModList, shortName, unusableModList, type LocalMods, type OwnMods } from "../mods";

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

const local = (installed: number[], outdated: number[] = [], damaged: number[] = []) => ({
  installed: new Set(installed),
  outdated: new Set(outdated),
  damaged: new Set(damaged),
});

test("missing mods count the snapshot's missing, not installed, outdated, damaged or removed ones; bytes only for what downloads", () => {
  const row = makeRow({ mods: [0, 1, 2], liveMods: [{ id: 99, name: "" }] });
  const got = (n: number, bytes: number, more: { downloads?: number; damaged?: number; removed?: number; repair?: number } = {}) => ({ n, downloads: n, bytes, damaged: 0, removed: 0, repair: 0, ...more });
  expect(missingMods(row, dict, local([11, 12]))).toEqual(got(1, 7));
  expect(missingMods(row, dict, local([11, 12], [11]))).toEqual(got(2, 12));
  // Counted with the rest, and apart too, so the banner can tell them from updates.
  expect(missingMods(row, dict, local([11, 12], [], [12]))).toEqual(got(2, 7 + dict.size[1], { damaged: 1 }));
  // Removed: subscribed to again; downloaded only when its files aren't kept on disk.
  expect(missingMods(row, dict, { ...local([12]), unsubscribed: new Set([11]) })).toEqual(got(2, 12, { removed: 1 }));
  expect(missingMods(row, dict, { ...local([12]), unsubscribed: new Set([11]), unsubscribedKept: new Set([11]) })).toEqual(got(2, 7, { downloads: 1, removed: 1 }));
  expect(missingMods(makeRow({ liveMods: [{ id: 99, name: "" }] }), dict, local([]))).toEqual(got(0, 0));
  expect(missingMods(undefined, dict, local([]))).toEqual(got(0, 0));
});

test.each<[string, number | undefined, LocalMods, ReturnType<typeof installState> | "unknown", boolean, boolean]>([
  ["installed and current", 11, local([11]), "ready", false, false],
  ["not installed", 11, local([12]), "missing", true, true],
  ["outdated", 11, local([11], [11]), "outdated", true, true],
  ["damaged", 11, local([11], [], [11]), "damaged", true, true],
  ["damaged but not installed here", 11, local([], [], [11]), "missing", true, true],
  // The list store leaves a removed mod out of the installed ones, whatever is on disk.
  ["removed by the player", 11, { ...local([12]), unsubscribed: new Set([11]) }, "removed", true, true],
  ["removed, its current files still on disk", 11, { ...local([12]), unsubscribed: new Set([11]), unsubscribedKept: new Set([11]) }, "removed", true, false],
  ["id 0", 0, local([0]), "missing", true, true],
  ["no id (not in the dictionary)", undefined, local([11]), "unknown", true, true],
])("whether a join fetches a mod, and downloads it: %s", (_, id, have, state, fetched, downloaded) => {
  if (id !== undefined) expect(installState(id, have)).toBe(state);
  expect(needsFetch(id, have)).toBe(fetched);
  expect(needsDownload(id, have)).toBe(downloaded);
});

test.each([
  ["Green Hill | PvE | Chernarus", "Green Hill"],
  ["No bars", "No bars"],
  ["A|B", "A|B"],
  [" | lead", ""],
])("short name of %j", (name, short) => {
  expect(shortName(name)).toBe(short);
});
