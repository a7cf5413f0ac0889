import { expect, test } from "vitest";
import type { ItemInfo } from "../../bridge";
import { downloadingText, downloadSummary, estimate, RateWindow, rateText, timeLeftText } from "../progress";
import type { JoinMod } from "../mods";

const mods: JoinMod[] = [
  { id: 1, name: "One", size: 100 },
  { id: 2, name: "Two", size: 0 },
  { id: 3, name: "Three", size: 50 },
  { id: 4, name: "Four", size: 10 },
];
const items = (list: ItemInfo[]) => new Map(list.map((i) => [i.id, i]));

test.each([
  {
    what: "nothing reported yet: sizes from the list, all waiting",
    items: [],
    need: [1, 2, 3],
    lines: [[1, 100, 0, "wait"], [2, 0, 0, "wait"], [3, 50, 0, "wait"]],
    totals: { done: 0, total: 150, finished: 0, count: 3, pct: 0 },
  },
  {
    what: "Steam's total wins; done is capped at the size, but not without one",
    items: [{ id: 1, state: 17, done: 500, total: 200 }, { id: 2, state: 33, done: 70 }, { id: 3, state: 5 }],
    need: [1, 2, 3],
    lines: [[1, 200, 200, "now"], [2, 0, 70, "wait"], [3, 50, 50, "done"]],
    totals: { done: 320, total: 250, finished: 1, count: 3, pct: 99 },
  },
  {
    what: "an installed item that needs an update isn't done; only needed mods count",
    items: [{ id: 1, state: 13, done: 0, total: 100 }, { id: 4, state: 5 }],
    need: [1],
    lines: [[1, 100, 0, "wait"]],
    totals: { done: 0, total: 100, finished: 0, count: 1, pct: 0 },
  },
  {
    what: "no sizes at all: the percentage counts finished lines, 100 only when all are",
    items: [{ id: 2, state: 5 }],
    need: [2],
    lines: [[2, 0, 0, "done"]],
    totals: { done: 0, total: 0, finished: 1, count: 1, pct: 100 },
  },
  {
    what: "nearly there: the percentage never reads 100 before every line is done",
    items: [{ id: 1, state: 17, done: 999, total: 1000 }, { id: 4, state: 5 }],
    need: [1, 4],
    lines: [[1, 1000, 999, "now"], [4, 10, 10, "done"]],
    totals: { done: 1009, total: 1010, finished: 1, count: 2, pct: 99 },
  },
  {
    // Steam reports a damaged mod it holds as installed and current ready at once, having fetched nothing.
    what: "a mod Steam hasn't been seen fetching: its ready doesn't count, nor its bytes",
    items: [{ id: 1, state: 5, done: 100, total: 100 }, { id: 3, state: 17, done: 10, total: 50 }],
    need: [1, 3],
    unfetched: [1],
    lines: [[1, 100, 0, "wait"], [3, 50, 10, "now"]],
    totals: { done: 10, total: 150, finished: 0, count: 2, pct: 6 },
  },
])("summary: $what", ({ items: reported, need, lines, totals, unfetched }) => {
  const s = downloadSummary(mods, items(reported as ItemInfo[]), new Set(need), new Set(unfetched ?? []));
  expect(s.lines.map((l) => [l.id, l.size, l.done, l.state])).toEqual(lines);
  expect({ done: s.done, total: s.total, finished: s.finished, count: s.count, pct: s.pct }).toEqual(totals);
});

test.each([
  // Steam fetches several mods at once: the line counts the ones it is fetching.
  { what: "two fetched at once, none done", items: [{ id: 1, state: 17, done: 5, total: 100 }, { id: 3, state: 17, done: 1, total: 50 }], need: [1, 3], text: "Downloading 1–2 of 2" },
  { what: "one done, two of three others at once", items: [{ id: 1, state: 5 }, { id: 2, state: 17 }, { id: 3, state: 17 }, { id: 4, state: 33 }], need: [1, 2, 3, 4], text: "Downloading 2–3 of 4" },
  { what: "one at a time", items: [{ id: 1, state: 5 }, { id: 2, state: 17 }, { id: 3, state: 33 }], need: [1, 2, 3], text: "Downloading 2 of 3" },
  // While Steam fetches none of them the line says what is done, not what downloads.
  { what: "none started yet", items: [], need: [1, 2], text: "0 of 2 done · waiting for Steam" },
  { what: "one done, the other not fetched", items: [{ id: 1, state: 5 }, { id: 2, state: 33 }], need: [1, 2], text: "1 of 2 done · waiting for Steam" },
  { what: "all done", items: [{ id: 1, state: 5 }, { id: 2, state: 5 }], need: [1, 2], text: "2 of 2 done" },
])("the big line: $what", ({ items: reported, need, text }) => {
  expect(downloadingText(downloadSummary(mods, items(reported as ItemInfo[]), new Set(need)))).toBe(text);
});

test("the rate covers about five seconds and keeps the two newest samples", () => {
  const w = new RateWindow();
  expect(w.rate()).toBe(0);
  w.push(1_000, 0);
  expect(w.rate()).toBe(0);
  w.push(1_000, 500);
  expect(w.rate()).toBe(0); // no time between them
  w.push(3_000, 2_000);
  expect(w.rate()).toBe(1_000);
  w.push(7_000, 4_000); // 6 s after the oldest: the oldest two go
  expect(w.rate()).toBe(500);
  w.push(20_000, 4_000);
  expect(w.rate()).toBe(0); // the two newest stay even 13 s apart
  w.push(21_000, 3_000);
  expect(w.rate()).toBe(0); // never below 0
});

test.each([
  [0, 5, 0],
  [-3, 5, 0],
  [1000, 0.5, null],
  [1000, 3, 334],
])("estimate(%d bytes left, %d B/s) = %j", (left, rate, want) => {
  expect(estimate(left, rate)).toBe(want);
});

test.each([
  [999, ""],
  [1_000, "1 KB/s"],
  [999_499, "999 KB/s"],
  [1_000_000, "1.0 MB/s"],
  [9_950_000, "9.9 MB/s"],
  [10_000_000, "10 MB/s"],
  [12_600_000, "13 MB/s"],
])("rate text of %d", (rate, text) => {
  expect(rateText(rate)).toBe(text);
});

test.each([
  [null, ""],
  [0, " · ~1 s left"],
  [45, " · ~45 s left"],
  [89, " · ~89 s left"],
  [90, " · ~2 min left"],
  [600, " · ~10 min left"],
  [7_169, " · ~119 min left"],
  [7_170, " · ~2 h left"],
  [9_000, " · ~3 h left"],
])("time left of %j s", (eta, text) => {
  expect(timeLeftText(eta)).toBe(text);
});
