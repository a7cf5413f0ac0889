// The removed mods left out of what the player has: what a scan and a download's progress tell
// of each, from the removal until Steam has deleted the mod or has it again.
import { expect, test } from "vitest";
import type { ItemInfo } from "../../bridge";
import { HiddenMods } from "../hidden";

const OLD = 1_700_000_000;
const NEW = 1_735_689_600;
const SUBSCRIBED = 1;
const INSTALLED = 4;
const DOWNLOADING = 16;

/** A hidden set that started with mod 7 removed at the given version; with what it reported back. */
function removedSeven(updated?: number) {
  const hidden = new HiddenMods([{ id: 7, updated }]);
  const back: number[][] = [];
  hidden.onBack = (ids) => back.push(ids);
  return { hidden, back, ids: () => [...hidden.get().ids] };
}

test.each([
  { case: "the same files, unsubscribed, while Steam deletes them", removed: OLD, scans: [[{ id: 7, updated: OLD }]], hidden: [7], back: [] },
  { case: "another version fetched in its place", removed: OLD, scans: [[{ id: 7, updated: NEW }]], hidden: [], back: [[7]] },
  { case: "a version not known at the removal", removed: undefined, scans: [[{ id: 7, updated: NEW }]], hidden: [7], back: [] },
  { case: "a folder without a manifest record", removed: OLD, scans: [[{ id: 7, updated: 0 }]], hidden: [7], back: [] },
  { case: "deleted by Steam", removed: OLD, scans: [[{ id: 8, updated: OLD }]], hidden: [], back: [] },
  { case: "deleted, then installed again with the same version", removed: OLD, scans: [[], [{ id: 7, updated: OLD }]], hidden: [], back: [[7]] },
])("a scan: $case", ({ removed, scans, hidden: shown, back: reported }) => {
  const { hidden, back, ids } = removedSeven(removed);
  for (const mods of scans) hidden.scanned(mods);
  expect(ids()).toEqual(shown);
  expect(back).toEqual(reported);
});

test("a scan answers whether it moved a removed mod (gone or back), once", () => {
  const { hidden } = removedSeven(OLD);
  expect(hidden.scanned([{ id: 7, updated: OLD }])).toBe(false);
  expect(hidden.scanned([])).toBe(true);
  expect(hidden.scanned([])).toBe(false);
  expect(hidden.scanned([{ id: 7, updated: OLD }])).toBe(true);
  expect(hidden.scanned([{ id: 7, updated: OLD }])).toBe(false);
  expect(new HiddenMods().scanned([{ id: 7, updated: OLD }])).toBe(false);
});

test.each<[string, ItemInfo[], number[], number[][]]>([
  ["subscribed again and downloading", [{ id: 7, state: SUBSCRIBED | DOWNLOADING, done: 5, total: 10 }], [], [[7]]],
  ["subscribed again and ready", [{ id: 7, state: SUBSCRIBED | INSTALLED }], [], [[7]]],
  // Steam's files still there, current but unsubscribed: a download takes them as they are, and
  // Steam still deletes them.
  ["installed but not subscribed", [{ id: 7, state: INSTALLED }], [7], []],
  ["another mod", [{ id: 8, state: SUBSCRIBED | INSTALLED }], [7], []],
])("a download's progress: %s", (_, items, shown, reported) => {
  const { hidden, back, ids } = removedSeven(OLD);
  hidden.fetched(items);
  expect(ids()).toEqual(shown);
  expect(back).toEqual(reported);
});

test("a removal hides at once; a test-mode removal is forgotten without a word; a restore is reported", () => {
  const hidden = new HiddenMods();
  const back: number[][] = [];
  const published: number[][] = [];
  hidden.onBack = (ids) => back.push(ids);
  hidden.subscribe((s) => published.push([...s.ids]));
  hidden.hide([{ id: 1, updated: OLD }, { id: 2 }]);
  hidden.forget([2]);
  hidden.back([1, 3]);
  expect(published).toEqual([[1, 2], [1], []]);
  expect(back).toEqual([[1]]);
  // Nothing changed, nothing published.
  hidden.back([1]);
  hidden.forget([9]);
  expect(published).toHaveLength(3);
});

test("a mod removed again after it was gone is hidden again", () => {
  const { hidden, ids } = removedSeven(OLD);
  hidden.scanned([]);
  hidden.hide([{ id: 7, updated: NEW }]);
  hidden.scanned([{ id: 7, updated: NEW }]);
  expect(ids()).toEqual([7]);
});
