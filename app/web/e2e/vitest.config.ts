import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import { HANG_MS } from "./hang.ts";

// A browser test counts as two cores, as a window test does: one file at a
// time on two cores, four on eight. scripts/run-tests says how many cores the
// run has; otherwise the ones this process may use.
const cores = Number(process.env.TARNWICK_TEST_JOBS) || availableParallelism();

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    globalSetup: ["e2e/server.ts"],
    // A test waits for several things, each up to HANG_MS on a loaded machine.
    testTimeout: 5 * HANG_MS,
    hookTimeout: 2 * HANG_MS,
    maxWorkers: Math.max(1, Math.floor(cores / 2)),
  },
});
