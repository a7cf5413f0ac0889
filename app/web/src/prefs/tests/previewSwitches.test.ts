import { beforeEach, expect, test } from "vitest";
import { PREFS_KEY } from "../prefs";
import { readPreviewSwitches, switchesOff } from "../previewSwitches";

const NOW = Date.UTC(2026, 9, 20, 12);
const stored = () => JSON.parse(localStorage.getItem(PREFS_KEY) ?? "null");

beforeEach(() => localStorage.clear());

test("without the fixture parameter every switch is off and nothing is written", () => {
  expect(readPreviewSwitches("?site=shelf&page=mods&reduced", NOW)).toBe(switchesOff);
  expect(localStorage.getItem(PREFS_KEY)).toBeNull();
});

test("the preview's switches adjust the stored record at once, keeping the rest of it", () => {
  localStorage.setItem(PREFS_KEY, JSON.stringify({ profile: "Kept", reduceEffects: true, extraLaunch: "-x" }));
  const sw = readPreviewSwitches("?fixture&site=shelf&q=dm&allvers&nobackend&open=4&page=promote&pick=a,,b&promo=claimed&mt=workshop&mf=unused", NOW);
  const p = stored();
  expect(p).toMatchObject({ welcomed: true, serversView: "shelf", profile: "Kept", extraLaunch: "-x", backendUrl: "http://127.0.0.1:9" });
  expect(p.reduceEffects).toBe(false); // "reduced" absent
  expect(p.filters).toMatchObject({ search: "dm", sameVersion: false });
  expect(p.favourites.length).toBeGreaterThan(0);
  expect(p.history.length).toBeGreaterThan(0);
  expect(sw).toMatchObject({ open: 4, site: true, page: "promote", modsTab: "workshop", modsFilter: "unused" });
  expect(sw.promote).toEqual({ query: null, picked: ["a", "b"], batch: true });
});

test("mods switches: sample history, note, sort and removed entries", () => {
  const sw = readPreviewSwitches("?fixture&mods=checking&modsnote&msort=last-rev&mt=removed&nohist&page=bogus&mf=nope", NOW);
  const p = stored();
  expect(p.history).toEqual([]);
  expect(p.favourites).toEqual([]);
  expect(p.modSort).toEqual({ key: "last", rev: true });
  expect(p.removed.length).toBeGreaterThan(0);
  for (const r of p.removed) expect(NOW - r.at).toBeLessThan(30 * 86_400_000);
  expect(sw).toMatchObject({ page: null, modsAction: "checking", modsTab: "removed", modsFilter: null });
});
