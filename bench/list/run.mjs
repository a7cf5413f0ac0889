// Builds the keystroke page, opens it in Debian's Chromium and prints `keystroke_ms <median>`
// (and `filter_sort_ms <median>`, the part of it spent filtering and sorting), and
// `resort_ms <median>`, a re-sort after a round of live answers with the table drawn.
import { fileURLToPath } from "node:url";
import { benchPage, requireWeb, web } from "../page.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const presetModule = await import(requireWeb.resolve("@preact/preset-vite"));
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
const ROUNDS = Number(process.env.RUNS ?? 5);

await benchPage({
  root: here,
  name: "list",
  samples: { keystroke_ms: "keystrokeSamples", filter_sort_ms: "filterSamples", resort_ms: "resortSamples" },
  plugins: [fromWeb, preact()],
  search: `?servers=${SERVERS}&rounds=${ROUNDS}`,
  viewport: { width: 1440, height: 900 },
});
