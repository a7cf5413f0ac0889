// The dev backend for browser tests: one per test file on a free loopback port, with a scenario
// (its own address, fault rules and request log) per test.
import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { HANG_MS } from "./hang";

const START = fileURLToPath(new URL("../../../tools/devserver/start", import.meta.url));
const LISTENING = /devserver listening on (http:\/\/\S+)/;

export interface DevBackend {
  /** The server's own address, for control calls. */
  root: string;
  /** Makes a scenario with these fault rules and answers its base address. */
  scenario(id: string, rules?: unknown[]): Promise<string>;
  requests(id: string): Promise<{ method: string; path: string }[]>;
  /** Moves the world on by n ticks. */
  tick(count: number): Promise<number>;
  /** A public document as the backend serves it now. */
  get<T>(path: string): Promise<T>;
  stop(): void;
}

export async function startDevBackend(...args: string[]): Promise<DevBackend> {
  const child: ChildProcess = spawn(START, ["--port", "0", "--tick-ms", "0", ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const root = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the dev backend did not start")), HANG_MS);
    child.once("exit", (code) => reject(new Error(`the dev backend exited with ${code}`)));
    createInterface({ input: child.stdout! }).on("line", (line) => {
      const m = LISTENING.exec(line);
      if (!m) return;
      clearTimeout(timer);
      resolve(m[1]);
    });
  });
  const control = async (path: string, method: string, body?: unknown) => {
    const res = await fetch(`${root}/_control/${path}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    if (!res.ok) throw new Error(`control ${path}: HTTP ${res.status}`);
    return res.json();
  };
  return {
    root,
    async scenario(id, rules = []) {
      await control(`scenarios/${id}`, "PUT", { rules });
      return `${root}/_s/${id}`;
    },
    requests: (id) => control(`scenarios/${id}/requests`, "GET"),
    tick: async (count) => (await control("tick", "POST", { count })).tick,
    get: async (path) => (await fetch(root + path)).json(),
    stop: () => child.kill("SIGTERM"),
  };
}
