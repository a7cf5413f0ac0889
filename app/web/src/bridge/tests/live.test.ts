import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { listenLive } from "../events";
import { live_refresh, live_selected, live_visible } from "../commands";
import { resetLiveSimulation, simulatedPing } from "../live";
import type { ServerInfo } from "../types";

let got: { at: number; info: ServerInfo }[];
let stop: () => void;
const start = Date.UTC(2026, 0, 1);

beforeEach(async () => {
  vi.useFakeTimers({ now: start });
  resetLiveSimulation();
  got = [];
  stop = await listenLive((info) => got.push({ at: Date.now() - start, info }));
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

test("simulated answers come 40 ms after the call and 15 ms apart, with each key's own ping", async () => {
  live_visible(["a:1", "b:2", "c:3"]);
  await vi.advanceTimersByTimeAsync(200);
  expect(got.map((g) => [g.at, g.info.key])).toEqual([
    [40, "a:1"],
    [55, "b:2"],
    [70, "c:3"],
  ]);
  expect(got[1].info).toEqual({ key: "b:2", ok: true, ping: simulatedPing("b:2") });
});

test("a key answered less than 30 s ago is skipped; forced calls wait only 10 s", async () => {
  live_visible(["a:1"]);
  await vi.advanceTimersByTimeAsync(9_000);
  live_visible(["a:1", "b:2"]); // a:1 is inside its gap, b:2 is new at position 1
  live_visible(["a:1"], true);
  await vi.advanceTimersByTimeAsync(1_500);
  expect(got.map((g) => [g.at, g.info.key])).toEqual([
    [40, "a:1"],
    [9_055, "b:2"],
  ]);
  live_visible(["a:1"], true); // 10.5 s after the first: the forced gap has passed
  await vi.advanceTimersByTimeAsync(20_000);
  live_visible(["a:1"]); // 30.5 s after the last answer for it: not yet due again
  await vi.advanceTimersByTimeAsync(100);
  expect(got.filter((g) => g.info.key === "a:1").map((g) => g.at)).toEqual([40, 10_540]);
});

test("the selected server is answered at most every 2.5 s", async () => {
  live_selected("s:1");
  await vi.advanceTimersByTimeAsync(2_000);
  live_selected("s:1");
  await vi.advanceTimersByTimeAsync(600);
  live_selected("s:1");
  await vi.advanceTimersByTimeAsync(100);
  expect(got.map((g) => g.at)).toEqual([40, 2_640]);
});

test("a refresh answers within 120 to 300 ms, close to the key's ping and never under 5", async () => {
  const answer = live_refresh("r:9");
  await vi.advanceTimersByTimeAsync(300);
  const info = await answer;
  expect(info.ok).toBe(true);
  expect(Math.abs(info.ping! - simulatedPing("r:9"))).toBeLessThanOrEqual(6);
  expect(info.ping).toBeGreaterThanOrEqual(5);
  expect(got).toEqual([]); // a refresh answers its caller, not the listeners
});

test("simulatedPing is a 31-multiplier hash of the key into 14..163", () => {
  expect(simulatedPing("")).toBe(14);
  expect(simulatedPing("a")).toBe(14 + (97 % 150));
  for (const key of ["192.0.2.10:27016", "x".repeat(400)]) {
    expect(simulatedPing(key)).toBeGreaterThanOrEqual(14);
    expect(simulatedPing(key)).toBeLessThan(164);
  }
});
