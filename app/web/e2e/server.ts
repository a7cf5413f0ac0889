// Starts Vite's dev server on a loopback port of its own choosing for the browser tests and stops it after.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";
import { HANG_MS } from "./hang";

const webDir = fileURLToPath(new URL("..", import.meta.url));
// Vite prints where it listens ("Local:   http://127.0.0.1:PORT/"), maybe in colour.
const LISTENING = /Local:\s+(http:\/\/127\.0\.0\.1:\d+\/)/;
const COLOUR = /\x1b\[[0-9;]*m/g;

// The address Vite took: it binds port 0 itself, so no other run can take the
// port between a pick and the bind.
function listeningAt(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("vite did not say where it listens")), HANG_MS);
    child.once("exit", (code) => reject(new Error(`vite exited with ${code}`)));
    // Read to the end, so that Vite never blocks on a full pipe.
    createInterface({ input: child.stdout! }).on("line", (line) => {
      const m = LISTENING.exec(line.replace(COLOUR, ""));
      if (!m) return;
      clearTimeout(timer);
      resolve(m[1]);
    });
  });
}

async function waitForServer(url: string, child: ChildProcess): Promise<void> {
  const deadline = Date.now() + HANG_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`vite exited with ${child.exitCode}`);
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not answering yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`vite did not answer at ${url}`);
}

export default async function setup(project: TestProject) {
  // Vite itself, not an npx wrapper: stopping a wrapper would leave the server running.
  const child = spawn(`${webDir}node_modules/.bin/vite`, ["--port", "0", "--host", "127.0.0.1"], {
    cwd: webDir,
    detached: true,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const stop = () => {
    try {
      process.kill(-child.pid!, "SIGTERM");
    } catch {
      // already gone
    }
  };
  process.once("exit", stop);
  const url = await listeningAt(child);
  await waitForServer(url, child);
  project.provide("baseUrl", url);
  return stop;
}

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
  }
}
