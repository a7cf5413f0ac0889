// Builds the keystroke page, opens it in Debian's Chromium and prints `keystroke_ms <median>`
// (and `filter_sort_ms <median>`, the part of it spent filtering and sorting).
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const here = fileURLToPath(new URL(".", import.meta.url));
const web = fileURLToPath(new URL("../../app/web/", import.meta.url));
const require = createRequire(web + "package.json");
const { build } = await import(require.resolve("vite"));
const playwright = await import(require.resolve("playwright-core"));
const chromium = playwright.chromium ?? playwright.default.chromium;
const presetModule = await import(require.resolve("@preact/preset-vite"));
const preact = presetModule.default.default ?? presetModule.default;

/** The page's own bare imports (preact) resolve as the interface's do. */
const fromWeb = {
  name: "resolve-from-web",
  enforce: "pre",
  resolveId(source, importer, options) {
    if (!importer?.startsWith(here) || /^[./]/.test(source) || source.startsWith("@web/")) return null;
    return this.resolve(source, web + "src/main.tsx", { ...options, skipSelf: true });
  },
};

const SERVERS = Number(process.env.SERVERS ?? 50_000);
const TIMEOUT_MS = 180_000;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2" };

const out = mkdtempSync(join(tmpdir(), "tarnwick-bench-list-"));
const profile = mkdtempSync(join(tmpdir(), "tarnwick-bench-profile-"));
let server;
let browser;
try {
  await build({
    configFile: false,
    root: here,
    base: "./",
    logLevel: "warn",
    publicDir: false,
    plugins: [fromWeb, preact()],
    resolve: { alias: { "@web": web + "src" } },
    define: { __BACKEND_PUBLIC__: JSON.stringify("http://127.0.0.1:8787") },
    build: { outDir: out, emptyOutDir: true, target: "es2022" },
  });
  server = createServer((req, res) => {
    const asked = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    const path = asked === "/" ? "index.html" : asked;
    try {
      const body = readFileSync(join(out, path));
      res.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}/?servers=${SERVERS}`;

  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
    viewport: { width: 1440, height: 900 },
  });
  const page = browser.pages()[0] ?? (await browser.newPage());
  page.on("pageerror", (e) => console.error(`bench page: ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.keystrokeSamples !== undefined, null, { timeout: TIMEOUT_MS, polling: 200 });
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const { keystrokes, filters } = await page.evaluate(() => ({ keystrokes: window.keystrokeSamples, filters: window.filterSamples }));
  console.log(`keystroke_ms ${median(keystrokes).toFixed(2)}`);
  console.log(`filter_sort_ms ${median(filters).toFixed(2)}`);
} finally {
  await browser?.close();
  server?.close();
  rmSync(out, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
