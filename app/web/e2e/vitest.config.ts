import { defineConfig } from "vitest/config";
import { HANG_MS } from "./hang.ts";

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    globalSetup: ["e2e/server.ts"],
    // A test waits for several things, each up to HANG_MS on a loaded machine.
    testTimeout: 5 * HANG_MS,
    hookTimeout: 2 * HANG_MS,
    fileParallelism: false,
  },
});
