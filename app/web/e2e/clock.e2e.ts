// The demo world's list and its fake game servers keep one in-game clock: a row read from the
// dev backend's list and run on by the interface's clock reads, at its server's first live
// answer, what that answer says, within a minute. The fake servers answer on loopback ports of
// their own, each under the key the list gives its server.
import { spawn, type ChildProcess } from "node:child_process";
import dgram from "node:dgram";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { afterAll, expect, test } from "vitest";
import { inGameMinutes, isNight, readModsDictionary, readSnapshot } from "../src/list/formats";
import { applyLive } from "../src/list/live";
import { startDevBackend, type DevBackend } from "./devserver";
import { HANG_MS } from "./hang";

const ROOT = fileURLToPath(new URL("../../../", import.meta.url));
const DEMO_WORLD = join(ROOT, "tools/demo_world/demo_world.py");
const FAKE_SERVERS = join(ROOT, process.env.BUILD ?? "build", "bin/tarnwick-fake-servers");

const work = mkdtempSync(join(tmpdir(), "tarnwick-clock."));
const stops: (() => void)[] = [];
afterAll(() => {
  for (const stop of stops) stop();
  rmSync(work, { recursive: true, force: true });
});

function run(program: string, args: string[]): Promise<void> {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { stdio: ["ignore", "ignore", "inherit"] });
    child.once("error", reject);
    child.once("exit", (code) => (code === 0 ? resolve() : reject(new Error(`${program} exited with ${code}`))));
  });
}

/** The fake servers of a scenario; answers their ports by server name once all are bound. */
function startFakeServers(scenario: string): Promise<Map<string, number>> {
  if (!existsSync(FAKE_SERVERS)) throw new Error(`${FAKE_SERVERS} is missing: build it first (make build)`);
  const child: ChildProcess = spawn(FAKE_SERVERS, [scenario], { stdio: ["ignore", "pipe", "inherit"] });
  stops.push(() => child.kill("SIGTERM"));
  return new Promise((resolve, reject) => {
    const ports = new Map<string, number>();
    const timer = setTimeout(() => reject(new Error("the fake game servers did not start")), HANG_MS);
    child.once("exit", (code) => reject(new Error(`the fake game servers exited with ${code}`)));
    createInterface({ input: child.stdout! }).on("line", (line) => {
      const bound = /^server (\S+) 127\.0\.0\.1:(\d+)$/.exec(line);
      if (bound) ports.set(bound[1], Number(bound[2]));
      if (line !== "ready") return;
      clearTimeout(timer);
      resolve(ports);
    });
  });
}

/** A2S_INFO as a game server answers it, reduced to its keywords (the extra data's 0x20 field). */
function keywordsOf(reply: Buffer): string | null {
  if (reply.readInt32LE(0) !== -1 || reply[4] !== 0x49) return null;
  let at = 6;
  const text = () => {
    const end = reply.indexOf(0, at);
    const s = reply.toString("utf8", at, end);
    at = end + 1;
    return s;
  };
  for (let k = 0; k < 4; k++) text(); // name, map, folder, game
  at += 2 + 7; // app id; players, slots, bots, type, environment, visibility, VAC
  text(); // version
  if (at >= reply.length) return null;
  const extra = reply[at++];
  if (extra & 0x80) at += 2;
  if (extra & 0x10) at += 8;
  if (extra & 0x40) {
    at += 2;
    text();
  }
  return extra & 0x20 ? text() : null;
}

const INFO_REQUEST = Buffer.concat([Buffer.from([0xff, 0xff, 0xff, 0xff, 0x54]), Buffer.from("Source Engine Query\0")]);

/** The keywords a server answers with and when the answer came, or null when it never answers. */
function askInfo(port: number, waitMs: number): Promise<{ keywords: string; at: number } | null> {
  return new Promise((resolve) => {
    const socket = dgram.createSocket("udp4");
    const done = (answer: { keywords: string; at: number } | null) => {
      clearTimeout(timer);
      socket.close();
      resolve(answer);
    };
    const timer = setTimeout(() => done(null), waitMs);
    socket.on("message", (reply) => {
      const keywords = keywordsOf(reply);
      if (keywords !== null) done({ keywords, at: Date.now() });
    });
    socket.send(INFO_REQUEST, port, "127.0.0.1");
  });
}

/** The time of day among DayZ's keywords, as the application passes it on ("07:05"). */
function timeOf(keywords: string): string | null {
  const word = keywords.split(",").find((w) => /^\d{1,2}:\d{2}$/.test(w.trim()));
  if (!word) return null;
  const [h, m] = word.trim().split(":");
  return `${h.padStart(2, "0")}:${m}`;
}

const apart = (a: number, b: number) => Math.min(Math.abs(a - b), 1440 - Math.abs(a - b));

test("a row's first live answer in the demo world moves its in-game time by a minute at most", async () => {
  await run("python3", [DEMO_WORLD, "lay-out", work, "--plan", "documentation", "--no-home"]);
  const scenario = JSON.parse(readFileSync(join(work, "fake-servers.json"), "utf8"));
  const silent = new Set<string>();
  for (const s of scenario.servers) {
    if (s.silent) silent.add(s.name);
    s.address = "127.0.0.1";
    s.port = 0;
    s.delay_ms = 0;
  }
  writeFileSync(join(work, "loopback.json"), JSON.stringify(scenario));

  const backend: DevBackend = await startDevBackend("--world", join(work, "backend.json"));
  stops.push(() => backend.stop());
  const ports = await startFakeServers(join(work, "loopback.json"));
  const dict = readModsDictionary(await backend.get("/v1/mods/dict"));
  const rows = new Map(readSnapshot(await backend.get("/v1/snapshot"), dict).map((r) => [r.key, r]));

  const checked: { key: string; before: number; after: number; duskUnsure: boolean }[] = [];
  await Promise.all(
    [...ports].map(async ([key, port]) => {
      if (silent.has(key)) return;
      const answer = await askInfo(port, HANG_MS);
      const row = rows.get(key);
      expect(row, key).toBeDefined();
      expect(answer, `${key} answered`).not.toBeNull();
      const time = timeOf(answer!.keywords);
      expect(time, answer!.keywords).not.toBeNull();
      // The list reads whole minutes: the server's clock stood anywhere in that minute.
      const latest = { ...row!, time: row!.time + 1 };
      const duskUnsure = !isNight(row!.time) && isNight(inGameMinutes(latest, answer!.at));
      const before = inGameMinutes(row!, answer!.at);
      applyLive(row!, { key, ok: true, time }, answer!.at);
      checked.push({ key, before, after: inGameMinutes(row!, answer!.at), duskUnsure });
    }),
  );

  expect(checked.length).toBe(ports.size - silent.size);
  // A minute read just before dusk leaves the moment of dusk unsure by as long as that minute
  // takes by day, which by night is as many minutes as the night factor: an answer in that
  // moment may move the row that much, as it would for a real server. Rows so read are few.
  const judged = checked.filter((c) => !c.duskUnsure);
  expect(checked.length - judged.length).toBeLessThan(checked.length * 0.05);
  expect(judged.some((c) => isNight(c.after))).toBe(true);
  for (const c of judged) expect(apart(c.before, c.after), `${c.key}: ${c.before} then ${c.after}`).toBeLessThanOrEqual(1);
});
