// A mod the player removed whose files are still on disk, current, as the whole interface shows
// it: removed on the Servers page (the row, the drawer, the Continue banner) as on the Mods page,
// until Steam has it subscribed again.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { channel, emit, resetChannel } from "../../testing/fakeChannel";
import { listedKey, savedList } from "../../testing/savedList";

const PREFS_KEY = "tarnwick.prefs.v1";
const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
const CODE_LOCK = 1_564_026_768;
const FRAMEWORK = 1_559_212_036;
const KEY = listedKey(1);

const snapshot = savedList(NOW, [{ name: "Locked | Any password works", players: 10, flags: 128 | 8, mods: [0, 1] }]);
const dict = { v: 1, id: [CODE_LOCK, FRAMEWORK], name: ["Code Lock", "Framework"], size: [2_000_000, 3_000_000] };

function scanned(id: number) {
  return { id, name: null, size: 2_000_000, expected: 2_000_000, updated: 1_700_000_000, state: { kind: "ready" }, folder: `/w/${id}` };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date", "requestAnimationFrame"] });
  resetChannel();
  // Steam keeps the removed mod's files until the game has quit: the local game and the scan
  // find both folders all along.
  channel.answers.set("local_game", () => ({
    dayzPath: "/g",
    gameVersion: "1.28.1",
    installedMods: [CODE_LOCK, FRAMEWORK],
    outdatedMods: [],
    damagedMods: [],
    steamRunning: true,
    steamSignedIn: true,
    personaName: null,
    steamInstalled: true,
  }));
  channel.answers.set("mods_scan", () => ({ mods: [scanned(CODE_LOCK), scanned(FRAMEWORK)], drive: null, inFlight: false, walked: 2, workshopFolder: true }));
  channel.answers.set("mods_history", () => ({ mods: [], servers: [], sessions: 0, since: null }));
  channel.answers.set("mods_remove", ({ ids }) => {
    for (const id of ids as number[]) emit("mods-remove-progress", { id, ok: true, done: 1, total: 1 });
    return { removed: ids, freed: 0, failed: [], skipped: [], dryRun: [] };
  });
  channel.answers.set("dayz_profiles", () => ({ profiles: [], folder: null, playerName: null, privateNames: [] }));
  channel.answers.set("fetch_profiles", () => '{"profiles":[]}');
  channel.answers.set("read_cache", ({ which }) => JSON.stringify(which === "snapshot" ? snapshot : dict));
  channel.answers.set("cache_info", () => ({ snapshotAgeSecs: 10, modsAgeSecs: 10 }));
  channel.answers.set("fetch_delta", () => JSON.stringify({ v: 3, tick: 5, i: [], pl: [], q: [], max: [], f: [] }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function start() {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem(PREFS_KEY, JSON.stringify({ welcomed: true, history: [{ key: KEY, name: "Locked | Any password works", at: NOW - 3_600_000 }] }));
  const { App } = await import("../App");
  const r = render(<App />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(20);
  });
  return r;
}

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });

function page(r: ReturnType<typeof render>, name: string) {
  fireEvent.click([...r.container.querySelectorAll(".nav-i")].find((e) => e.textContent?.startsWith(name))!);
}

/** What the Servers page says of the server's mods: the row's mark, the Continue banner's count, and the drawer's. */
async function serversPage(r: ReturnType<typeof render>) {
  page(r, "Servers");
  await settle();
  const row = r.container.querySelector(".tbody .tr")!;
  const mark = row.querySelector(".c-mods .got, .c-mods .need")!.getAttribute("title");
  const banner = r.container.querySelector(".cnt-mods")?.textContent ?? null;
  fireEvent.click(row);
  await settle();
  const lines = [...r.container.querySelectorAll(".dr-ml .dr-mod")].map((e) => [e.querySelector(".dr-mname")!.textContent, e.querySelector(".dr-why")?.textContent ?? null]);
  const drawer = { note: r.container.querySelector(".dr-mhr")!.textContent, lines, join: r.container.querySelector(".dr-foot")!.textContent };
  fireEvent.keyDown(document.body, { key: "Escape" });
  await settle();
  return { mark, banner, drawer };
}

/** What the Mods page counts as installed: its rows and the Installed tab's count. */
async function modsPage(r: ReturnType<typeof render>) {
  page(r, "Mods");
  await vi.dynamicImportSettled();
  await settle();
  const tab = (name: string) => [...r.container.querySelectorAll(".md-top .vtab")].find((t) => t.textContent?.startsWith(name))?.querySelector(".vtabs-n")?.textContent ?? "";
  return {
    listed: [...r.container.querySelectorAll(".md-tr[data-id]")].map((e) => Number((e as HTMLElement).dataset.id)).sort(),
    installed: tab("Installed"),
    removed: tab("Recently removed"),
  };
}

test("a removed mod whose current files are still on disk reads as removed on the Servers page as on the Mods page, until Steam has it subscribed again", async () => {
  const r = await start();
  const allThere = { mark: "All installed", banner: null, drawer: { note: "All installed", lines: [], join: "Join" } };
  expect(await serversPage(r)).toEqual(allThere);

  expect(await modsPage(r)).toEqual({ listed: [FRAMEWORK, CODE_LOCK].sort(), installed: "2", removed: "" });
  fireEvent.click(r.container.querySelector(`.md-tr[data-id='${CODE_LOCK}'] .md-nmt`)!);
  fireEvent.click(r.container.querySelector(".md-det .md-rm")!);
  await act(async () => {
    fireEvent.click(r.container.querySelector(".md-ask-q .gbtn.bad")!);
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(await modsPage(r)).toEqual({ listed: [FRAMEWORK], installed: "1", removed: "1" });

  // The row, the banner and the drawer count it as a mod a join subscribes to again, with
  // nothing to download: Steam keeps its current files.
  const removed = await serversPage(r);
  expect(removed).toEqual({
    mark: "1 to subscribe again",
    banner: "1 mod to subscribe again",
    drawer: { note: "1 to subscribe again", lines: [["Code Lock", "You removed it"]], join: "Subscribe to 1 mod & Join" },
  });
  expect(r.queryByText("You removed it")).toBeNull();

  // Once Steam has deleted its files, subscribing again downloads it.
  const onDisk = channel.answers.get("local_game")!;
  const lookAgain = (answer: typeof onDisk) =>
    act(async () => {
      channel.answers.set("local_game", answer);
      window.dispatchEvent(new Event("focus"));
      await vi.advanceTimersByTimeAsync(0);
    });
  await lookAgain((args) => ({ ...(onDisk(args) as object), installedMods: [FRAMEWORK] }));
  expect(await serversPage(r)).toEqual({
    mark: "1 to subscribe again",
    banner: "1 mod to subscribe again · 2 MB",
    drawer: { note: "1 to subscribe again · 2 MB", lines: [["Code Lock", "You removed it"]], join: "Download 1 mod & Join (2 MB)" },
  });
  await lookAgain(onDisk);

  // A join's download subscribes to it again: it is the player's everywhere once more.
  await act(async () => emit("join-progress", { items: [{ id: CODE_LOCK, state: 1 | 4 }] }));
  expect(await serversPage(r)).toEqual(allThere);
  expect(await modsPage(r)).toEqual({ listed: [FRAMEWORK, CODE_LOCK].sort(), installed: "2", removed: "" });
});
