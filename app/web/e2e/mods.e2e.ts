// The Mods page in the browser preview: keyboard selection (Ctrl+A in the search field selects
// its text, elsewhere the shown mods), the removal dialog's focus and Escape rules through a
// simulated run, the storage map, and Browse Workshop with the dev backend's list and items.
import { afterAll, beforeAll, expect, test } from "vitest";
import { pastWelcome, PREFS_KEY, useBrowser, type Session } from "./browser";
import { startDevBackend, type DevBackend } from "./devserver";

const browser = useBrowser();
let backend: DevBackend;

beforeAll(async () => {
  backend = await startDevBackend("--servers", "300", "--mods", "200");
});
afterAll(() => backend?.stop());

const shot = (s: Session, name: string) =>
  process.env.TARNWICK_E2E_SHOTS ? s.page.screenshot({ path: `${process.env.TARNWICK_E2E_SHOTS}/mods-${name}.png` }) : Promise.resolve();

const selectionBar = (s: Session) => s.page.getByRole("toolbar", { name: "Selected mods" });
const storedRemoved = (s: Session): Promise<unknown[]> =>
  s.page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "{}").removed ?? [], PREFS_KEY);
// Every change made so far is stored once a change of the test's own is (a new
// sort of the list by its first column): each save writes the whole record.
const storedSoFar = async (s: Session) => {
  const sortNow = (key: string) => JSON.stringify(JSON.parse(localStorage.getItem(key) ?? "{}").modSort ?? null);
  const before = await s.page.evaluate(sortNow, PREFS_KEY);
  await s.page.locator(".md-th .md-sort").first().click();
  await s.page.waitForFunction(
    ([key, was]) => JSON.stringify(JSON.parse(localStorage.getItem(key) ?? "{}").modSort ?? null) !== was,
    [PREFS_KEY, before] as const,
  );
};
const focusedText = (s: Session) => s.page.evaluate(() => document.activeElement?.textContent?.trim() ?? null);

test("Ctrl+A in the search field selects its text; on the page it selects the shown mods; Escape clears them", async () => {
  const s = browser();
  const { page } = s;
  await pastWelcome(s, "?fixture&page=mods&mods=idle");
  await page.locator(".md-tr[data-id]").first().waitFor();

  const search = page.getByPlaceholder("Search mods");
  await search.fill("a");
  await search.press("Control+a");
  expect(await search.evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd])).toEqual([0, 1]);
  expect(await selectionBar(s).count()).toBe(0);
  await search.press("Escape");
  expect(await search.inputValue()).toBe("");

  await page.locator(".md-h").click();
  await page.keyboard.press("Control+a");
  await selectionBar(s).waitFor();
  const selected = await page.locator(".md-tr.sel").count();
  // The sample favourites keep some mods: those stay unticked.
  expect(selected).toBeGreaterThan(0);
  expect(selected).toBeLessThan(await page.locator(".md-tr[data-id]").count());
  await page.keyboard.press("Escape");
  await selectionBar(s).waitFor({ state: "detached" });
});

test("the removal dialog: Cancel has the focus, Tab stays inside, Escape does nothing while it runs, Retry after a failure", async () => {
  const s = browser();
  const { page } = s;
  await pastWelcome(s, "?fixture&page=mods&mods=idle&bulk=progress&nohist");
  await page.locator(".md-tr[data-id]").first().waitFor();
  // Tick mods until three are selected (a tick may bring a mod's companions along).
  const boxes = page.locator(".md-tr[data-id]:not(.sel) .md-cb");
  for (let n = 0; n < 3 && (await page.locator(".md-tr.sel").count()) < 3; n++) await boxes.first().click();
  const count = await page.locator(".md-tr.sel").count();
  expect(count).toBeGreaterThanOrEqual(3);
  const label = `Remove ${count} mods`;
  const remove = selectionBar(s).getByRole("button", { name: label });
  await remove.focus();
  await remove.press("Enter");
  const dialog = page.getByRole("dialog", { name: label });
  await dialog.waitFor();
  expect(await focusedText(s)).toBe("Cancel");
  await page.keyboard.press("Tab");
  expect(await focusedText(s)).toBe(label);
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  expect(await focusedText(s)).toBe("Cancel");
  await shot(s, "dialog");

  // Escape cancels an unstarted dialog; the focus goes back to the bar's button.
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  // The focus goes back once the dialog has gone, a moment after.
  await expect.poll(() => focusedText(s)).toBe("Remove 3 mods");

  await remove.click();
  await dialog.getByRole("button", { name: label }).click();
  // Any step of the run will do: on a slow machine its first step may be over before a look.
  await dialog.getByText(new RegExp(`^Removing \\d+ of ${count}…$`)).waitFor();
  await page.keyboard.press("Escape");
  await page.mouse.click(5, 5);
  expect(await dialog.isVisible()).toBe(true);
  // The simulation fails the second mod (and the fifth).
  const failed = count >= 5 ? 2 : 1;
  await dialog.getByText(`Removed ${count - failed} of ${count} · ${failed} failed`).waitFor();
  await dialog.getByText("Steam couldn't remove", { exact: false }).waitFor();
  await dialog.getByText("Test mode: Steam was not asked to remove anything.").waitFor();
  await shot(s, "dialog-failed");
  await dialog.getByRole("button", { name: `Retry ${failed}` }).waitFor();
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await selectionBar(s).getByText(`${failed} selected`).waitFor();

  // The preview answers as test mode does: nothing is recorded as removed.
  await storedSoFar(s);
  expect(await storedRemoved(s)).toEqual([]);
});

test("Recently removed: the entries with their days left; Restore downloads one back and drops it from the list", async () => {
  const s = browser();
  const { page } = s;
  await pastWelcome(s, "?fixture&page=mods&mt=removed");
  const rows = page.locator(".md-rr");
  await rows.first().waitFor();
  expect(await rows.count()).toBe(3);
  expect(await rows.first().locator(".md-rw").textContent()).toBe("Yesterday · 29 days left");
  const name = await rows.first().locator(".md-rn").textContent();
  await rows.first().getByRole("button", { name: "Restore" }).click();
  await page.getByText(`Restoring ${name}`, { exact: false }).or(page.getByText("Restoring…")).first().waitFor();
  await page.waitForFunction(() => document.querySelectorAll(".md-rr").length === 2);
  await page.waitForFunction((key) => (JSON.parse(localStorage.getItem(key) ?? "{}").removed ?? []).length === 2, PREFS_KEY);
});

test("the storage map draws the shown mods; a double click opens one in the list", async () => {
  const s = browser();
  const { page } = s;
  await pastWelcome(s, "?fixture&page=mods&mods=idle");
  await page.locator(".md-tr[data-id]").first().waitFor();
  const rows = await page.locator(".md-tr[data-id]").count();
  await page.getByRole("button", { name: "Map", exact: true }).click();
  const map = page.getByRole("group", { name: "Storage map: mods by size on disk" });
  await map.locator(".md-tile").first().waitFor();
  expect(await map.locator(".md-tile").count()).toBe(rows);
  await shot(s, "map");
  const first = map.locator(".md-tile").first();
  const name = (await first.getAttribute("aria-label"))!.split(",")[0];
  await first.dblclick();
  await page.locator(".md-tr.open").waitFor();
  expect(await page.locator(".md-tr.open .md-nmt").textContent()).toBe(name);
});

test("Browse Workshop: cards from the dev backend's list, their details from its items, 48 more at the end", async () => {
  const s = browser();
  const { page } = s;
  const dict = await backend.get<{ id: number[]; name: string[] }>("/v1/mods/dict");
  const items = dict.id.map((id, k) => ({ id, title: dict.name[k], desc: `About ${dict.name[k]}.`, tags: ["Mod", "Weapons"] }));
  const base = await backend.scenario("workshop", [{ path: "/v1/workshop/items", respond: { json: { items } } }]);
  await page.addInitScript(
    ([key, stored]) => localStorage.setItem(key, stored),
    [PREFS_KEY, JSON.stringify({ welcomed: true, backendUrl: base })],
  );
  await page.goto(s.url());
  await page.locator(".side").waitFor();
  await page.locator(".nav-i", { hasText: "Mods" }).click();
  await page.getByRole("tab", { name: "Browse Workshop" }).click();
  await page.locator(".ws-card").first().waitFor();
  expect(await page.locator(".ws-card").count()).toBe(48);
  await page.waitForFunction(() => document.querySelector(".ws-pic") !== null || document.querySelector(".ws-noimg") !== null);
  await expect.poll(async () => (await backend.requests("workshop")).filter((r) => r.path === "/v1/workshop/items").length).toBeGreaterThan(0);

  const card = page.locator(".ws-card").first();
  const name = (await card.getAttribute("aria-label"))!.replace(/: details$/, "");
  await card.click();
  const drawer = page.getByRole("dialog", { name });
  await drawer.waitFor();
  await drawer.getByText(`About ${name}.`).waitFor();
  await drawer.getByText("Weapons", { exact: false }).first().waitFor();
  await shot(s, "workshop-drawer");
  await page.keyboard.press("Escape");
  await drawer.waitFor({ state: "detached" });

  await page.locator(".ws-scroll").evaluate((el) => el.scrollTo(0, el.scrollHeight));
  await page.waitForFunction(() => document.querySelectorAll(".ws-card").length > 48);
  expect(await page.locator(".ws-card").count()).toBe(96);

  await page.getByRole("tab", { name: "Most used by servers" }).click();
  await page.waitForFunction(() => document.querySelectorAll(".ws-card").length === 48);
  expect(await page.locator(".ws-scroll").evaluate((el) => el.scrollTop)).toBe(0);
});
