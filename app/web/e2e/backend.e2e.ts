// The list in the browser preview against the dev backend: the snapshot, deltas that catch up
// or fall back to a fresh snapshot, and the backend going away. The page's clock is Playwright's,
// so the 10-second polls and the two-minute wait run at once.
import { afterAll, beforeAll, expect, test } from "vitest";
import { pauseClock, useBrowser, type Session } from "./browser";
import { startDevBackend, type DevBackend } from "./devserver";

const browser = useBrowser();
const PREFS_KEY = "tarnwick.prefs.v1";
let backend: DevBackend;

beforeAll(async () => {
  backend = await startDevBackend("--servers", "400", "--history", "20");
});
afterAll(() => backend?.stop());

interface Snapshot {
  tick: number;
  featured: string[];
  s: { pl: number[] };
}

/** Opens the list with the backend at `base`; every filter off so that every server counts. */
async function open(s: Session, base: string) {
  await s.page.clock.install();
  const prefs = { welcomed: true, backendUrl: base, filters: { sameVersion: false, showHidden: true } };
  await s.page.addInitScript(([key, stored]) => localStorage.setItem(key, stored), [PREFS_KEY, JSON.stringify(prefs)]);
  await s.page.goto(s.url());
  await s.page.locator(".tbody .tr").first().waitFor();
  await pauseClock(s);
}

const headerCount = async (s: Session) => Number((await s.page.locator(".tbl .po-n").textContent())!.replace(/,/g, ""));
const worldPlayers = async () => (await backend.get<Snapshot>("/v1/snapshot")).s.pl.reduce((a, b) => a + b, 0);
const paths = async (id: string) => (await backend.requests(id)).map((r) => r.path);

test("the backend's list shows with its featured servers, and deltas keep it current, one tick or several", async () => {
  const s = browser();
  const base = await backend.scenario("current");
  await open(s, base);
  const snapshot = await backend.get<Snapshot>("/v1/snapshot");
  expect(await headerCount(s)).toBe(await worldPlayers());
  expect(await s.page.getByRole("rowgroup", { name: "Featured servers" }).locator(".tr").count()).toBe(Math.min(6, snapshot.featured.length));

  for (const ticks of [1, 4]) {
    await backend.tick(ticks);
    await s.page.clock.runFor(10_000);
    await expect.poll(() => headerCount(s)).toBe(await worldPlayers());
  }
  const deltas = (await paths("current")).filter((p) => p.startsWith("/v1/delta/"));
  // The newest delta each time, and the three ticks in between of the second catch-up.
  const t = snapshot.tick;
  expect(deltas).toEqual(expect.arrayContaining(["/v1/delta/latest", `/v1/delta/${t + 2}`, `/v1/delta/${t + 3}`, `/v1/delta/${t + 4}`]));
  expect((await paths("current")).filter((p) => p === "/v1/snapshot")).toHaveLength(1);
});

test("too far behind, or a tick the backend no longer holds: a fresh snapshot instead", async () => {
  const s = browser();
  const base = await backend.scenario("behind");
  await open(s, base);
  await backend.tick(10);
  await s.page.clock.runFor(10_000);
  await expect.poll(async () => (await paths("behind")).filter((p) => p === "/v1/snapshot").length).toBe(2);
  await expect.poll(() => headerCount(s)).toBe(await worldPlayers());

  const now = (await backend.get<Snapshot>("/v1/snapshot")).tick;
  await backend.scenario("behind", [{ path: `/v1/delta/${now + 1}`, respond: { status: 410, json: { error: "gone" } } }]);
  await backend.tick(3);
  await s.page.clock.runFor(10_000);
  await expect.poll(async () => (await paths("behind")).filter((p) => p === "/v1/snapshot").length).toBe(1);
  await expect.poll(() => headerCount(s)).toBe(await worldPlayers());
});

test("a busy backend is left alone for its Retry-After; one that stops answering shows the offline banner", async () => {
  const s = browser();
  const base = await backend.scenario("away");
  await open(s, base);
  await backend.scenario("away", [{ path: "/v1/delta/*", times: 1, respond: { status: 429, headers: { "Retry-After": "40" } } }]);
  await s.page.clock.runFor(10_000);
  await expect.poll(async () => (await paths("away")).filter((p) => p.startsWith("/v1/delta/")).length).toBe(1);
  // The wait counts from the moment the page reads the answer: on a loaded machine that can be
  // well after the request reached the backend, so the clock moves on only once it has.
  await expect.poll(() => s.console.some((l) => l.includes("the backend is busy, waiting 40 s"))).toBe(true);
  // The clock steps from timer to timer, and the page reads the answer at some step between the
  // poll and the end of those 10 s: the wait ends 40 s after that. The next three polls, 10, 20
  // and 30 s after the answered one, fall within it wherever it began; the fourth may fall on its
  // very end (then it is asked, as Retry-After allows); the fifth falls after it.
  await s.page.clock.runFor(30_000);
  expect((await paths("away")).filter((p) => p.startsWith("/v1/delta/"))).toHaveLength(1);
  await s.page.clock.runFor(20_000);
  await expect.poll(async () => (await paths("away")).filter((p) => p.startsWith("/v1/delta/")).length).toBeGreaterThan(1);

  await backend.scenario("away", [{ path: "/v1/*", respond: { close: true } }]);
  await s.page.clock.runFor(130_000);
  await s.page.getByText(/^Showing saved list from \d+ min ago — reconnecting…$/).waitFor();
  expect(await s.page.locator(".tbody .tr").count()).toBeGreaterThan(5);

  await backend.scenario("away");
  await s.page.getByRole("button", { name: "Retry now" }).click();
  await expect.poll(() => s.page.locator(".offl").count()).toBe(0);
});
