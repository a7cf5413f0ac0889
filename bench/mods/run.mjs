// Builds the Mods page benchmark, opens it in Debian's Chromium and prints `rows_ms <median>`
// and `treemap_ms <median>`.
import { fileURLToPath } from "node:url";
import { benchPage } from "../page.mjs";

const SERVERS = Number(process.env.SERVERS ?? 20_000);
const ROUNDS = Number(process.env.RUNS ?? 20);

await benchPage({
  root: fileURLToPath(new URL(".", import.meta.url)),
  name: "mods",
  samples: { rows_ms: "rowsSamples", treemap_ms: "treemapSamples" },
  search: `?servers=${SERVERS}&rounds=${ROUNDS}`,
});
