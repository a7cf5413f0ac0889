// The join flow store against a scripted bridge on a fake clock.
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith as called, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { ServerFlags, type ModsDictionary, type ServerRow } from "../../list/formats";
import { makeRow } from "../../testing/rows";
import { joinContext } from "../../report/context";
import { drawerModsModel } from "../../drawer/model";
import type { OwnMods } from "../mods";
import { JoinFlow, PW_SAVED_REFUSED, PW_TYPED_REFUSED, type JoinDeps, type JoinPhase, type JoinView } from "../flow";

const A = 1001;
const B = 1002;
const C = 1003;
const DICT: ModsDictionary = { v: 1, id: [A, B, C], name: ["Alpha", "", "Charlie"], size: [30_000_000, 10_000_000, 0] };
const OPTIONS = { profile: null, window: true, noPause: false, extra: "" };
const PASSWORD = "hunter2 secret";

interface World {
  rows: ServerRow[];
  installed: Set<number>;
  outdated: Set<number>;
  damaged: Set<number>;
  unsubscribedKept: Set<number>;
  dayzMissing: boolean;
  gameVersion: string | null;
  gameRunning: boolean;
  /** The server's own list as the list store has read it. */
  details: Map<string, OwnMods>;
  notes: string[];
  joined: string[];
  loadDetails: (key: string) => Promise<void>;
  /** The local game read again. */
  reloadLocal: () => Promise<void>;
}

let world: World;
let flow: JoinFlow;
let phases: JoinPhase[];

function deps(): JoinDeps {
  return {
    server: (key) => world.rows.find((r) => r.key === key),
    dict: () => DICT,
    installed: () => world.installed,
    outdated: () => world.outdated,
    damaged: () => world.damaged,
    unsubscribedKept: () => world.unsubscribedKept,
    gameVersion: () => world.gameVersion,
    gameRunning: () => world.gameRunning,
    liveMods: (key) => world.details.get(key) ?? null,
    loadDetails: (key) => world.loadDetails(key),
    options: () => OPTIONS,
    joined: (row) => world.joined.push(row.key),
    dayzMissing: () => world.dayzMissing,
    reloadLocal: () => world.reloadLocal(),
    notify: (text) => world.notes.push(text),
    serverAt: (ip, gamePort) => world.rows.find((r) => r.ip === ip && r.gamePort === gamePort),
  };
}

function server(over: Partial<ServerRow> = {}): ServerRow {
  const row = makeRow({ name: "Green Hill | PvE | Chernarus", flags: ServerFlags.online | ServerFlags.modded, ...over });
  world.rows.push(row);
  return row;
}

/** A promise with its settle functions, for answers the test releases itself. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const OK = { ok: true, cancelled: false, failed: [], dryRun: [] };
const REAL_START = { started: true, dryRun: false, usesLinks: true, command: "steam -applaunch 221100 -nolauncher '-password=********'" };
const TEST_START = { started: false, dryRun: true, usesLinks: true, command: "steam -applaunch 221100 -connect=192.0.2.1:2302" };

async function settle(ms = 0) {
  await vi.advanceTimersByTimeAsync(ms);
}
const view = (): JoinView => flow.get();
const logged = () => called("dev_log").map((a) => `${a.level} ${a.msg}`);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date"] });
  resetChannel();
  world = { rows: [], installed: new Set(), outdated: new Set(), damaged: new Set(), unsubscribedKept: new Set(), dayzMissing: false, gameVersion: "1.28.161464", gameRunning: false, details: new Map(), notes: [], joined: [], loadDetails: async () => {}, reloadLocal: async () => {} };
  flow = new JoinFlow(deps());
  phases = [];
  flow.subscribe((v) => {
    if (phases[phases.length - 1] !== v.phase) phases.push(v.phase);
  });
  channel.answers.set("join_download", () => OK);
  channel.answers.set("join_launch", () => REAL_START);
  channel.answers.set("password_saved", () => false);
  channel.answers.set("password_rejected", () => false);
});
afterEach(() => {
  vi.useRealTimers();
});

// ---- the main road ----

test("missing mods download with progress, then DayZ starts and the server enters the history", async () => {
  world.installed = new Set([C]);
  const row = server({ mods: [0, 1, 2] });
  const download = deferred<typeof OK>();
  channel.answers.set("join_download", () => download.promise);
  void flow.play(row.key);
  await settle();
  // Steam hasn't said yet that it fetches anything.
  expect(view()).toMatchObject({ phase: "checking", key: row.key, name: row.name });
  expect(view().mods).toEqual([
    { id: A, name: "Alpha", size: 30_000_000 },
    { id: B, name: `Mod ${B}`, size: 10_000_000 },
    { id: C, name: "Charlie", size: 0 },
  ]);
  expect(called("join_download")).toEqual([{ mods: [{ id: A, size: 30_000_000 }, { id: B, size: 10_000_000 }, { id: C, size: 0 }] }]);
  expect(view().summary).toMatchObject({ done: 0, total: 40_000_000, finished: 0, count: 2, pct: 0 });

  emit("join-progress", { items: [{ id: A, state: 17, done: 10_000_000, total: 30_000_000 }, { id: B, state: 33 }] });
  expect(view().phase).toBe("downloading");
  await settle(2_000);
  emit("join-progress", { items: [{ id: A, state: 17, done: 20_000_000, total: 30_000_000 }, { id: B, state: 33 }] });
  expect(view().summary!.lines.map((l) => [l.id, l.state, l.done])).toEqual([
    [A, "now", 20_000_000],
    [B, "wait", 0],
  ]);
  expect(view().summary!.pct).toBe(50);
  expect(view().rate).toBe(5_000_000);
  expect(view().eta).toBe(4);

  download.resolve(OK);
  await settle();
  expect(channel.listeners.get("join-progress")?.size ?? 0).toBe(0); // the listener goes with the download
  expect(called("join_launch")).toEqual([
    { req: { key: row.key, ip: row.ip, gamePort: 2302, queryPort: row.queryPort, mods: [A, B, C], names: ["Alpha", `Mod ${B}`, "Charlie"], password: null, options: OPTIONS } },
  ]);
  expect(view()).toMatchObject({ phase: "started", dryRun: false, command: REAL_START.command, queue: 0, players: "10/60", version: "1.28" });
  expect(phases).toEqual(["idle", "checking", "downloading", "launching", "started"]);
  expect(world.joined).toEqual([row.key]);
});

test("all mods installed: the download is still asked (checking), and an item Steam reports unready switches to downloading", async () => {
  world.installed = new Set([A, B]);
  const row = server({ mods: [0, 1] });
  const download = deferred<typeof OK>();
  channel.answers.set("join_download", () => download.promise);
  void flow.play(row.key);
  await settle();
  expect(view().phase).toBe("checking");
  expect(view().summary).toMatchObject({ count: 0, pct: 0 });
  emit("join-progress", { items: [{ id: A, state: 5 }] });
  expect(view().phase).toBe("checking");
  emit("join-progress", { items: [{ id: B, state: 13, done: 0, total: 4_000 }] });
  expect(view().phase).toBe("downloading");
  expect(view().summary!.lines).toEqual([{ id: B, name: `Mod ${B}`, size: 4_000, done: 0, state: "wait" }]);
  download.resolve(OK);
  await settle();
  expect(phases).toEqual(["idle", "checking", "downloading", "launching", "started"]);
});

test("a mod whose files are damaged is fetched like a missing one, counted as the drawer counts it", async () => {
  world.installed = new Set([A, B]);
  world.damaged = new Set([A, C]); // C isn't installed: damaged or not, it is missing
  const row = server({ mods: [0, 1, 2] });
  const download = deferred<typeof OK>();
  channel.answers.set("join_download", () => download.promise);
  void flow.play(row.key);
  await settle();
  expect(view().summary!.lines.map((l) => l.id)).toEqual([A, C]);
  const drawer = drawerModsModel(row, undefined, DICT, world);
  expect(drawer.missing).toMatchObject({ downloads: view().summary!.count, bytes: view().summary!.total });
  expect(drawer.toDownload.map((m) => m.id)).toEqual([A, C]);
  download.resolve(OK);
  await settle();
  expect(view().phase).toBe("started");
});

test("removed mods are subscribed to again: one whose current files are still on disk downloads nothing unless Steam fetches it, as the drawer counts it", async () => {
  world.installed = new Set([C]);
  // A is kept on disk, current; B's files are gone.
  world.unsubscribedKept = new Set([A]);
  const row = server({ mods: [0, 1, 2] });
  const download = deferred<typeof OK>();
  channel.answers.set("join_download", () => download.promise);
  void flow.play(row.key);
  await settle();
  expect(called("join_download")).toEqual([{ mods: [{ id: A, size: 30_000_000 }, { id: B, size: 10_000_000 }, { id: C, size: 0 }] }]);
  expect(view().summary).toMatchObject({ count: 1, total: 10_000_000 });
  const drawer = drawerModsModel(row, undefined, DICT, { ...world, unsubscribed: new Set([A, B]) });
  expect(drawer.missing).toEqual({ n: 2, downloads: view().summary!.count, bytes: view().summary!.total, damaged: 0, removed: 2, repair: 0 });

  // Subscribed again, A is ready at once; B downloads.
  emit("join-progress", { items: [{ id: A, state: 5 }, { id: B, state: 17, done: 0, total: 10_000_000 }] });
  expect(view().summary!.lines.map((l) => [l.id, l.state])).toEqual([[B, "now"]]);
  // Should Steam fetch A after all, it is shown downloading too.
  emit("join-progress", { items: [{ id: A, state: 1 | 4 | 8 | 16, done: 0, total: 30_000_000 }, { id: B, state: 17, done: 0, total: 10_000_000 }] });
  expect(view().summary!.lines.map((l) => [l.id, l.state])).toEqual([[A, "now"], [B, "now"]]);
  download.resolve(OK);
  await settle();
  expect(view().phase).toBe("started");
});

// Only Steam's own report of a mod it fetches says "downloading": a download refused before any
// Steam job (the Flatpak Steam, which the helper can't reach, holds DayZ and a mod is damaged)
// never showed one, and neither does a mod the page counted as damaged that Steam finds ready.
test("nothing says downloading that Steam doesn't report fetching", async () => {
  const FLATPAK_NO_DOWNLOAD =
    "Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their Workshop pages in the Flatpak Steam, " +
    "then try again, or install DayZ in the library of the Steam from your distribution's packages.";
  world.installed = new Set([A, B]);
  world.damaged = new Set([A]);
  const row = server({ mods: [0, 1] });
  channel.answers.set("join_download", () => Promise.reject(FLATPAK_NO_DOWNLOAD));
  await flow.play(row.key);
  expect(phases).toEqual(["idle", "checking", "error"]);
  expect(view().error).toEqual({ title: "Couldn't get the mods", lines: [FLATPAK_NO_DOWNLOAD] });
  expect(called("join_launch")).toEqual([]);

  phases.length = 0;
  const download = deferred<typeof OK>();
  channel.answers.set("join_download", () => download.promise);
  void flow.play(row.key);
  await settle();
  emit("join-progress", { items: [{ id: A, state: 5 }, { id: B, state: 5 }] });
  expect(view().phase).toBe("checking");
  download.resolve(OK);
  await settle();
  expect(phases).toEqual(["idle", "checking", "launching", "started"]);
});

test("a server without mods goes straight to the launch with an empty mod list", async () => {
  const row = server({ flags: ServerFlags.online });
  await flow.play(row.key);
  expect(called("join_download")).toEqual([]);
  expect(called("join_launch")[0].req).toMatchObject({ mods: [], names: [] });
  expect(phases).toEqual(["idle", "launching", "started"]);
});

test("refusals before anything starts: unknown server, another DayZ version, DayZ running, busy", async () => {
  await flow.play("198.51.100.1:27016");
  expect(view()).toMatchObject({ phase: "error", key: "198.51.100.1:27016", error: { title: "Can't join", lines: ["This server isn't in the list right now."] } });

  const newer = server({ version: "1.29.1" });
  await flow.play(newer.key);
  expect(view().error).toEqual({
    title: "Can't join: different DayZ version",
    lines: ["The server runs DayZ 1.29 and you have 1.28."],
    steps: ["Update DayZ in Steam, or wait for the server to update."],
  });

  world.gameRunning = true;
  const row = server({ flags: ServerFlags.online });
  await flow.play(row.key);
  expect(view().error).toEqual({
    title: "DayZ is already running",
    lines: ["Close DayZ, then press Try again. After a crash it can stay open in the background."],
    game: true,
  });
  expect(logged()).toContain("error join failed: DayZ is already running: Close DayZ, then press Try again. After a crash it can stay open in the background.");

  world.gameRunning = false;
  const launch = deferred<typeof REAL_START>();
  channel.answers.set("join_launch", () => launch.promise);
  void flow.play(row.key);
  await settle();
  expect(flow.busy).toBe(true);
  await flow.play(newer.key); // ignored while launching
  expect(view()).toMatchObject({ phase: "launching", key: row.key });
});

test("the failures of the download and the launch carry the command's text", async () => {
  const row = server({ mods: [0] });
  channel.answers.set("join_download", () => Promise.reject("Tarnwick is already getting mods for another server."));
  await flow.play(row.key);
  expect(view().error).toEqual({ title: "Couldn't get the mods", lines: ["Tarnwick is already getting mods for another server."] });

  channel.answers.set("join_download", () => ({ ok: false, cancelled: false, failed: [{ id: A, message: "Steam timed out" }, { id: 77, message: "access denied" }], dryRun: [] }));
  await flow.play(row.key);
  expect(view().error).toEqual({ title: "Steam couldn't get 2 mods", lines: ["Alpha: Steam timed out", "Mod 77: access denied"] });

  channel.answers.set("join_download", () => OK);
  channel.answers.set("join_launch", () => Promise.reject("2 of this server's mods aren't downloaded yet."));
  await flow.play(row.key);
  expect(view().error).toEqual({ title: "DayZ didn't start", lines: ["2 of this server's mods aren't downloaded yet."] });
});

// Refusals whose cause is their title whichever stage gave them, with the step that mends them
// on offer.
const NOT_FOUND = "DayZ wasn't found in your Steam libraries.";
const NOT_FOUND_ERROR = { title: "DayZ wasn't found", lines: [NOT_FOUND], steps: ["Install DayZ in Steam, then press Play again."], noDayz: true };
const STEAM_DOWN = "Steam isn't running. Start Steam, then press Play again.";
const FLATPAK_DOWN = "The Flatpak Steam isn't running. Start it, then press Play again.";
const SIGNED_OUT = "Steam is open but not signed in (or is in offline mode). Sign in to Steam, then press Play again.";
const FLATPAK_SIGNED_OUT = "The Flatpak Steam is open but not signed in (or is in offline mode). Sign in to it, then press Play again.";
const DAYZ_UP = "DayZ is already running. Close it first, then press Play again.";
test.each([
  ["a vanilla server without DayZ", "join_launch", NOT_FOUND, NOT_FOUND_ERROR],
  ["a modded server without DayZ", "join_download", NOT_FOUND, NOT_FOUND_ERROR],
  ["a launch without Steam", "join_launch", STEAM_DOWN, { title: "Steam isn't running", lines: [STEAM_DOWN], steam: true }],
  ["a download without Steam", "join_download", STEAM_DOWN, { title: "Steam isn't running", lines: [STEAM_DOWN], steam: true }],
  ["a download without the Flatpak Steam", "join_download", FLATPAK_DOWN, { title: "The Flatpak Steam isn't running", lines: [FLATPAK_DOWN], steam: true }],
  ["a launch with Steam signed out", "join_launch", SIGNED_OUT, { title: "Steam isn't signed in", lines: [SIGNED_OUT] }],
  ["a download with the Flatpak Steam signed out", "join_download", FLATPAK_SIGNED_OUT, { title: "The Flatpak Steam isn't signed in", lines: [FLATPAK_SIGNED_OUT] }],
  ["a download while DayZ runs unseen", "join_download", DAYZ_UP, { title: "DayZ is already running", lines: [DAYZ_UP], game: true }],
  ["a launch while DayZ runs unseen", "join_launch", DAYZ_UP, { title: "DayZ is already running", lines: [DAYZ_UP], game: true }],
])("%s: the refusal's title is true and offers its step", async (_, command, text, error) => {
  const row = server(command === "join_download" ? { mods: [0] } : { flags: ServerFlags.online });
  channel.answers.set(command, () => Promise.reject(text));
  await flow.play(row.key);
  expect(view().error).toEqual(error);
});

// ---- while DayZ runs ----

test.each([
  ["the same server, DayZ seen", true, "same"],
  ["another server, DayZ seen", true, "other"],
  ["the same server, DayZ not seen yet", false, "same"],
  ["another server, DayZ not seen yet", false, "other"],
])("a stray Play on %s leaves the started game's view as it was", async (_, seen, which) => {
  const row = server({ flags: ServerFlags.online });
  const other = server({ flags: ServerFlags.online | ServerFlags.modded, mods: [0] });
  await flow.play(row.key);
  if (seen) {
    world.gameRunning = true;
    flow.onGame(true);
  }
  const before = view();
  expect(before).toMatchObject({ phase: "started", key: row.key, gameSeen: seen, playing: row.key });
  await flow.play(which === "same" ? row.key : other.key);
  await settle();
  expect(view()).toBe(before);
  expect(called("join_download")).toEqual([]);
  expect(called("join_launch")).toHaveLength(1);
});

test("the played server is known from the start until its game ends, its panel closed or not", async () => {
  const row = server({ flags: ServerFlags.online });
  const other = server({ flags: ServerFlags.online });
  await flow.play(row.key);
  expect(view().playing).toBe(row.key);
  world.gameRunning = true;
  flow.onGame(true);
  flow.cancel(); // the panel's Close: DayZ still runs there
  expect(view()).toMatchObject({ phase: "idle", playing: row.key });
  // A Play that reaches the store now is refused as it honestly is, the played server still known.
  await flow.play(other.key);
  expect(view()).toMatchObject({ phase: "error", key: other.key, error: { title: "DayZ is already running", game: true }, playing: row.key });
  world.gameRunning = false;
  flow.onGame(false);
  expect(view()).toMatchObject({ phase: "error", key: other.key, playing: null });

  // A start put away before DayZ was seen is given up; so is one that never came.
  await flow.play(row.key);
  expect(view().playing).toBe(row.key);
  flow.cancel();
  expect(view().playing).toBeNull();
  await flow.play(row.key);
  await settle(180_000);
  expect(view()).toMatchObject({ phase: "error", error: { title: "DayZ hasn't started" }, playing: null });
  // A test-mode start plays nowhere.
  channel.answers.set("join_launch", () => TEST_START);
  await flow.play(row.key);
  expect(view()).toMatchObject({ phase: "started", dryRun: true, playing: null });
});

test("a download the Mods page stopped returns the join to idle without an error", async () => {
  const row = server({ mods: [0] });
  channel.answers.set("join_download", () => ({ ok: false, cancelled: true, failed: [], dryRun: [] }));
  await flow.play(row.key);
  expect(view()).toEqual(expect.objectContaining({ phase: "idle", key: null, error: null }));
  expect(called("join_launch")).toEqual([]);
});

// ---- the mod list ----

test("a snapshot list the dictionary can't read waits for the server's details; none: the mod list can't be read", async () => {
  const row = server({ mods: [0, 9] });
  const loading = deferred<void>();
  world.loadDetails = () => loading.promise;
  void flow.play(row.key);
  await settle();
  expect(view().phase).toBe("checking");
  loading.resolve();
  await settle();
  expect(view().error).toEqual({
    title: "Couldn't read the mod list",
    lines: ["Tarnwick hasn't read this server's mod list yet. Try again in a few seconds."],
  });

  const offline = server({ mods: [], flags: ServerFlags.modded });
  world.loadDetails = () => Promise.reject(new Error("paused"));
  await flow.play(offline.key);
  expect(view().error!.lines).toEqual(["The server is offline and Tarnwick hasn't read its mod list yet. Try again when it's back up."]);

  // Details that arrive make the list readable: the server's own mods, sizes unknown.
  world.loadDetails = async (key) => void world.details.set(key, { mods: [{ id: B, name: "" }], whole: true });
  await flow.play(row.key);
  expect(called("join_download").at(-1)).toEqual({ mods: [{ id: B, size: 0 }] });
});

test("a server whose own list, read whole, names other mods than the snapshot is joined with its own list", async () => {
  const row = server({ mods: [0, 1] });
  world.details.set(row.key, { mods: [{ id: A, name: "" }, { id: C, name: "Charlie" }], whole: true });
  await flow.play(row.key);
  expect(called("join_download")).toEqual([{ mods: [{ id: A, size: 30_000_000 }, { id: C, size: 0 }] }]);
  expect(called("join_launch")[0].req).toMatchObject({ mods: [A, C], names: ["Mod 1001", "Charlie"] });
  expect(view().mods.map((m) => m.id)).toEqual([A, C]);
});

// ---- passwords ----

test("a protected server without a saved password asks for one; remembered, it is saved and joined with", async () => {
  const row = server({ flags: ServerFlags.online | ServerFlags.password });
  await flow.play(row.key);
  expect(view()).toMatchObject({ phase: "password", pwNote: null });
  await flow.submitPassword(PASSWORD, true);
  expect(called("password_save")).toEqual([{ key: row.key, password: PASSWORD }]);
  expect(called("join_launch")[0].req).toMatchObject({ password: PASSWORD });
  expect(view().phase).toBe("started");
  // The password reaches the launch request and the credential store, nothing else.
  expect(JSON.stringify(called("dev_log"))).not.toContain(PASSWORD);
  expect(JSON.stringify(view())).not.toContain(PASSWORD);
});

test("not remembered: a saved password is forgotten; a failed save is told and the join goes on", async () => {
  const row = server({ flags: ServerFlags.online | ServerFlags.password });
  await flow.play(row.key);
  await flow.submitPassword(PASSWORD, false);
  expect(called("password_forget")).toEqual([{ key: row.key }]);
  expect(called("password_save")).toEqual([]);

  // The application's reason, a sentence of its own that names the keyring once.
  channel.answers.set("password_save", () => Promise.reject("The keyring is locked. Unlock it and try again."));
  flow.cancel(); // the started join's Close
  await flow.play(row.key);
  await flow.submitPassword(PASSWORD, true);
  expect(world.notes).toEqual(["Couldn't save the password: The keyring is locked. Unlock it and try again."]);
  expect(logged()).toContain("error saving a server password failed: The keyring is locked. Unlock it and try again.");
  expect(called("join_launch").length).toBe(2);
});

test("the prompt after a refused save carries the keyring's reason, until a password is saved", async () => {
  const row = server({ flags: ServerFlags.online | ServerFlags.password });
  await flow.play(row.key);
  expect(view().pwUnsaved).toBeNull();
  channel.answers.set("password_save", () => Promise.reject("The keyring is locked. Unlock it and try again."));
  await flow.submitPassword(PASSWORD, true);
  expect(view().pwUnsaved).toBeNull(); // only the prompt carries it

  // Nothing was saved, so the next Play (after the started join's Close) asks again.
  flow.cancel();
  await flow.play(row.key);
  expect(view()).toMatchObject({ phase: "password", pwUnsaved: "The keyring is locked. Unlock it and try again." });
  flow.cancel();
  expect(view().pwUnsaved).toBeNull();
  // Not remembering tells nothing new of the keyring.
  await flow.play(row.key);
  await flow.submitPassword(PASSWORD, false);
  flow.cancel();
  await flow.play(row.key);
  expect(view().pwUnsaved).toBe("The keyring is locked. Unlock it and try again.");

  // Unlocked: the save goes through, and the prompt (asked again for a refused password)
  // says nothing of the keyring.
  channel.answers.set("password_save", () => null);
  await flow.submitPassword(PASSWORD, true);
  flow.onGame(true);
  flow.onGame(false);
  await settle();
  channel.answers.set("password_rejected", () => true);
  channel.answers.set("password_saved", () => true);
  await flow.play(row.key);
  expect(view()).toMatchObject({ phase: "password", pwNote: PW_SAVED_REFUSED, pwUnsaved: null });
});

/** A real start on a protected server with a typed password, then the game seen and ended. */
async function playedOnce(row: ServerRow) {
  await flow.play(row.key);
  await flow.submitPassword(PASSWORD, true);
  flow.onGame(true);
  flow.onGame(false);
  await settle();
}

test.each([
  [true, PW_SAVED_REFUSED],
  [false, PW_TYPED_REFUSED],
])("a password refused in the last game (saved %s): the prompt says so", async (saved, note) => {
  const row = server({ flags: ServerFlags.online | ServerFlags.password });
  await playedOnce(row);
  const launchedAt = called("join_launch").length;
  channel.answers.set("password_rejected", () => true);
  channel.answers.set("password_saved", () => saved);
  await flow.play(row.key);
  const asked = called("password_rejected");
  expect(asked).toHaveLength(1);
  expect(asked[0]).toMatchObject({ ip: row.ip, gamePort: row.gamePort });
  expect(typeof asked[0].since).toBe("number");
  expect(view()).toMatchObject({ phase: "password", pwNote: note });
  expect(called("join_launch")).toHaveLength(launchedAt);
  // Cancelled and played again: the refusal is remembered, the log isn't read twice.
  flow.cancel();
  await flow.play(row.key);
  expect(called("password_rejected")).toHaveLength(1);
  expect(view().pwNote).toBe(note);
});

test("a typed password that wasn't refused: the next Play goes on with the saved one", async () => {
  const row = server({ flags: ServerFlags.online | ServerFlags.password });
  await playedOnce(row);
  channel.answers.set("password_saved", () => true);
  await flow.play(row.key);
  expect(called("password_rejected")).toHaveLength(1);
  expect(view().phase).toBe("started");
  expect(called("join_launch").at(-1)!.req).toMatchObject({ password: null });
});

// ---- gone mods ----

const GONE = { ok: false, cancelled: false, failed: [{ id: B, message: "Mod 1002 was removed from the Workshop or made private." }], dryRun: [] };

test("gone mods the server no longer lists: silently joined with its current list, reused for 30 minutes", async () => {
  const row = server({ mods: [0, 1] });
  channel.answers.set("join_download", ({ mods }) => ((mods as { id: number }[]).some((m) => m.id === B) ? GONE : OK));
  channel.answers.set("server_details", ({ key }) => ({ key, description: null, mods: [{ id: A, name: "Alpha" }, { id: C, name: "" }], complete: true }));
  await flow.play(row.key);
  await settle();
  expect(called("server_details")).toEqual([{ key: row.key, fresh: true }]);
  expect(called("join_download").map((a) => a.mods)).toEqual([
    [{ id: A, size: 30_000_000 }, { id: B, size: 10_000_000 }],
    [{ id: A, size: 30_000_000 }, { id: C, size: 0 }],
  ]);
  expect(view().phase).toBe("started");
  expect(view().error).toBeNull();
  expect(logged()).toContain(`info join: ${B} gone from Steam and no longer on ${row.key}; joining with the server's current list`);

  await settle(1_799_000);
  await flow.play(row.key);
  expect(called("join_download").at(-1)!.mods).toEqual([{ id: A, size: 30_000_000 }, { id: C, size: 0 }]);
  await settle(2_000);
  flow.cancel(); // the started join's Close
  await flow.play(row.key);
  await settle();
  expect(called("server_details")).toHaveLength(2); // the list aged out: the snapshot's again, then re-checked
});

test("gone mods the server still lists: the error offers to join without them; a second failure is the plain one", async () => {
  const row = server({ mods: [0, 1] });
  channel.answers.set("join_download", () => GONE);
  channel.answers.set("server_details", ({ key }) => ({ key, description: null, mods: [{ id: A, name: "Alpha" }, { id: B, name: "Bravo" }], complete: true }));
  await flow.play(row.key);
  expect(view().error).toEqual({
    title: `Mod ${B} is gone from Steam`,
    lines: [
      `Mod ${B}: removed from the Workshop or made private, so Steam can't download it.`,
      "The server still lists it, so it may refuse players without it.",
    ],
    steps: ["Only the server's owner can fix this. You can still try: Join without it."],
    gone: [B],
  });

  channel.answers.set("join_download", () => ({ ok: false, cancelled: false, failed: [{ id: A, message: "Item not found" }], dryRun: [] }));
  flow.joinAnyway();
  await settle();
  expect(called("join_download").at(-1)!.mods).toEqual([{ id: A, size: 30_000_000 }]);
  expect(view().error).toEqual({ title: "Steam couldn't get 1 mod", lines: ["Alpha: Item not found"] });
  expect(called("server_details")).toHaveLength(1);
});

// ---- damaged mods ----

const NOT_FETCHED =
  "Its files are damaged, and Steam didn't fetch it again: Steam doesn't check the files of a mod it has installed. Repair it to have Steam install it afresh.";

test("a damaged mod Steam fetched nothing of stops the join before DayZ; Repair & join repairs it, then joins with the typed password", async () => {
  world.installed = new Set([A, B, C]);
  world.damaged = new Set([B]);
  const row = server({ mods: [0, 1, 2], flags: ServerFlags.online | ServerFlags.modded | ServerFlags.password });
  channel.answers.set("join_download", () => ({ ok: false, cancelled: false, failed: [{ id: B, message: NOT_FETCHED }], dryRun: [] }));
  await flow.play(row.key);
  await flow.submitPassword(PASSWORD, false);
  expect(view().error).toEqual({
    title: `Mod ${B} has damaged files`,
    lines: [`Mod ${B}: Steam didn't fetch it again, since it doesn't check the files of a mod it has installed.`],
    steps: ["DayZ wasn't started. Repair & join has Steam install it afresh, then joins."],
    damaged: [B],
  });
  expect(called("join_launch")).toEqual([]);

  const repair = deferred<typeof OK>();
  channel.answers.set("mods_download", () => repair.promise);
  flow.repairAndJoin();
  await settle();
  // Only the damaged mod, forced: the Mods page's Repair.
  expect(called("mods_download")).toEqual([{ mods: [{ id: B, size: 10_000_000 }], force: true }]);
  emit("mods-progress", { items: [{ id: B, state: 17, done: 5_000_000, total: 10_000_000 }] });
  expect(view().phase).toBe("downloading");
  expect(view().summary).toMatchObject({ count: 1, pct: 50 });
  repair.resolve(OK);
  await settle();
  expect(called("join_download")).toHaveLength(1);
  expect(called("join_launch")[0].req).toMatchObject({ mods: [A, B, C], password: PASSWORD });
  expect(view().phase).toBe("started");
  expect(JSON.stringify(view())).not.toContain(PASSWORD);
});

test("after Steam declined a damaged mod, a Play repairs it with whatever else the server needs, and plain joins resume once it is whole", async () => {
  world.installed = new Set([A, B, C]);
  world.damaged = new Set([B]);
  const row = server({ mods: [0, 1, 2] });
  channel.answers.set("join_download", () => ({ ok: false, cancelled: false, failed: [{ id: B, message: NOT_FETCHED }], dryRun: [] }));
  await flow.play(row.key);
  flow.cancel();
  expect(view().toRepair).toEqual([B]);

  world.installed = new Set([B, C]); // Alpha went meanwhile
  channel.answers.set("mods_download", () => OK);
  await flow.play(row.key);
  expect(called("mods_download")).toEqual([{ mods: [{ id: A, size: 30_000_000 }, { id: B, size: 10_000_000 }], force: true }]);
  expect(view()).toMatchObject({ phase: "started", toRepair: [] });

  // Declined again, but the scan no longer finds it damaged: a plain join.
  flow.cancel();
  world.installed = new Set([A, B, C]);
  await flow.play(row.key);
  flow.cancel();
  world.damaged = new Set();
  channel.answers.set("join_download", () => OK);
  await flow.play(row.key);
  expect(called("mods_download")).toHaveLength(1);
  expect(called("join_download")).toHaveLength(3);
  expect(view().phase).toBe("started");
});

// Steam knows nothing of damage it didn't cause: asked again for a damaged mod it holds as
// installed and current, it answers "ready" at once, having fetched nothing.
test("a damaged mod is done, and its bytes count, only once Steam has been seen fetching it", async () => {
  world.installed = new Set([A, B]);
  world.damaged = new Set([A]);
  const row = server({ mods: [0, 1] });
  const download = deferred<typeof OK>();
  channel.answers.set("join_download", () => download.promise);
  void flow.play(row.key);
  await settle();
  emit("join-progress", { items: [{ id: A, state: 5, done: 30_000_000, total: 30_000_000 }, { id: B, state: 5 }] });
  expect(view().phase).toBe("checking");
  expect(view().summary).toMatchObject({ done: 0, finished: 0, count: 1, pct: 0 });
  expect(view().summary!.lines.map((l) => [l.id, l.state])).toEqual([[A, "wait"]]);

  // Steam fetches it after all (it knew of an update, say): from then on its report counts.
  emit("join-progress", { items: [{ id: A, state: 1 | 4 | 8 | 16, done: 12_000_000, total: 30_000_000 }] });
  expect(view().phase).toBe("downloading");
  expect(view().summary).toMatchObject({ done: 12_000_000, finished: 0, pct: 40 });
  emit("join-progress", { items: [{ id: A, state: 5, done: 30_000_000, total: 30_000_000 }] });
  expect(view().summary).toMatchObject({ done: 30_000_000, finished: 1, pct: 100 });
  download.resolve(OK);
  await settle();
  expect(view().phase).toBe("started");
});

// The page's word on a mod can be older than its damage: the launch finds it, and the join ends as
// the download's stop does, the mod named and Repair & join offered, once the page knows it too.
test("a damaged mod the launch finds is named, with Repair & join on offer, once the page has read the local game again", async () => {
  world.installed = new Set([A, C]);
  const row = server({ mods: [0, 2, 0] });
  channel.answers.set("join_launch", () => Promise.reject("Charlie has damaged files. Repair it, then press Play again."));
  const reload = deferred<void>();
  world.reloadLocal = () => reload.promise;
  void flow.play(row.key);
  await settle();
  expect(view().phase).toBe("launching");
  world.damaged = new Set([C]); // what the local game reads now
  reload.resolve();
  await settle();
  expect(view().error).toEqual({
    title: "Charlie has damaged files",
    lines: ["Charlie: its files were found damaged as DayZ was about to start."],
    steps: ["DayZ wasn't started. Repair & join has Steam install it afresh, then joins."],
    damaged: [C],
  });
  channel.answers.set("mods_download", () => OK);
  channel.answers.set("join_launch", () => REAL_START);
  flow.repairAndJoin();
  await settle();
  expect(called("mods_download")).toEqual([{ mods: [{ id: C, size: 0 }], force: true }]);
  expect(view().phase).toBe("started");

  // Should the page still not know which mod it is, the refusal's own words stand, as its title too.
  world.damaged = new Set();
  world.reloadLocal = async () => {};
  channel.answers.set("join_launch", () => Promise.reject("Charlie has damaged files. Repair it, then press Play again."));
  flow.cancel();
  await flow.play(row.key);
  expect(view().error).toEqual({ title: "Charlie has damaged files", lines: ["Charlie has damaged files. Repair it, then press Play again."] });
});

test("without DayZ in any Steam library a join fetches nothing and starts nothing", async () => {
  world.dayzMissing = true;
  const row = server({ mods: [0] });
  await flow.play(row.key);
  expect(view().error).toEqual({ title: "DayZ wasn't found", lines: [NOT_FOUND], steps: ["Install DayZ in Steam, then press Play again."], noDayz: true });
  expect(called("join_download")).toEqual([]);
  expect(called("join_launch")).toEqual([]);
});

test("a Repair that leaves the mod damaged says why and starts nothing; other failures are the plain ones", async () => {
  world.installed = new Set([A, B]);
  world.damaged = new Set([B]);
  const row = server({ mods: [0, 1] });
  channel.answers.set("join_download", () => ({ ok: false, cancelled: false, failed: [{ id: B, message: NOT_FETCHED }], dryRun: [] }));
  await flow.play(row.key);
  const still = "Its files are still damaged after Steam installed it afresh. Restart Steam, then repair it again.";
  channel.answers.set("mods_download", () => ({ ok: false, cancelled: false, failed: [{ id: B, message: still }], dryRun: [] }));
  flow.repairAndJoin();
  await settle();
  expect(view().error).toEqual({ title: `Couldn't repair Mod ${B}`, lines: [`Mod ${B}: ${still}`] });
  expect(called("join_launch")).toEqual([]);
  // Nothing to repair from there: Try again is a plain join.
  flow.repairAndJoin();
  await settle();
  expect(called("mods_download")).toHaveLength(1);
  // Any Play of it repairs it again: a plain join would only stop at it.
  flow.cancel();
  await flow.play(row.key);
  expect(called("mods_download")).toHaveLength(2);
  expect(called("join_download")).toHaveLength(1);

  // A damaged mod beside another failure, in a session where Steam hasn't declined it yet: the plain list of failures.
  flow = new JoinFlow(deps());
  channel.answers.set("join_download", () => ({
    ok: false,
    cancelled: false,
    failed: [{ id: B, message: NOT_FETCHED }, { id: A, message: "Steam couldn't download it (timed out)." }],
    dryRun: [],
  }));
  flow.cancel();
  await flow.play(row.key);
  expect(view().error).toEqual({
    title: "Steam couldn't get 2 mods",
    lines: [`Mod ${B}: ${NOT_FETCHED}`, "Alpha: Steam couldn't download it (timed out)."],
  });
});

test("gone mods of a server that doesn't answer: it couldn't be checked", async () => {
  const row = server({ mods: [0, 1] });
  channel.answers.set("join_download", () => ({ ok: false, cancelled: false, failed: GONE.failed.concat({ id: A, message: "not found" }), dryRun: [] }));
  channel.answers.set("server_details", () => Promise.reject("timeout"));
  await flow.play(row.key);
  expect(view().error).toMatchObject({
    title: "2 of the server's mods are gone from Steam",
    lines: [
      `Mod ${B}, Alpha: removed from the Workshop or made private, so Steam can't download them.`,
      "The server didn't answer, so Tarnwick couldn't check whether it still needs them.",
    ],
    steps: ["Only the server's owner can fix this. You can still try: Join without them."],
    gone: [B, A],
  });
});

// ---- cancel and generations ----

test("cancel while launching: idle at once, and the late launch result changes nothing", async () => {
  const row = server({ flags: ServerFlags.online });
  const launch = deferred<typeof REAL_START>();
  channel.answers.set("join_launch", () => launch.promise);
  void flow.play(row.key);
  await settle();
  flow.cancel();
  expect(view().phase).toBe("idle");
  launch.resolve(REAL_START);
  await settle(200_000);
  expect(view()).toEqual(expect.objectContaining({ phase: "idle", key: null, error: null }));
  expect(world.joined).toEqual([]);
  expect(called("join_cancel")).toEqual([]);
});

test("cancel stops only this join's own Steam job: not while it loads details or re-checks gone mods", async () => {
  const row = server({ mods: [0, 9] });
  const loading = deferred<void>();
  world.loadDetails = () => loading.promise;
  void flow.play(row.key);
  await settle();
  expect(view().phase).toBe("checking");
  flow.cancel(); // a Mods-page download may be running: it is not this join's
  expect(called("join_cancel")).toEqual([]);
  loading.resolve();
  await settle();
  expect(view().phase).toBe("idle");

  const other = server({ mods: [0, 1] });
  channel.answers.set("join_download", () => GONE);
  const details = deferred<null>();
  channel.answers.set("server_details", () => details.promise);
  void flow.play(other.key);
  await settle();
  expect(view().phase).toBe("checking"); // the gone-mods check, after the download ended
  flow.cancel();
  expect(called("join_cancel")).toEqual([]);

  const download = deferred<typeof OK>();
  channel.answers.set("join_download", () => download.promise);
  world.installed = new Set([A, B]);
  void flow.play(other.key);
  await settle();
  expect(view().phase).toBe("checking"); // this join's download is in flight
  flow.cancel();
  expect(called("join_cancel")).toEqual([{}]);
  download.resolve({ ...OK, ok: false, cancelled: true });
  await settle();
  expect(view().phase).toBe("idle");
});

// ---- after the launch ----

test("DayZ seen: the target is asked 3 s after; a different server shows once and nothing more is asked", async () => {
  const row = server({ flags: ServerFlags.online });
  const elsewhere = server({ ip: "198.51.100.8", gamePort: 2402, name: "Other Place | EU" });
  channel.answers.set("join_target", () => ({ connect: "198.51.100.8:2402:27020", matches: false }));
  await flow.play(row.key);
  await settle(5_000);
  flow.onGame(true);
  expect(view().gameSeen).toBe(true);
  const before = called("join_target").length; // the looks for a log while DayZ wasn't seen yet
  const asked = () => called("join_target").slice(before);
  await settle(2_999);
  expect(asked()).toEqual([]);
  await settle(1);
  expect(asked()).toEqual([{ ip: row.ip, gamePort: 2302, since: expect.any(Number) }]);
  expect(view().wrong).toEqual({ to: "198.51.100.8:2402", name: elsewhere.name });
  expect(world.notes).toEqual(["DayZ went to Other Place, not Green Hill"]);
  expect(logged()).toContain(`warn join target mismatch: wanted ${row.ip}:2302, DayZ got 198.51.100.8:2402:27020`);
  await settle(200_000);
  expect(asked()).toHaveLength(1);
});

test("six checks that find no log yet show nothing; they count from the moment DayZ was seen", async () => {
  const row = server({ flags: ServerFlags.online });
  await flow.play(row.key);
  await settle(50_000);
  flow.onGame(true);
  const times: number[] = [];
  const seen = Date.now();
  channel.answers.set("join_target", () => {
    times.push(Date.now() - seen);
    return null;
  });
  await settle(130_000);
  expect(times).toEqual([3_000, 10_000, 20_000, 40_000, 70_000, 120_000]);
  expect(view()).toMatchObject({ phase: "started", wrong: null });
  expect(world.notes).toEqual([]);
});

test("a start without a server is told as such", async () => {
  const row = server({ flags: ServerFlags.online });
  channel.answers.set("join_target", () => ({ connect: null, matches: false }));
  await flow.play(row.key);
  flow.onGame(true);
  await settle(3_000);
  expect(view().wrong).toEqual({ to: null, name: null });
  expect(world.notes).toEqual(["DayZ started without a server"]);
});

test("180 s after a real start without DayZ the join fails; a test-mode start has no timer, checks or outcome", async () => {
  const row = server({ flags: ServerFlags.online });
  await flow.play(row.key);
  await settle(179_999);
  expect(view().phase).toBe("started");
  await settle(1);
  expect(view().error).toEqual({
    title: "DayZ hasn't started",
    lines: [],
    steps: ["If a Steam or BattlEye window is waiting for an answer, answer it.", "Otherwise check that DayZ starts from Steam, then press Play again."],
  });

  channel.answers.set("join_launch", () => TEST_START);
  const asked = called("join_target").length;
  await flow.play(row.key);
  expect(view()).toMatchObject({ phase: "started", dryRun: true, command: TEST_START.command });
  flow.onGame(true);
  flow.onGame(false);
  await settle(400_000);
  expect(view().phase).toBe("started");
  expect(called("join_target")).toHaveLength(asked);
  expect(called("join_outcome")).toEqual([]);
  expect(world.joined).toEqual([row.key, row.key]);
});

const DIAGNOSIS = {
  id: "conn-password",
  title: "Server needs a password",
  cause: "The server is password protected and the password was empty or wrong.",
  steps: ["Get the password from the server's Discord or website.", "Enter it in Tarnwick's join dialog."],
  who: "player",
  code: "0x0001000B",
  detail: "Wrong password",
};

test("a game that ends badly is explained by the diagnosis of its log", async () => {
  const row = server({ flags: ServerFlags.online });
  channel.answers.set("join_outcome", () => DIAGNOSIS);
  await flow.play(row.key);
  flow.onGame(true);
  flow.onGame(false);
  await settle();
  expect(called("join_outcome")).toEqual([{ ip: row.ip, gamePort: 2302, since: expect.any(Number) }]);
  expect(view()).toMatchObject({
    phase: "error",
    key: row.key,
    name: row.name,
    error: { title: DIAGNOSIS.title, lines: [DIAGNOSIS.cause, ...DIAGNOSIS.steps], left: { who: "player", code: "0x0001000B", detail: "Wrong password" } },
  });
  expect(world.notes).toEqual(["Green Hill: Server needs a password"]);
  expect(joinContext(view())).toBe("error: Server needs a password (0x0001000B)");

  // A server-side problem says so; no diagnosis leaves the join idle.
  channel.answers.set("join_outcome", () => ({ ...DIAGNOSIS, who: "server", code: null }));
  await flow.play(row.key);
  flow.onGame(true);
  flow.onGame(false);
  await settle();
  expect(view().error!.lines.at(-1)).toBe("This is on the server's side; nothing on your PC needs fixing.");
  channel.answers.set("join_outcome", () => null);
  await flow.play(row.key);
  flow.onGame(true);
  flow.onGame(false);
  await settle();
  expect(view().phase).toBe("idle");
});

test("a DayZ that writes its log and ends before the game watch sees it is explained within seconds", async () => {
  const row = server({ flags: ServerFlags.online });
  let logWritten = false;
  channel.answers.set("join_target", () => (logWritten ? { connect: `${row.ip}:2302`, matches: true } : null));
  channel.answers.set("join_outcome", () => DIAGNOSIS);
  await flow.play(row.key);
  await settle(20_000);
  expect(view()).toMatchObject({ phase: "started", gameSeen: false }); // no log yet: DayZ may still be starting
  expect(called("join_outcome")).toEqual([]);
  logWritten = true; // it started, wrote its log and ended between two looks of the game watch
  await settle(12_000);
  expect(called("join_outcome")).toEqual([{ ip: row.ip, gamePort: 2302, since: expect.any(Number) }]);
  expect(view()).toMatchObject({ phase: "error", key: row.key, error: { title: DIAGNOSIS.title } });
  await settle(200_000);
  expect(view().error!.title).toBe(DIAGNOSIS.title); // never "DayZ hasn't started"
  expect(called("join_outcome")).toHaveLength(1);
});

test("a log of this launch while DayZ is still starting: the game watch sees it and the join goes on as usual", async () => {
  const row = server({ flags: ServerFlags.online });
  channel.answers.set("join_target", () => ({ connect: `${row.ip}:2302`, matches: true }));
  channel.answers.set("join_outcome", () => DIAGNOSIS);
  await flow.play(row.key);
  await settle(3_000); // the log is there before the watch's next look
  await settle(4_000);
  flow.onGame(true);
  await settle(60_000);
  expect(view()).toMatchObject({ phase: "started", gameSeen: true, error: null });
  expect(called("join_outcome")).toEqual([]);
  world.gameRunning = false;
  flow.onGame(false);
  await settle();
  expect(called("join_outcome")).toHaveLength(1);
});

test("a game that ends while the player is in another join: the diagnosis is dropped", async () => {
  const row = server({ flags: ServerFlags.online });
  const next = server({ flags: ServerFlags.online });
  const outcome = deferred<typeof DIAGNOSIS>();
  channel.answers.set("join_outcome", () => outcome.promise);
  await flow.play(row.key);
  flow.onGame(true);
  flow.onGame(false);
  const launch = deferred<typeof REAL_START>();
  channel.answers.set("join_launch", () => launch.promise);
  void flow.play(next.key);
  await settle();
  outcome.resolve(DIAGNOSIS);
  await settle();
  expect(view()).toMatchObject({ phase: "launching", key: next.key });
  expect(world.notes).toEqual([]);
});

test("the report's join context", () => {
  const base = flow.get();
  expect(joinContext(base)).toBeNull();
  expect(joinContext({ ...base, phase: "downloading" })).toBe("downloading");
  const failed: JoinView = { ...base, phase: "error", error: { title: "DayZ didn't start", lines: [] } };
  expect(joinContext(failed)).toBe("error: DayZ didn't start");
});
