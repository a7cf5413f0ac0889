// The mods store against a scripted channel: scans and their tick, a join's download seen
// through its events, stall timing, downloads and their messages, restore, the check, and
// the bulk removal.
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import type { ModScan, ScannedMod } from "../../bridge";
import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { installedNote, ModsStore, REFRESH_MS, STOPPED_TEXT, TEST_DOWNLOAD_TEXT, VERSIONS_KEY } from "../store";
import { UnsubscribedMods } from "../unsubscribed";

const settle = () => vi.advanceTimersByTimeAsync(0);

function scanned(id: number, over: Partial<ScannedMod> = {}): ScannedMod {
  return { id, name: `Mod ${id}`, size: 100, expected: 100, updated: 1_700_000_000, state: { kind: "ready" }, folder: `/w/${id}`, ...over };
}

function scanOf(mods: ScannedMod[], inFlight = false): ModScan {
  return { mods, drive: { name: "/", total: 1000, free: 500 }, inFlight, walked: mods.length, workshopFolder: true };
}

/** An answer the test settles later. */
function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

let hidden = false;
let stored: Record<string, string> = {};

/** A store; `removed`: mods removed earlier that Steam hasn't taken back. */
function makeStore(removed: number[] = []) {
  const store = new ModsStore({
    hidden: () => hidden,
    storage: () => ({ getItem: (k) => stored[k] ?? null, setItem: (k, v) => void (stored[k] = v) }),
    target: null,
    unsubscribedMods: new UnsubscribedMods(removed.map((id) => ({ id }))),
  });
  return store;
}

const scans = () => calledWith("mods_scan").length;

beforeEach(() => {
  vi.useFakeTimers();
  resetChannel();
  hidden = false;
  stored = {};
  channel.answers.set("mods_scan", () => scanOf([scanned(1), scanned(2)]));
  channel.answers.set("mods_history", () => ({ mods: [], servers: [], sessions: 0, since: null }));
});
afterEach(() => vi.useRealTimers());

test("start scans at once and reads the history once; the tick scans only while something is in flight and the page shows", async () => {
  const store = makeStore();
  store.start();
  expect(store.get().loading).toBe(true);
  await settle();
  expect(store.get()).toMatchObject({ loading: false, error: null });
  expect(store.get().scan?.mods).toHaveLength(2);
  expect(calledWith("mods_history")).toHaveLength(1);

  await vi.advanceTimersByTimeAsync(REFRESH_MS * 3);
  expect(scans()).toBe(1);

  channel.answers.set("mods_scan", () => scanOf([scanned(1, { state: { kind: "downloading", done: 5, total: 100 } })], true));
  await store.refresh(true);
  await vi.advanceTimersByTimeAsync(REFRESH_MS * 2);
  expect(scans()).toBe(4);

  hidden = true;
  await vi.advanceTimersByTimeAsync(REFRESH_MS * 3);
  expect(scans()).toBe(4);
  hidden = false;

  store.stop();
  await vi.advanceTimersByTimeAsync(REFRESH_MS * 3);
  expect(scans()).toBe(4);
  store.start();
  await settle();
  expect(calledWith("mods_history")).toHaveLength(1);
});

test("a failed scan keeps its text; the next good one clears it", async () => {
  channel.answers.set("mods_scan", () => Promise.reject("Steam's library can't be read."));
  const store = makeStore();
  await store.refresh(true);
  expect(store.get()).toMatchObject({ loading: false, error: "Steam's library can't be read.", scan: null });
  channel.answers.set("mods_scan", () => scanOf([]));
  await store.refresh(true);
  expect(store.get().error).toBeNull();
});

test("a join's download becomes a job For its server, and goes when the join stops downloading", async () => {
  const store = makeStore();
  store.joinName = () => "Grey Ridge | Livonia | Traders";
  store.start();
  await settle();
  emit("join-progress", { items: [{ id: 7, state: 17, done: 10, total: 100 }] });
  expect(store.get().job).toMatchObject({ reason: "For Grey Ridge", ids: [7], running: true, join: true });

  // Its own download's events don't touch a join's job.
  emit("mods-progress", { items: [{ id: 9, state: 17, done: 1, total: 2 }] });
  expect(store.get().job?.ids).toEqual([7]);
  emit("join-progress", { items: [{ id: 7, state: 17, done: 60, total: 100 }] });
  expect(store.get().job?.items.get(7)?.done).toBe(60);

  store.joinIdle();
  expect(store.get().job).toBeNull();
  store.joinName = () => null;
  emit("join-progress", { items: [{ id: 8, state: 33 }] });
  expect(store.get().job?.reason).toBe("For a server");
});

test("when a join stops downloading, the mods it fetched show as a scan made after its download reads them", async () => {
  const store = makeStore();
  store.start();
  await settle();
  emit("join-progress", { items: [{ id: 2, state: 17, done: 10, total: 100 }] });
  // A scan that read the folders while Steam was still writing them is under way.
  const during = later<ModScan>();
  channel.answers.set("mods_scan", () => during.promise);
  const tick = store.refresh(false);
  const before = scans();
  store.joinIdle();
  store.joinIdle(); // asked again before it answers: still one scan after it
  channel.answers.set("mods_scan", () => scanOf([scanned(1), scanned(2)]));
  during.resolve(scanOf([scanned(1), scanned(2, { state: { kind: "problem", message: "Files missing or incomplete: 50 B of 100 B on disk." } })]));
  await tick;
  await settle();
  expect(scans()).toBe(before + 1);
  expect(store.get().scan?.mods.map((m) => m.state.kind)).toEqual(["ready", "ready"]);
  expect(store.get().job).toBeNull();
});

test("stalls: quiet for the first 15 s, then stalled until bytes come, and again after 15 s without growth", async () => {
  const store = makeStore();
  store.start();
  await settle();
  emit("join-progress", { items: [{ id: 7, state: 17 }] });
  await vi.advanceTimersByTimeAsync(14_999);
  expect(store.stalled(7)).toBe(false);
  await vi.advanceTimersByTimeAsync(2);
  expect(store.stalled(7)).toBe(true);
  emit("join-progress", { items: [{ id: 7, state: 17, done: 10, total: 100 }] });
  expect(store.stalled(7)).toBe(false);
  await vi.advanceTimersByTimeAsync(10_000);
  emit("join-progress", { items: [{ id: 7, state: 17, done: 20, total: 100 }] });
  await vi.advanceTimersByTimeAsync(15_000);
  expect(store.stalled(7)).toBe(false);
  emit("join-progress", { items: [{ id: 7, state: 17, done: 20, total: 100 }] });
  await vi.advanceTimersByTimeAsync(1);
  expect(store.stalled(7)).toBe(true);
  expect(store.stalled(8)).toBe(false);
});

test("download: one at a time; the message tells how it ended; the job goes after a last scan", async () => {
  const store = makeStore();
  const afterJob = vi.fn();
  store.afterJob = afterJob;
  const answer = later<unknown>();
  channel.answers.set("mods_download", () => answer.promise);
  store.notify("old");
  const first = store.download([{ id: 1, size: 100 }], "Updating Mod 1", false);
  expect(store.get()).toMatchObject({ notices: { installed: null }, job: { reason: "Updating Mod 1", ids: [1], running: true, join: false } });
  expect(store.busy()).toBe(true);
  expect(await store.download([{ id: 2, size: 1 }], "Second", false)).toBeNull();
  expect(await store.removeMany([{ id: 2, name: "x", size: 1 }])).toBeNull();
  await settle();
  expect(calledWith("mods_download")).toEqual([{ mods: [{ id: 1, size: 100 }], force: false }]);

  const before = scans();
  answer.resolve({ ok: false, cancelled: true, failed: [], dryRun: [] });
  const result = await first;
  expect(result?.cancelled).toBe(true);
  expect(store.get()).toMatchObject({ notices: { installed: { text: STOPPED_TEXT } }, job: null });
  expect(scans()).toBeGreaterThan(before);
  expect(afterJob).toHaveBeenCalledTimes(1);

  channel.answers.set("mods_download", () => ({ ok: false, cancelled: false, failed: [{ id: 1, message: "Steam failed." }, { id: 2, message: "Disk full." }], dryRun: [] }));
  await store.download([{ id: 1 }], "x", true);
  expect(store.get().notices.installed?.text).toBe("Steam failed. Disk full.");
  channel.answers.set("mods_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: ["subscribe 1"] }));
  await store.download([{ id: 1 }], "x", true);
  expect(store.get().notices.installed?.text).toBe(TEST_DOWNLOAD_TEXT);
  channel.answers.set("mods_download", () => Promise.reject("Tarnwick is already getting mods for another server."));
  expect(await store.download([{ id: 1 }], "x", true)).toBeNull();
  expect(store.get()).toMatchObject({ notices: { installed: { text: "Tarnwick is already getting mods for another server." } }, job: null });
  expect(await store.download([], "x", true)).toBeNull();
});

test("its own download's progress fills the job and its rates", async () => {
  const store = makeStore();
  store.start();
  await settle();
  const answer = later<unknown>();
  channel.answers.set("mods_download", () => answer.promise);
  const run = store.download([{ id: 1, size: 100 }], "Updating", false);
  emit("mods-progress", { items: [{ id: 1, state: 17, done: 0, total: 2_000_000 }] });
  await vi.advanceTimersByTimeAsync(1_000);
  emit("mods-progress", { items: [{ id: 1, state: 17, done: 1_000_000, total: 2_000_000 }] });
  expect(store.get().job?.items.get(1)?.done).toBe(1_000_000);
  expect(store.rates.rate(1)).toBe(1_000_000);
  stopAndFinish();
  function stopAndFinish() {
    store.stopJob();
    answer.resolve({ ok: true, cancelled: false, failed: [], dryRun: [] });
  }
  await run;
  expect(calledWith("join_cancel")).toHaveLength(1);
});

test("restoring three mods of which one fails: the two others come back, the failed one stays hidden", async () => {
  const store = makeStore([1, 2, 3]);
  channel.answers.set("mods_scan", () => scanOf([scanned(1), scanned(2), scanned(3)]));
  channel.answers.set("mods_download", () => ({ ok: false, cancelled: false, failed: [{ id: 2, message: "Steam said no." }], dryRun: [] }));
  const mods = [1, 2, 3].map((id) => ({ id, name: `Mod ${id}`, size: 10 }));
  const back = await store.restore(mods);
  expect(back).toEqual([1, 3]);
  expect([...store.get().unsubscribed]).toEqual([2]);
  expect(calledWith("mods_download")[0]).toEqual({ mods: mods.map((m) => ({ id: m.id, size: 10 })), force: false });
  expect(store.get().notices.removed?.text).toBe("Restored: Mod 1, Mod 3. Steam said no.");

  channel.answers.set("mods_download", () => ({ ok: false, cancelled: true, failed: [], dryRun: [] }));
  expect(await store.restore(mods.slice(1, 2))).toEqual([]);
  expect(await store.restore([])).toEqual([]);
});

test("removed mods stay out whether or not a scan finds their folders; a folder found gone has the local game read again, once", async () => {
  const store = makeStore([1, 9]);
  const afterJob = vi.fn();
  store.afterJob = afterJob;
  await store.refresh(true);
  expect([...store.get().unsubscribed]).toEqual([1, 9]);
  expect(afterJob).toHaveBeenCalledTimes(1);
  await store.refresh(true);
  expect(afterJob).toHaveBeenCalledTimes(1);
});

test("updated notices: none at first, then one when a mod's version moves on; the record is kept in storage", async () => {
  const store = makeStore();
  await store.refresh(true);
  expect(store.get().updated).toEqual([]);
  expect(JSON.parse(stored[VERSIONS_KEY])).toEqual({ "1": 1_700_000_000, "2": 1_700_000_000 });
  channel.answers.set("mods_scan", () => scanOf([scanned(1), scanned(2, { updated: 1_700_100_000 })]));
  await store.refresh(true);
  expect(store.get().updated).toEqual([2]);
  store.dismissUpdated();
  expect(store.get().updated).toEqual([]);
  stored[VERSIONS_KEY] = "not json";
  await store.refresh(true);
  expect(store.get().updated).toEqual([]);
});

test("check: progress from its events, then the new scan and its problems; a cancel goes back to idle", async () => {
  const store = makeStore();
  await store.refresh(true);
  const answer = later<unknown>();
  channel.answers.set("mods_check", () => answer.promise);
  const done = store.check();
  expect(store.get().check).toEqual({ phase: "checking", done: 0, total: 2, problems: [], ids: [], seq: expect.any(Number) });
  await settle();
  emit("mods-check", { done: 1, total: 3 });
  expect(store.get().check).toMatchObject({ done: 1, total: 3 });
  expect(await store.check()).toEqual([]);
  const problem = scanned(3, { state: { kind: "problem", message: "Broken." } });
  answer.resolve({ scan: scanOf([scanned(1), scanned(2), problem]), cancelled: false });
  expect(await done).toEqual([3]);
  expect(store.get().check).toEqual({ phase: "done", done: 3, total: 3, problems: [3], ids: [1, 2, 3], seq: expect.any(Number) });
  expect(store.get().scan?.mods).toHaveLength(3);

  channel.answers.set("mods_check", () => ({ scan: null, cancelled: true }));
  expect(await store.check()).toEqual([]);
  expect(store.get().check.phase).toBe("idle");
  channel.answers.set("mods_check", () => Promise.reject("Tarnwick is already checking your mods."));
  await store.check();
  expect(store.get()).toMatchObject({ check: { phase: "idle" }, notices: { installed: { text: "Tarnwick is already checking your mods." } } });
  store.cancelCheck();
  expect(calledWith("mods_check_cancel")).toHaveLength(1);
});

test("removal: each progress event counts and hides the mod; the result finishes the run; stop asks once", async () => {
  const store = makeStore();
  const answer = later<unknown>();
  channel.answers.set("mods_remove", () => answer.promise);
  const items = [5, 7, 9].map((id) => ({ id, name: `M${id}`, size: 1 }));
  const done = store.removeMany(items);
  await settle();
  expect(calledWith("mods_remove")).toEqual([{ ids: [5, 7, 9] }]);
  emit("mods-remove-progress", { id: 5, ok: true, done: 1, total: 3 });
  expect(store.get().run).toMatchObject({ done: 1, ok: [5], running: true });
  expect([...store.get().unsubscribed]).toEqual([5]);
  store.stopRun();
  store.stopRun();
  expect(calledWith("join_cancel")).toHaveLength(1);
  emit("mods-remove-progress", { id: 7, ok: false, done: 2, total: 3 });
  expect(store.get().run).toMatchObject({ stopping: true, failed: [7] });
  answer.resolve({ removed: [5], freed: 0, failed: [7], skipped: [9], dryRun: [] });
  const run = await done;
  expect(run).toMatchObject({ running: false, ok: [5], failed: [7], skipped: [9] });
  expect([...store.get().unsubscribed]).toEqual([5]);
  store.clearRun();
  expect(store.get().run).toBeNull();
});

test("a test-mode removal hides nothing once it has finished; a failed call fails every mod", async () => {
  const store = makeStore();
  channel.answers.set("mods_remove", () => {
    emit("mods-remove-progress", { id: 5, ok: true, done: 1, total: 1 });
    return { removed: [5], freed: 0, failed: [], skipped: [], dryRun: ["unsubscribe 5"] };
  });
  const run = await store.removeMany([{ id: 5, name: "M5", size: 1 }]);
  expect(run).toMatchObject({ ok: [5], dryRun: true });
  expect([...store.get().unsubscribed]).toEqual([]);

  channel.answers.set("mods_remove", () => Promise.reject("DayZ is already running. Close it first, then remove mods."));
  const failed = await store.removeMany([{ id: 6, name: "M6", size: 1 }]);
  expect(failed).toMatchObject({ failed: [6], error: "DayZ is already running. Close it first, then remove mods." });
});

test("listeners subscribed after stop end at once", async () => {
  const store = makeStore();
  store.start();
  store.stop();
  await settle();
  expect(channel.listeners.get("join-progress")?.size ?? 0).toBe(0);
  expect(channel.listeners.get("mods-progress")?.size ?? 0).toBe(0);
});

// ---- notices ----

const DAYZ_REFUSAL = "DayZ is already running. Close it first, then try again.";
const texts = (store: ModsStore) => {
  const n = store.get().notices;
  return { installed: n.installed?.text ?? null, workshop: n.workshop?.text ?? null, removed: n.removed?.text ?? null };
};

test("each result is noticed on the tab that asked; one about DayZ running goes when DayZ ends, the others stay", async () => {
  const store = makeStore();
  channel.answers.set("mods_download", () => Promise.reject(DAYZ_REFUSAL));
  await store.download([{ id: 1 }], "Updating Mod 1", false);
  await store.download([{ id: 7 }], "Subscribing to Mod 7", false, "workshop");
  channel.answers.set("mods_download", () => ({ ok: false, cancelled: false, failed: [{ id: 2, message: "Steam said no." }], dryRun: [] }));
  await store.restore([{ id: 2, name: "Mod 2", size: 1 }], "removed");
  expect(texts(store)).toEqual({ installed: DAYZ_REFUSAL, workshop: DAYZ_REFUSAL, removed: "Steam said no." });

  store.gameChanged(true);
  expect(texts(store)).toEqual({ installed: DAYZ_REFUSAL, workshop: DAYZ_REFUSAL, removed: "Steam said no." });
  store.gameChanged(false);
  expect(texts(store)).toEqual({ installed: null, workshop: null, removed: "Steam said no." });
});

test("a removal DayZ refused is dropped once DayZ ends, so that the dialog offers it again; another refusal stays", async () => {
  const store = makeStore();
  const items = [{ id: 6, name: "M6", size: 1 }];
  channel.answers.set("mods_remove", () => Promise.reject("Steam isn't running. Start Steam, then try again."));
  await store.removeMany(items);
  store.gameChanged(false);
  expect(store.get().run?.error).toBe("Steam isn't running. Start Steam, then try again.");
  channel.answers.set("mods_remove", () => Promise.reject("DayZ is already running. Close it first, then remove mods."));
  store.clearRun();
  await store.removeMany(items);
  expect(store.get().run?.error).toBe("DayZ is already running. Close it first, then remove mods.");
  store.gameChanged(false);
  expect(store.get().run).toBeNull();
});

test("a notice that Tarnwick is busy goes once the job it waited for has ended", async () => {
  const store = makeStore();
  const answer = later<unknown>();
  channel.answers.set("mods_download", () => answer.promise);
  const job = store.download([{ id: 1 }], "Updating Mod 1", false);
  store.notify("Tarnwick is busy, try again in a moment.", "installed", "busy");
  expect(texts(store).installed).toBe("Tarnwick is busy, try again in a moment.");
  answer.resolve({ ok: true, cancelled: false, failed: [], dryRun: [] });
  await job;
  expect(texts(store).installed).toBeNull();
});

test("the Installed tab's note bar shows the newest result; the one before is back once that is dismissed", async () => {
  const store = makeStore();
  const listed = () => true;
  await store.refresh(true);
  expect(installedNote(store.get(), listed)).toBeNull();
  channel.answers.set("mods_check", () => ({ scan: scanOf([scanned(1), scanned(2)]), cancelled: false }));
  await store.check();
  expect(installedNote(store.get(), listed)).toBe("check");
  store.notify("Repaired: Mod 2.");
  expect(installedNote(store.get(), listed)).toBe("notice");
  channel.answers.set("mods_scan", () => scanOf([scanned(1), scanned(2, { updated: 1_700_100_000 })]));
  await store.refresh(true);
  expect(installedNote(store.get(), listed)).toBe("updated");
  // An "Updated" note of a mod the list leaves out is not shown.
  expect(installedNote(store.get(), (id) => id !== 2)).toBe("notice");
  store.dismissUpdated();
  expect(installedNote(store.get(), listed)).toBe("notice");
  store.clearMessage();
  expect(installedNote(store.get(), listed)).toBe("check");
  // A notice on another tab is not the Installed tab's.
  store.notify("Steam said no.", "workshop");
  expect(installedNote(store.get(), listed)).toBe("check");
});

test("removed mods that come back: a restore says Restored, anything else Subscribed again on the tab of the download; neither is an update", async () => {
  const OLD = 1_700_000_000;
  const NEW = 1_735_689_600;
  const store = makeStore();
  let onDisk = [scanned(1, { updated: OLD }), scanned(2, { updated: OLD })];
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  // As the frame wires them: the set tells the store of removed mods Steam has again.
  store.unsubscribedMods.onBack = (ids) => store.cameBack(ids.map((id) => ({ id, name: `Mod ${id}` })));
  const subscribed = (id: number) => store.unsubscribedMods.fetched([{ id, state: 1 | 16 }]);
  await store.refresh(true);
  store.unsubscribedMods.add([{ id: 1 }, { id: 2 }]);
  await store.refresh(true);

  // The restore's own download reports the mod subscribed.
  channel.answers.set("mods_download", () => {
    subscribed(1);
    onDisk = [scanned(1, { updated: NEW }), scanned(2, { updated: OLD })];
    return { ok: true, cancelled: false, failed: [], dryRun: [] };
  });
  expect(await store.restore([{ id: 1, name: "Mod 1", size: 1 }], "installed")).toEqual([1]);
  await store.refresh(true);
  expect(texts(store)).toEqual({ installed: "Restored: Mod 1", workshop: null, removed: null });
  expect(store.get().updated).toEqual([]);

  // A Workshop subscribe fetches the other one, first with its old files still there.
  channel.answers.set("mods_download", async () => {
    subscribed(2);
    onDisk = [scanned(1, { updated: NEW }), scanned(2, { updated: OLD, state: { kind: "update", size: null } })];
    await store.refresh(true);
    onDisk = [scanned(1, { updated: NEW }), scanned(2, { updated: NEW })];
    return { ok: true, cancelled: false, failed: [], dryRun: [] };
  });
  await store.download([{ id: 2 }], "Subscribing to Mod 2", false, "workshop");
  await store.refresh(true);
  expect(texts(store)).toEqual({ installed: "Restored: Mod 1", workshop: "Subscribed again: Mod 2", removed: null });
  expect(store.get().updated).toEqual([]);

  // Later versions of either are updates again.
  onDisk = [scanned(1, { updated: NEW + 1 }), scanned(2, { updated: NEW + 1 })];
  await store.refresh(true);
  expect(store.get().updated).toEqual([1, 2]);
});

test("a mod removed in one run and fetched again by a join in the next, before the page opened, is not an update", async () => {
  channel.answers.set("mods_scan", () => scanOf([scanned(1), scanned(2)]));
  const first = makeStore();
  await first.refresh(true);
  channel.answers.set("mods_remove", () => ({ removed: [2], freed: 0, failed: [], skipped: [], dryRun: [] }));
  await first.removeMany([{ id: 2, name: "Mod 2", size: 1 }]);

  // The next run: the join took the mod out of the removed set before this page's store was made.
  channel.answers.set("mods_scan", () => scanOf([scanned(1), scanned(2, { updated: 1_700_100_000 })]));
  const next = makeStore();
  await next.refresh(true);
  expect(next.get().updated).toEqual([]);
  channel.answers.set("mods_scan", () => scanOf([scanned(1, { updated: 1_700_200_000 }), scanned(2, { updated: 1_700_200_000 })]));
  await next.refresh(true);
  expect(next.get().updated).toEqual([1, 2]);
});
