// Which sorts follow the figures the rows show live, when the order takes them, and the hold
// while the list is pressed.
import { act, cleanup, renderHook } from "@testing-library/preact";
import { describe, expect, test, vi } from "vitest";
import { makeRow } from "../../testing/rows";
import { defaultFilters, sortFirstDesc, type FilterContext } from "../filters";
import type { ServerRow } from "../formats";
import { applyLive } from "../live";
import { labelOfMap } from "../places";
import { RELEASE_AFTER_MS, RESORT_AFTER_MS, ResortPacer, sameOrder, type Timers } from "../resort";
import { useListOrder } from "../useListOrder";

/** A clock moved by hand: timers run in time order as it passes them. */
class ManualTimers implements Timers {
  now = 0;
  private next = 1;
  private due = new Map<number, { at: number; fn: () => void }>();

  setTimeout(fn: () => void, ms: number): unknown {
    const id = this.next++;
    this.due.set(id, { at: this.now + ms, fn });
    return id;
  }

  clearTimeout(handle: unknown): void {
    this.due.delete(handle as number);
  }

  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      const first = [...this.due].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!first) break;
      this.due.delete(first[0]);
      this.now = first[1].at;
      first[1].fn();
    }
    this.now = end;
  }

  get pending(): number {
    return this.due.size;
  }
}

function rig() {
  const timers = new ManualTimers();
  const resorts: number[] = [];
  const holds: [number, boolean][] = [];
  const pacer = new ResortPacer(
    {
      resort: () => resorts.push(timers.now),
      hold: (held) => holds.push([timers.now, held]),
    },
    timers,
  );
  return { timers, resorts, holds, pacer };
}

describe("which sorts follow live answers", () => {
  const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
  const ctx: FilterContext = { favourites: new Set(), played: new Map(), gameVersion: null, favouritesFirst: false };

  /**
   * Four servers, two maps, two with a mod each; no pings yet. A round of live answers then
   * changes players, pings and clocks so that a fresh sort by any key but the name gives
   * another order.
   */
  function fixture(): ServerRow[] {
    const row = (name: string, map: string, players: number, mods: number[], time: number) =>
      makeRow({ name, map, mapLabel: labelOfMap(map), players, mods, time, timeAt: NOW, dayAccel: 1 });
    return [
      row("Alpha", "chernarusplus", 10, [0], 600),
      row("Bravo", "chernarusplus", 20, [1], 610),
      row("Charlie", "enoch", 30, [], 620),
      row("Delta", "enoch", 40, [], 630),
    ];
  }
  const answers = (rows: ServerRow[]) => [
    { key: rows[0].key, ok: true, players: 50, ping: 20, time: "11:40" },
    { key: rows[2].key, ok: true, ping: 90 },
    { key: rows[3].key, ok: true, players: 5, ping: 10, time: "08:20" },
  ];

  // Each key in the direction a header click first gives it: the order the list shows first,
  // and the one it shows once the answers have been taken (the same where it holds).
  test.each([
    { key: "players", first: ["Delta", "Charlie", "Bravo", "Alpha"], then: ["Alpha", "Charlie", "Bravo", "Delta"], moves: "moves the rows" },
    { key: "ping", first: ["Delta", "Charlie", "Bravo", "Alpha"], then: ["Delta", "Alpha", "Charlie", "Bravo"], moves: "moves the rows" },
    { key: "time", first: ["Alpha", "Bravo", "Charlie", "Delta"], then: ["Delta", "Bravo", "Charlie", "Alpha"], moves: "moves the rows" },
    // Their own figures don't change live: the rows keep their places (then: as they were),
    // though their player counts, which break ties, did change.
    { key: "name", first: ["Alpha", "Bravo", "Charlie", "Delta"], then: null, moves: "leaves the rows in place" },
    { key: "map", first: ["Bravo", "Alpha", "Delta", "Charlie"], then: null, moves: "leaves the rows in place" },
    { key: "mods", first: ["Delta", "Charlie", "Bravo", "Alpha"], then: null, moves: "leaves the rows in place" },
    { key: "played", first: ["Delta", "Charlie", "Bravo", "Alpha"], then: null, moves: "leaves the rows in place" },
  ] as const)("sorted by $key, a round of answers $moves", async ({ key, first, then }) => {
    vi.useFakeTimers({ now: NOW });
    try {
      const rows = fixture();
      const sort = { key, desc: sortFirstDesc[key] };
      const inputs = { servers: rows, listVersion: 1, liveVersion: 0, filters: defaultFilters, sort, ctx, now: NOW };
      const { result, rerender } = renderHook((p: typeof inputs) => useListOrder(p), { initialProps: inputs });
      const shown = () => result.current.order.map((i) => result.current.servers[i].name);
      expect(shown()).toEqual(first);
      // The store writes answers into the rows and raises its live version.
      for (const info of answers(rows)) applyLive(rows.find((r) => r.key === info.key)!, info, NOW);
      rerender({ ...inputs, liveVersion: 1 });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(RESORT_AFTER_MS * 10);
      });
      expect(shown()).toEqual(then ?? first);
    } finally {
      cleanup();
      vi.useRealTimers();
    }
  });
});

describe("re-sorts after changed figures", () => {
  test("answers that come together move the rows once, a moment after the first of them", () => {
    const { timers, resorts, pacer } = rig();
    pacer.changed();
    timers.advance(400);
    pacer.changed();
    pacer.changed();
    timers.advance(RESORT_AFTER_MS - 401);
    expect(resorts).toEqual([]);
    timers.advance(1);
    expect(resorts).toEqual([RESORT_AFTER_MS]);
    timers.advance(10 * RESORT_AFTER_MS);
    expect(resorts).toEqual([RESORT_AFTER_MS]);
  });

  test("answers that never stop coming re-sort at most once a pace, and each is taken within one", () => {
    const { timers, resorts, pacer } = rig();
    const changes: number[] = [];
    for (let t = 0; t < 10_000; t += 100) {
      pacer.changed();
      changes.push(timers.now);
      timers.advance(100);
    }
    timers.advance(RESORT_AFTER_MS);
    const gaps = resorts.slice(1).map((t, i) => t - resorts[i]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(RESORT_AFTER_MS);
    for (const at of changes) expect(resorts.find((t) => t >= at)! - at).toBeLessThanOrEqual(RESORT_AFTER_MS);
  });

  test("nothing changed, nothing re-sorted; a disposed pacer leaves no timer", () => {
    const { timers, resorts, pacer } = rig();
    timers.advance(60_000);
    expect(resorts).toEqual([]);
    pacer.changed();
    pacer.press();
    pacer.release();
    pacer.dispose();
    expect(timers.pending).toBe(0);
  });
});

describe("a press on the list holds the order", () => {
  test("held at once; let go a moment after the release, so the click that ends the press lands first", () => {
    const { timers, holds, pacer } = rig();
    timers.advance(1000);
    pacer.press();
    expect(holds).toEqual([[1000, true]]);
    expect(pacer.held).toBe(true);
    timers.advance(5000);
    pacer.release();
    expect(pacer.held).toBe(true);
    timers.advance(RELEASE_AFTER_MS);
    expect(holds).toEqual([[1000, true], [6000 + RELEASE_AFTER_MS, false]]);
    expect(pacer.held).toBe(false);
  });

  test.each([
    ["a second press before the hold ends (a double click)", (p: ResortPacer) => p.press(), [[0, true]]],
    ["a repeated release (pointerup, then a move with no button)", (p: ResortPacer) => p.release(), [[0, true], [RELEASE_AFTER_MS, false]]],
  ])("%s", (_, then, expected) => {
    const { timers, holds, pacer } = rig();
    pacer.press();
    pacer.release();
    timers.advance(RELEASE_AFTER_MS / 2);
    then(pacer);
    timers.advance(RELEASE_AFTER_MS * 4);
    expect(holds).toEqual(expected);
  });

  test("a release without a press does nothing", () => {
    const { timers, holds, pacer } = rig();
    pacer.release();
    timers.advance(RELEASE_AFTER_MS * 2);
    expect(holds).toEqual([]);
    expect(pacer.held).toBe(false);
  });
});

test("orders are the same when they show the same rows in the same places", () => {
  expect(sameOrder([3, 1, 2], [3, 1, 2])).toBe(true);
  expect(sameOrder([3, 1, 2], [3, 2, 1])).toBe(false);
  expect(sameOrder([3, 1], [3, 1, 2])).toBe(false);
  expect(sameOrder([], [])).toBe(true);
});
