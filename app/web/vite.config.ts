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

export default defineConfig({
  plugins: [preact(), pictures()],
  // Assets are served from memory under the page's own origin: relative paths only.
  base: "./",
  publicDir,
  build: { outDir: "dist", emptyOutDir: true, target: "es2022", assetsInlineLimit: 0 },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
  },
});
