import { expect, test } from "vitest";
import { pastWelcome, PREFS_KEY, storedPrefs, useBrowser } from "./browser";

const browser = useBrowser();

test("a first start shows the welcome; Let's go leads to the frame, and it stays done after a reload", async () => {
  const s = browser();
  const { page } = s;
  await page.goto(s.url());
  const welcome = page.getByRole("dialog", { name: "Welcome to Tarnwick" });
  await welcome.waitFor();
  expect(await welcome.getByText("Let's get you in").isVisible()).toBe(true);
  // The preview has no DayZ and no Steam: both rows warn, and the player may still go on.
  expect(await welcome.getByText("DayZ isn't installed").isVisible()).toBe(true);
  expect(await welcome.getByText("Steam isn't running").isVisible()).toBe(true);
  expect(await page.locator(".side").count()).toBe(0);

  await welcome.getByRole("button", { name: /Let's go/ }).click();
  await page.locator(".side .nav-i.on", { hasText: "Servers" }).waitFor();
  expect(await page.getByRole("dialog", { name: "Welcome to Tarnwick" }).count()).toBe(0);
  await expect.poll(async () => (await storedPrefs(s))?.welcomed).toBe(true);

  await page.reload();
  await page.locator(".side").waitFor();
  expect(await page.getByRole("dialog", { name: "Welcome to Tarnwick" }).count()).toBe(0);
  // The boot and the root record their start-up marks.
  await expect.poll(() => s.console.some((l) => /\[startup\] js \d+ ms/.test(l))).toBe(true);
  await expect.poll(() => s.console.some((l) => /\[startup\] paint \d+ ms/.test(l))).toBe(true);
});

test.each([
  { width: 1440, height: 900 },
  { width: 1100, height: 680 },
])("the welcome's Start Steam shows why Steam couldn't start, inside the card and the window, at $width × $height", async (size) => {
  const s = browser();
  const { page } = s;
  await page.setViewportSize(size);
  await page.goto(s.url("?firstrun&steamfails"));
  const welcome = page.getByRole("dialog", { name: "Welcome to Tarnwick" });
  await welcome.getByRole("button", { name: "Start Steam" }).click();
  const note = welcome.getByRole("status");
  await note.waitFor();
  expect(await note.textContent()).toMatch(/^Tarnwick can't find the steam command to start Steam with\. .*Dismiss$/);
  const fit = await welcome.evaluate((card) => {
    const c = card.getBoundingClientRect();
    const n = card.querySelector(".fr-note")!.getBoundingClientRect();
    const go = card.querySelector(".fr-go")!.getBoundingClientRect();
    return {
      noteInCard: n.left >= c.left && n.right <= c.right,
      cardInWindow: c.top >= 0 && c.bottom <= innerHeight,
      goShown: go.bottom <= innerHeight,
    };
  });
  expect(fit).toEqual({ noteInCard: true, cardInWindow: true, goShown: true });
  await note.getByRole("button", { name: "Dismiss" }).click();
  await note.waitFor({ state: "detached" });
});

test("the welcome tells a missing Steam from a stopped one, and Start Steam starts the preview's", async () => {
  const s = browser();
  const { page } = s;
  await page.goto(s.url("?firstrun&nosteam"));
  const welcome = page.getByRole("dialog", { name: "Welcome to Tarnwick" });
  await welcome.getByText("Steam isn't installed").waitFor();
  expect(await welcome.getByRole("button", { name: "Start Steam" }).count()).toBe(0);

  await page.goto(s.url("?firstrun"));
  await welcome.getByText("Steam isn't running").waitFor();
  await welcome.getByRole("button", { name: "Start Steam" }).click();
  // The welcome looks again every 3 s.
  await welcome.getByText("Steam is running").waitFor();
  expect(await welcome.getByRole("button", { name: "Start Steam" }).count()).toBe(0);
});

test("the welcome's name field refuses a bad name and saves a good one", async () => {
  const s = browser();
  const { page } = s;
  await page.goto(s.url());
  const field = page.getByRole("textbox", { name: "In-game name" });
  await field.fill("bad:name");
  await field.press("Enter");
  await page.getByText("Letters, numbers, spaces and - _ . [ ] ( ) only.").waitFor();
  await field.fill("  Wanderer  ");
  await field.press("Enter");
  await page.getByText("Saved", { exact: true }).waitFor();
  expect(await field.inputValue()).toBe("Wanderer");
  await page.getByRole("button", { name: /Let's go/ }).click();
  expect(await page.locator(".me-n").textContent()).toBe("Wanderer");
});

test("settings open on Appearance; each tab shows its panel; the name chip opens Game", async () => {
  const s = browser();
  const { page } = s;
  await pastWelcome(s);
  await page.locator(".nav-i", { hasText: "Settings" }).click();
  const tab = (name: string) => page.getByRole("tab", { name });
  await tab("Appearance").waitFor();
  expect(await tab("Appearance").getAttribute("aria-selected")).toBe("true");
  expect(await page.locator(".sp .big").textContent()).toBe("Appearance");

  const expected: [string, string][] = [
    ["Launcher", "Coming in a later step."],
    ["About", "Tarnwick is an independent launcher for DayZ."],
    ["Game", "How DayZ starts."],
  ];
  for (const [name, line] of expected) {
    await tab(name).click();
    await expect.poll(() => page.locator(".sp .big").textContent()).toBe(name);
    expect(await page.locator(".sp .sub").textContent()).toContain(line);
  }
  // Keyboard works like a click.
  await tab("Appearance").focus();
  await page.keyboard.press("Enter");
  expect(await tab("Appearance").getAttribute("aria-selected")).toBe("true");

  await page.locator(".nav-i", { hasText: "Servers" }).click();
  // The preview's DayZ profile names the player when no name is set.
  await page.getByRole("button", { name: "Wanderer" }).click();
  expect(await tab("Game").getAttribute("aria-selected")).toBe("true");
});

test("reduce effects applies at once and holds after a restart", async () => {
  const s = browser();
  const { page } = s;
  await pastWelcome(s);
  await page.locator(".nav-i", { hasText: "Settings" }).click();
  const sw = page.getByRole("switch", { name: "Reduce effects" });
  expect(await sw.getAttribute("aria-checked")).toBe("false");
  await sw.click();
  await expect.poll(() => page.locator("html.reduced").count()).toBe(1);
  await expect.poll(async () => (await storedPrefs(s))?.reduceEffects).toBe(true);

  await page.reload();
  await page.locator(".side").waitFor();
  await expect.poll(() => page.locator("html.reduced").count()).toBe(1);
  await page.locator(".nav-i", { hasText: "Settings" }).click();
  expect(await page.getByRole("switch", { name: "Reduce effects" }).getAttribute("aria-checked")).toBe("true");

  await page.getByRole("switch", { name: "Reduce effects" }).click();
  await expect.poll(() => page.locator("html.reduced").count()).toBe(0);
});

test("a view that fails to render shows the reload notice, and Reload loads the page again", async () => {
  const s = browser();
  const { page } = s;
  // A player name whose trimming throws makes the root's render fail.
  await page.addInitScript((key) => {
    localStorage.setItem(key, JSON.stringify({ welcomed: true, profile: "render-fails" }));
    sessionStorage.setItem("loads", String(Number(sessionStorage.getItem("loads") ?? 0) + 1));
    const trim = String.prototype.trim;
    String.prototype.trim = function (this: string) {
      if (String(this) === "render-fails") throw new Error("render failed on purpose");
      return trim.call(this);
    };
  }, PREFS_KEY);
  await page.goto(s.url());
  const notice = page.getByText("The saved list couldn't be shown. It was cleared — reload to fetch a fresh one.");
  await notice.waitFor();
  expect(await page.locator(".side .brand").count()).toBe(1);
  expect(await page.locator(".nav-i").count()).toBe(0);
  expect(s.console.some((l) => l.startsWith("error: Tarnwick interface error"))).toBe(true);

  await page.getByRole("button", { name: "Reload" }).click();
  await expect.poll(() => page.evaluate(() => sessionStorage.getItem("loads"))).toBe("2");
  await notice.waitFor();
});

test("the preview's sample list: its note, its size, and a join link that brings back the Servers page", async () => {
  const s = browser();
  const { page } = s;
  await pastWelcome(s, "?fixture=250&allvers&site&page=settings&joinlink=203.0.113.200:2302");
  await page.locator(".nav-i.on", { hasText: "Servers" }).waitFor();
  expect(await page.locator(".tbody .spacer").getAttribute("style")).toContain(`height: ${250 * 52}px`);
  // The site switch hides the development notes.
  expect(await page.getByText("Sample list (development)").count()).toBe(0);
  await expect.poll(() => s.console.some((l) => /\[startup\] list \d+ ms/.test(l))).toBe(true);

  await page.goto(s.url("?fixture"));
  await page.getByText("Sample list (development)").waitFor();
});

test.each([
  { width: 1440, height: 900 },
  { width: 1100, height: 680 },
])("a drag out of the report box keeps the dialog and its text; a click on the background closes it, at $width × $height", async (size) => {
  const s = browser();
  const { page } = s;
  await page.setViewportSize(size);
  await pastWelcome(s, "?fixture");
  const dialog = page.getByRole("dialog", { name: "Report a problem" });
  const text = dialog.getByRole("textbox", { name: "What went wrong" });
  const typed = "The list froze after I joined a server with mods";
  await page.locator(".side .promote", { hasText: "Report a problem" }).click();
  await text.fill(typed);
  const d = (await dialog.boundingBox())!;
  const t = (await text.boundingBox())!;
  const background = { x: d.x / 2, y: d.y + d.height / 2 };
  const presses = [
    // Selecting the text by dragging from its end out past the dialog's left edge.
    { from: { x: t.x + t.width / 2, y: t.y + 12 }, to: background },
    // The box's resize grip, in its lower right corner, dragged out past the dialog's right edge.
    { from: { x: t.x + t.width - 3, y: t.y + t.height - 3 }, to: { x: d.x + d.width + 40, y: t.y + t.height - 3 } },
  ];
  for (const { from, to } of presses) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    // The release lands on the dimmed background, not on the dialog.
    expect(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.className, to)).toContain("dlg-wrap");
    await page.mouse.up();
    expect(await dialog.isVisible()).toBe(true);
    expect(await text.inputValue()).toBe(typed);
  }

  await page.mouse.click(background.x, background.y);
  await dialog.waitFor({ state: "detached" });
});
