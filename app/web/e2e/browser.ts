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
