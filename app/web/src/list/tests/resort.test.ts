// When the order takes the figures the rows show live, and the hold while the list is pressed.
import { describe, expect, test } from "vitest";
import { sortKeys } from "../../prefs/prefs";
import { RELEASE_AFTER_MS, RESORT_AFTER_MS, ResortPacer, sameOrder, sortFollowsLive, type Timers } from "../resort";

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

test.each(sortKeys.map((key) => [key, key === "players" || key === "ping" || key === "time"] as const))(
  "a sort by %s follows the figures live answers or the clock change: %s",
  (key, follows) => expect(sortFollowsLive(key)).toBe(follows),
);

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
