// The root inside the shell, against a fake channel: what it shows and what it does unasked.
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith as called, channel, emit, resetChannel } from "../../testing/fakeChannel";

import { DAYZ_NOT_FOUND } from "../../game/GameSettingsPage";
import { DAYZ_MISSING_LABEL, DAYZ_MISSING_TITLE } from "../../join/playing";
import type { ListStore } from "../../list/store";
import { SIGN_IN_FOR_MODS } from "../../mods/logic";
import { makeRow } from "../../testing/rows";

const PREFS_KEY = "tarnwick.prefs.v1";
const NOW = Date.now();

function localGame(over: Record<string, unknown> = {}) {
  return { dayzPath: "/games/DayZ", gameVersion: "1.28", installedMods: [1, 2, 3], outdatedMods: [], steamRunning: true, steamSignedIn: true, personaName: null, steamInstalled: true, ...over };
}

/** Loads the interface module afresh with a stored record, as a new start of the page does. */
async function start(prefs: Record<string, unknown> | null, before?: (store: ListStore) => void) {
  vi.resetModules();
  localStorage.clear();
  if (prefs) localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
  const { App } = await import("../App");
  const { listStore } = await import("../wiring");
  before?.(listStore);
  const r = render(<App />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  return Object.assign(r, { listStore });
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: false, toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date", "requestAnimationFrame"] });
  resetChannel();
  channel.answers.set("local_game", () => localGame());
  channel.answers.set("dayz_profiles", () => ({ profiles: [], folder: null, playerName: "DayzName", privateNames: [] }));
  channel.answers.set("fetch_profiles", () => new TextEncoder().encode('{"profiles":[]}'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test("first start: the welcome shows while the store already loads; Let's go shows the Servers page and is remembered", async () => {
  channel.answers.set("local_game", () => localGame({ steamRunning: false }));
  const r = await start(null);
  r.getByRole("dialog", { name: "Welcome to Tarnwick" });
  expect(called("local_game").length).toBeGreaterThan(0);
  r.getByText("Steam isn't running");
  // While Steam is closed the welcome checks again every 3 s; once it runs the row turns.
  channel.answers.set("local_game", () => localGame());
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3_000);
  });
  r.getByText("Steam is running");
  expect(r.queryByText("Start Steam")).toBeNull();
  fireEvent.click(r.getByText("Let's go"));
  expect(r.queryByRole("dialog")).toBeNull();
  expect(r.container.querySelector(".nav-i.on")!.textContent).toBe("Servers");
  await act(async () => {
    await vi.advanceTimersByTimeAsync(150);
  });
  expect(JSON.parse(localStorage.getItem(PREFS_KEY)!).welcomed).toBe(true);
});

test("first start with Steam open but signed out: the welcome says so, as the Mods page does, until a check finds it signed in", async () => {
  channel.answers.set("local_game", () => localGame({ steamSignedIn: false }));
  const r = await start(null);
  const line = () => r.getByText("Steam is running").closest(".fr-row")!.querySelector(".fr-rd")!.textContent;
  expect(line()).toBe(SIGN_IN_FOR_MODS);
  channel.answers.set("local_game", () => localGame());
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3_000);
  });
  expect(line()).toBe("Mods download through your Steam account.");
});

test("first start without any Steam: the welcome says to install one; one installed meanwhile turns the row at the next check", async () => {
  channel.answers.set("local_game", () => localGame({ dayzPath: null, steamRunning: false, steamSignedIn: false, steamInstalled: false }));
  const r = await start(null);
  r.getByText("Steam isn't installed");
  expect(r.queryByText("Start Steam")).toBeNull();
  channel.answers.set("local_game", () => localGame({ steamRunning: false, steamSignedIn: false }));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3_000);
  });
  r.getByText("Steam isn't running");
  r.getByRole("button", { name: "Start Steam" });
});

test("outdated mods put a note on the Mods entry; the player name falls back to DayZ's", async () => {
  channel.answers.set("local_game", () => localGame({ outdatedMods: [2] }));
  const r = await start({ welcomed: true });
  expect(r.container.querySelector(".nav-note")!.textContent).toBe("1 update");
  expect(r.container.querySelector(".me-n")!.textContent).toBe("DayzName");
  channel.answers.set("local_game", () => localGame({ outdatedMods: [1, 2, 3] }));
  await act(async () => {
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(r.container.querySelector(".nav-note")!.textContent).toBe("3 updates");
});

/** A scanned mod as `mods_scan` answers it. */
function scanned(id: number, kind: "ready" | "update" = "ready") {
  return { id, name: `Mod ${id}`, size: 1_000_000, expected: 1_000_000, updated: 1_700_000_000, state: kind === "update" ? { kind, size: null } : { kind }, folder: `/w/${id}` };
}

async function openMods(r: Awaited<ReturnType<typeof start>>) {
  fireEvent.click([...r.container.querySelectorAll(".nav-i")].find((e) => e.textContent?.startsWith("Mods"))!);
  // The page's views load the first time it opens.
  await vi.dynamicImportSettled();
  // Then its first scan, once its effects have run after a frame.
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });
  expect(r.container.querySelector(".md-tr[data-id='2']")).not.toBeNull();
}

/** The preference `removed` as stored, once the preferences' own short wait has passed. */
async function storedRemoved(): Promise<number[]> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(150);
  });
  return JSON.parse(localStorage.getItem(PREFS_KEY)!).removed.map((m: { id: number }) => m.id);
}

test("the Mods note follows a removal: the only outdated mod removed, no update is noted while Steam still deletes its files", async () => {
  // The local game still finds the removed mod's folder, outdated, until Steam has deleted it.
  channel.answers.set("local_game", () => localGame({ outdatedMods: [2] }));
  channel.answers.set("mods_scan", () => ({ mods: [scanned(1), scanned(2, "update"), scanned(3)], drive: null, inFlight: false, walked: 3, workshopFolder: true }));
  channel.answers.set("mods_history", () => ({ mods: [], servers: [], sessions: 0, since: null }));
  channel.answers.set("mods_remove", ({ ids }) => {
    emit("mods-remove-progress", { id: 2, ok: true, done: 1, total: 1 });
    return { removed: ids, freed: 0, failed: [], skipped: [], dryRun: [] };
  });
  const r = await start({ welcomed: true });
  expect(r.container.querySelector(".nav-note")!.textContent).toBe("1 update");
  await openMods(r);
  r.getByText("Update all (1)");
  fireEvent.click(r.container.querySelector(".md-tr[data-id='2'] .md-nmt")!);
  fireEvent.click(r.container.querySelector(".md-det .md-rm")!);
  const localReads = called("local_game").length;
  await act(async () => {
    fireEvent.click(r.container.querySelector(".md-ask-q .gbtn.bad")!);
    await vi.advanceTimersByTimeAsync(0);
  });
  r.getByText("All up to date");
  expect(r.container.querySelector(".nav-note")).toBeNull();
  // The local game was read again after the removal; it still lists the folder.
  expect(called("local_game").length).toBeGreaterThan(localReads);
  await act(async () => {
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(r.container.querySelector(".nav-note")).toBeNull();
});

test("mods removed in an earlier run are no update to note; a join that fetches one again takes it off the removed list, the Mods page never opened", async () => {
  channel.answers.set("local_game", () => localGame({ outdatedMods: [2, 3] }));
  const r = await start({ welcomed: true, removed: [{ id: 2, name: "Gone", size: 5, at: NOW - 1_000 }] });
  expect(r.container.querySelector(".nav-note")!.textContent).toBe("1 update");
  // Steam's files are still there, but the download didn't subscribe it: Steam still deletes it.
  await act(async () => emit("join-progress", { items: [{ id: 2, state: 4 }] }));
  expect(await storedRemoved()).toEqual([2]);
  await act(async () => emit("join-progress", { items: [{ id: 2, state: 1 | 16, done: 1, total: 5 }] }));
  expect(await storedRemoved()).toEqual([]);
  expect(r.container.querySelector(".nav-note")!.textContent).toBe("2 updates");
});

test("while DayZ runs the status note says pings are paused, with the compact close control", async () => {
  channel.answers.set("game_running", () => true);
  const r = await start({ welcomed: true, profile: "  Me  " });
  await waitFor(() => r.getByText(/Pings paused while DayZ is running/));
  expect(r.container.querySelector(".lp-h .stale .cg.compact")).not.toBeNull();
  expect(r.container.querySelector(".me-n")!.textContent).toBe("Me");
  await act(async () => emit("game", false));
  expect(r.queryByText(/Pings paused/)).toBeNull();
});

test("test mode shows its note", async () => {
  channel.answers.set("join_dry_run", () => true);
  const r = await start({ welcomed: true });
  await waitFor(() => r.getByText("Test mode: Play never downloads or starts DayZ"));
});

test("removed mods are freed 8 s after start; bytes freed show as a toast that clears itself", async () => {
  channel.answers.set("mods_free_removed", () => ({ freed: 1_500_000_000, subscribed: [] }));
  const removed = [{ id: 77, name: "Gone", size: 5, at: NOW - 1_000 }];
  const r = await start({ welcomed: true, removed });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(7_999);
  });
  expect(called("mods_free_removed")).toEqual([]);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(1);
  });
  expect(called("mods_free_removed")).toEqual([{ ids: [77] }]);
  r.getByText("Freed 1.5 GB from mods you removed.");
  await act(async () => {
    await vi.advanceTimersByTimeAsync(2_600);
  });
  expect(r.queryByText(/Freed/)).toBeNull();
});

test("nothing freed, or nothing removed: no toast, and no call without removed mods", async () => {
  channel.answers.set("mods_free_removed", () => ({ freed: 0, subscribed: [] }));
  const r = await start({ welcomed: true, removed: [{ id: 5, name: "x", size: 1, at: NOW }] });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(8_000);
  });
  expect(called("mods_free_removed")).toHaveLength(1);
  expect(r.container.querySelector(".toast")).toBeNull();
  r.unmount();
  channel.calls.length = 0;
  await start({ welcomed: true });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(8_000);
  });
  expect(called("mods_free_removed")).toEqual([]);
});

test("a join link for a server that doesn't answer shows the toast and leaves the page as it was", async () => {
  channel.answers.set("take_join_link", () => "203.0.113.9:2302");
  channel.answers.set("direct_find", () => Promise.reject("No DayZ server answered."));
  const r = await start({ welcomed: true });
  await waitFor(() => r.getByText("That server didn't answer. It may be offline."));
  expect(r.container.querySelector(".nav-i.on")!.textContent).toBe("Servers");
});

test("a join link that answers moves to the Servers page", async () => {
  channel.answers.set("direct_find", () => ({ key: "203.0.113.9:27016", ip: "203.0.113.9", gamePort: 2302, queryPort: 27016, info: { key: "203.0.113.9:27016", ok: true } }));
  const r = await start({ welcomed: true });
  fireEvent.click(r.getByText("Settings", { selector: ".nav-l" }));
  await act(async () => {
    emit("join-link", "203.0.113.9:2302");
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(called("direct_find")).toEqual([{ text: "203.0.113.9:2302" }]);
  expect(r.container.querySelector(".nav-i.on")!.textContent).toBe("Servers");
});

test("the marks: paint on the next frame after start, list once the first rows show", async () => {
  channel.answers.set("fixture_count", () => 40);
  await start({ welcomed: true });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });
  const marks = called("startup_mark").map((a) => a.name);
  expect(marks).toEqual(expect.arrayContaining(["paint", "data", "list"]));
  expect(marks.indexOf("data")).toBeLessThan(marks.indexOf("list"));
});

test("an update that arrives offers the banner; a failed install is logged", async () => {
  channel.answers.set("update_install", () => Promise.reject("no update downloaded"));
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const r = await start({ welcomed: true });
  await act(async () => emit("update", "0.1.65"));
  r.getByText("0.1.65");
  fireEvent.click(r.getByText("Restart to update"));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(called("dev_log")).toContainEqual({ level: "error", msg: "update install failed: no update downloaded" });
  error.mockRestore();
});

test("Settings from the rail opens Appearance; the name chip opens Game", async () => {
  const r = await start({ welcomed: true });
  fireEvent.click(r.getByText("Settings", { selector: ".nav-l" }));
  expect(r.getByRole("tab", { name: "Appearance" }).getAttribute("aria-selected")).toBe("true");
  fireEvent.click(r.getByRole("switch", { name: "Reduce effects" }));
  expect(document.documentElement.classList.contains("reduced")).toBe(true);
  fireEvent.click(r.getByTitle("Your in-game name. Click to change it."));
  expect(r.getByRole("tab", { name: "Game" }).getAttribute("aria-selected")).toBe("true");
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  // Opening the Game tab reads the saved passwords and DayZ's name again.
  expect(called("passwords_saved")).toHaveLength(1);
  expect(called("dayz_profiles").length).toBeGreaterThanOrEqual(2);
});

test("Settings › Game: DayZ installed while Tarnwick runs is found without a restart, as the row says", async () => {
  channel.answers.set("local_game", () => localGame({ dayzPath: null, gameVersion: null }));
  channel.answers.set("passwords_saved", () => []);
  const r = await start({ welcomed: true });
  fireEvent.click(r.getByTitle("Your in-game name. Click to change it."));
  r.getByText(DAYZ_NOT_FOUND);
  // Installed from Steam's window: back in Tarnwick's, the folder is found.
  channel.answers.set("local_game", () => localGame());
  await act(async () => {
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(r.getByText(/Found automatically/).textContent).toBe(" Found automatically · /games/DayZ");
});

// DayZ's profiles lie in its own prefix, in the library it was found in: its name goes and comes with it.
test("the name chip follows DayZ's name as DayZ goes missing and is found again, with no visit to Settings", async () => {
  const chip = (r: Awaited<ReturnType<typeof start>>) => r.container.querySelector(".me-n")!.textContent;
  const local = async (dayzPath: string | null, playerName: string | null) => {
    channel.answers.set("local_game", () => localGame({ dayzPath }));
    channel.answers.set("dayz_profiles", () => ({ profiles: [], folder: null, playerName, privateNames: [] }));
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
      await vi.advanceTimersByTimeAsync(0);
    });
    // The name is asked once the new folder has been shown.
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
  };
  const r = await start({ welcomed: true });
  expect(chip(r)).toBe("DayzName");
  await local(null, null);
  expect(chip(r)).toBe("Survivor");
  await local("/games/DayZ", "Sam");
  expect(chip(r)).toBe("Sam");
  // Found in another library, with a prefix of its own.
  await local("/other/DayZ", "Other");
  expect(chip(r)).toBe("Other");
});

const ROW = makeRow({ key: "192.0.2.10:27016", ip: "192.0.2.10", queryPort: 27016, name: "Sample | One", gamePort: 2302, flags: 1 });

/** Opens the drawer on a listed server, through a join link as the player would. */
async function withDrawer(prefs: Record<string, unknown>) {
  channel.answers.set("take_join_link", () => "192.0.2.10:2302");
  channel.answers.set("direct_find", () => ({ key: ROW.key, ip: "192.0.2.10", gamePort: 2302, queryPort: 27016, info: { key: ROW.key, ok: true } }));
  let ticks: ReturnType<typeof vi.spyOn>;
  const r = await start(prefs, (store) => {
    vi.spyOn(store, "byKeyGet").mockImplementation((key) => (key === ROW.key ? ROW : undefined));
    vi.spyOn(store, "connectDirect").mockResolvedValue(ROW.key);
    ticks = vi.spyOn(store, "selectedTick").mockImplementation(() => {});
  });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  return { r, ticks: ticks! };
}

test("the drawer's server is ticked every 3 s, only every 15 s after five idle minutes, and activity brings the pace back", async () => {
  const { r, ticks } = await withDrawer({ welcomed: true });
  r.getByRole("dialog", { name: ROW.name });
  expect(ticks).toHaveBeenCalledTimes(1);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(300_000);
  });
  expect(ticks).toHaveBeenCalledTimes(101);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(30_000);
  });
  expect(ticks).toHaveBeenCalledTimes(103);
  await act(async () => {
    window.dispatchEvent(new Event("pointermove"));
    await vi.advanceTimersByTimeAsync(3_000);
  });
  expect(ticks).toHaveBeenCalledTimes(104);
  // Escape closes the drawer and its ticks stop.
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
  });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(9_000);
  });
  expect(r.queryByRole("dialog", { name: ROW.name })).toBeNull();
  expect(ticks).toHaveBeenCalledTimes(104);
});

test("the password of a drawer's protected server is asked once per server", async () => {
  channel.answers.set("password_saved", () => true);
  await withDrawer({ welcomed: true });
  expect(called("password_saved")).toEqual([{ key: ROW.key }]);
});

test("saved direct favourites are restored 2 s after start and every minute, afresh when favourites change", async () => {
  const entry = { name: "Off-list", gamePort: 2302 };
  let restore!: ReturnType<typeof vi.spyOn>;
  await start({ welcomed: true, favourites: ["203.0.113.5:27016", "192.0.2.1:27016"], directServers: { "203.0.113.5:27016": entry } }, (store) => {
    vi.spyOn(store, "directMissing").mockReturnValue(true);
    restore = vi.spyOn(store, "restoreDirect").mockResolvedValue(undefined);
  });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(1_999);
  });
  expect(restore).not.toHaveBeenCalled();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(1);
  });
  expect(restore.mock.calls).toEqual([["203.0.113.5:27016", entry]]);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(60_000);
  });
  expect(restore).toHaveBeenCalledTimes(2);
});

const OFF_LIST = "203.0.113.5:27016";
const offListFound = () => ({
  key: OFF_LIST, ip: "203.0.113.5", gamePort: 2302, queryPort: 27016,
  info: { key: OFF_LIST, ok: true, ping: 25, players: 7, maxPlayers: 40, name: "Off-list One", map: "enoch" },
});
const storedPrefs = () => JSON.parse(localStorage.getItem(PREFS_KEY)!);
async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

test("Direct connect finds an off-list server, remembers it, stars it when asked and joins it with its mods", async () => {
  channel.answers.set("direct_find", () => offListFound());
  channel.answers.set("server_details", ({ key }) => ({ key, description: "Be nice", mods: [{ id: 1559212036, name: "CF" }], complete: true }));
  channel.answers.set("join_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: ["subscribe 1559212036"] }));
  channel.answers.set("join_launch", () => ({ started: false, dryRun: true, usesLinks: true, command: "steam -applaunch 221100 -connect=203.0.113.5:2302:27016" }));
  const r = await start({ welcomed: true, directRecent: ["1.2.3.4:2302", "203.0.113.5:2302"] });
  fireEvent.click(r.getByTitle("Join a server by its IP address"));
  const dialog = r.getByRole("dialog", { name: "Direct connect" });
  fireEvent.input(r.getByLabelText("Server address"), { target: { value: " 203.0.113.5:2302 " } });
  fireEvent.click(r.getByRole("checkbox", { name: "Add to My servers" }));
  fireEvent.click(r.getByText("Connect"));
  await settle(200);
  expect(called("direct_find")).toEqual([{ text: "203.0.113.5:2302" }]);
  expect(dialog.isConnected).toBe(false);
  const p = storedPrefs();
  expect(p.directRecent).toEqual(["203.0.113.5:2302", "1.2.3.4:2302"]);
  expect(p.directServers).toEqual({ [OFF_LIST]: { name: "Off-list One", gamePort: 2302 } });
  expect(p.favourites).toEqual([OFF_LIST]);
  // Played: the drawer opens on the join, which fetches the mods the server itself named.
  const drawer = r.getByRole("dialog", { name: "Off-list One" });
  expect(drawer.textContent).toContain("7/40");
  expect(drawer.textContent).toContain("25 ms");
  expect(called("join_download")).toEqual([{ mods: [{ id: 1559212036, size: 0 }] }]);
  expect(called("join_launch")[0].req).toMatchObject({ key: OFF_LIST, ip: "203.0.113.5", gamePort: 2302, queryPort: 27016, mods: [1559212036], names: ["CF"], password: null });
  expect(drawer.textContent).toContain("Command ready (DayZ not started)");
  expect(drawer.textContent).toContain("-connect=203.0.113.5:2302:27016");
  expect(storedPrefs().history[0]).toMatchObject({ key: OFF_LIST, name: "Off-list One" });
});

test("without DayZ in any Steam library Direct connect finds the server, stars it when asked and starts no join, as Play does; installed meanwhile, it joins", async () => {
  channel.answers.set("local_game", () => localGame({ dayzPath: null }));
  channel.answers.set("direct_find", () => offListFound());
  channel.answers.set("server_details", ({ key }) => ({ key, description: null, mods: [], complete: true }));
  channel.answers.set("join_launch", () => ({ started: false, dryRun: true, usesLinks: true, command: "steam -applaunch 221100" }));
  const r = await start({ welcomed: true });
  await settle();
  fireEvent.click(r.getByTitle("Join a server by its IP address"));
  fireEvent.input(r.getByLabelText("Server address"), { target: { value: "203.0.113.5:2302" } });
  fireEvent.click(r.getByRole("checkbox", { name: "Add to My servers" }));
  fireEvent.click(r.getByText("Connect"));
  await settle(200);
  expect(called("direct_find")).toEqual([{ text: "203.0.113.5:2302" }]);
  expect(storedPrefs().favourites).toEqual([OFF_LIST]);
  // The drawer shows the server with its Join saying why not, the reason once, and no join ran.
  const drawer = r.getByRole("dialog", { name: "Off-list One" });
  const go = drawer.querySelector(".dr-go") as HTMLButtonElement;
  expect([go.disabled, go.textContent]).toEqual([true, DAYZ_MISSING_LABEL]);
  expect(drawer.textContent!.split(DAYZ_MISSING_TITLE).length - 1).toBe(1);
  expect(called("join_launch")).toEqual([]);

  // DayZ installed meanwhile: the window's focus reads the local game again, and a Connect joins
  // with DayZ's state as it is now, not as it was when the page opened.
  channel.answers.set("local_game", () => localGame());
  await act(async () => {
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(50);
  });
  fireEvent.click(r.getByTitle("Join a server by its IP address"));
  fireEvent.input(r.getByLabelText("Server address"), { target: { value: "203.0.113.5:2302" } });
  fireEvent.click(r.getByText("Connect"));
  await settle(200);
  expect(called("join_launch")).toHaveLength(1);
  expect(r.getByRole("dialog", { name: "Off-list One" }).textContent).not.toContain("DayZ wasn't found");
});

test("Direct connect while a DayZ started elsewhere runs shows the server found and starts no join, as Play does", async () => {
  channel.answers.set("direct_find", () => offListFound());
  channel.answers.set("server_details", ({ key }) => ({ key, description: null, mods: [], complete: true }));
  const r = await start({ welcomed: true });
  await act(async () => emit("game", true));
  fireEvent.click(r.getByTitle("Join a server by its IP address"));
  fireEvent.input(r.getByLabelText("Server address"), { target: { value: "203.0.113.5:2302" } });
  fireEvent.click(r.getByText("Connect"));
  await settle(200);
  const drawer = r.getByRole("dialog", { name: "Off-list One" });
  expect(drawer.querySelector(".dr-go")!.textContent).toBe("DayZ is running");
  expect(drawer.textContent).not.toContain("Close DayZ, then press Try again");
});

test("closing Direct connect while it looks drops the dialog's follow-up; the found server stays known", async () => {
  let answer!: (v: unknown) => void;
  channel.answers.set("direct_find", () => new Promise((resolve) => (answer = resolve)));
  channel.answers.set("server_details", ({ key }) => ({ key, description: null, mods: [], complete: true }));
  const r = await start({ welcomed: true });
  fireEvent.click(r.getByTitle("Join a server by its IP address"));
  fireEvent.input(r.getByLabelText("Server address"), { target: { value: "203.0.113.5:2302" } });
  fireEvent.click(r.getByRole("checkbox", { name: "Add to My servers" }));
  fireEvent.click(r.getByText("Connect"));
  await settle();
  fireEvent.click(r.getByText("Cancel"));
  expect(r.queryByRole("dialog", { name: "Direct connect" })).toBeNull();
  await act(async () => {
    answer(offListFound());
    await vi.advanceTimersByTimeAsync(200);
  });
  expect(r.queryByRole("dialog")).toBeNull();
  expect(storedPrefs()).toEqual({ welcomed: true }); // nothing recorded, nothing starred
  expect(r.listStore.isDirect(OFF_LIST)).toBe(true);
});

test("Escape in Direct connect closes only the dialog, not the drawer behind it", async () => {
  const { r } = await withDrawer({ welcomed: true });
  fireEvent.click(r.getByTitle("Join a server by its IP address"));
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));
  });
  expect(r.queryByRole("dialog", { name: "Direct connect" })).toBeNull();
  r.getByRole("dialog", { name: ROW.name });
});

test("Report a problem from the rail sends the page and the open drawer's server; Escape closes only the report", async () => {
  channel.answers.set("report_send", () => "K7Q2M9XA");
  const { r } = await withDrawer({ welcomed: true });
  fireEvent.click(r.getByRole("link", { name: "Report a problem" }));
  const area = r.getByLabelText("What went wrong");
  fireEvent.input(area, { target: { value: " Pings stay empty " } });
  fireEvent.submit(area.closest("form")!);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(called("report_send")).toEqual([{ req: { message: "Pings stay empty", page: "servers", server: ROW.key, join: null }, base: null }]);
  r.getByText("K7Q2M9XA");
  await act(async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));
  });
  expect(r.queryByRole("dialog", { name: "Report a problem" })).toBeNull();
  r.getByRole("dialog", { name: ROW.name });

  // On another page the drawer's server isn't sent.
  fireEvent.click(r.getByText("Settings", { selector: ".nav-l" }));
  fireEvent.click(r.getByRole("link", { name: "Report a problem" }));
  fireEvent.input(r.getByLabelText("What went wrong"), { target: { value: "x" } });
  fireEvent.submit(r.getByLabelText("What went wrong").closest("form")!);
  expect(called("report_send")[1].req).toEqual({ message: "x", page: "settings", server: null, join: null });
});

test("Play on a protected server shows the prompt over the drawer; Escape closes only the prompt and the join is idle", async () => {
  channel.answers.set("password_saved", () => false);
  const { r } = await withDrawer({ welcomed: true });
  fireEvent.click(r.getByText("Join"));
  await settle();
  const prompt = r.getByRole("dialog", { name: "Password needed" });
  expect(prompt.textContent).toContain("Sample | One");
  expect(document.activeElement).toBe(r.getByLabelText("Server password"));
  await act(async () => {
    document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  });
  expect(r.queryByRole("dialog", { name: "Password needed" })).toBeNull();
  r.getByRole("dialog", { name: ROW.name });
  const { joinFlow } = await import("../wiring");
  expect(joinFlow.get().phase).toBe("idle");
  expect(called("join_launch")).toEqual([]);
});

test("while DayZ runs the Continue banner offers no Resume, and offers it again once DayZ has closed", async () => {
  channel.answers.set("game_running", () => true);
  channel.answers.set("password_saved", () => false);
  const { r } = await withDrawer({ welcomed: true, history: [{ key: ROW.key, name: "Sample | One", at: NOW - 60_000 }] });
  await waitFor(() => r.getByText(/Pings paused while DayZ is running/));
  const banner = r.getByRole("region", { name: "Continue" });
  expect(banner.querySelector(".cnt-go")!.textContent).toBe("DayZ is running");
  fireEvent.click(banner.querySelector(".cnt-go")!);
  await settle();
  r.getByRole("dialog", { name: ROW.name });
  expect(r.queryByRole("dialog", { name: "Password needed" })).toBeNull();
  expect(r.queryByText("DayZ is already running")).toBeNull();

  await act(async () => emit("game", false));
  fireEvent.click(r.getByText("Resume"));
  await settle();
  r.getByRole("dialog", { name: "Password needed" });
});

test("the Continue banner offers the newest server played until hidden; Resume plays it", async () => {
  const at = NOW - 3_600_000;
  channel.answers.set("password_saved", () => false);
  const { r } = await withDrawer({ welcomed: true, history: [{ key: ROW.key, name: "Sample | One | Old", at }] });
  const banner = r.getByRole("region", { name: "Continue" });
  expect(banner.textContent).toContain("Sample | One");
  fireEvent.click(r.getByText("Resume"));
  await settle();
  r.getByRole("dialog", { name: "Password needed" }); // the protected server asks first
  fireEvent.click(r.getByText("Cancel"));
  fireEvent.click(r.getByTitle("Hide"));
  await settle(200);
  expect(r.queryByRole("region", { name: "Continue" })).toBeNull();
  expect(storedPrefs().continueHidden).toBe(`${ROW.key}@${at}`);
});
