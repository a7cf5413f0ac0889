// The bridge inside the desktop shell, against a fake channel.
import { cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import * as bridge from "..";

const bytes = (text: string) => new TextEncoder().encode(text);
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(resetChannel);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test("the page knows it is inside the shell", () => {
  expect(bridge.inDesktopShell).toBe(true);
  expect(bridge.isSimulatedLive()).toBe(false);
});

test("byte answers: text when there is a document, null for an empty answer", async () => {
  channel.answers.set("fetch_backend", (a) => (a.which === "snapshot" ? bytes('{"v":2}') : new Uint8Array()));
  expect(await bridge.fetch_backend("snapshot", "")).toBe('{"v":2}');
  expect(await bridge.fetch_backend("mods", "http://x")).toBeNull();
  expect(calledWith("fetch_backend")).toEqual([
    { which: "snapshot", base: null },
    { which: "mods", base: "http://x" },
  ]);
});

test("errors reach the caller unchanged", async () => {
  channel.answers.set("fetch_delta", () => Promise.reject("HTTP 503 retry-after=30"));
  await expect(bridge.fetch_delta(null, "")).rejects.toBe("HTTP 503 retry-after=30");
  expect(calledWith("fetch_delta")).toEqual([{ tick: null, base: null }]);
});

test("Workshop items: bad ids are dropped, at most 60 go, none means no call", async () => {
  channel.answers.set("fetch_workshop_items", () => bytes('{"items":[{"id":12}]}'));
  expect(await bridge.fetch_workshop_items("", ["abc", 0, "12"])).toEqual({ items: [{ id: 12 }] });
  expect(calledWith("fetch_workshop_items")).toEqual([{ base: null, ids: [12] }]);

  expect(await bridge.fetch_workshop_items("", ["x", -1, 0])).toEqual({ items: [] });
  expect(calledWith("fetch_workshop_items")).toHaveLength(1);

  await bridge.fetch_workshop_items("", Array.from({ length: 61 }, (_, i) => i + 1));
  expect(calledWith("fetch_workshop_items")[1].ids).toEqual(Array.from({ length: 60 }, (_, i) => i + 1));

  channel.answers.set("fetch_workshop_items", () => new Uint8Array());
  expect(await bridge.fetch_workshop_items("", [5])).toEqual({ items: [] });
});

test("profiles and owner answers are parsed; an empty answer fails with the parse error", async () => {
  channel.answers.set("fetch_profiles", () =>
    bytes(JSON.stringify({ profiles: [{ id: "a", servers: ["1.2.3.4:5"] }, { id: "b" }, { id: "c", servers: "x" }] })),
  );
  expect((await bridge.fetch_profiles("")).map((p) => p.id)).toEqual(["a"]);
  channel.answers.set("fetch_profiles", () => bytes("{}"));
  expect(await bridge.fetch_profiles("")).toEqual([]);
  channel.answers.set("owner_me", () => new Uint8Array());
  await expect(bridge.owner_me("", () => null)).rejects.toBeInstanceOf(SyntaxError);
  channel.answers.set("owner_claim", () => bytes('{"code":"X"}'));
  expect(await bridge.owner_claim("b", ["1.2.3.4:5"], () => null)).toEqual({ code: "X" });
  expect(calledWith("owner_claim")).toEqual([{ base: "b", servers: ["1.2.3.4:5"] }]);
});

test("logLine writes to the console and sends dev_log without waiting", () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  channel.answers.set("dev_log", () => Promise.reject("log file gone"));
  bridge.logLine("debug", "hello");
  bridge.logLine("warn", "careful");
  expect(error).toHaveBeenCalledWith("[tarnwick] hello");
  expect(warn).toHaveBeenCalledWith("[tarnwick] careful");
  expect(calledWith("dev_log")).toEqual([
    { level: "debug", msg: "hello" },
    { level: "warn", msg: "careful" },
  ]);
});

test("a join link waiting at start reaches the callback once, from the first take", async () => {
  let waiting: string | null = "192.0.2.1:2302";
  channel.answers.set("take_join_link", () => {
    const link = waiting;
    waiting = null;
    return link;
  });
  const links: string[] = [];
  await bridge.listenJoinLink((l) => links.push(l));
  await flush();
  expect(links).toEqual(["192.0.2.1:2302"]);
  // The subscription was in place before the take.
  expect(channel.calls.map(([c]) => c)).toEqual(["take_join_link"]);
  expect(channel.listeners.get("join-link")?.size).toBe(1);
});

test("a forwarded join link arrives from the event and empties the application's slot", async () => {
  const links: string[] = [];
  const stop = await bridge.listenJoinLink((l) => links.push(l));
  await flush();
  emit("join-link", "198.51.100.7:2402");
  expect(links).toEqual(["198.51.100.7:2402"]);
  expect(calledWith("take_join_link")).toHaveLength(2);
  stop();
  emit("join-link", "198.51.100.8:2402");
  expect(links).toHaveLength(1);
});

test("game and update subscriptions also ask for the current state once", async () => {
  channel.answers.set("game_running", () => true);
  channel.answers.set("update_ready", () => null);
  const game: boolean[] = [];
  const versions: string[] = [];
  await bridge.listenGame((r) => game.push(r));
  await bridge.listenUpdate((v) => versions.push(v));
  await flush();
  emit("game", false);
  emit("update", "0.1.65");
  expect(game).toEqual([true, false]);
  expect(versions).toEqual(["0.1.65"]);
});

test("live results reach the callback from events; ending it stops them", async () => {
  const got: unknown[] = [];
  const stop = await bridge.listenLive((i) => got.push(i.key));
  emit("live", { key: "a:1", ok: false });
  stop();
  emit("live", { key: "b:2", ok: true });
  expect(got).toEqual(["a:1"]);
});

test("the mods check listens to its progress only while it runs, also when it fails", async () => {
  let finish!: (v: unknown) => void;
  channel.answers.set("mods_check", () => new Promise((resolve) => (finish = resolve)));
  const steps: [number, number][] = [];
  const run = bridge.mods_check((d, t) => steps.push([d, t]));
  await flush();
  emit("mods-check", { done: 1, total: 2 });
  finish({ scan: null, cancelled: true });
  expect(await run).toEqual({ scan: null, cancelled: true });
  emit("mods-check", { done: 2, total: 2 });
  expect(steps).toEqual([[1, 2]]);

  channel.answers.set("mods_remove", () => Promise.reject("busy"));
  await expect(bridge.mods_remove([1, 2])).rejects.toBe("busy");
  expect(channel.listeners.get("mods-remove-progress")?.size).toBe(0);
});

test("removal progress goes to the callback whole", async () => {
  channel.answers.set("mods_remove", async () => {
    emit("mods-remove-progress", { id: 7, ok: true, done: 1, total: 1 });
    return { removed: [7], freed: 0, failed: [], skipped: [], dryRun: [] };
  });
  const seen: unknown[] = [];
  await bridge.mods_remove([7], (p) => seen.push(p));
  expect(seen).toEqual([{ id: 7, ok: true, done: 1, total: 1 }]);
});

test("small rules of single wrappers", async () => {
  expect(await bridge.mods_free_removed([])).toEqual({ freed: 0, subscribed: [] });
  expect(calledWith("mods_free_removed")).toEqual([]);

  await expect(bridge.mods_show_folder("0")).rejects.toBe("That isn't a Workshop mod.");
  await bridge.mods_show_folder("0042");
  expect(calledWith("mods_show_folder")).toEqual([{ id: 42 }]);

  await bridge.open_workshop("nope");
  await bridge.open_workshop(9, true);
  expect(calledWith("open_workshop")).toEqual([{ id: 9, web: true }]);

  await bridge.report_send({ message: "m", page: "servers" });
  expect(calledWith("report_send")).toEqual([{ req: { message: "m", page: "servers" }, base: null }]);

  // The three stop controls all send join_cancel.
  await bridge.join_cancel();
  await bridge.mods_download_cancel();
  await bridge.mods_remove_stop();
  expect(calledWith("join_cancel")).toHaveLength(3);
});

test("the local game of a sample list fills in what the application has none of", async () => {
  bridge.makeSampleList(20);
  channel.answers.set("local_game", () => ({ dayzPath: "/games/dayz", gameVersion: null, installedMods: [], outdatedMods: [], steamRunning: true, steamSignedIn: true, personaName: null }));
  const sample = await bridge.local_game(true);
  expect(sample.installedMods.length).toBeGreaterThan(0);
  expect(sample.gameVersion).toMatch(/^1\.\d+/);
  const real = await bridge.local_game(false);
  expect(real.installedMods).toEqual([]);
  expect(real.gameVersion).toBeNull();
});

test("live data is simulated inside the shell only while the sample list is shown", async () => {
  bridge.live_visible(["a:1"]);
  expect(calledWith("live_visible")).toEqual([{ keys: ["a:1"], forced: false }]);
  bridge.setSimulatedLive(true);
  try {
    bridge.live_visible(["a:1"], true);
    expect(await bridge.server_details("a:1")).toBeNull();
    expect(calledWith("live_visible")).toHaveLength(1);
    expect(calledWith("server_details")).toHaveLength(0);
  } finally {
    bridge.setSimulatedLive(false);
  }
});

test("CloseGameControl: asks first, a count of 0 still ends closed, a failure shows its text", async () => {
  channel.answers.set("close_game", () => 0);
  const r = render(<bridge.CloseGameControl />);
  fireEvent.click(r.getByText("Close DayZ"));
  r.getByText("Close DayZ? Anything not saved in-game is lost.");
  fireEvent.click(r.getByText("Close it"));
  await waitFor(() => r.getByText("DayZ is closed. Press Try again."));
  r.unmount();

  channel.answers.set("close_game", () => Promise.reject("DayZ is still closing. Wait a moment, or close it in your system monitor (DayZ_x64.exe)."));
  const c = render(<bridge.CloseGameControl compact />);
  expect(c.container.querySelector(".cg.compact")).not.toBeNull();
  fireEvent.click(c.getByText("Close DayZ"));
  fireEvent.click(c.getByText("Close it"));
  await waitFor(() => c.getByText(/DayZ is still closing/));
  c.getByText("Close DayZ");
});
