// Debian's Chromium through playwright-core: headless, a fresh profile per test, no downloads.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterEach, beforeEach, inject } from "vitest";
import { HANG_MS } from "./hang";

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

export interface Session {
  context: BrowserContext;
  page: Page;
  /** The preview's address with the given query text. */
  url: (query?: string) => string;
  /** Console lines the page wrote, as "type: text". */
  console: string[];
}

/** Gives every test a fresh browser profile (so empty local storage) and closes it after. */
export function useBrowser(): () => Session {
  let session: Session | null = null;
  let profile = "";
  beforeEach(async () => {
    profile = mkdtempSync(join(tmpdir(), "tarnwick-e2e-"));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: { width: 1440, height: 900 },
    });
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(HANG_MS);
    const lines: string[] = [];
    page.on("console", (m) => lines.push(`${m.type()}: ${m.text()}`));
    const base = inject("baseUrl");
    session = { context, page, url: (query = "") => base + query, console: lines };
  });
  afterEach(async () => {
    await session?.context.close();
    session = null;
    rmSync(profile, { recursive: true, force: true });
  });
  return () => session!;
}

export const PREFS_KEY = "tarnwick.prefs.v1";

/** The stored preference record, parsed (null when none is stored). */
export async function storedPrefs(s: Session) {
  return s.page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null"), PREFS_KEY);
}

/** Opens the preview with the first-run welcome already done. */
export async function pastWelcome(s: Session, query = "") {
  await s.page.addInitScript((key) => {
    if (!localStorage.getItem(key)) localStorage.setItem(key, JSON.stringify({ welcomed: true }));
  }, PREFS_KEY);
  await s.page.goto(s.url(query));
  await s.page.locator(".side").waitFor();
}

/**
 * From here on the page's time moves only when a test moves it: an installed clock otherwise runs
 * on with the real one, and on a loaded machine the seconds between two steps add polls. The clock
 * stops a moment ahead of the page's time, as it can't go back; a machine slow enough to pass that
 * moment before the pause arrives gets a longer one.
 */
export async function pauseClock(s: Session) {
  for (const ahead of [20, 200, 2_000]) {
    const now = await s.page.evaluate(() => Date.now());
    try {
      await s.page.clock.pauseAt(now + ahead);
      return;
    } catch (e) {
      if (!String(e).includes("to the past") || ahead === 2_000) throw e;
    }
  }
}
