// The Settings page's Game tab in the browser preview.
import { expect, test } from "vitest";
import { pastWelcome, storedPrefs, useBrowser, type Session } from "./browser";

const browser = useBrowser();

async function gameTab(s: Session) {
  // The sample's local game has DayZ installed, whose settings the tab edits.
  await pastWelcome(s, "?fixture");
  // The name chip opens Settings on the Game tab.
  await s.page.locator(".me").click();
  await s.page.locator(".sp .big", { hasText: "Game" }).waitFor();
}

test("the Game tab edits the name, window mode, pause and launch options, and they hold after a reload", async () => {
  const s = browser();
  const { page } = s;
  await gameTab(s);
  await page.getByText("How DayZ starts.").waitFor();
  // The preview's DayZ profile gives DayZ's own name.
  await page.getByText("Leave it empty to use the name set in DayZ (Wanderer)", { exact: false }).waitFor();

  const name = page.getByRole("textbox", { name: "In-game name" });
  expect(await name.getAttribute("placeholder")).toBe("Wanderer");
  await name.fill("Bob/Alice");
  await name.press("Enter");
  await page.getByText("Letters, numbers, spaces and - _ . [ ] ( ) only.").waitFor();
  // 22 letters that take three bytes each: within 32 characters, beyond DayZ's 64 bytes.
  await name.fill("名".repeat(22));
  await name.press("Enter");
  await page.getByText("Too long for DayZ: some letters count double or more. Use fewer.").waitFor();
  await name.fill("  Big Bob  ");
  await name.press("Enter");
  await page.getByText("Saved", { exact: true }).waitFor();
  expect(await name.inputValue()).toBe("Big Bob");
  expect(await page.locator(".me-n").textContent()).toBe("Big Bob");

  await page.getByRole("switch", { name: "Window mode" }).click();
  await page.getByRole("switch", { name: "Disable pause" }).click();

  const options = page.getByRole("textbox", { name: "Extra launch options" });
  await options.fill("-name=Joe");
  await options.press("Enter");
  await page.getByText("-name is set by Tarnwick for each server. Take it out.").waitFor();
  await options.fill("-doLogs -cpuCount=4");
  await options.press("Enter");
  await expect
    .poll(async () => {
      const p = await storedPrefs(s);
      return [p?.profile, p?.windowMode, p?.noPause, p?.extraLaunch];
    })
    .toEqual(["Big Bob", true, true, "-doLogs -cpuCount=4"]);

  await page.reload();
  await page.locator(".me").click();
  expect(await page.getByRole("textbox", { name: "In-game name" }).inputValue()).toBe("Big Bob");
  expect(await page.getByRole("switch", { name: "Window mode" }).getAttribute("aria-checked")).toBe("true");
  expect(await page.getByRole("textbox", { name: "Extra launch options" }).inputValue()).toBe("-doLogs -cpuCount=4");

  // A blank name means DayZ's own again.
  const again = page.getByRole("textbox", { name: "In-game name" });
  await again.fill("   ");
  await again.press("Enter");
  await expect.poll(async () => (await storedPrefs(s))?.profile).toBe("");
  expect(await page.locator(".me-n").textContent()).toBe("Wanderer");
});

test("the window size row shows the saved size and writes a picked one", async () => {
  const s = browser();
  const { page } = s;
  await gameTab(s);
  const size = page.getByRole("combobox", { name: "Game window size" });
  await page.getByText("Used when DayZ opens in a window.").waitFor();
  expect(await size.inputValue()).toBe("1920x1080");
  expect(await size.locator("option").allTextContents()).toEqual([
    "1280 × 720",
    "1366 × 768",
    "1600 × 900",
    "1920 × 1080 (fills your main screen)",
  ]);
  await size.selectOption("1366x768");
  await page.getByText("Done. DayZ opens at 1366 × 768 next time.").waitFor();
  expect(await size.inputValue()).toBe("1366x768");

  // Leaving the tab and coming back starts the row afresh.
  await page.getByRole("tab", { name: "Appearance" }).click();
  await page.getByRole("tab", { name: "Game" }).click();
  await page.getByText("Used when DayZ opens in a window.").waitFor();
  expect(await page.getByRole("combobox", { name: "Game window size" }).inputValue()).toBe("1366x768");
  // The preview has no saved passwords.
  await page.getByText("Saved server passwords (0)").waitFor();
  expect(await page.getByRole("button", { name: "Manage" }).count()).toBe(0);
});
