// Builds the Mods page benchmark, opens it in Debian's Chromium and prints `rows_ms <median>`
// and `treemap_ms <median>`.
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

const TIMEOUT_MS = 180_000;
const TYPES = { ".html": "text/html", ".js": "text/javascript" };

const out = mkdtempSync(join(tmpdir(), "tarnwick-bench-mods-"));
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
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  const page = browser.pages()[0] ?? (await browser.newPage());
  page.on("pageerror", (e) => console.error(`bench page: ${e.message}`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.rowsSamples !== undefined, null, { timeout: TIMEOUT_MS, polling: 200 });
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const { rows, treemap } = await page.evaluate(() => ({ rows: window.rowsSamples, treemap: window.treemapSamples }));
  console.log(`rows_ms ${median(rows).toFixed(2)}`);
  console.log(`treemap_ms ${median(treemap).toFixed(2)}`);
} finally {
  await browser?.close();
  server?.close();
  rmSync(out, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
