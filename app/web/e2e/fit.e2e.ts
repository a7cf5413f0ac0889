// At the window's minimum size (1100 × 680) the dialogs and panels fit and the dropdowns look alike.
import jpeg from "jpeg-js";
import type { Locator } from "playwright-core";
import { expect, test } from "vitest";
import { pastWelcome, useBrowser } from "./browser";

const browser = useBrowser();
const MIN = { width: 1100, height: 680 };
// Room the window's scrollbar needs, drawn over the content where it scrolls.
const SCROLLBAR_LANE = 8;

const box = async (l: Locator) => (await l.boundingBox())!;

/** The first and last columns of the element's picture where anything is drawn on its background. */
async function drawnColumns(l: Locator): Promise<[number, number]> {
  const { width, height, data } = jpeg.decode(await l.screenshot({ type: "jpeg", quality: 100 }), { useTArray: true });
  const background = data.subarray(0, 3);
  const drawn = (x: number) => {
    for (let y = 0; y < height; y++)
      for (let c = 0; c < 3; c++) if (Math.abs(data[(y * width + x) * 4 + c] - background[c]) > 48) return true;
    return false;
  };
  let first = 0;
  while (first < width && !drawn(first)) first++;
  let last = width - 1;
  while (last > first && !drawn(last)) last--;
  return [first, last];
}

test("the filter panel keeps its fields clear of the scrollbar and its hint to whole words", async () => {
  const s = browser();
  await s.page.setViewportSize(MIN);
  await pastWelcome(s, "?fixture");
  const panel = s.page.locator(".filters");
  const scrolls = await panel.evaluate((f) => f.scrollHeight > f.clientHeight);
  expect(scrolls).toBe(true); // the short window is the case that matters
  const edge = await panel.evaluate((f) => f.getBoundingClientRect().left + f.clientLeft + f.clientWidth);
  for (const field of await s.page.locator(".filters .search, .filters select.dd").all()) {
    const b = await box(field);
    expect(b.x + b.width).toBeLessThanOrEqual(edge - SCROLLBAR_LANE);
  }

  // The hint is wider than the field: what shows of it ends where a word of it ends.
  const search = s.page.locator(".search-t");
  const hint = "Search all servers: name, IP, mod";
  expect(await search.getAttribute("placeholder")).toBe(hint);
  const wordEnds = await search.evaluate((input, text) => {
    const pen = document.createElement("canvas").getContext("2d")!;
    const cs = getComputedStyle(input);
    pen.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
    const words = text.split(" ");
    return words.map((_, k) => pen.measureText(words.slice(0, k + 1).join(" ")).width);
  }, hint);
  const [first, last] = await drawnColumns(search);
  const shown = last + 1 - first;
  expect(shown).toBeLessThan(wordEnds.at(-1)! - 2); // only part of it fits
  expect(Math.min(...wordEnds.map((end) => Math.abs(end - shown)))).toBeLessThanOrEqual(2.5);
});

test("server names up to 40 characters and mod sizes show whole, and the featured block leaves the list its room", async () => {
  const s = browser();
  await s.page.setViewportSize(MIN);
  await pastWelcome(s, "?fixture&featured");
  await s.page.locator(".feat .tr").first().waitFor();
  const rows = await s.page.evaluate(() =>
    [...document.querySelectorAll(".feat .tr, .tbody .tr")].map((row) => {
      const name = row.querySelector(".nm")!;
      const line = row.querySelector(".nm2")!;
      // The mod count and size come last on the second line, after the address.
      const mods = line.lastElementChild!;
      const lineShown = getComputedStyle(line).display !== "none";
      return {
        name: name.textContent!,
        nameWhole: name.scrollWidth <= name.clientWidth,
        mods: lineShown && / (KB|MB|GB)$/.test(mods.textContent!) ? mods.textContent! : null,
        modsWhole: mods.getBoundingClientRect().right <= line.getBoundingClientRect().right + 0.5,
      };
    }),
  );
  const upTo40 = rows.filter((r) => r.name.length <= 40);
  expect(Math.max(...upTo40.map((r) => r.name.length))).toBeGreaterThanOrEqual(36); // the case that matters is there
  expect(upTo40.filter((r) => !r.nameWhole).map((r) => r.name)).toEqual([]);
  const sized = rows.filter((r) => r.mods !== null);
  expect(sized.length).toBeGreaterThan(2);
  expect(sized.filter((r) => !r.modsWhole).map((r) => r.mods)).toEqual([]);

  // The featured block gives up its second lines, so the list below still shows eight rows.
  const list = await box(s.page.locator(".tbody"));
  const row = await box(s.page.locator(".tbody .tr").first());
  expect(Math.floor(list.height / row.height)).toBeGreaterThanOrEqual(8);
});

test("the Direct connect dialog holds its address field", async () => {
  const s = browser();
  await s.page.setViewportSize(MIN);
  await pastWelcome(s, "?fixture");
  await s.page.getByRole("button", { name: "Direct connect" }).click();
  const dialog = s.page.getByRole("dialog", { name: "Direct connect" });
  const field = dialog.getByRole("textbox", { name: "Server address" });
  const d = await box(dialog);
  const padding = await dialog.evaluate((e) => parseFloat(getComputedStyle(e).paddingRight));
  const f = await box(field);
  expect(f.x + f.width).toBeLessThanOrEqual(d.x + d.width - padding + 0.5);
});

test("the Game tab's window-size dropdown is drawn like the filter dropdowns", async () => {
  const s = browser();
  await s.page.setViewportSize(MIN);
  await pastWelcome(s, "?fixture");
  const look = (l: Locator) =>
    l.evaluate((e) => {
      const cs = getComputedStyle(e);
      return { appearance: cs.appearance, font: cs.fontFamily, chevron: !!e.parentElement?.querySelector(".i-chev") };
    });
  const filter = await look(s.page.getByRole("combobox", { name: "Region" }));
  await s.page.locator(".me").click();
  const size = s.page.getByRole("combobox", { name: "Game window size" });
  await s.page.getByText("Used when DayZ opens in a window.").waitFor();
  expect(filter).toEqual({ appearance: "none", font: expect.stringContaining("Archivo"), chevron: true });
  expect(await look(size)).toEqual(filter);
  const row = await box(s.page.locator(".sp-row", { has: size }));
  const b = await box(size);
  expect(b.x + b.width).toBeLessThanOrEqual(row.x + row.width);
});
