import { expect, test, vi } from "vitest";
import { makeSampleList, sampleWorkshopItems, SAMPLE_COUNT } from "../sample";

test("one count and seed give the same list; another seed gives another", () => {
  vi.useFakeTimers({ now: Date.UTC(2026, 9, 20) });
  try {
    const a = makeSampleList(300, 7);
    expect(makeSampleList(300, 7)).toEqual(a);
    expect(makeSampleList(300, 8).snapshot.s.name).not.toEqual(a.snapshot.s.name);
  } finally {
    vi.useRealTimers();
  }
});

test("the default list has 1203 servers whose rows keep the sample's rules", () => {
  const { snapshot, dictionary } = makeSampleList();
  const s = snapshot.s;
  expect(s.ip).toHaveLength(SAMPLE_COUNT);
  for (const col of Object.values(s)) expect(col).toHaveLength(SAMPLE_COUNT);
  expect(snapshot).toMatchObject({ v: 2, tick: 1, modsVer: 1, dev: true });
  expect(snapshot.vers).toHaveLength(3);
  for (let r = 0; r < SAMPLE_COUNT; r++) {
    expect(s.qp[r]).toBe((s.gp[r] as number) + 24714);
    // A night factor multiplies the day's speed, as DayZ's own setting does: a few times at most, or none (0).
    const night = s.entm[r] as number;
    expect(night === 0 || (night >= 1 && night <= 4), `night factor ${night} of row ${r}`).toBe(true);
    const flags = s.f[r] as number;
    expect(flags & (128 | 4)).toBe(128 | 4);
    expect(Boolean(flags & 64)).toBe((s.mods[r] as number[]).length > 0);
    for (const m of s.mods[r] as number[]) expect(m).toBeLessThan(dictionary.id.length);
    expect(s.map[r]).toBeLessThan(snapshot.maps.length);
  }
  // Some nights run at the day's speed (no factor, or 1), others faster.
  const nights = new Set(s.entm);
  expect([nights.has(0), nights.has(1), [...nights].some((f) => (f as number) > 1)]).toEqual([true, true, true]);
  const keys = s.ip.map((ip, r) => `${ip}:${s.qp[r]}`);
  for (const key of snapshot.featured) expect(keys).toContain(key);
  expect(Object.values(snapshot.themes)).toContain("deadisle");
  // 600 generated mods after the fixed ones, spaced 7919 apart.
  expect(dictionary.v).toBe(1);
  expect(dictionary.trendDays).toBe(7);
  expect(dictionary.gone).toHaveLength(1);
  const firstGenerated = dictionary.id.indexOf(1_559_212_036);
  expect(dictionary.id.length - firstGenerated).toBe(600);
  expect(dictionary.id[firstGenerated + 599]).toBe(1_559_212_036 + 7_919 * 599);
});

test("small lists are cut to their count", () => {
  expect(makeSampleList(3).snapshot.s.ip).toHaveLength(3);
  expect(makeSampleList(0).snapshot.s.ip).toHaveLength(0);
});

test("Workshop items come from the last generated dictionary", () => {
  const { dictionary } = makeSampleList(10);
  const id = dictionary.id[3];
  const { items } = sampleWorkshopItems([id, 1, "nope"]);
  expect(items).toHaveLength(1);
  const item = items[0] as Record<string, unknown>;
  expect(item).toMatchObject({ id, title: dictionary.name[3], gone: false });
  expect(item.created).toBe((item.updated as number) - 34_560_000);
  expect((item.tags as string[])[0]).toBe("Mod");
  expect(item.preview).toMatch(/^\/scenes\/[a-z]+-thumb\.jpg$/);
});
