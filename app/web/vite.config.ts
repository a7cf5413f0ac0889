import { defineConfig, type Plugin } from "vitest/config";
import preact from "@preact/preset-vite";
import { fileURLToPath } from "node:url";
import { makePictures } from "./tools/pictures.ts";
import { interfaceBuild } from "./tools/interfaceBuild.ts";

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

export default defineConfig({
  plugins: [preact(), pictures()],
  // Assets are served from memory under the page's own origin: relative paths only.
  base: "./",
  publicDir,
  // The site's address, the target system and its words: shared with the page benchmarks.
  resolve: interfaceBuild.resolve,
  define: interfaceBuild.define,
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
