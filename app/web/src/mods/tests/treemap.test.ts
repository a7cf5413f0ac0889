// The storage map's layout, label modes, categories, tooltips and text colour.
import fc from "fast-check";
import { expect, test } from "vitest";
import type { ModRow } from "../logic";
import { categoryOf, contrast, DARK_TEXT, labelMode, legendFor, LIGHT_TEXT, mapHeader, parseHex, squarify, textOnAccent, tileTooltip } from "../treemap";

const NOW = Date.UTC(2026, 5, 1);

function row(id: number, size: number, over: Partial<ModRow> = {}): ModRow {
  return { id, name: `Mod ${id}`, size, expected: size, updated: 0, folder: null, state: { kind: "ready" }, workshopSize: 0, lastUsed: null, neededBy: [], usedBy: 0, keep: null, ...over };
}

/** Every pixel of the box belongs to exactly one tile. */
function coverage(tiles: { x: number; y: number; w: number; h: number }[], w: number, h: number): { gaps: number; overlaps: number } {
  const grid = new Uint8Array(w * h);
  for (const t of tiles) for (let y = t.y; y < t.y + t.h; y++) for (let x = t.x; x < t.x + t.w; x++) if (x >= 0 && y >= 0 && x < w && y < h) grid[y * w + x]++;
  let gaps = 0;
  let overlaps = 0;
  for (const c of grid) {
    if (c === 0) gaps++;
    if (c > 1) overlaps++;
  }
  return { gaps, overlaps };
}

test("tiles cover the box without gaps or overlaps, whatever the sizes and the box", () => {
  fc.assert(
    fc.property(
      fc.array(fc.integer({ min: 0, max: 5_000_000_000 }), { minLength: 1, maxLength: 60 }),
      fc.integer({ min: 1, max: 400 }),
      fc.integer({ min: 1, max: 300 }),
      (sizes, w, h) => {
        const tiles = squarify(sizes.map((s, i) => row(i + 1, s)), (r) => r.size, 0, 0, w, h);
        expect(tiles).toHaveLength(sizes.filter((s) => s > 0).length);
        if (tiles.length) expect(coverage(tiles, w, h)).toEqual({ gaps: 0, overlaps: 0 });
      },
    ),
    { numRuns: 150 },
  );
});

test("areas follow the sizes and the largest comes first", () => {
  const tiles = squarify([row(1, 100), row(2, 300), row(3, 600)], (r) => r.size, 0, 0, 1000, 600);
  expect(tiles.map((t) => t.item.id)).toEqual([3, 2, 1]);
  const areas = tiles.map((t) => (t.w * t.h) / (1000 * 600));
  expect(areas[0]).toBeCloseTo(0.6, 2);
  expect(areas[1]).toBeCloseTo(0.3, 2);
  expect(areas[2]).toBeCloseTo(0.1, 2);
});

test("one row fills the box; two equal rows in a wide box are two equal columns", () => {
  expect(squarify([row(1, 5)], (r) => r.size, 0, 0, 300, 200).map(({ x, y, w, h }) => [x, y, w, h])).toEqual([[0, 0, 300, 200]]);
  expect(squarify([row(1, 5), row(2, 5)], (r) => r.size, 0, 0, 400, 100).map(({ x, y, w, h }) => [x, y, w, h])).toEqual([
    [0, 0, 200, 100],
    [200, 0, 200, 100],
  ]);
});

test("rows without a size and an empty box draw nothing", () => {
  expect(squarify([row(1, 0), row(2, 5)], (r) => r.size, 0, 0, 100, 100).map((t) => t.item.id)).toEqual([2]);
  expect(squarify([row(1, 5)], (r) => r.size, 0, 0, 0, 100)).toEqual([]);
  expect(mapHeader([row(1, 0), row(2, 5), row(3, 7, { neededBy: [{ key: "k", name: "S", kind: "played", at: null }] })], true)).toEqual({
    count: 3,
    total: 12,
    unusedBytes: 5,
    unsized: 1,
  });
});

test.each([
  [72, 38, "full"],
  [71, 38, "name"],
  [72, 37, "name"],
  [48, 20, "name"],
  [47, 20, "none"],
  [48, 19, "none"],
])("a %d × %d tile: %s", (w, h, mode) => {
  expect(labelMode(w, h)).toBe(mode);
});

test("categories: a favourite wins, any server is played, otherwise unused only when there is something to judge by", () => {
  const f = { key: "a", name: "A", kind: "fav" as const, at: null };
  const p = { key: "b", name: "B", kind: "played" as const, at: null };
  expect(categoryOf({ neededBy: [p, f] }, true)).toBe("fav");
  expect(categoryOf({ neededBy: [p] }, false)).toBe("played");
  expect(categoryOf({ neededBy: [] }, true)).toBe("unused");
  expect(categoryOf({ neededBy: [] }, false)).toBe("unk");
});

test.each([false, true])("with favourites or history %s, the legend names the colour of every tile it can draw, and no other", (known) => {
  // Without favourites or history no mod is needed by a server of the player's.
  const rows = known
    ? [row(1, 1, { neededBy: [{ key: "a", name: "A", kind: "fav", at: null }] }), row(2, 1, { neededBy: [{ key: "b", name: "B", kind: "played", at: 1 }] }), row(3, 1)]
    : [row(1, 1), row(2, 1)];
  const drawn = new Set<string>(rows.map((r) => categoryOf(r, known)));
  drawn.add("bad");
  expect(new Set(legendFor(known).map((l) => l.cat))).toEqual(drawn);
});

test("the tooltip: name, size and last use, the servers, the problem and why it can't be ticked", () => {
  const needs = ["A", "B", "C", "D", "E", "F"].map((n, i) => ({ key: n, name: n, kind: i === 0 ? ("fav" as const) : ("played" as const), at: null }));
  const r = row(1, 2_500_000_000, { neededBy: needs, lastUsed: NOW - 3 * 86_400_000, state: { kind: "problem", message: "Half downloaded." } });
  expect(tileTooltip(r, true, NOW, "Your favourite A needs it.").split("\n")).toEqual([
    "Mod 1",
    "2.5 GB · Last used: 3 days ago",
    "Your servers: ★ A, B, C, D +2",
    "Half downloaded.",
    "Your favourite A needs it.",
  ]);
  expect(tileTooltip(row(2, 1), false, NOW, null).split("\n")[2]).toBe("No favourites or play history yet");
  expect(tileTooltip(row(2, 1), true, NOW, null).split("\n")[2]).toBe("Not used by your servers");
});

test.each([
  ["#ffffff", null, DARK_TEXT],
  ["#000000", null, LIGHT_TEXT],
  [" #FFB347 ", "#0e1115", DARK_TEXT],
  ["#2a3b8f", "#0e1115", LIGHT_TEXT],
  ["", "#0e1115", DARK_TEXT],
  ["rgb(1,2,3)", "#0e1115", DARK_TEXT],
])("text on the accent %j over %j", (accent, solid, want) => {
  expect(textOnAccent(accent, solid)).toBe(want);
});

test("contrast ratios follow WCAG 2.0", () => {
  expect(contrast(parseHex("#000000")!, parseHex("#ffffff")!)).toBeCloseTo(21, 5);
  expect(contrast(parseHex("#777777")!, parseHex("#777777")!)).toBe(1);
  expect(parseHex("#12345")).toBeNull();
});
