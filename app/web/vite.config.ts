import { defineConfig, type Plugin } from "vitest/config";
import preact from "@preact/preset-vite";
import { fileURLToPath } from "node:url";
import { makePictures } from "./tools/pictures.ts";

const publicDir = fileURLToPath(new URL("./public", import.meta.url));

/** Flags and scene pictures are made before Vite copies or serves the public folder. */
function pictures(): Plugin {
  return {
    name: "tarnwick-pictures",
    async buildStart() {
      await makePictures(publicDir);
    },
  };
}

// The product's web site, for the join links owners share and the server check page.
const SITE_PUBLIC = process.env.TARNWICK_SITE_URL || "https://tarnwick.app";
// The system the page is built for ("linux" or "windows"): texts that name the system's own parts
// follow it. The program's build sets it; the preview is the Linux page.
const TARGET_OS = process.env.TARNWICK_TARGET_OS || "linux";

export default defineConfig({
  plugins: [preact(), pictures()],
  // Assets are served from memory under the page's own origin: relative paths only.
  base: "./",
  publicDir,
  // The words naming the system's own parts: the file of the target system only.
  resolve: { alias: { "#system-words": fileURLToPath(new URL(`./src/shell/words_${TARGET_OS}.ts`, import.meta.url)) } },
  define: { __SITE_PUBLIC__: JSON.stringify(SITE_PUBLIC), __TARGET_OS__: JSON.stringify(TARGET_OS) },
  build: { outDir: "dist", emptyOutDir: true, target: "es2022", assetsInlineLimit: 0 },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    // A test that renders the whole frame imports most of the interface first;
    // on a busy machine that alone can pass vitest's default 5 s.
    testTimeout: 20_000,
  },
});
