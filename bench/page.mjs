// The browser half of the page benchmarks: builds a page with Vite against the interface's
// sources and build settings, serves it on loopback, opens it in Debian's Chromium, waits for the
// samples the page leaves on `window` and prints the median of each as `name value`. An error the
// page throws ends the run at once.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

export const web = fileURLToPath(new URL("../app/web/", import.meta.url));
/** Resolves packages as the interface does: the benchmarks use its node_modules. */
export const requireWeb = createRequire(web + "package.json");

const TIMEOUT_MS = 180_000;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2" };

/**
 * @param {{ root: string, name: string, samples: Record<string, string>, plugins?: any[], search?: string, viewport?: { width: number, height: number } }} opts
 *   `samples` maps each printed name to the `window` property that holds its samples; the page
 *   sets the first one last, once every sample is taken.
 */
export async function benchPage({ root, name, samples, plugins = [], search = "", viewport }) {
  const { build, runnerImport } = await import(requireWeb.resolve("vite"));
  // The defines and aliases the interface's code relies on, from where its own Vite config takes them.
  const { module: { interfaceBuild } } = await runnerImport(web + "tools/interfaceBuild.ts");
  const playwright = await import(requireWeb.resolve("playwright-core"));
  const chromium = playwright.chromium ?? playwright.default.chromium;

  const out = mkdtempSync(join(tmpdir(), `tarnwick-bench-${name}-`));
  const profile = mkdtempSync(join(tmpdir(), "tarnwick-bench-profile-"));
  let server;
  let browser;
  try {
    await build({
      configFile: false,
      root,
      base: "./",
      logLevel: "warn",
      publicDir: false,
      plugins,
      resolve: { alias: { ...interfaceBuild.resolve.alias, "@web": web + "src" } },
      define: interfaceBuild.define,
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
      ...(viewport ? { viewport } : {}),
    });
    const page = browser.pages()[0] ?? (await browser.newPage());
    // A page that throws takes no more samples: waiting out the limit would only hide why.
    const thrown = new Promise((_, reject) => page.on("pageerror", (e) => reject(new Error(`bench page: ${e.message}`))));
    thrown.catch(() => {});
    await page.goto(`http://127.0.0.1:${server.address().port}/${search}`);
    const names = Object.values(samples);
    await Promise.race([
      page.waitForFunction((last) => window[last] !== undefined, names[0], { timeout: TIMEOUT_MS, polling: 200 }),
      thrown,
    ]);
    const got = await page.evaluate((props) => props.map((p) => window[p]), names);
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
    Object.keys(samples).forEach((printed, k) => console.log(`${printed} ${median(got[k]).toFixed(2)}`));
  } finally {
    await browser?.close();
    server?.close();
    rmSync(out, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
}
