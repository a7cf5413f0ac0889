// At the window's first size (1440 × 900) and its minimum (1100 × 680) the dialogs and panels
// fit, texts keep to their lines and the dropdowns look alike.
import jpeg from "jpeg-js";
import type { Locator, Page } from "playwright-core";
import { expect, test } from "vitest";
import { pastWelcome, useBrowser } from "./browser";

const browser = useBrowser();
const MIN = { width: 1100, height: 680 };
const SIZES = [{ width: 1440, height: 900 }, MIN];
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

test("the filter panel keeps its fields clear of the scrollbar", async () => {
  const s = browser();
  await s.page.setViewportSize(MIN);
  await pastWelcome(s, "?fixture");
  const panel = s.page.locator(".filters .f-body");
  const scrolls = await panel.evaluate((f) => f.scrollHeight > f.clientHeight);
  expect(scrolls).toBe(true); // the short window is the case that matters
  const edge = await panel.evaluate((f) => f.getBoundingClientRect().left + f.clientLeft + f.clientWidth);
  for (const field of await s.page.locator(".filters .search, .filters select.dd").all()) {
    const b = await box(field);
    expect(b.x + b.width).toBeLessThanOrEqual(edge - SCROLLBAR_LANE);
  }
});

test.each(SIZES)("with DayZ not found, each tick keeps its label on one line and the hint beside or below it at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture&nogame");
  await s.page.locator(".filters .cb-hint").waitFor();
  const ticks = await s.page.locator(".filters .f-body").evaluate((panel) => {
    const edge = panel.getBoundingClientRect().left + panel.clientLeft + panel.clientWidth;
    // The boxes a text is drawn in: more than one height means it wrapped.
    const text = (e: Element | null) => {
      if (!e) return null;
      const range = document.createRange();
      range.selectNodeContents(e);
      const boxes = [...range.getClientRects()].filter((r) => r.width > 0);
      return {
        lines: new Set(boxes.map((r) => Math.round(r.top))).size,
        left: Math.min(...boxes.map((r) => r.left)),
        right: Math.max(...boxes.map((r) => r.right)),
        top: Math.min(...boxes.map((r) => r.top)),
        bottom: Math.max(...boxes.map((r) => r.bottom)),
      };
    };
    return [...panel.querySelectorAll(".cb")].map((tick) => ({ name: tick.querySelector(".cb-t")!.textContent!, label: text(tick.querySelector(".cb-t"))!, hint: text(tick.querySelector(".cb-hint")), edge }));
  });
  const hinted = ticks.filter((t) => t.hint);
  expect(hinted.map((t) => t.name)).toEqual(["Same version as me"]);
  expect(ticks.filter((t) => t.label.lines !== 1).map((t) => t.name)).toEqual([]);
  for (const { label, hint, edge } of hinted) {
    expect(hint!.lines).toBe(1);
    const beside = Math.abs(hint!.top - label.top) < 4 && hint!.left >= label.right;
    const below = hint!.top >= label.bottom - 1 && Math.abs(hint!.left - label.left) <= 1;
    expect(beside || below).toBe(true);
    expect(Math.max(label.right, hint!.right)).toBeLessThanOrEqual(edge - SCROLLBAR_LANE);
  }
});

test.each(SIZES)("the search hint shows whole, for all servers, favourites and played on, at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture");
  const search = s.page.locator(".search-t");
  const tick = (label: string) => s.page.locator(".filters .cb", { hasText: label }).click();
  const hints: [string, () => Promise<unknown>][] = [
    ["Search all servers: name, IP, mod", async () => {}],
    ["Search favourites: name, IP, mod", () => tick("Favourites only")],
    [
      "Search played on: name, IP, mod",
      async () => {
        await tick("Favourites only");
        await tick("Played on");
      },
    ],
  ];
  for (const [hint, choose] of hints) {
    await choose();
    expect(await search.getAttribute("placeholder")).toBe(hint);
    const { width, room } = await search.evaluate((input, text) => {
      const cs = getComputedStyle(input, "::placeholder");
      const pen = document.createElement("canvas").getContext("2d")!;
      pen.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      const own = getComputedStyle(input);
      return { width: pen.measureText(text).width, room: input.clientWidth - parseFloat(own.paddingLeft) - parseFloat(own.paddingRight) };
    }, hint);
    expect(width).toBeLessThanOrEqual(room);
    // What is drawn spans the whole hint: the engine keeps no room of its own that would cut it.
    const [first, last] = await drawnColumns(search);
    expect(last + 1 - first).toBeGreaterThanOrEqual(width - 3);
  }
});

test.each(SIZES)("while a search is on, the panel says its other filters are off and shows them so, at $width × $height", async (size) => {
  const s = browser();
  const { page } = s;
  await page.setViewportSize(size);
  await pastWelcome(s, "?fixture");
  const panel = page.locator(".filters");
  const map = page.getByRole("combobox", { name: "Map" });
  await map.selectOption("Livonia");
  await panel.locator(".cb", { hasText: "Has players" }).click();
  const maps = () => page.locator(".tbody .tr .c-map").allTextContents();
  await expect.poll(async () => new Set(await maps())).toEqual(new Set(["Livonia"]));

  await page.locator(".search-t").fill("chernarus");
  const note = panel.getByRole("status");
  await note.waitFor();
  expect(await note.textContent()).toBe("The dimmed filters are off while you search.");
  // The search found its servers, whatever the map says.
  await expect.poll(async () => (await maps()).includes("Chernarus")).toBe(true);

  const look = await panel.locator(".f-body").evaluate((p) => {
    const edge = p.getBoundingClientRect().left + p.clientLeft + p.clientWidth;
    const note = p.querySelector<HTMLElement>(".f-waits")!;
    const n = note.getBoundingClientRect();
    const drawn = (e: Element) => {
      const cs = getComputedStyle(e);
      return { opacity: Number(cs.opacity), colour: cs.color, border: cs.borderColor };
    };
    const select = p.querySelector("select[aria-label=Map]")!;
    const tick = (label: string) => [...p.querySelectorAll(".cb")].find((c) => c.querySelector(".cb-t")!.textContent === label)!;
    return {
      noteInside: n.left >= p.getBoundingClientRect().left && n.right <= edge - 8 && note.scrollWidth <= note.clientWidth,
      noteShown: n.height > 0 && n.top >= 0 && n.bottom <= innerHeight,
      mapRow: drawn(select.closest(".dd-row")!).opacity,
      mapSelect: drawn(select),
      accent: getComputedStyle(document.documentElement).getPropertyValue("--accent").trim(),
      hasPlayers: drawn(tick("Has players")).opacity,
      hasPlayersBox: drawn(tick("Has players").querySelector(".cb-box")!),
      favourites: drawn(tick("Favourites only")).opacity,
      // Under the fields, which scroll, Reset filters stays whole in view.
      resetShown: ((reset: Element) => {
        const r = reset.getBoundingClientRect();
        return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight && document.elementFromPoint(r.left + r.width / 2, r.bottom - 2) === reset;
      })(document.querySelector(".filters .reset")!),
    };
  });
  expect(look).toMatchObject({ noteInside: true, noteShown: true, favourites: 1, resetShown: true });
  expect(look.mapRow).toBeLessThan(0.6);
  expect(look.hasPlayers).toBeLessThan(0.6);
  // What they hold is no longer drawn in the accent that marks a filter narrowing the list.
  const accent = await page.evaluate((c) => {
    const e = document.createElement("span");
    e.style.color = c;
    document.body.append(e);
    const rgb = getComputedStyle(e).color;
    e.remove();
    return rgb;
  }, look.accent);
  expect([look.mapSelect.border, look.hasPlayersBox.border]).not.toContain(accent);
  expect(await map.inputValue()).toBe("Livonia");

  // Cleared, the search gives the filters back as they were.
  await page.locator(".search-t").press("Escape");
  await note.waitFor({ state: "detached" });
  await expect.poll(async () => new Set(await maps())).toEqual(new Set(["Livonia"]));
  expect(await panel.locator(".waits").count()).toBe(0);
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

/**
 * The list header's pieces as drawn: the ones that wrap a text onto a second line, the ones that
 * reach past the header's content box, and the texts cut short with their titles.
 */
function headerPieces(page: Page) {
  return page.locator(".lp-h").evaluate((h) => {
    const right = h.getBoundingClientRect().right - parseFloat(getComputedStyle(h).paddingRight);
    const shown = [...h.querySelectorAll<HTMLElement>(".po-n, .po-live, .po-t, .stale-t, .cg-t, .cg .gbtn, .vtab, .lp-hr > .btn, .lp-hr > .gbtn")].filter(
      (e) => e.getClientRects().length > 0,
    );
    // A text node that wraps is drawn in boxes at more than one height (one cut short may be
    // drawn in several boxes, all on its line).
    const lines = (e: HTMLElement) => {
      const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
      let most = 0;
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(t);
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
        most = Math.max(most, tops.size);
      }
      return most;
    };
    const name = (e: HTMLElement) => e.textContent!.trim() || e.getAttribute("aria-label") || e.className;
    return {
      wrapped: shown.filter((e) => lines(e) > 1).map(name),
      outside: shown.filter((e) => e.getBoundingClientRect().right > right + 0.5).map(name),
      cut: shown.filter((e) => e.scrollWidth > e.clientWidth).map((e) => ({ text: e.textContent!.trim(), title: e.title })),
      live: h.querySelector(".po-lw")!.getClientRects().length > 0,
    };
  });
}

test.each(SIZES)("while DayZ runs, the list header's pieces keep inside it, and Close DayZ's question shows whole, at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture&running");
  const note = s.page.locator(".lp-h .stale");
  await note.locator(".cg.compact").waitFor();
  const wide = size.width === 1440;

  const idle = await headerPieces(s.page);
  expect(idle).toMatchObject({ wrapped: [], outside: [], cut: [], live: wide });
  expect(await note.textContent()).toBe("Pings paused while DayZ is running Close DayZ");
  // Shortened to its icon, the button keeps its name and title.
  const direct = s.page.getByRole("button", { name: "Direct connect" });
  expect(await direct.getAttribute("title")).toBe("Join a server by its IP address");

  // The question takes the note's place; where one line can't hold it, it takes two, never
  // losing its end.
  await s.page.getByRole("button", { name: "Close DayZ" }).click();
  await note.locator(".cg[role=group]").waitFor();
  const asking = await headerPieces(s.page);
  const question = "Close DayZ? Anything not saved in-game is lost.";
  expect(asking).toMatchObject({ wrapped: wide ? [] : [question], outside: [], cut: [] });
  const q = note.getByText(question);
  expect(await q.isVisible()).toBe(true);
  expect(await q.evaluate((e) => e.scrollHeight <= e.clientHeight)).toBe(true);
  expect(await note.locator(".stale-t").isVisible()).toBe(false);

  // The preview's game ends with it, and the note says what it says without a game.
  await s.page.getByRole("button", { name: "Close it" }).click();
  await note.getByText("Sample list (development)").waitFor();
});

test.each(SIZES)("the installed mods table keeps its last column inside the panel at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture&page=mods");
  await s.page.locator(".md-tb .md-tr").first().waitFor();
  const fit = await s.page.locator(".md-inst").evaluate((panel) => {
    const edge = panel.getBoundingClientRect().left + panel.clientLeft + panel.clientWidth;
    const body = panel.querySelector(".md-tb")!;
    return {
      rows: panel.querySelectorAll(".md-tr").length,
      past: [...panel.querySelectorAll(".md-tr")].filter((row) => row.lastElementChild!.getBoundingClientRect().right > edge + 0.5).length,
      sideways: body.scrollWidth > body.clientWidth,
    };
  });
  expect(fit.rows).toBeGreaterThan(2);
  expect(fit).toMatchObject({ past: 0, sideways: false });
});

test.each(SIZES)("the Report a problem dialog holds its text box at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture");
  await s.page.locator(".side .promote", { hasText: "Report a problem" }).click();
  const dialog = s.page.getByRole("dialog", { name: "Report a problem" });
  const text = dialog.getByRole("textbox", { name: "What went wrong" });
  const d = await box(dialog);
  const padding = await dialog.evaluate((e) => parseFloat(getComputedStyle(e).paddingRight));
  const t = await box(text);
  expect(t.x + t.width).toBeLessThanOrEqual(d.x + d.width - padding + 0.5);
});

test.each(SIZES)("the report box's grip makes it taller only while the dialog fits the window, Cancel and Send on screen, at $width × $height", async (size) => {
  const s = browser();
  const { page } = s;
  await page.setViewportSize(size);
  await pastWelcome(s, "?fixture");
  await page.locator(".side .promote", { hasText: "Report a problem" }).click();
  const dialog = page.getByRole("dialog", { name: "Report a problem" });
  const text = dialog.getByRole("textbox", { name: "What went wrong" });
  const before = await box(text);
  const onScreen = async () => {
    const d = await box(dialog);
    const buttons = [await box(dialog.getByRole("button", { name: "Cancel" })), await box(dialog.getByRole("button", { name: "Send" }))];
    return {
      dialog: d.y >= 0 && d.y + d.height <= size.height,
      buttons: buttons.every((b) => b.y >= 0 && b.y + b.height <= size.height),
      // Nothing of it is hidden below a scroll either.
      whole: await dialog.evaluate((e) => e.scrollHeight <= e.clientHeight),
    };
  };
  const drag = async (from: { x: number; y: number }, toY: number) => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x, toY, { steps: 8 });
    await page.mouse.up();
  };
  const grip = (b: { x: number; y: number; width: number; height: number }) => ({ x: b.x + b.width - 3, y: b.y + b.height - 3 });

  // The grip pulled far past the window's foot.
  await drag(grip(before), size.height + 300);
  const grown = await box(text);
  expect(grown.height).toBeGreaterThan(before.height + 100);
  expect(await onScreen()).toEqual({ dialog: true, buttons: true, whole: true });
  // A reason line that comes after takes its room from the box.
  await dialog.getByRole("button", { name: "Send" }).click();
  await dialog.getByText("Write what went wrong first.").waitFor();
  expect(await onScreen()).toEqual({ dialog: true, buttons: true, whole: true });

  // Pulled back up, the box follows at once: the grip has no slack to take in first.
  const full = await box(text);
  await drag(grip(full), full.y + full.height - 3 - 100);
  expect(Math.abs((await box(text)).height - (full.height - 100))).toBeLessThanOrEqual(2);
});

test.each(SIZES)("the dropdowns ask for the dark scheme, so their lists open dark, at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture");
  const schemes = async () => s.page.locator("select").evaluateAll((all) => all.map((e) => getComputedStyle(e).colorScheme));
  const filters = await schemes();
  expect(filters.length).toBeGreaterThan(2);
  await s.page.locator(".me").click();
  await s.page.getByRole("combobox", { name: "Game window size" }).waitFor();
  expect([...filters, ...(await schemes())].filter((scheme) => scheme !== "dark")).toEqual([]);
});

/** The tooltip boxes on screen, with their text and whether they stay inside the window. */
function shownTips(page: Page) {
  return page.locator(".tip").evaluateAll((tips) =>
    tips
      .filter((t) => t.getClientRects().length > 0)
      .map((t) => {
        const b = t.getBoundingClientRect();
        return { text: t.textContent, inside: b.left >= 0 && b.top >= 0 && b.right <= innerWidth && b.bottom <= innerHeight };
      }),
  );
}

test.each(SIZES)("over the drawer's edge a tooltip holds its element's title, inside the window, at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture&open=0");
  const drawer = s.page.locator(".dr");
  const address = drawer.locator(".dr-addr");
  await address.waitFor();
  const a = await box(address);
  await s.page.mouse.move(a.x + 4, a.y + a.height / 2);
  await s.page.locator(".tip").waitFor();
  expect(await shownTips(s.page)).toEqual([{ text: "Click to copy", inside: true }]);
  const d = await box(drawer);
  await s.page.mouse.move(d.x - 20, d.y + d.height / 2);
  await s.page.locator(".tip").waitFor({ state: "hidden" });
});

test.each(SIZES)("a Restore button's tooltip goes with its row at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture&page=mods&mt=removed");
  const rows = s.page.locator(".md-rr");
  await rows.first().waitFor();
  const count = await rows.count();
  const restore = rows.last().getByRole("button", { name: "Restore" });
  await restore.hover();
  await s.page.locator(".tip").waitFor();
  expect(await shownTips(s.page)).toEqual([{ text: "Subscribe again and download it back", inside: true }]);
  // Pressed without a pointer press, so the pointer rests on it while the row goes.
  await restore.evaluate((b: HTMLButtonElement) => b.click());
  await s.page.waitForFunction((n) => document.querySelectorAll(".md-rr").length === n - 1, count);
  expect(await shownTips(s.page)).toEqual([]);
});

test.each(SIZES)("the drawer's Close DayZ question keeps its sentence and each button on one line at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  await pastWelcome(s, "?fixture=50&nobackend&running&open=0");
  const drawer = s.page.locator(".dr");
  // While DayZ runs the drawer starts no join: it says why, and offers to close DayZ first.
  expect(await drawer.locator(".dr-go").isDisabled()).toBe(true);
  const panel = drawer.locator(".dr-game");
  await panel.getByText("DayZ is running, and Tarnwick can't tell which server it's on. To join from here, close it first.").waitFor();
  await panel.getByRole("button", { name: "Close DayZ" }).click();
  const question = panel.locator(".cg[role=group]");
  await question.waitFor();
  const drawn = await question.evaluate((group) => {
    // The heights at which a text is drawn: more than one means it wrapped.
    const lines = (e: Element) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
    };
    const box = group.closest(".dr-game")!;
    const right = box.getBoundingClientRect().right - parseFloat(getComputedStyle(box).paddingRight);
    return [...group.children].map((e) => ({
      text: e.textContent,
      lines: lines(e),
      height: e.getBoundingClientRect().height,
      inside: e.getBoundingClientRect().right <= right + 0.5,
    }));
  });
  expect(drawn.map(({ text, lines, inside }) => ({ text, lines, inside }))).toEqual([
    { text: "Close DayZ? Anything not saved in-game is lost.", lines: 1, inside: true },
    { text: "Close it", lines: 1, inside: true },
    { text: "Cancel", lines: 1, inside: true },
  ]);
  expect(drawn[1].height).toBe(drawn[2].height);
});

test.each(SIZES)("the drawer's facts line breaks only between facts at $width × $height", async (size) => {
  const s = browser();
  await s.page.setViewportSize(size);
  // A row whose facts hold a clock, so that every kind of fact is on the line once its ping has
  // come: the preview answers the drawer's server a moment after it opens, later on a busy machine.
  let facts = s.page.locator(".dr-facts");
  for (let n = 0; ; n++) {
    await pastWelcome(s, `?fixture=50&nobackend&open=${n}`);
    facts = s.page.locator(".dr-facts");
    await facts.waitFor();
    if (/(Day|Night) \d/.test((await facts.textContent())!)) break;
    expect(n).toBeLessThan(20);
  }
  await s.page.waitForFunction(() => /\d ms/.test(document.querySelector(".dr-facts")?.textContent ?? ""));
  // The sample's names and figures decide where the drawer's own width breaks the line; a
  // narrower line moves the break across every fact in turn.
  const split = await facts.evaluate((line: HTMLElement) => {
    const FACT = /\d+ ms|(?:Day|Night) \d\d:\d\d|DayZ \d+\.\d+/g;
    const broken = new Set<string>();
    const full = line.getBoundingClientRect().width;
    for (let width = Math.floor(full); width >= 120; width -= 2) {
      line.style.width = `${width}px`;
      // Every character with the height it is drawn at.
      const chars: { c: string; top: number }[] = [];
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      const range = document.createRange();
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        for (let i = 0; i < t.textContent!.length; i++) {
          range.setStart(t, i);
          range.setEnd(t, i + 1);
          const r = [...range.getClientRects()].find((b) => b.width > 0);
          chars.push({ c: t.textContent![i], top: r ? Math.round(r.top) : NaN });
        }
      }
      const text = chars.map((ch) => ch.c).join("");
      for (const m of text.matchAll(FACT)) {
        const tops = new Set(chars.slice(m.index, m.index + m[0].length).filter((ch) => ch.c !== " ").map((ch) => ch.top));
        if (tops.size > 1) broken.add(`${m[0]} at ${width}px`);
      }
    }
    line.style.width = "";
    return [...broken];
  });
  expect(split).toEqual([]);
});
