// The Mods page against a scripted channel: the Installed tab before and after the first
// scan, blocked check boxes, keyboard selection, the removal dialog and its rules, undo and
// Recently removed, a removed mod that comes back, what waits while DayZ runs, a Workshop
// card blocked while DayZ runs, and the servers' Join buttons while DayZ runs.
import { act, cleanup, fireEvent, render, type RenderResult } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import type { ModScan, ScannedMod } from "../../bridge";
import { readModsDictionary, type ServerRow } from "../../list/formats";
import { ListStore, type ListState } from "../../list/store";
import { defaultPrefs, type Prefs } from "../../prefs/prefs";
import { useStore } from "../../root/useStore";
import {
  DAYZ_MISSING_LABEL,
  DAYZ_MISSING_TITLE,
  GAME_RUNNING_LABEL,
  GAME_RUNNING_TITLE,
  GAME_UNKNOWN_TITLE,
  PLAYING_LABEL,
  PLAYING_TITLE,
} from "../../join/playing";
import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { makeRow } from "../../testing/rows";
import { FILE_MANAGER } from "../../shell/system";
import {
  FILES_STILL_HERE,
  CLOSE_DAYZ_FOR_MODS,
  CLOSE_DAYZ_TO_DOWNLOAD,
  CLOSE_DAYZ_TO_REMOVE,
  SIGN_IN_FOR_MODS,
  SIGN_IN_TO_DOWNLOAD,
  START_STEAM_FOR_MODS,
  START_STEAM_TO_DOWNLOAD,
  START_STEAM_TO_REMOVE,
} from "../logic";
import { STEAM_STARTING } from "../StoreMessage";
import { NOTHING_TO_RESTORE } from "../RecentlyRemoved";
import { NO_WORKSHOP_FOLDER } from "../InstalledTab";
import { notUsedText } from "../ModList";
import { ModsPage, STEAM_RECHECK_MS } from "../ModsPage";
import { UnsubscribedMods } from "../unsubscribed";
import { FREE_REMOVED_AFTER_MS, useModsPage } from "../useModsPage";

const A = 2_400_000_011;
const B = 2_400_000_029;
const C = 2_400_000_037;
const D = 2_400_000_041;
const E = 2_400_000_053;
const rawDict = {
  v: 1,
  id: [A, B, C, D, E],
  name: ["Alpha", "Bravo", "Charlie", "Delta", "Echo"],
  size: [1, 2, 3, 4, 5],
  subs: [100, 90, 80, 70, 60],
  trendDays: 7,
};
const dict = readModsDictionary(rawDict);
const favServer = makeRow({ name: "Home Base | PvE", mods: [2] }, dict);
const servers: ServerRow[] = [favServer];

function scanned(id: number, over: Partial<ScannedMod> = {}): ScannedMod {
  return { id, name: null, size: 1_000_000_000, expected: 1_000_000_000, updated: 1_700_000_000, state: { kind: "ready" }, folder: `/w/${id}`, ...over };
}
const scanOf = (mods: ScannedMod[]): ModScan => ({ mods, drive: { name: "/home", total: 100_000_000_000, free: 40_000_000_000 }, inFlight: false, walked: mods.length, workshopFolder: true });

function listState(over: Partial<ListState> = {}): ListState {
  return {
    servers,
    dict,
    listVersion: 1,
    liveVersion: 0,
    source: "backend",
    backend: "ok",
    snapshotAt: 0,
    syncedAt: 0,
    gameRunning: false,
    installed: new Set([A, B, C]),
    outdated: new Set(),
    damaged: new Set(),
    unsubscribed: new Set(),
    unsubscribedKept: new Set(),
    gameVersion: "1.28",
    dayzPath: null,
    localRead: false,
    personaName: null,
    steamRunning: true,
    steamSignedIn: true,
    steamInstalled: true,
    steamFirstStart: false,
    details: new Map(),
    profiles: new Map(),
    manual: new Map(),
    ready: true,
    first: null,
    ...over,
  };
}

/** The local game's answer: the Workshop folders it finds, removed mods' included. */
const localGame = (installedMods: number[]) => ({ dayzPath: "/g", gameVersion: "1.28", installedMods, outdatedMods: [], damagedMods: [], steamRunning: true, steamSignedIn: true, personaName: null, steamInstalled: true });

let prefsNow: Prefs;
/** The servers the page's Join buttons asked the frame to join. */
let played: string[] = [];
let setPrefsOutside: (change: (p: Prefs) => Prefs) => void = () => {};

/** Test mode, as the frame learns it: Steam is never asked. */
let testMode = false;

/**
 * The page as the frame wires it: the mods the player has, and Steam's state, come from a list
 * store of the local game's answer (`local_game`; the mods without the removed ones Steam hasn't
 * taken back); the rest of the list state is the test's.
 */
function Harness({ list, start, playing = null }: { list: ListState; start: Partial<Prefs>; playing?: string | null }) {
  const [prefs, setPrefs] = useState<Prefs>(() => ({ ...defaultPrefs(), welcomed: true, ...start }));
  prefsNow = prefs;
  setPrefsOutside = (change) => setPrefs((p) => change(p));
  const [frame] = useState(() => {
    const unsubscribed = new UnsubscribedMods(prefs.removed);
    const store = new ListStore(unsubscribed);
    void store.reloadLocalGame();
    return { unsubscribed, store };
  });
  const local = useStore(frame.store);
  const props = useModsPage({
    prefs,
    updatePrefs: (change) => setPrefs((p) => change(p)),
    list: {
      ...list,
      installed: local.installed,
      outdated: local.outdated,
      damaged: local.damaged,
      unsubscribed: local.unsubscribed,
      unsubscribedKept: local.unsubscribedKept,
      steamRunning: local.steamRunning,
      steamSignedIn: local.steamSignedIn,
    },
    listStore: { byKeyGet: (k) => list.servers.find((s) => s.key === k), reloadLocalGame: () => frame.store.reloadLocalGame() },
    maps: [],
    clock: Date.now(),
    notify: () => {},
    play: (key) => played.push(key),
    joinName: null,
    joinPhase: "idle",
    playing,
    testMode,
    unsubscribed: frame.unsubscribed,
  });
  return <ModsPage {...props.page} />;
}

async function open(start: Partial<Prefs> = {}, list = listState()): Promise<RenderResult> {
  const r = render(<Harness list={list} start={{ favourites: [favServer.key], ...start }} />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  return r;
}

/** The same page drawn again with another list state (DayZ started, say), and the server a join started DayZ on. */
async function redraw(r: RenderResult, list: ListState, start: Partial<Prefs> = {}, playing: string | null = null): Promise<void> {
  r.rerender(<Harness list={list} start={{ favourites: [favServer.key], ...start }} playing={playing} />);
  await flush();
}

const flush = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date"] });
  resetChannel();
  localStorage.clear();
  played = [];
  testMode = false;
  channel.answers.set("mods_scan", () => scanOf([scanned(A), scanned(B), scanned(C)]));
  channel.answers.set("mods_history", () => ({ mods: [], servers: [], sessions: 0, since: null }));
  channel.answers.set("local_game", () => localGame([A, B, C]));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});


/** Steam removes each mod asked, one at a time. */
function answerRemovals() {
  channel.answers.set("mods_remove", ({ ids }) => {
    for (const id of ids as number[]) emit("mods-remove-progress", { id, ok: true, done: 1, total: 1 });
    return { removed: ids, freed: 0, failed: [], skipped: [], dryRun: [] };
  });
}

/** Ticks Alpha and removes it through the question. */
async function removeAlpha(r: RenderResult) {
  fireEvent.click(r.getByRole("checkbox", { name: "Select Alpha" }));
  fireEvent.click(r.getByText("Remove 1 mod").closest("button")!);
  fireEvent.click(r.getByRole("dialog").querySelector(".btn.bad")!);
  await flush();
}

test("before the first scan: a dash, Check all mods disabled, Reading your mods…", async () => {
  channel.answers.set("mods_scan", () => new Promise(() => {}));
  const r = await open();
  expect(r.container.querySelector(".md-n")?.textContent).toBe("—");
  expect((r.getByText("Check all mods") as HTMLButtonElement).disabled).toBe(true);
  r.getByText("Reading your mods…");
});

test.each([
  // The file manager's name for the root file system; any other mount by its path.
  { mount: "/", on: "· 3.0 GB on Computer", line: "Computer · 100 GB" },
  { mount: "/home", on: "· 3.0 GB on /home", line: "/home · 100 GB" },
])("the drive holding the mods, mounted at $mount, is named as the file manager names it", async ({ mount, on, line }) => {
  channel.answers.set("mods_scan", () => ({ ...scanOf([scanned(A), scanned(B), scanned(C)]), drive: { name: mount, total: 100_000_000_000, free: 40_000_000_000 } }));
  const r = await open();
  expect(r.container.querySelector(".md-tot")?.textContent).toBe(on);
  expect(r.container.querySelector(".md-dname")?.textContent).toBe(line);
});

test("a mod a favourite needs: blocked box with its reason, and a disabled Remove", async () => {
  const r = await open();
  const box = r.getByRole("checkbox", { name: "Select Charlie" });
  expect(box.getAttribute("title")).toBe("Can't remove: your favourite Home Base needs it.");
  fireEvent.click(box);
  expect(box.getAttribute("aria-checked")).toBe("false");
  fireEvent.click(r.getByText("Charlie"));
  const remove = r.getAllByText("Remove").find((el) => el.closest("button"))!.closest("button")!;
  expect(remove.disabled).toBe(true);
  r.getByText("Can't remove: your favourite Home Base needs it.");
});

test("Ctrl+A in the search field leaves the selection alone; on the page it selects the shown mods; Escape clears", async () => {
  const r = await open();
  const search = r.getByPlaceholderText("Search mods");
  fireEvent.keyDown(search, { key: "a", ctrlKey: true });
  expect(r.queryByRole("toolbar", { name: "Selected mods" })).toBeNull();
  fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
  r.getByRole("toolbar", { name: "Selected mods" });
  r.getByText("2 selected");
  fireEvent.keyDown(document.body, { key: "Escape" });
  expect(r.queryByRole("toolbar", { name: "Selected mods" })).toBeNull();
});

test("the dialog: Cancel has the focus, Escape cancels and nothing else hears it; the focus goes back to the remove button", async () => {
  const r = await open();
  fireEvent.click(r.getByRole("checkbox", { name: "Select Alpha" }));
  const removeButton = r.getByText("Remove 1 mod").closest("button")!;
  removeButton.focus();
  fireEvent.click(removeButton);
  const dialog = r.getByRole("dialog", { name: "Remove 1 mod" });
  expect(document.activeElement?.textContent).toBe("Cancel");
  const outside = vi.fn();
  window.addEventListener("keydown", outside);
  fireEvent.keyDown(document.activeElement!, { key: "Escape" });
  window.removeEventListener("keydown", outside);
  expect(outside).not.toHaveBeenCalled();
  expect(r.queryByRole("dialog")).toBeNull();
  expect(dialog.isConnected).toBe(false);
  await flush();
  expect(document.activeElement?.textContent).toContain("Remove 1 mod");
});

test("Tab cycles among the dialog's buttons", async () => {
  const r = await open();
  fireEvent.click(r.getByRole("checkbox", { name: "Select Alpha" }));
  fireEvent.click(r.getByText("Remove 1 mod").closest("button")!);
  const dialog = r.getByRole("dialog");
  const buttons = [...dialog.querySelectorAll("button")];
  expect(buttons.map((b) => b.textContent)).toEqual(["", "Cancel", "Remove 1 mod"]);
  fireEvent.keyDown(document.activeElement!, { key: "Tab" });
  expect(document.activeElement).toBe(buttons[2]);
  fireEvent.keyDown(document.activeElement!, { key: "Tab" });
  expect(document.activeElement).toBe(buttons[0]);
  fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
  expect(document.activeElement).toBe(buttons[2]);
});

test("a fully successful removal closes the dialog, records the mods and offers undo; restore brings them back", async () => {
  channel.answers.set("mods_remove", ({ ids }) => {
    for (const [n, id] of (ids as number[]).entries()) emit("mods-remove-progress", { id, ok: true, done: n + 1, total: 2 });
    return { removed: ids, freed: 0, failed: [], skipped: [], dryRun: [] };
  });
  const r = await open();
  fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
  fireEvent.click(r.getByText("Remove 2 mods").closest("button")!);
  fireEvent.click(r.getByRole("dialog").querySelector(".btn.bad")!);
  await flush();
  expect(r.queryByRole("dialog")).toBeNull();
  expect(r.queryByText("Alpha")).toBeNull();
  expect(prefsNow.removed.map((m) => m.id).sort()).toEqual([A, B]);
  r.getByText("Removed 2 mods");

  fireEvent.click(r.getByRole("tab", { name: /Recently removed/ }));
  r.getByText("Alpha");
  expect(r.getAllByText(/30 days left/)).toHaveLength(2);
  channel.answers.set("mods_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: [] }));
  fireEvent.click(r.getByText("Restore all"));
  await flush();
  expect(calledWith("mods_download")[0].mods).toHaveLength(2);
  expect(prefsNow.removed).toEqual([]);
  r.getByText(NOTHING_TO_RESTORE);
});

test("a partly failed removal stays open with Retry; a test-mode removal records nothing and says so", async () => {
  channel.answers.set("mods_remove", ({ ids }) => ({ removed: [(ids as number[])[0]], freed: 0, failed: (ids as number[]).slice(1), skipped: [], dryRun: [] }));
  const r = await open();
  fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
  fireEvent.click(r.getByText("Remove 2 mods").closest("button")!);
  fireEvent.click(r.getByRole("dialog").querySelector(".btn.bad")!);
  await flush();
  const dialog = r.getByRole("dialog");
  expect(dialog.textContent).toContain("Removed 1 of 2 · 1 failed");
  r.getByText("Retry 1");
  r.getByText(/^Steam couldn't remove .*\. The rest are gone\./);
  fireEvent.keyDown(document.body, { key: "Escape" });
  expect(r.queryByRole("dialog")).toBeNull();
  expect(prefsNow.removed).toHaveLength(1);

  channel.answers.set("mods_remove", ({ ids }) => ({ removed: ids, freed: 0, failed: [], skipped: [], dryRun: ["unsubscribe x"] }));
  fireEvent.click(r.getByText("Remove 1 mod").closest("button")!);
  fireEvent.click(r.getByRole("dialog").querySelector(".btn.bad")!);
  await flush();
  expect(prefsNow.removed).toHaveLength(1);
  r.getByText("Test mode: Steam was not asked to remove anything.");
});

test("a removal the program refuses shows its reason in the dialog and records nothing as removed", async () => {
  const refusal =
    "1 of these mods is only in the Flatpak Steam's library, and Tarnwick can't remove mods through that Steam: " +
    "unsubscribe from it on its Workshop page in the Flatpak Steam, or leave it out of the selection.";
  channel.answers.set("mods_remove", () => Promise.reject(refusal));
  const r = await open();
  fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
  fireEvent.click(r.getByText("Remove 2 mods").closest("button")!);
  fireEvent.click(r.getByRole("dialog").querySelector(".btn.bad")!);
  await flush();
  const dialog = r.getByRole("dialog");
  expect(dialog.querySelector(".md-after.bad")?.textContent).toBe(refusal);
  // Refused as a whole: nothing was removed, nothing freed, and no mod failed on its own.
  expect(dialog.querySelector(".md-dlg-t")?.textContent).toBe("Nothing was removed");
  expect(dialog.querySelector(".md-dlg-h")?.textContent).toBe("Remove mods");
  expect(dialog.querySelector("[role=progressbar]")).toBeNull();
  expect(dialog.textContent).not.toMatch(/Freed|failed/);
  expect([...dialog.querySelectorAll(".md-mk")].map((m) => m.getAttribute("title"))).toEqual(["Not removed", "Not removed"]);
  r.getByText("Retry 2");
  expect(prefsNow.removed).toEqual([]);
  fireEvent.keyDown(document.body, { key: "Escape" });
  r.getByText("Alpha");
  r.getByText("Bravo");
});

test("a favourite that came to need a ticked mod: confirming shrinks the list and removes nothing", async () => {
  const r = await open({ favourites: [] });
  fireEvent.keyDown(document.body, { key: "a", ctrlKey: true });
  fireEvent.click(r.getByText("Remove 3 mods").closest("button")!);
  // A star in the server list changes the favourites while the dialog is open.
  await act(async () => setPrefsOutside((p) => ({ ...p, favourites: [favServer.key] })));
  fireEvent.click(r.getByRole("dialog").querySelector(".btn.bad")!);
  await flush();
  expect(calledWith("mods_remove")).toEqual([]);
  const dialog = r.getByRole("dialog", { name: "Remove 2 mods" });
  expect([...dialog.querySelectorAll(".md-dlg-n")].map((n) => n.textContent)).toEqual(["Alpha", "Bravo"]);
  r.getByText("Charlie must stay now (a favourite or a kept mod needs it), so it's off the list. Check it, then remove again.");
});

test("updates: Update all shows only the count when sizes are missing; the Updated line names four and counts the rest", async () => {
  const mods = [A, B, C, D, E].map((id) => scanned(id, { state: { kind: "update", size: null } }));
  channel.answers.set("mods_scan", () => scanOf(mods));
  localStorage.setItem("twk.modVersions", JSON.stringify(Object.fromEntries(mods.map((m) => [m.id, 1_600_000_000]))));
  const r = await open();
  r.getByText("Update all (5)");
  r.getByText("Updated: Echo, Delta, Charlie, Bravo and 1 more");
});

// Repair where it was pressed: the download itself says which mod it couldn't mend and what to do
// next (Steam checks nothing it installed; Repair has it install the mod afresh), the row's details
// and the check's note show it, and the next scan shows the files as they are. Charlie is a
// favourite's mod, which the page won't remove: Repair is what it offers, and it stays offered.
const STILL = "Its files are still damaged after Steam installed it afresh. Restart Steam, then repair it again.";
test.each([
  { how: "Steam installs it afresh", mended: true, failed: [], row: "Repaired: its files are whole again.", note: "Repaired: Charlie." },
  { how: "Steam leaves it damaged", mended: false, failed: [{ id: C, message: STILL }], row: STILL, note: `Charlie: ${STILL}` },
])("Repair of a favourite's damaged mod, when $how, says so where it was pressed", async ({ mended, failed, row, note }) => {
  const damaged = scanned(C, { size: 500_000_000, state: { kind: "problem", message: "Files missing or incomplete: 500 MB of 1.0 GB on disk." } });
  let repaired = false;
  channel.answers.set("mods_scan", () => scanOf([scanned(A), repaired && mended ? scanned(C) : damaged]));
  channel.answers.set("mods_download", () => {
    repaired = true;
    return { ok: !failed.length, cancelled: false, failed, dryRun: [] };
  });
  const r = await open();
  fireEvent.click(r.getByText("Charlie"));
  r.getByText("Can't remove: your favourite Home Base needs it.", { exact: false });
  fireEvent.click(r.getByRole("button", { name: "Repair" }));
  await flush();
  expect(calledWith("mods_download")).toEqual([{ mods: [{ id: C, size: 1_000_000_000 }], force: true }]);
  expect(r.container.querySelector(".md-det .md-repn")?.textContent).toBe(row);
  expect(r.queryByText("Files damaged") === null).toBe(mended);
  // Still damaged, the step it names is on the page: Repair, enabled.
  if (!mended) expect((r.getByRole("button", { name: "Repair" }) as HTMLButtonElement).disabled).toBe(false);

  // The same from the check's note, which then tells what the Repair came to.
  cleanup();
  repaired = false;
  channel.calls.length = 0;
  const again = await open();
  channel.answers.set("mods_check", () => ({ scan: scanOf([scanned(A), damaged]), cancelled: false }));
  fireEvent.click(again.getByText("Check all mods"));
  await flush();
  fireEvent.click(again.getByText("Repair 1"));
  await flush();
  expect(again.container.querySelector(".md-note")?.textContent).toContain(note);
  expect(again.queryByText("Repair 1")).toBeNull();
});

test("a download whose bytes reached the total reads Installing…", async () => {
  channel.answers.set("mods_scan", () => scanOf([scanned(A, { state: { kind: "downloading", done: 500, total: 500 } })]));
  const r = await open();
  r.getByText("Installing…");
  r.getByText("Steam is updating these on its own · 1 mod");
});

test.each([
  // Nothing has arrived: the download is starting.
  { state: { kind: "downloading", done: 0, total: 96_000_000 }, said: "Starting…" },
  // Bytes count before a rate is known (it takes two looks): no longer starting.
  { state: { kind: "downloading", done: 12_000_000, total: 96_000_000 }, said: "Downloading…" },
  { state: { kind: "downloading", done: 12_000_000, total: null }, said: "Downloading…" },
] as const)("the downloads panel's status of a download at $state.done bytes, before a rate is known: $said", async ({ state, said }) => {
  channel.answers.set("mods_scan", () => scanOf([scanned(A, { state })]));
  const r = await open();
  expect(r.container.querySelector(".md-dlst")?.textContent).toBe(said);
});

/** The same mods with the sizes the Workshop gives them. */
const sizedDict = readModsDictionary({ ...rawDict, size: [2_000_000, 3_000_000, 4_000_000, 5_000_000, 6_000_000] });

test("a mod with an update, damaged files, a download under way or none: the Workshop card and drawer say what the Installed tab says, and agree on the update's size", async () => {
  channel.answers.set("mods_scan", () =>
    scanOf([
      scanned(A, { state: { kind: "update", size: null } }),
      scanned(B, { state: { kind: "problem", message: "Files missing or incomplete: 1 MB of 3 MB on disk." } }),
      scanned(C),
      scanned(D, { state: { kind: "waiting", reason: "notStarted" } }),
    ]),
  );
  channel.answers.set("local_game", () => localGame([A, B, C, D]));
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open({}, listState({ dict: sizedDict }));
  const status = (id: number) => r.container.querySelector(`[data-id="${id}"] .md-st`)!;
  expect([A, B, C, D].map((id) => status(id).className.replace("md-st ", "").replace("gbtn sm ", ""))).toEqual(["update", "problem", "ready", "waiting"]);
  // Steam gives no size for an update; the Workshop's size of the newest version bounds it.
  fireEvent.click(r.getByText("Alpha", { selector: ".md-nmt" }));
  const fact = [...r.container.querySelectorAll(".md-det .md-fact")].find((f) => f.querySelector(".md-fl")?.textContent === "Update");
  expect(fact?.querySelector(".md-fv")?.textContent).toBe("Up to 2 MB");

  fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
  await flush();
  const card = (name: string) => r.getByRole("button", { name: `${name}: details` });
  const chip = (name: string) => {
    const c = card(name).querySelector(".ws-foot .ws-chip, .ws-foot .ws-sub")!;
    return { text: c.textContent, tip: (c as HTMLElement).title };
  };
  expect(chip("Alpha").text).toBe("Update available");
  expect(card("Alpha").querySelector(".ws-size")?.textContent).toBe("2 MB");
  expect(chip("Bravo")).toEqual({ text: "Files damaged", tip: "Files missing or incomplete: 1 MB of 3 MB on disk. Repair it on the Installed tab." });
  expect(chip("Charlie").text).toBe("Installed");
  expect(chip("Delta").text).toBe("Waiting for Steam");
  expect(chip("Echo").text).toBe("Subscribe");

  const footer = (name: string) => {
    fireEvent.click(card(name));
    const f = r.container.querySelector(".ws-df")!;
    const said = { button: f.querySelector(".btn")?.textContent, disabled: (f.querySelector(".btn") as HTMLButtonElement).disabled, why: f.querySelector(".ws-why")?.textContent ?? null, meta: r.container.querySelector(".ws-meta")?.textContent?.split(" · ")[0] };
    fireEvent.keyDown(document.body, { key: "Escape" });
    return said;
  };
  expect(footer("Alpha")).toEqual({
    button: "Update available",
    disabled: true,
    why: "Steam has a newer version. Steam updates it on its own when it gets to it, or update it now on the Installed tab.",
    meta: "2 MB",
  });
  expect(footer("Bravo")).toMatchObject({ button: "Files damaged", disabled: true, why: "Files missing or incomplete: 1 MB of 3 MB on disk. Repair it on the Installed tab." });
  expect(footer("Charlie")).toMatchObject({ button: "Installed", disabled: true, why: null });
});

test("a mod none of the player's servers needs, whose removal takes another along: the details and the question say so, as the guess it is", async () => {
  // Echo never runs without Delta on the listed servers; Delta runs alone on one.
  const withDelta = [0, 1, 2].map(() => makeRow({ name: "Other | PvP", mods: [3, 4] }, dict));
  const alone = makeRow({ name: "Lonely | PvE", mods: [3] }, dict);
  const list = listState({ servers: [favServer, ...withDelta, alone] });
  channel.answers.set("mods_scan", () => scanOf([scanned(A), scanned(B), scanned(C), scanned(D), scanned(E)]));
  channel.answers.set("local_game", () => localGame([A, B, C, D, E]));
  const r = await open({}, list);
  const details = (name: string) => {
    fireEvent.click(r.getByText(name));
    return r.container.querySelector(".md-det .md-det-c:nth-child(2) .sub")?.textContent;
  };
  expect(details("Delta")).toBe(
    "Not used by your servers. Remove takes Echo with it, as Echo seems to need this mod (listed servers never run Echo without it).",
  );
  fireEvent.click(r.container.querySelector(".md-det .md-rm")!);
  expect(r.container.querySelector(".md-ask-t")?.textContent).toBe("Remove Delta and 1 more?");
  expect(r.container.querySelector(".md-ask-q .sub")?.textContent).toBe(
    "Echo seems to need it (listed servers never run Echo without it), so that is removed too. Steam deletes the files (2.0 GB).",
  );
  fireEvent.click(r.getByText("Delta"));
  // A mod that takes nothing along is safe to remove.
  expect(details("Alpha")).toBe("Not used by your servers: safe to remove.");
});

test("a row opened just as a scan takes the open one away stays open", async () => {
  let onDisk = [scanned(A), scanned(B), scanned(C)];
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  const r = await open();
  fireEvent.click(r.getByText("Alpha"));
  expect(r.container.querySelector(".md-tr.open")?.getAttribute("data-id")).toBe(String(A));
  onDisk = [scanned(B), scanned(C)];
  // Outside act, as in the window: the scan's list is drawn first, and the closing of the row it
  // took away comes after the frame, when the player may have opened another.
  window.dispatchEvent(new Event("focus"));
  for (let i = 0; i < 20 && r.container.querySelector(`[data-id="${A}"]`); i++) await Promise.resolve();
  expect(r.container.querySelector(`[data-id="${A}"]`)).toBeNull();
  r.getByText("Bravo").click();
  await flush();
  expect(r.container.querySelector(".md-tr.open")?.getAttribute("data-id")).toBe(String(B));
});

test.each([
  { folder: true, disabled: false, title: `Open Steam's DayZ Workshop folder in ${FILE_MANAGER}`, opened: 1 },
  // Steam never started, or never fetched a mod for DayZ: no folder to open, and the button says so.
  { folder: false, disabled: true, title: NO_WORKSHOP_FOLDER, opened: 0 },
])("Open mods folder with a Workshop folder on disk $folder", async ({ folder, disabled, title, opened }) => {
  channel.answers.set("mods_scan", () => ({ ...scanOf(folder ? [scanned(A)] : []), workshopFolder: folder }));
  channel.answers.set("local_game", () => localGame(folder ? [A] : []));
  channel.answers.set("mods_open_folder", () => null);
  const r = await open();
  const button = r.getByText("Open mods folder").closest("button")!;
  expect({ disabled: button.disabled, title: button.title }).toEqual({ disabled, title });
  fireEvent.click(button);
  await flush();
  expect(calledWith("mods_open_folder")).toHaveLength(opened);
});

test("a row's opened details scroll into view as far as needed (a lower row in a small window)", async () => {
  const scrolled: [string, ScrollIntoViewOptions | boolean | undefined][] = [];
  const spy = vi.spyOn(Element.prototype, "scrollIntoView").mockImplementation(function (this: Element, how) {
    scrolled.push([this.className, how]);
  });
  try {
    const r = await open();
    fireEvent.click(r.getByText("Charlie"));
    expect(scrolled).toEqual([["md-det", { block: "nearest" }]]);
  } finally {
    spy.mockRestore();
  }
});

test.each([
  { others: [], cant: false, want: "Not used by your servers: safe to remove." },
  {
    others: ["Code Lock", "Vehicles", "Map Assets"],
    cant: false,
    want: "Not used by your servers. Remove takes Code Lock, Vehicles and Map Assets with it, as they seem to need this mod (listed servers never run them without it).",
  },
  // A mod that must stay is not called safe to remove, whatever its servers.
  { others: [], cant: true, want: "Not used by your servers." },
])("the details of a mod no server of the player's needs, taking $others along: $want", ({ others, cant, want }) => {
  expect(notUsedText(others, cant)).toBe(want);
});

test("Browse Workshop: cards from the dictionary; Subscribe is blocked while DayZ runs", async () => {
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode(JSON.stringify({ items: [{ id: D, title: "Delta", desc: "Adds deltas." }] })));
  const r = await open({}, listState({ gameRunning: true }));
  fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(100);
  });
  expect(calledWith("fetch_workshop_items")[0]).toEqual({ base: null, ids: [A, B, C, D, E] });
  const card = r.getByRole("button", { name: "Delta: details" });
  const subscribe = card.querySelector("button")!;
  expect(subscribe.disabled).toBe(true);
  expect(subscribe.title).toBe("Close DayZ first: Steam can't download mods while it runs.");
  fireEvent.click(card);
  r.getByText("Adds deltas.");
  r.getByText("Close DayZ first: Steam can't download mods while it runs.", { selector: ".ws-why" });
  fireEvent.keyDown(document.body, { key: "Escape" });
  expect(r.queryByText("Adds deltas.")).toBeNull();
});

// ---- the servers' Join buttons while DayZ runs ----

const joinPlaces = [
  {
    place: "a mod's details panel (your servers that need it)",
    open: async (r: RenderResult) => fireEvent.click(r.getByText("Charlie")),
    join: (r: RenderResult) => r.container.querySelector(".md-needs li button") as HTMLButtonElement,
    title: "Join",
  },
  {
    place: "the Workshop drawer (servers running it)",
    open: async (r: RenderResult) => {
      fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
      await flush();
      fireEvent.click(r.getByRole("button", { name: "Charlie: details" }));
    },
    join: (r: RenderResult) => r.container.querySelector(".ws-sr button") as HTMLButtonElement,
    title: "Join Home Base",
  },
];

test.each(joinPlaces)("$place: a server's Join starts no join while DayZ runs, saying why, or that the server is played", async ({ open: show, join, title }) => {
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open();
  await show(r);
  const seen = () => {
    const b = join(r);
    return { disabled: b.disabled, text: b.textContent, title: b.title, name: b.getAttribute("aria-label") };
  };

  await redraw(r, listState({ gameRunning: true }), {}, "203.0.113.9:27016");
  expect(seen()).toEqual({ disabled: true, text: "", title: GAME_RUNNING_TITLE, name: `Can't join Home Base | PvE: ${GAME_RUNNING_LABEL}` });
  fireEvent.click(join(r));
  // DayZ started elsewhere (not by a join here) stops it too, on a server Tarnwick can't tell.
  await redraw(r, listState({ gameRunning: true }));
  expect(seen()).toMatchObject({ disabled: true, title: GAME_UNKNOWN_TITLE });
  await redraw(r, listState({ gameRunning: true }), {}, favServer.key);
  expect(seen()).toEqual({ disabled: true, text: PLAYING_LABEL, title: PLAYING_TITLE, name: `${PLAYING_LABEL}: Home Base | PvE` });
  fireEvent.click(join(r));
  expect(played).toEqual([]);

  await redraw(r, listState());
  expect(seen()).toEqual({ disabled: false, text: "", title, name: "Join Home Base | PvE" });
  fireEvent.click(join(r));
  expect(played).toEqual([favServer.key]);
});

test.each(joinPlaces)("$place: a server's Join starts no join while DayZ is in no Steam library, saying so as every Play does", async ({ open: show, join, title }) => {
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open();
  await show(r);
  const seen = () => ({ disabled: join(r).disabled, title: join(r).title, name: join(r).getAttribute("aria-label") });

  await redraw(r, listState({ localRead: true, dayzPath: null }));
  expect(seen()).toEqual({ disabled: true, title: DAYZ_MISSING_TITLE, name: `Can't join Home Base | PvE: ${DAYZ_MISSING_LABEL}` });
  fireEvent.click(join(r));
  expect(played).toEqual([]);

  // Not read yet says nothing; installed since, the button joins.
  for (const local of [{ localRead: false, dayzPath: null }, { localRead: true, dayzPath: "/g" }]) {
    await redraw(r, listState(local));
    expect(seen()).toEqual({ disabled: false, title, name: "Join Home Base | PvE" });
  }
  fireEvent.click(join(r));
  expect(played).toEqual([favServer.key]);
});

// ---- a removed mod that comes back ----

const OLD = 1_700_000_000;
const NEW = 1_735_689_600;

/** What the page says of the mods the player has, wherever it counts them. */
function counts(r: RenderResult) {
  const tab = (name: RegExp) => r.getByRole("tab", { name }).querySelector(".vtabs-n")?.textContent ?? "";
  return {
    listed: [...r.container.querySelectorAll(".md-tr[data-id]")].map((e) => Number((e as HTMLElement).dataset.id)).sort(),
    header: r.container.querySelector(".md-n")?.textContent,
    tab: tab(/^Installed/),
    removedTab: tab(/^Recently removed/),
  };
}

async function checkAll(r: RenderResult, onDisk: ScannedMod[]): Promise<string> {
  channel.answers.set("mods_check", () => ({ scan: scanOf(onDisk), cancelled: false }));
  fireEvent.click(r.getByText("Check all mods"));
  await flush();
  const note = r.container.querySelector(".md-note")?.textContent ?? "";
  fireEvent.click(r.getByText("Dismiss"));
  return note;
}

async function workshopCard(r: RenderResult, name: string): Promise<string> {
  fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
  await flush();
  const text = r.getByRole("button", { name: `${name}: details` }).querySelector(".ws-foot")!.textContent ?? "";
  fireEvent.click(r.getByRole("tab", { name: /^Installed/ }));
  await flush();
  return text;
}

test.each([
  { how: "a join's download reports it subscribed again", progress: true, version: OLD },
  { how: "a scan finds another version in its folder", progress: false, version: NEW },
])("a removed mod installed again, when $how, is back in Installed and off Recently removed; every count agrees", async ({ progress, version }) => {
  let onDisk = [scanned(A, { updated: OLD }), scanned(B), scanned(C)];
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  answerRemovals();
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open();
  await removeAlpha(r);

  // Removed: its files stay on disk while Steam deletes them, and every count leaves it out.
  expect(counts(r)).toEqual({ listed: [B, C], header: "2", tab: "2", removedTab: "1" });
  expect(prefsNow.removed.map((m) => [m.id, m.updated])).toEqual([[A, OLD]]);
  expect(await checkAll(r, onDisk)).toContain("2 checked · no problems found");
  expect(await workshopCard(r, "Alpha")).toContain("Subscribe");

  // Fetched again while the page watches.
  if (progress) await act(async () => emit("join-progress", { items: [{ id: A, state: 1 | 16, done: 5, total: 10 }] }));
  onDisk = [scanned(A, { updated: version }), scanned(B), scanned(C)];
  await act(async () => {
    await vi.advanceTimersByTimeAsync(2_000);
  });
  if (!progress) await act(async () => void window.dispatchEvent(new Event("focus")));
  await flush();

  expect(counts(r)).toEqual({ listed: [A, B, C], header: "3", tab: "3", removedTab: "" });
  expect(prefsNow.removed).toEqual([]);
  expect(await checkAll(r, onDisk)).toContain("3 checked · no problems found");
  // The card says what the Installed tab says of it: the join's download still under way, or installed.
  const said = progress ? "Downloading 50%" : "Ready";
  expect(r.container.querySelector(`[data-id="${A}"] .md-st > span, [data-id="${A}"] .md-st.ready`)?.textContent?.trim()).toBe(said);
  expect(await workshopCard(r, "Alpha")).toContain(progress ? "Downloading 50%" : "Installed");
  fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
  r.getByText(NOTHING_TO_RESTORE);
});

test("a mod removed in an earlier run stays out while its same files are on disk, and leaves the list once Steam fetched another version", async () => {
  const earlier = { id: B, name: "Bravo", size: 2, at: Date.now() - 60_000, updated: OLD };
  let onDisk = [scanned(A), scanned(B, { updated: OLD }), scanned(C)];
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  const r = await open({ removed: [earlier] });
  expect(counts(r)).toEqual({ listed: [A, C], header: "2", tab: "2", removedTab: "1" });
  onDisk = [scanned(A), scanned(B, { updated: NEW }), scanned(C)];
  await act(async () => void window.dispatchEvent(new Event("focus")));
  await flush();
  expect(counts(r)).toEqual({ listed: [A, B, C], header: "3", tab: "3", removedTab: "" });
  expect(prefsNow.removed).toEqual([]);
});

// A restore of a removed mod whose current files are still on disk only subscribes again: Steam
// keeps the files and downloads nothing, and no screen says otherwise.
const GONE = "Kept on this list for 30 days. Restore subscribes again and Steam downloads it back.";
test.each<{ kept: number[]; gone: number[]; sentence: string; all: string | null }>([
  { kept: [A], gone: [], sentence: "Kept on this list for 30 days. Restore subscribes again; its files are still here.", all: null },
  { kept: [], gone: [E], sentence: GONE, all: null },
  {
    kept: [A, B],
    gone: [E],
    sentence: "Kept on this list for 30 days. Restore subscribes again and Steam downloads it back; the files of Alpha, Bravo are still here.",
    all: "Subscribe to all 3 again and download 1 back (6 MB)",
  },
  { kept: [A, B], gone: [], sentence: "Kept on this list for 30 days. Restore subscribes again; their files are still here.", all: "Subscribe to all 2 again: their files are still here" },
])("removed with files still here $kept, gone $gone: Recently removed and the Workshop promise a download only for those gone", async ({ kept, gone, sentence, all }) => {
  const names = new Map([[A, "Alpha"], [B, "Bravo"], [E, "Echo"]]);
  const removed = [...kept, ...gone].map((id, n) => ({ id, name: names.get(id)!, size: 2_000_000 * (n + 1), at: Date.now() - 60_000 - n, updated: OLD }));
  channel.answers.set("mods_scan", () => scanOf([...kept, C].map((id) => scanned(id, { updated: OLD }))));
  channel.answers.set("local_game", () => localGame([...kept, C]));
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open({ removed }, listState({ dict: sizedDict }));

  fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
  await flush();
  expect(r.container.querySelector(".md-rh .sub")?.textContent).toBe(sentence);
  const restoreTips = [...r.container.querySelectorAll(".md-rr")].map((row) => [row.querySelector(".md-rn")?.textContent, (row.querySelector("button") as HTMLButtonElement).title]);
  expect(Object.fromEntries(restoreTips)).toEqual(
    Object.fromEntries([...kept.map((id) => [names.get(id), FILES_STILL_HERE]), ...gone.map((id) => [names.get(id), "Subscribe again and download it back"])]),
  );
  if (all) expect(r.getByText("Restore all").closest("button")!.title).toBe(all);

  fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
  await flush();
  for (const id of [...kept, ...gone]) {
    const name = names.get(id)!;
    const here = kept.includes(id);
    const card = r.getByRole("button", { name: `${name}: details` });
    expect((card.querySelector(".ws-sub") as HTMLButtonElement).title).toBe(here ? FILES_STILL_HERE : "Subscribe and download (6 MB)");
    fireEvent.click(card);
    const subscribe = r.container.querySelector(".ws-df .btn.primary") as HTMLButtonElement;
    expect([subscribe.textContent, subscribe.title]).toEqual(here ? ["Subscribe", FILES_STILL_HERE] : ["Subscribe (6 MB)", ""]);
    fireEvent.keyDown(document.body, { key: "Escape" });
  }
});

// Restoring and removing again, from the Recently removed tab's view.
test.each([
  { again: A, what: "the same mod" },
  { again: B, what: "another mod" },
])("removing $what after a restore ends Recently removed's 'Restored' notice", async ({ again }) => {
  answerRemovals();
  channel.answers.set("mods_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: [] }));
  const r = await open();
  const remove = async (name: string) => {
    fireEvent.click(r.getByRole("tab", { name: /^Installed/ }));
    await flush();
    fireEvent.click(r.getByRole("checkbox", { name: `Select ${name}` }));
    fireEvent.click(r.getByText("Remove 1 mod").closest("button")!);
    fireEvent.click(r.getByRole("dialog").querySelector(".btn.bad")!);
    await flush();
    fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
    await flush();
  };
  const notice = () => r.container.querySelector(".md-removed .md-note:not(.md-wait) span")?.textContent ?? null;
  await remove("Alpha");
  fireEvent.click(r.getByText("Restore"));
  await flush();
  expect(notice()).toBe("Restored: Alpha");
  r.getByText(NOTHING_TO_RESTORE);

  const name = again === A ? "Alpha" : "Bravo";
  await remove(name);
  expect(prefsNow.removed.map((m) => m.id)).toEqual([again]);
  r.getByText(name, { selector: ".md-rn" });
  expect(notice()).toBeNull();
});

test("a removed mod a scan missed once (its library unplugged, say) and found again with the same files stays removed", async () => {
  let onDisk = [scanned(A, { updated: OLD }), scanned(B), scanned(C)];
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  answerRemovals();
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open();
  await removeAlpha(r);
  const scanAgain = async (mods: ScannedMod[]) => {
    onDisk = mods;
    const before = calledWith("mods_scan").length;
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await flush();
    expect(calledWith("mods_scan").length).toBe(before + 1);
  };
  await scanAgain([scanned(B), scanned(C)]);
  await scanAgain([scanned(A, { updated: OLD }), scanned(B), scanned(C)]);

  expect(counts(r)).toEqual({ listed: [B, C], header: "2", tab: "2", removedTab: "1" });
  expect(prefsNow.removed.map((m) => m.id)).toEqual([A]);
  expect(await workshopCard(r, "Alpha")).toContain("Subscribe");
});

test("mods removed in an earlier run: those Steam's status at the start-up freeing calls subscribed again come back; the others stay removed", async () => {
  const earlier = [B, C].map((id) => ({ id, name: `Mod ${id}`, size: 2, at: Date.now() - 60_000, updated: OLD }));
  channel.answers.set("mods_scan", () => scanOf([scanned(A), scanned(B, { updated: OLD }), scanned(C, { updated: OLD })]));
  // Subscribed again in the Steam client while Tarnwick was closed: Steam kept the same files.
  channel.answers.set("mods_free_removed", () => ({ freed: 0, subscribed: [B] }));
  const r = await open({ removed: earlier });
  expect(counts(r)).toEqual({ listed: [A], header: "1", tab: "1", removedTab: "2" });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(FREE_REMOVED_AFTER_MS);
  });
  expect(calledWith("mods_free_removed")).toEqual([{ ids: [B, C] }]);
  expect(counts(r)).toEqual({ listed: [A, B], header: "2", tab: "2", removedTab: "1" });
  expect(prefsNow.removed.map((m) => m.id)).toEqual([C]);
});

// ---- while DayZ runs ----

test("while DayZ runs, removing and restoring wait, each control saying why; nothing is asked of Steam", async () => {
  const removed = [1, 2].map((n) => ({ id: 2_400_000_100 + n, name: `Gone ${n}`, size: 1, at: Date.now() - 60_000 }));
  channel.answers.set("mods_scan", () => scanOf([scanned(A), scanned(B), scanned(C), scanned(D, { state: { kind: "downloading", done: 1, total: 10 } })]));
  channel.answers.set("mods_remove", ({ ids }) => ({ removed: ids, freed: 0, failed: [], skipped: [], dryRun: [] }));
  const r = await open({ removed });
  // A removal before DayZ started leaves its undo notice and a dialog open on another mod.
  await removeAlpha(r);
  fireEvent.click(r.getByRole("checkbox", { name: "Select Bravo" }));
  const removeSelected = r.getByText("Remove 1 mod").closest("button")!;
  await redraw(r, listState({ gameRunning: true }), { removed });

  const blocked = (el: Element | null, reason: string) => {
    const b = el?.closest("button") ?? null;
    return { disabled: b?.disabled, title: b?.getAttribute("title") ?? null, reason };
  };
  const want = (reason: string) => ({ disabled: true, title: reason, reason });
  expect(blocked(removeSelected, CLOSE_DAYZ_TO_REMOVE)).toEqual(want(CLOSE_DAYZ_TO_REMOVE));
  expect(blocked(r.getByText("Undo"), CLOSE_DAYZ_TO_DOWNLOAD)).toEqual(want(CLOSE_DAYZ_TO_DOWNLOAD));
  expect(blocked(r.getByRole("button", { name: "Remove Delta" }), CLOSE_DAYZ_TO_REMOVE)).toEqual(want(CLOSE_DAYZ_TO_REMOVE));
  // The row's own Remove, with the reason below it as well.
  fireEvent.click(r.getByText("Bravo"));
  const details = r.container.querySelector(".md-det")!;
  expect(blocked(details.querySelector(".md-rm"), CLOSE_DAYZ_TO_REMOVE)).toEqual(want(CLOSE_DAYZ_TO_REMOVE));
  expect(details.querySelector(".md-cant")?.textContent).toBe(CLOSE_DAYZ_FOR_MODS);

  // A dialog opened before DayZ started: its confirm waits too.
  await redraw(r, listState(), { removed });
  fireEvent.click(r.getByText("Remove 1 mod").closest("button")!);
  await redraw(r, listState({ gameRunning: true }), { removed });
  const dialog = r.getByRole("dialog");
  expect(blocked(dialog.querySelector(".md-dlg-b .btn.bad"), CLOSE_DAYZ_TO_REMOVE)).toEqual(want(CLOSE_DAYZ_TO_REMOVE));
  dialog.querySelector<HTMLElement>(".md-dlg-b .btn.bad")!.click();
  dialog.querySelector<HTMLElement>(".md-cancel")!.click();
  await flush();

  fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
  expect(blocked(r.getByText("Restore all"), CLOSE_DAYZ_TO_DOWNLOAD)).toEqual(want(CLOSE_DAYZ_TO_DOWNLOAD));
  for (const b of r.getAllByText("Restore")) expect(blocked(b, CLOSE_DAYZ_TO_DOWNLOAD)).toEqual(want(CLOSE_DAYZ_TO_DOWNLOAD));
  fireEvent.click(r.getAllByText("Restore")[0]);
  fireEvent.click(r.getByText("Restore all"));
  await flush();
  expect(calledWith("mods_remove")).toHaveLength(1);
  expect(calledWith("mods_download")).toEqual([]);

  // Once DayZ has closed they work again.
  await redraw(r, listState(), { removed });
  expect(r.getByText("Restore all").closest("button")!.disabled).toBe(false);
});

// ---- what asks Steam, while DayZ runs ----

const CLOSE_TO_DOWNLOAD = "Close DayZ first: Steam can't download mods while it runs.";
const WAIT_LINE = "Close DayZ first: Steam can't download, update, repair or remove mods while it runs.";
const DAYZ_REFUSAL = "DayZ is already running. Close it first, then try again.";
const STEAM_REFUSAL = "Steam isn't running. Start Steam, then try again.";

/** Every state whose row offers its own Steam action: an update, a stalled download, damaged files, and a ready mod. */
const steamScan = () =>
  scanOf([
    scanned(A, { state: { kind: "update", size: 100_000_000 } }),
    scanned(B, { state: { kind: "waiting", reason: "notStarted" } }),
    scanned(C, { state: { kind: "problem", message: "Files missing or incomplete: 500 MB of 1.0 GB on disk." } }),
    scanned(D),
  ]);
const buttonOf = (el: Element | null | undefined) => (el?.closest("button") ?? null) as HTMLButtonElement | null;
/** The open details panel's button with this text, the row opened first when it isn't. */
function detailsButton(r: RenderResult, id: number, text: string): HTMLButtonElement | null {
  const row = r.container.querySelector(`.md-tr[data-id="${id}"]`)!;
  if (!row.classList.contains("open")) fireEvent.click(row);
  return buttonOf([...r.container.querySelectorAll(".md-det button")].find((b) => b.textContent === text));
}

/** What holds Steam's jobs back, each as the page learns it (the game watch, the local game's answer), and what it says. */
const HOLDS = [
  { hold: "DayZ runs", list: { gameRunning: true }, steam: {}, title: CLOSE_TO_DOWNLOAD, line: WAIT_LINE },
  { hold: "Steam isn't running", list: {}, steam: { steamRunning: false, steamSignedIn: false }, title: START_STEAM_TO_DOWNLOAD, line: START_STEAM_FOR_MODS },
  { hold: "Steam isn't signed in", list: {}, steam: { steamRunning: true, steamSignedIn: false }, title: SIGN_IN_TO_DOWNLOAD, line: SIGN_IN_FOR_MODS },
];

const CONTROLS = [
  { control: "Update all", find: (r: RenderResult) => buttonOf(r.getByText(/^Update all/)) },
  { control: "a row's Update", find: (r: RenderResult) => buttonOf(r.container.querySelector(`[data-id="${A}"] .md-st.update`)) },
  { control: "a row's Nudge", find: (r: RenderResult) => buttonOf(r.container.querySelector(`[data-id="${B}"] .md-st .linkbtn`)) },
  { control: "a row's check for updates", find: (r: RenderResult) => buttonOf(r.getByRole("button", { name: "Check Delta for updates" })) },
  { control: "Update now", find: (r: RenderResult) => detailsButton(r, A, "Update now") },
  { control: "Nudge Steam", find: (r: RenderResult) => detailsButton(r, B, "Nudge Steam") },
  { control: "Repair", find: (r: RenderResult) => detailsButton(r, C, "Repair") },
  // It checks first, and repairs through Steam what the check finds.
  { control: "Check & repair", find: (r: RenderResult) => detailsButton(r, D, "Check & repair"), asks: "mods_check" },
  { control: "the check's Repair", find: (r: RenderResult) => buttonOf(r.queryByText(/^Repair 1$/)) },
];

test.each(HOLDS.flatMap((h) => CONTROLS.map((c) => ({ ...h, ...c }))))(
  "while $hold, $control is disabled with the reason, asks nothing of Steam, and works once that has ended",
  async ({ list, steam, title, line, control, find, asks = "mods_download" }) => {
    let game = { ...localGame([A, B, C, D]), ...steam };
    channel.answers.set("local_game", () => game);
    channel.answers.set("mods_scan", steamScan);
    channel.answers.set("mods_check", () => ({ scan: steamScan(), cancelled: false }));
    channel.answers.set("mods_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: [] }));
    const r = await open({}, listState(list));
    expect(r.container.querySelector(".md-wait span")?.textContent).toBe(line);
    // The check reads the disk only: it stays, and so does what it finds.
    fireEvent.click(r.getByText("Check all mods"));
    await flush();
    r.getByText(/checked · 1 problem/);

    const asked = () => calledWith(asks).length;
    const before = asked();
    const blocked = find(r)!;
    expect({ control, disabled: blocked.disabled, title: blocked.title }).toEqual({ control, disabled: true, title });
    fireEvent.click(blocked);
    await flush();
    expect(asked()).toBe(before);
    expect(calledWith("mods_download")).toEqual([]);

    // DayZ closes (the game watch says so), or Steam is started and signed in: the page looks at
    // the local game again by itself within seconds, with no focus change and no restart.
    game = localGame([A, B, C, D]);
    await redraw(r, listState());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STEAM_RECHECK_MS);
    });
    expect(r.container.querySelector(".md-wait")).toBeNull();
    const free = find(r)!;
    expect(free.disabled).toBe(false);
    fireEvent.click(free);
    await flush();
    expect(asked()).toBe(before + 1);
  },
);

test("test mode never asks Steam: a Steam that isn't running holds nothing back", async () => {
  testMode = true;
  channel.answers.set("local_game", () => ({ ...localGame([A, B, C, D]), steamRunning: false, steamSignedIn: false }));
  channel.answers.set("mods_scan", steamScan);
  channel.answers.set("mods_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: ["download 1"] }));
  const r = await open();
  expect(r.container.querySelector(".md-wait")).toBeNull();
  const update = buttonOf(r.container.querySelector(`[data-id="${A}"] .md-st.update`))!;
  expect(update.disabled).toBe(false);
  fireEvent.click(update);
  await flush();
  expect(calledWith("mods_download")).toHaveLength(1);
});

test("Steam not running: removing, restoring and subscribing wait on every tab, each offering Start Steam; once it runs and is signed in they work", async () => {
  const removed = [{ id: E, name: "Echo", size: 5, at: Date.now() - 60_000 }];
  let steam = { steamRunning: false, steamSignedIn: false };
  channel.answers.set("local_game", () => ({ ...localGame([A, B, C, D]), ...steam }));
  channel.answers.set("mods_scan", () => scanOf([scanned(A), scanned(B), scanned(C), scanned(D, { state: { kind: "downloading", done: 1, total: 10 } })]));
  channel.answers.set("mods_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: [] }));
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open({ removed });
  const control = (el: Element | null | undefined) => {
    const b = buttonOf(el);
    return b && { disabled: b.disabled, title: b.title };
  };
  const held = (title: string) => ({ disabled: true, title });
  const line = () => {
    const w = r.container.querySelector(".md-wait");
    return w && { text: w.querySelector("span")?.textContent, start: [...w.querySelectorAll("button")].map((b) => b.textContent) };
  };
  const offer = { text: START_STEAM_FOR_MODS, start: ["Start Steam"] };

  // Installed: the selection's Remove, a row's Remove with the reason below it, the downloads panel's.
  expect(line()).toEqual(offer);
  fireEvent.click(r.getByRole("checkbox", { name: "Select Alpha" }));
  expect(control(r.getByText("Remove 1 mod"))).toEqual(held(START_STEAM_TO_REMOVE));
  expect(control(r.getByRole("button", { name: "Remove Delta" }))).toEqual(held(START_STEAM_TO_REMOVE));
  fireEvent.click(r.getByText("Bravo"));
  expect(control(r.container.querySelector(".md-det .md-rm"))).toEqual(held(START_STEAM_TO_REMOVE));
  expect(r.container.querySelector(".md-det .md-cant")?.textContent).toBe(START_STEAM_FOR_MODS);

  // Browse Workshop: Subscribe on the card and in the drawer.
  fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
  await flush();
  expect(line()).toEqual(offer);
  expect(control(r.getByRole("button", { name: "Echo: details" }).querySelector(".ws-sub"))).toEqual(held(START_STEAM_TO_DOWNLOAD));
  fireEvent.click(r.getByRole("button", { name: "Echo: details" }));
  expect(control(r.container.querySelector(".ws-df .btn.primary"))).toEqual(held(START_STEAM_TO_DOWNLOAD));
  expect(r.container.querySelector(".ws-why")?.textContent).toBe(START_STEAM_TO_DOWNLOAD);
  fireEvent.keyDown(document.body, { key: "Escape" });

  // Recently removed: Restore; the press of Start Steam asks the program to start it.
  fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
  await flush();
  expect(line()).toEqual(offer);
  expect(control(r.getByText("Restore"))).toEqual(held(START_STEAM_TO_DOWNLOAD));
  fireEvent.click(r.getByText("Start Steam"));
  await flush();
  expect(calledWith("start_steam")).toHaveLength(1);
  // While it starts, the line and every control give that one reason, on every tab.
  const starting = held(STEAM_STARTING);
  expect(line()).toEqual({ text: STEAM_STARTING, start: [] });
  expect(control(r.getByText("Restore"))).toEqual(starting);
  fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
  await flush();
  expect(line()).toEqual({ text: STEAM_STARTING, start: [] });
  expect(control(r.getByRole("button", { name: "Echo: details" }).querySelector(".ws-sub"))).toEqual(starting);
  fireEvent.click(r.getByRole("button", { name: "Echo: details" }));
  expect(control(r.container.querySelector(".ws-df .btn.primary"))).toEqual(starting);
  expect(r.container.querySelector(".ws-why")?.textContent).toBe(STEAM_STARTING);
  fireEvent.keyDown(document.body, { key: "Escape" });
  fireEvent.click(r.getByRole("tab", { name: /^Installed/ }));
  await flush();
  expect(line()).toEqual({ text: STEAM_STARTING, start: [] });
  expect(control(r.getByRole("button", { name: "Remove Delta" }))).toEqual(starting);
  fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
  await flush();

  // Steam opens, not signed in yet: the page sees it within seconds, and says what is left to do.
  steam = { steamRunning: true, steamSignedIn: false };
  await act(async () => {
    await vi.advanceTimersByTimeAsync(STEAM_RECHECK_MS);
  });
  expect(line()).toEqual({ text: SIGN_IN_FOR_MODS, start: [] });
  expect(control(r.getByText("Restore"))).toEqual(held(SIGN_IN_TO_DOWNLOAD));

  steam = { steamRunning: true, steamSignedIn: true };
  await act(async () => {
    await vi.advanceTimersByTimeAsync(STEAM_RECHECK_MS);
  });
  expect(line()).toBeNull();
  expect(control(r.getByText("Restore"))).toEqual({ disabled: false, title: "Subscribe again and download it back" });
  expect(calledWith("mods_remove")).toEqual([]);
  expect(calledWith("mods_download")).toEqual([]);
  fireEvent.click(r.getByText("Restore"));
  await flush();
  expect(calledWith("mods_download")).toHaveLength(1);
});

test("a press the page let through while Steam had stopped: Steam's refusal shows, the page looks again and waits, and the refusal goes once Steam runs", async () => {
  let steam = { steamRunning: true, steamSignedIn: true };
  channel.answers.set("local_game", () => ({ ...localGame([A, B, C]), ...steam }));
  channel.answers.set("mods_download", () => {
    // Steam quit after the page's last look.
    steam = { steamRunning: false, steamSignedIn: false };
    return Promise.reject(STEAM_REFUSAL);
  });
  const r = await open();
  fireEvent.click(r.getByRole("button", { name: "Check Alpha for updates" }));
  await flush();
  const notes = () => [...r.container.querySelectorAll(".md-note:not(.md-wait) span")].map((s) => s.textContent);
  expect(notes()).toEqual([STEAM_REFUSAL]);
  expect(r.container.querySelector(".md-wait span")?.textContent).toBe(START_STEAM_FOR_MODS);
  expect(buttonOf(r.getByRole("button", { name: "Check Alpha for updates" }))!.disabled).toBe(true);

  steam = { steamRunning: true, steamSignedIn: true };
  await act(async () => {
    await vi.advanceTimersByTimeAsync(STEAM_RECHECK_MS);
  });
  expect(r.container.querySelector(".md-wait")).toBeNull();
  expect(notes()).toEqual([]);
});

/** The notices each tab shows, visiting them in turn and coming back to Installed. */
async function noticesByTab(r: RenderResult): Promise<Record<string, string[]>> {
  const out: Record<string, string[]> = {};
  for (const [name, tab] of [["Browse Workshop", /^Browse Workshop/], ["Recently removed", /^Recently removed/], ["Installed", /^Installed/]] as const) {
    fireEvent.click(r.getByRole("tab", { name: tab }));
    await flush();
    out[name] = [...r.container.querySelectorAll(".md-note:not(.md-wait) span")].map((s) => s.textContent ?? "");
  }
  return out;
}

test.each([
  { tab: "Installed", press: async (r: RenderResult) => fireEvent.click(r.getByRole("button", { name: "Check Alpha for updates" })) },
  {
    tab: "Browse Workshop",
    press: async (r: RenderResult) => {
      fireEvent.click(r.getByRole("tab", { name: "Browse Workshop" }));
      await flush();
      fireEvent.click(r.getByRole("button", { name: "Delta: details" }).querySelector(".ws-sub")!);
    },
  },
  {
    tab: "Recently removed",
    press: async (r: RenderResult) => {
      fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
      await flush();
      fireEvent.click(r.getByText("Restore"));
    },
  },
])("DayZ started just before a press on $tab: Steam's refusal shows on that tab alone, and goes once DayZ has closed", async ({ tab, press }) => {
  const removed = [{ id: E, name: "Echo", size: 5, at: Date.now() - 60_000 }];
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  channel.answers.set("mods_download", () => Promise.reject(DAYZ_REFUSAL));
  const r = await open({ removed });
  await press(r);
  await flush();
  const none = { Installed: [], "Browse Workshop": [], "Recently removed": [] };
  expect(await noticesByTab(r)).toEqual({ ...none, [tab]: [DAYZ_REFUSAL] });

  // The game watch sees DayZ a moment later; the notice stays while it runs.
  await redraw(r, listState({ gameRunning: true }), { removed });
  expect(await noticesByTab(r)).toEqual({ ...none, [tab]: [DAYZ_REFUSAL] });
  await redraw(r, listState(), { removed });
  expect(await noticesByTab(r)).toEqual(none);
});

test("a removal DayZ refused from the dialog: once DayZ has closed the dialog offers it again instead of the refusal", async () => {
  channel.answers.set("mods_remove", () => Promise.reject("DayZ is already running. Close it first, then remove mods."));
  const r = await open();
  await removeAlpha(r);
  expect(r.getByRole("dialog").querySelector(".md-after")?.textContent).toBe("DayZ is already running. Close it first, then remove mods.");
  await redraw(r, listState({ gameRunning: true }));
  await redraw(r, listState());
  const dialog = r.getByRole("dialog");
  expect(dialog.querySelector(".md-after")).toBeNull();
  expect(dialog.querySelector(".md-dlg-t")?.textContent).toBe("Remove 1 mod?");
  expect(buttonOf(dialog.querySelector(".md-dlg-b .btn.bad"))!.disabled).toBe(false);
});

// ---- which result shows, in what words ----

test.each([
  { how: "mends it", mended: true, said: "Repaired: Bravo.", after: undefined },
  { how: "leaves it damaged", mended: false, said: "Bravo: Its files are still damaged. Restart Steam, then repair it again.", after: "2 checked · 1 problem" },
])("a repair pressed from the check's line that $how: its result shows in place of the check's, which is back once dismissed only while the scan still agrees with it", async ({ mended, said, after }) => {
  const damaged = scanned(B, { size: 500_000_000, state: { kind: "problem", message: "Files missing or incomplete: 500 MB of 1.0 GB on disk." } });
  let onDisk = [scanned(A), damaged];
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  channel.answers.set("mods_check", () => ({ scan: scanOf(onDisk), cancelled: false }));
  channel.answers.set("mods_download", () => {
    if (mended) onDisk = [scanned(A), scanned(B)];
    return { ok: true, cancelled: false, failed: [], dryRun: [] };
  });
  const r = await open();
  const note = () => r.container.querySelector(".md-note:not(.md-wait) span")?.textContent;
  fireEvent.click(r.getByText("Check all mods"));
  await flush();
  expect(note()).toBe("2 checked · 1 problem");
  fireEvent.click(r.getByText("Repair 1"));
  await flush();
  expect(note()).toBe(said);
  fireEvent.click(r.getByText("Dismiss"));
  expect(note()).toBe(after);
});

// Alpha is whole; Bravo and Charlie damaged when the check ran. Whatever later changes what it
// counted, its line doesn't come back with the old counts, nor its Repair with the old mods.
const NOT_ALL: ScannedMod["state"] = { kind: "problem", message: "Files missing or incomplete: 500 MB of 1.0 GB on disk." };
test.each<{ how: string; later: (r: RenderResult, onDisk: { now: ScannedMod[] }) => Promise<void> }>([
  {
    how: "a Repair from a mod's details mended one, then a removal",
    later: async (r) => {
      fireEvent.click(r.getByText("Bravo"));
      fireEvent.click(r.getByRole("button", { name: "Repair" }));
      await flush();
      expect(r.container.querySelector(".md-note:not(.md-wait) span")?.textContent).toBe("Repaired: Bravo.");
      await removeAlpha(r);
    },
  },
  { how: "a removal of a whole mod", later: removeAlpha },
  {
    how: "a scan found another mod damaged since",
    later: async (r, onDisk) => {
      onDisk.now = [scanned(A, { state: NOT_ALL }), scanned(B, { state: NOT_ALL }), scanned(C, { state: NOT_ALL })];
      await act(async () => void window.dispatchEvent(new Event("focus")));
      await flush();
    },
  },
])("a check's result goes once $how made its counts wrong", async ({ later }) => {
  const onDisk = { now: [scanned(A), scanned(B, { state: NOT_ALL }), scanned(C, { state: NOT_ALL })] };
  channel.answers.set("mods_scan", () => scanOf(onDisk.now));
  channel.answers.set("mods_check", () => ({ scan: scanOf(onDisk.now), cancelled: false }));
  channel.answers.set("mods_download", ({ mods }) => {
    const mended = new Set((mods as { id: number }[]).map((m) => m.id));
    onDisk.now = onDisk.now.map((m) => (mended.has(m.id) ? scanned(m.id) : m));
    return { ok: true, cancelled: false, failed: [], dryRun: [] };
  });
  answerRemovals();
  const r = await open();
  fireEvent.click(r.getByText("Check all mods"));
  await flush();
  const notes = () => [...r.container.querySelectorAll(".md-note:not(.md-wait) span")].map((e) => e.textContent);
  expect(notes()).toEqual(["3 checked · 2 problems"]);

  await later(r, onDisk);
  expect(notes().filter((t) => t?.includes("checked"))).toEqual([]);
  expect(r.queryByText(/^Repair \d/)).toBeNull();
});

test.each([
  { how: "Undo", tab: /^Installed/, said: "Restored: Alpha" },
  { how: "Restore", tab: /^Recently removed/, said: "Restored: Alpha" },
  { how: "a join's download", tab: /^Installed/, said: "Subscribed again: Alpha" },
])("a removed mod back through $how, in a newer version than removed, is said to be back on its tab, not updated", async ({ how, tab, said }) => {
  let onDisk = [scanned(A, { updated: OLD }), scanned(B), scanned(C)];
  const fetched = () => {
    onDisk = [scanned(A, { updated: NEW }), scanned(B), scanned(C)];
  };
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  answerRemovals();
  channel.answers.set("mods_download", () => {
    emit("mods-progress", { items: [{ id: A, state: 1 | 16, done: 1, total: 2 }] });
    fetched();
    return { ok: true, cancelled: false, failed: [], dryRun: [] };
  });
  channel.answers.set("fetch_workshop_items", () => new TextEncoder().encode('{"items":[]}'));
  const r = await open();
  await removeAlpha(r);

  if (how === "Undo") fireEvent.click(r.getByText("Undo"));
  if (how === "Restore") {
    fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
    await flush();
    fireEvent.click(r.getByText("Restore"));
  }
  if (how === "a join's download") {
    await act(async () => emit("join-progress", { items: [{ id: A, state: 1 | 16, done: 5, total: 10 }] }));
    fetched();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_000);
    });
  }
  await flush();

  const notices = await noticesByTab(r);
  const where = tab.source.includes("Installed") ? "Installed" : "Recently removed";
  expect(notices[where]).toEqual([said]);
  expect(Object.values(notices).flat().filter((t) => t.startsWith("Updated"))).toEqual([]);
  expect(counts(r).listed).toEqual([A, B, C]);
  fireEvent.click(r.getByRole("tab", { name: /^Recently removed/ }));
  r.getByText("Nothing to restore.");
});

test("the page looks at the local game again as it opens: Steam may have stopped meanwhile", async () => {
  await open();
  const asOpened = calledWith("local_game").length;
  cleanup();
  await open();
  // The frame's own first read, and the page's look as it opens.
  expect(calledWith("local_game").length).toBe(asOpened + 2);
});

test("a scan that finds other mods damaged than the local game counts has it read again, once per set the scans find", async () => {
  const broken: ScannedMod["state"] = { kind: "problem", message: "Files missing or incomplete." };
  let onDisk = [scanned(A), scanned(B, { state: broken }), scanned(C)];
  channel.answers.set("mods_scan", () => scanOf(onDisk));
  // A local game that never counts them damaged (another Steam's library, say).
  await open();
  const reads = () => calledWith("local_game").length;
  const look = async () => {
    const scans = calledWith("mods_scan").length;
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await flush();
    expect(calledWith("mods_scan").length).toBe(scans + 1);
  };
  // The frame's first read, the page's look as it opens, and the one the first scan asked for.
  expect(reads()).toBe(3);
  await look();
  await look();
  expect(reads()).toBe(3);
  onDisk = [scanned(A), scanned(B, { state: broken }), scanned(C, { state: broken })];
  await look();
  await look();
  expect(reads()).toBe(4);
});
