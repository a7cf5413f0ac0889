// The removed mods Steam hasn't taken back, left out of what the player has: what a scan, a
// download's progress and Steam's status tell of each, from the removal until Steam has it again.
import { expect, test } from "vitest";
import type { ItemInfo } from "../../bridge";
import { UnsubscribedMods } from "../unsubscribed";

const OLD = 1_700_000_000;
const NEW = 1_735_689_600;
const SUBSCRIBED = 1;
const INSTALLED = 4;
const DOWNLOADING = 16;

/** A set that started with mod 7 removed at the given version; with what it reported back. */
function removedSeven(updated?: number) {
  const hidden = new UnsubscribedMods([{ id: 7, updated }]);
  const back: number[][] = [];
  hidden.onBack = (ids) => back.push(ids);
  return { hidden, back, ids: () => [...hidden.get().ids] };
}

test.each([
  { case: "the same files, unsubscribed, while Steam deletes them", removed: OLD, scans: [[{ id: 7, updated: OLD }]], left: [7], back: [] },
  { case: "another version fetched in its place", removed: OLD, scans: [[{ id: 7, updated: NEW }]], left: [], back: [[7]] },
  { case: "a version not known at the removal", removed: undefined, scans: [[{ id: 7, updated: NEW }]], left: [7], back: [] },
  { case: "a folder without a manifest record", removed: OLD, scans: [[{ id: 7, updated: 0 }]], left: [7], back: [] },
  { case: "deleted by Steam", removed: OLD, scans: [[{ id: 8, updated: OLD }]], left: [7], back: [] },
  // A library on a drive unplugged for a while, or a library list read while Steam wrote it.
  { case: "missed by one scan, then found again with the same version", removed: OLD, scans: [[], [{ id: 7, updated: OLD }]], left: [7], back: [] },
  { case: "missed by one scan, then found with another version", removed: OLD, scans: [[], [{ id: 7, updated: NEW }]], left: [], back: [[7]] },
])("a scan: $case", ({ removed, scans, left, back: reported }) => {
  const { hidden, back, ids } = removedSeven(removed);
  for (const mods of scans) hidden.scanned(mods);
  expect(ids()).toEqual(left);
  expect(back).toEqual(reported);
});

test("a scan answers whether it moved a removed mod (its folder gone or there again, or the mod back), once", () => {
  const { hidden } = removedSeven(OLD);
  expect(hidden.scanned([{ id: 7, updated: OLD }])).toBe(false);
  expect(hidden.scanned([])).toBe(true);
  expect(hidden.scanned([])).toBe(false);
  expect(hidden.scanned([{ id: 7, updated: OLD }])).toBe(true);
  expect(hidden.scanned([{ id: 7, updated: OLD }])).toBe(false);
  expect(hidden.scanned([{ id: 7, updated: NEW }])).toBe(true);
  expect(new UnsubscribedMods().scanned([{ id: 7, updated: OLD }])).toBe(false);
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

test("a removal leaves out at once; a test-mode removal is forgotten without a word; a restore is reported", () => {
  const hidden = new UnsubscribedMods();
  const back: number[][] = [];
  const published: number[][] = [];
  hidden.onBack = (ids) => back.push(ids);
  hidden.subscribe((s) => published.push([...s.ids]));
  hidden.add([{ id: 1, updated: OLD }, { id: 2 }]);
  hidden.forget([2]);
  hidden.back([1, 3]);
  expect(published).toEqual([[1, 2], [1], []]);
  expect(back).toEqual([[1]]);
  // Nothing changed, nothing published.
  hidden.back([1]);
  hidden.forget([9]);
  expect(published).toHaveLength(3);
});

test("a mod removed again after it was gone is left out again", () => {
  const { hidden, ids } = removedSeven(OLD);
  hidden.scanned([]);
  hidden.add([{ id: 7, updated: NEW }]);
  hidden.scanned([{ id: 7, updated: NEW }]);
  expect(ids()).toEqual([7]);
});
