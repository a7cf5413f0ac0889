// The build settings the interface's code relies on wherever it is built: by its own Vite config
// and by the page benchmarks (bench/page.mjs), which build pages from the same sources. A setting
// that code needs belongs here, not in one of the two alone.
import { fileURLToPath } from "node:url";

// The product's web site, for the join links owners share and the server check page.
const SITE_PUBLIC = process.env.TARNWICK_SITE_URL || "https://tarnwick.app";
// The system the page is built for ("linux" or "windows"): texts that name the system's own parts
// follow it. The program's build sets it; the preview is the Linux page.
const TARGET_OS = process.env.TARNWICK_TARGET_OS || "linux";

export const interfaceBuild = {
  // The words naming the system's own parts: the file of the target system only.
  resolve: { alias: { "#system-words": fileURLToPath(new URL(`../src/shell/words_${TARGET_OS}.ts`, import.meta.url)) } },
  define: { __SITE_PUBLIC__: JSON.stringify(SITE_PUBLIC), __TARGET_OS__: JSON.stringify(TARGET_OS) },
};
