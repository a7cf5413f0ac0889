// The Workshop item cache: gathering, batches, ids never asked again, and the retry wait.
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, resetChannel } from "../../testing/fakeChannel";
import { WorkshopItemCache } from "../itemCache";

const item = (id: number) => ({ id, title: `Item ${id}`, preview: "", desc: "", tags: [], created: 0, updated: 0, subs: 0, size: 0, gone: false });

/** A fetch that answers every asked id except those in `unknown`, and records its batches. */
function backend(unknown: number[] = []) {
  const batches: number[][] = [];
  let fail: string | null = null;
  const fetch = vi.fn(async (ids: number[]) => {
    batches.push(ids);
    await new Promise((r) => setTimeout(r, 5));
    if (fail) throw fail;
    return { items: ids.filter((id) => !unknown.includes(id)).map(item) };
  });
  return { fetch, batches, failWith: (text: string | null) => (fail = text) };
}

beforeEach(() => {
  vi.useFakeTimers();
  resetChannel();
});
afterEach(() => vi.useRealTimers());

test("ten cards within 80 ms make one request; the listeners hear once", async () => {
  const b = backend();
  const cache = new WorkshopItemCache(b.fetch);
  const heard = vi.fn();
  cache.subscribe(heard);
  for (let i = 1; i <= 10; i++) {
    cache.want([i]);
    await vi.advanceTimersByTimeAsync(7);
  }
  await vi.advanceTimersByTimeAsync(100);
  expect(b.batches).toEqual([[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]]);
  expect(heard).toHaveBeenCalledTimes(1);
  expect(cache.getVersion()).toBe(1);
  expect(cache.get(4)?.title).toBe("Item 4");
});

test("130 ids make requests of 60, 60 and 10, one after the other, then one redraw", async () => {
  const b = backend();
  const cache = new WorkshopItemCache(b.fetch);
  const heard = vi.fn();
  cache.subscribe(heard);
  let inFlight = 0;
  let most = 0;
  b.fetch.mockImplementation(async (ids: number[]) => {
    b.batches.push(ids);
    most = Math.max(most, ++inFlight);
    await new Promise((r) => setTimeout(r, 5));
    inFlight--;
    return { items: ids.map(item) };
  });
  cache.want(Array.from({ length: 130 }, (_, i) => i + 1));
  await vi.advanceTimersByTimeAsync(200);
  expect(b.batches.map((x) => x.length)).toEqual([60, 60, 10]);
  expect(most).toBe(1);
  expect(heard).toHaveBeenCalledTimes(1);
});

test("an id answered without an item is never asked again; a known one neither", async () => {
  const b = backend([2]);
  const cache = new WorkshopItemCache(b.fetch);
  cache.want([1, 2]);
  await vi.advanceTimersByTimeAsync(100);
  expect(cache.missing(2)).toBe(true);
  expect(cache.missing(1)).toBe(false);
  cache.want([1, 2]);
  await vi.advanceTimersByTimeAsync(100);
  expect(b.batches).toEqual([[1, 2]]);
});

test("an item the backend adds unasked is kept too", async () => {
  const cache = new WorkshopItemCache(async () => ({ items: [item(1), item(77)] }));
  cache.want([1]);
  await vi.advanceTimersByTimeAsync(100);
  expect(cache.get(77)?.id).toBe(77);
});

test("a failed batch waits 60 s before its ids are asked again, and leaves a warning in the log", async () => {
  const b = backend();
  const cache = new WorkshopItemCache(b.fetch);
  b.failWith("HTTP 503");
  cache.want([5, 6]);
  await vi.advanceTimersByTimeAsync(100);
  expect(calledWith("dev_log")).toEqual([{ level: "warn", msg: "Workshop details for 2 mods failed: HTTP 503" }]);
  expect(cache.getVersion()).toBe(1);
  b.failWith(null);
  await vi.advanceTimersByTimeAsync(30_000);
  cache.want([5, 6]);
  await vi.advanceTimersByTimeAsync(100);
  expect(b.batches).toHaveLength(1);
  await vi.advanceTimersByTimeAsync(30_000);
  cache.want([5, 6]);
  await vi.advanceTimersByTimeAsync(100);
  expect(b.batches).toEqual([
    [5, 6],
    [5, 6],
  ]);
  expect(cache.get(5)).toBeDefined();
});

test("an id in a request under way is not queued again", async () => {
  const b = backend();
  const cache = new WorkshopItemCache(b.fetch);
  cache.want([1]);
  await vi.advanceTimersByTimeAsync(81);
  cache.want([1, 2]);
  await vi.advanceTimersByTimeAsync(200);
  expect(b.batches).toEqual([[1], [2]]);
});
