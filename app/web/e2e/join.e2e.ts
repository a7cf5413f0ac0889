// The join's views in the browser preview, through its `join` switch: the password prompt's
// focus and Escape rules, and sample join states in the drawer.
import { expect, test } from "vitest";
import { useBrowser, type Session } from "./browser";

const browser = useBrowser();

async function open(s: Session, join: string) {
  await s.page.goto(s.url(`?fixture=50&site&nobackend&open=0&join=${join}`));
  await s.page.locator(".dr").waitFor();
}

test("the prompt takes the focus; Escape closes only the prompt, and the next Escape the drawer", async () => {
  const s = browser();
  const { page } = s;
  await open(s, "password");
  const prompt = page.getByRole("dialog", { name: "Password needed" });
  await prompt.waitFor();
  const field = page.getByLabel("Server password");
  await expect.poll(() => field.evaluate((e) => e === document.activeElement)).toBe(true);
  await field.fill("hunter2\\");
  await field.press("Enter");
  await prompt.getByText("DayZ can't take a password with quotes, line breaks or a backslash at the end.").waitFor();
  await page.keyboard.press("Escape");
  await expect.poll(() => prompt.count()).toBe(0);
  expect(await page.locator(".dr").count()).toBe(1);
  expect(await page.locator(".dr-go").textContent()).toContain("Join");
  await page.keyboard.press("Escape");
  await expect.poll(() => page.locator(".dr").count()).toBe(0);
});

test("sample join states show in the drawer with their buttons", async () => {
  const s = browser();
  const { page } = s;
  await open(s, "downloading");
  await page.locator(".jp-dl").waitFor();
  expect(await page.locator(".jp-dl .jp-big").textContent()).toMatch(/^Downloading 2 of 6\d+%$/);
  expect(await page.locator(".dr-go").textContent()).toContain("Cancel");
  // Without the backdrop the list stays usable while a join runs.
  expect(await page.locator(".dr-back").count()).toBe(0);

  await open(s, "test");
  await page.locator(".jp-cmd").waitFor();
  expect(await page.locator(".jp-cmd").textContent()).toContain("'-password=********'");
  expect(await page.locator(".dr-go").textContent()).toBe("Close");
  // Close puts the join's panel away and the drawer with it: no backdrop is left over the page
  // to take the next click.
  await page.locator(".dr-go").click();
  await expect.poll(() => page.locator(".dr, .dr-back").count()).toBe(0);
  await page.locator(".nav-i", { hasText: "Mods" }).click();
  await expect.poll(() => page.locator(".nav-i.on .nav-l").textContent()).toBe("Mods");
});
