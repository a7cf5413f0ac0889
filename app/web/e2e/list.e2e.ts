// The server list in the browser preview: its generated sample list, with the backend address
// pointed where nothing answers so that the sample stays.
import { expect, test } from "vitest";
import { pauseClock, useBrowser, type Session } from "./browser";

const browser = useBrowser();
const PREFS_KEY = "tarnwick.prefs.v1";

async function open(s: Session, query: string, prefs: Record<string, unknown> = {}) {
  await s.page.addInitScript(
    ([key, stored]) => {
      if (!localStorage.getItem(key)) localStorage.setItem(key, stored);
    },
    [PREFS_KEY, JSON.stringify({ welcomed: true, ...prefs })],
  );
  await s.page.goto(s.url(query));
  await s.page.locator(".side").waitFor();
}

const stored = (s: Session) => s.page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), PREFS_KEY);
const rowNames = (s: Session) => s.page.locator(".tbody .tr .nm").allTextContents();

test("the sample list shows in a virtual table; a search keystroke filters it; a column sorts it", async () => {
  const s = browser();
  const { page } = s;
  await open(s, "?fixture=3000&nobackend");
  await page.locator(".tbody .tr").first().waitFor();
  // 3,000 servers, but only the rows on screen (and a few more) exist.
  const drawn = await page.locator(".tbody .tr").count();
  expect(drawn).toBeGreaterThan(10);
  expect(drawn).toBeLessThan(40);
  expect(await page.locator(".lp-h .stale").textContent()).toBe("Sample list (development)");
  await expect.poll(() => s.console.some((l) => /\[startup\] list \d+ ms/.test(l))).toBe(true);

  const search = page.getByRole("searchbox");
  await search.pressSequentially("frost harbour");
  await expect.poll(() => rowNames(s)).toContain("Frost Harbour | Sakhal | Hardcore");
  for (const name of await rowNames(s)) expect(name.toLowerCase()).toContain("frost harbour");
  await search.press("Escape");
  await expect.poll(async () => (await page.locator(".tbody .tr").count()) > 10).toBe(true);

  await page.getByRole("columnheader", { name: "Name" }).click();
  await expect.poll(async () => (await page.getByRole("columnheader", { name: "Name" }).getAttribute("aria-sort"))).toBe("ascending");
  const names = await rowNames(s);
  const sorted = [...names].sort(new Intl.Collator("en", { sensitivity: "base", numeric: true }).compare);
  expect(names).toEqual(sorted);
  await expect.poll(async () => (await stored(s))?.sort).toEqual({ key: "name", desc: false });
});

test("a row click opens its server; the star keeps it in My servers", async () => {
  const s = browser();
  const { page } = s;
  await open(s, "?fixture=50&nobackend&q=grey%20ridge");
  const row = page.locator(".tbody .tr").first();
  await row.waitFor();
  await row.locator(".c-map").click();
  await page.getByRole("dialog", { name: "Grey Ridge | Livonia | Traders | Builder" }).waitFor();
  expect(await row.getAttribute("aria-selected")).toBe("true");
  await page.keyboard.press("Escape");
  await row.getByTitle("Add to My servers").click();
  await expect.poll(async () => (await stored(s))?.favourites).toEqual(["192.0.2.22:27116"]);
  expect(await page.getByRole("dialog").count()).toBe(0);
});

test("the preview's row switch opens the drawer of the row at that place", async () => {
  const s = browser();
  await open(s, "?fixture=30&nobackend&allvers&open=1");
  const second = await s.page.locator(".tbody .tr .nm").nth(1).textContent();
  await s.page.getByRole("dialog", { name: second! }).waitFor();
});

test("offline: the banner over the saved list, and the empty list's text when nothing is saved", async () => {
  const s = browser();
  const { page } = s;
  await open(s, "?fixture=20&offline");
  await page.getByText("Showing saved list from 2 min ago — reconnecting…").waitFor();
  expect(await page.locator(".lp.tbl.stale").count()).toBe(1);

  // No sample and no backend: the first failed snapshot call shows the list as unreachable.
  await page.goto(s.url("?nobackend"));
  await page.getByText("Can't reach Tarnwick — reconnecting…").waitFor();
  await page.getByText("No saved list yet. The list appears as soon as Tarnwick can be reached.").waitFor();
  await page.getByRole("button", { name: "Retry now" }).click();
  expect(s.console.some((l) => l.includes("can't reach the backend, showing the saved list (mod dictionary failed:"))).toBe(true);
});

test("My servers: cards in the player's order, reordered by dragging", async () => {
  const s = browser();
  const { page } = s;
  await open(s, "?fixture&nobackend&site=shelf");
  const titles = () => page.locator(".card .card-n1").allTextContents();
  await page.locator(".card").first().waitFor();
  expect(await titles()).toEqual(["Tarnwick Sample", "Grey Ridge", "Frost Harbour", "Quiet Hollow"]);
  const before = (await stored(s)).favourites;

  await page.locator(".card").nth(0).dragTo(page.locator(".card").nth(2));
  await expect.poll(titles).toEqual(["Grey Ridge", "Frost Harbour", "Tarnwick Sample", "Quiet Hollow"]);
  await expect.poll(async () => (await stored(s)).favourites).toEqual([before[1], before[2], before[0], before[3]]);

  await page.locator(".card").nth(3).dragTo(page.locator(".card").nth(1));
  await expect.poll(titles).toEqual(["Grey Ridge", "Quiet Hollow", "Frost Harbour", "Tarnwick Sample"]);
  await page.getByRole("tab", { name: /All servers/ }).click();
  await page.locator(".tbody .tr").first().waitFor();
});

// ---- a press acts on the server the player aimed at ----

/** The sample list sorted by ping, its clock stopped before the first live answers come in. */
async function openByPing(s: Session) {
  await s.page.clock.install();
  await open(s, "?fixture=50&nobackend", { sort: { key: "ping", desc: false } });
  await s.page.locator(".tbody .tr").first().waitFor();
  await pauseClock(s);
  return rowNames(s);
}

/** Moves the page's clock on until the live answers' re-sort lands; the order it gave. */
async function untilResorted(s: Session, before: string[]) {
  for (let step = 0; step < 100; step++) {
    await s.page.clock.runFor(50);
    const now = await rowNames(s);
    if (now.join("\n") !== before.join("\n")) return now;
  }
  throw new Error("the list never took the live answers' order");
}

const focusedName = (s: Session) => s.page.evaluate(() => document.activeElement?.closest(".tr")?.querySelector(".nm")?.textContent ?? null);

test("a click that lands just after a re-sort gave its place another server does nothing; half a second later it acts there", async () => {
  const s = browser();
  const { page } = s;
  const before = await openByPing(s);
  const after = await untilResorted(s, before);
  const place = after.findIndex((name, i) => i < 8 && name !== before[i]);
  expect(place).toBeGreaterThanOrEqual(0);
  const map = page.locator(".tbody .tr").nth(place).locator(".c-map");
  await map.click();
  // Whatever the click started is drawn by the time the page answers the next call.
  await page.evaluate(() => Promise.resolve());
  expect(await page.getByRole("dialog").count()).toBe(0);
  await page.clock.runFor(500);
  await map.click();
  await page.getByRole("dialog", { name: after[place] }).waitFor();
});

test("keyboard focus on a row's Join stays with its server when the order moves it, and Enter joins that one", async () => {
  const s = browser();
  const { page } = s;
  const before = await openByPing(s);
  await page.locator(".tbody .tr").nth(1).getByRole("button", { name: "Join" }).focus();
  expect(await focusedName(s)).toBe(before[1]);
  const after = await untilResorted(s, before);
  expect(after.indexOf(before[1])).not.toBe(1);
  expect(await focusedName(s)).toBe(before[1]);
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: before[1] }).waitFor();
});
