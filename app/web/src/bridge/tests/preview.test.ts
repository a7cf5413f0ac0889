// The bridge in an ordinary browser: simulated answers and the preview's HTTP.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import * as bridge from "..";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  history.replaceState(null, "", "/");
});

function answerWith(status: number, headers: Record<string, string> = {}) {
  const fetch = vi.fn(async () => new Response("{}", { status, headers }));
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

test.each([
  [503, { "retry-after": "12.7" }, "HTTP 503 retry-after=12"],
  [503, { "retry-after": "0" }, "HTTP 503"],
  [429, {}, "HTTP 429"],
  [410, { "retry-after": "soon" }, "HTTP 410"],
])("status %i with %j fails with %s", async (status, headers, text) => {
  answerWith(status, headers);
  await expect(bridge.fetch_delta(7, "")).rejects.toBe(text);
});

test("documents come from the dev backend unless a base is set", async () => {
  const fetch = vi.fn(async () => new Response('{"v":2}'));
  vi.stubGlobal("fetch", fetch);
  expect(await bridge.fetch_backend("snapshot", "")).toBe('{"v":2}');
  await bridge.fetch_delta(null, "http://127.0.0.1:9000/");
  await bridge.fetch_workshop_items("", ["5", "x", 6]);
  expect(fetch.mock.calls.map((c) => String((c as unknown[])[0]))).toEqual([
    "http://127.0.0.1:8787/v1/snapshot",
    "http://127.0.0.1:9000/v1/delta/latest",
    "http://127.0.0.1:8787/v1/workshop/items?ids=5,6",
  ]);
});

test("a backend that doesn't answer within 8 s fails with the browser's abort error", async () => {
  vi.stubGlobal(
    "fetch",
    (_url: string, init: RequestInit) =>
      new Promise((_, reject) => init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
  );
  const call = bridge.fetch_backend("mods", "");
  const failed = expect(call).rejects.toMatchObject({ name: "AbortError" });
  await vi.advanceTimersByTimeAsync(7_999);
  await vi.advanceTimersByTimeAsync(1);
  await failed;
});

test("the fixture size comes from the page address", async () => {
  const cases: [string, number | null][] = [
    ["/", null],
    ["/?fixture", 1203],
    ["/?fixture=0", 1203],
    ["/?fixture=abc", 1203],
    ["/?fixture=250", 250],
    ["/?fixture=99999", 50000],
  ];
  for (const [address, count] of cases) {
    history.replaceState(null, "", address);
    expect(await bridge.fixture_count()).toBe(count);
  }
});

test("a join download fills the missing mods in order and skips installed ones", async () => {
  const reports: bridge.ItemInfo[][] = [];
  const stop = await bridge.listenJoinProgress((items) => reports.push(items));
  const run = bridge.join_download(
    [
      { id: 1, size: 30 },
      { id: 2, size: 10 },
      { id: 3 }, // installed: never fetched
    ],
    [3],
  );
  await vi.advanceTimersByTimeAsync(250 * 20);
  expect(await run).toEqual({ ok: true, cancelled: false, failed: [], dryRun: ["(browser preview)"] });
  stop();
  // One sixteenth of 40 bytes (2) per step: mod 1 first while 2 waits, then mod 2.
  expect(reports[0]).toEqual([
    { id: 1, state: 17, done: 2, total: 30 },
    { id: 2, state: 33, done: 0, total: 10 },
    { id: 3, state: 5 },
  ]);
  expect(reports[15]).toEqual([
    { id: 1, state: 5 },
    { id: 2, state: 17, done: 2, total: 10 },
    { id: 3, state: 5 },
  ]);
  expect(reports).toHaveLength(20);
  expect(reports.at(-1)!.every((i) => i.state === 5)).toBe(true);
});

test("cancelling a join download ends it as cancelled; the next download starts afresh", async () => {
  const run = bridge.join_download([{ id: 9 }], []);
  await vi.advanceTimersByTimeAsync(500);
  await bridge.join_cancel();
  await vi.advanceTimersByTimeAsync(250);
  expect(await run).toEqual({ ok: false, cancelled: true, failed: [], dryRun: [] });
  const next = bridge.join_download([{ id: 9, size: 16 }], []);
  await vi.advanceTimersByTimeAsync(250 * 16);
  expect((await next).ok).toBe(true);
});

test("a bulk removal with failures reports every id and stops when asked", async () => {
  history.replaceState(null, "", "/?bulk=fail");
  const seen: bridge.RemoveProgress[] = [];
  const run = bridge.mods_remove([11, 12, 13, 14, 15, 16], (p) => seen.push(p));
  await vi.advanceTimersByTimeAsync(300 * 3);
  await bridge.mods_remove_stop();
  await vi.advanceTimersByTimeAsync(300 * 4);
  const result = await run;
  expect(seen.map((p) => [p.id, p.ok, p.done, p.total])).toEqual([
    [11, true, 1, 6],
    [12, false, 2, 6],
    [13, true, 3, 6],
    [14, true, 4, 6],
  ]);
  expect(result).toMatchObject({ removed: [11, 13, 14], failed: [12], skipped: [15, 16] });
  expect(result.dryRun).toEqual([11, 12, 13, 14, 15, 16].map((id) => `unsubscribe ${id}`));
});

test("owner calls fail signed-out until a simulated sign-in, which also tells the listeners", async () => {
  const lookup = (key: string) => (key === "1.2.3.4:5" ? { name: "Alpha", country: "DE" } : null);
  await expect(bridge.owner_me("", lookup)).rejects.toBe(bridge.SIGNED_OUT);
  const told = vi.fn();
  await bridge.listenOwnerSignedIn(told);
  await bridge.owner_sign_in("");
  expect(await bridge.owner_signed_in()).toBe(true);
  await vi.advanceTimersByTimeAsync(400);
  expect(told).toHaveBeenCalledTimes(1);

  const claimed = (await bridge.owner_claim("", ["1.2.3.4:5", "9.9.9.9:1"], lookup)) as { code: string; servers: Record<string, unknown>[] };
  expect(claimed.code).toBeTruthy();
  expect(claimed.servers[0]).toMatchObject({ key: "1.2.3.4:5", name: "Alpha", country: "DE", status: "pending", stats: null });
  expect(claimed.servers[1]).toMatchObject({ name: "", country: "" });
  await vi.advanceTimersByTimeAsync(29_000);
  let me = (await bridge.owner_me("", lookup)) as { servers: Record<string, unknown>[] };
  expect(me.servers.map((s) => s.status)).toEqual(["pending", "pending"]);
  await vi.advanceTimersByTimeAsync(1_000);
  me = (await bridge.owner_me("", lookup)) as { servers: Record<string, unknown>[] };
  expect(me.servers[0]).toMatchObject({ status: "claimed", stats: { saw: 1200, joined: 180 } });
  expect(me.servers[1]).toMatchObject({ status: "claimed" });
  await expect(bridge.owner_claim("", [], lookup)).rejects.toBe("Pick 1 to 50 servers.");
  await bridge.owner_sign_out("");
  await expect(bridge.owner_me("", lookup)).rejects.toBe(bridge.SIGNED_OUT);
  // Signing in again finds the same servers, as with the backend.
  await bridge.owner_sign_in("");
  me = (await bridge.owner_me("", lookup)) as { servers: Record<string, unknown>[] };
  expect(me.servers).toHaveLength(2);
});

test("fixed preview answers", async () => {
  expect(await bridge.join_dry_run()).toBe(true);
  expect(await bridge.cache_info()).toEqual({ snapshotAgeSecs: null, modsAgeSecs: null });
  expect(await bridge.read_cache("snapshot")).toBeNull();
  await expect(bridge.mods_open_folder()).rejects.toBe("Opens the mods folder in the file manager (only in the app).");
  await expect(bridge.mods_show_folder(5)).rejects.toBe("Opens the folder in the file manager (only in the app).");
  expect(await bridge.join_launch({ key: "k", ip: "192.0.2.1", gamePort: 2302, queryPort: 27016, mods: [], options: { profile: null, window: false, noPause: false, extra: "" } })).toEqual({
    started: false,
    dryRun: true,
    usesLinks: false,
    command: "DayZ_BE.exe -connect=192.0.2.1:2302:27016 (browser preview)",
  });
  const set = await bridge.game_window_set(1600, 900);
  expect(set).toEqual({ x: 0, y: 0, width: 1600, height: 900 });
  expect((await bridge.game_window_info()).saved).toEqual(set);
  const report = bridge.report_send({ message: "x", page: "servers" });
  await vi.advanceTimersByTimeAsync(600);
  expect(await report).toBe("demo01");
  await expect(bridge.update_install()).rejects.toBeTruthy();
});

test("DayZ runs in the preview only with the switch running, until Close it ends it", async () => {
  const fresh = async (address: string) => {
    history.replaceState(null, "", address);
    vi.resetModules();
    return import("..");
  };
  const idle = await fresh("/");
  const quiet = vi.fn();
  await idle.listenGame(quiet);
  expect(await idle.game_running()).toBe(false);
  expect(await idle.close_game()).toBe(0);
  expect(quiet).not.toHaveBeenCalled();

  const running = await fresh("/?fixture&running");
  const seen: boolean[] = [];
  const stop = await running.listenGame((r) => seen.push(r));
  expect(seen).toEqual([true]);
  expect(await running.game_running()).toBe(true);
  expect(await running.close_game()).toBe(1);
  expect(seen).toEqual([true, false]);
  expect(await running.game_running()).toBe(false);
  stop();
  expect(await running.close_game()).toBe(0);
  expect(seen).toEqual([true, false]);
});
