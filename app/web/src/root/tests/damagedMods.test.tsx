// A mod whose files are damaged while Steam holds it as installed and current: asked for it again,
// Steam fetches nothing. Once it has declined, every offer to join the server repairs the mod,
// the drawer's and the Continue banner's alike, rather than repeat the same stop.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, resetChannel } from "../../testing/fakeChannel";
import { listedKey, savedList } from "../../testing/savedList";

const PREFS_KEY = "tarnwick.prefs.v1";
const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
const WEAPONS = 2_000_000_101;
const BUILDINGS = 2_000_000_102;
const KEY = listedKey(1);
const NAME = "Green Hill | PvE";

const snapshot = savedList(NOW, [{ name: NAME, players: 10, flags: 128 | 8, mods: [0, 1] }]);
const dict = { v: 1, id: [WEAPONS, BUILDINGS], name: ["Demo Weapons Pack", "Demo Buildings"], size: [840_000_000, 412_000_000] };
const NOT_FETCHED =
  "Its files are damaged, and Steam didn't fetch it again: Steam doesn't check the files of a mod it has installed. Repair it to have Steam install it afresh.";

let damaged: number[];

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date", "requestAnimationFrame"] });
  resetChannel();
  damaged = [WEAPONS];
  channel.answers.set("local_game", () => ({
    dayzPath: "/g",
    gameVersion: "1.28.1",
    installedMods: [WEAPONS, BUILDINGS],
    outdatedMods: [],
    damagedMods: damaged,
    steamRunning: true,
    steamSignedIn: true,
    personaName: null,
    steamInstalled: true,
  }));
  // Steam holds the damaged mod as installed and current: it fetches nothing of it.
  channel.answers.set("join_download", ({ mods }) => {
    const asked = (mods as { id: number }[]).map((m) => m.id).filter((id) => damaged.includes(id));
    return asked.length
      ? { ok: false, cancelled: false, failed: asked.map((id) => ({ id, message: NOT_FETCHED })), dryRun: [] }
      : { ok: true, cancelled: false, failed: [], dryRun: [] };
  });
  channel.answers.set("mods_download", () => ({ ok: true, cancelled: false, failed: [], dryRun: [] }));
  channel.answers.set("join_launch", () => ({ started: false, dryRun: true, usesLinks: true, command: "steam -applaunch 221100" }));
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

async function start(prefs: Record<string, unknown> = {}) {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem(PREFS_KEY, JSON.stringify({ welcomed: true, history: [{ key: KEY, name: NAME, at: NOW - 3_600_000 }], ...prefs }));
  const { App } = await import("../App");
  const r = render(<App />);
  await settle();
  return r;
}

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });

type R = ReturnType<typeof render>;
const bannerButton = (r: R) => r.container.querySelector(".cnt-go") as HTMLButtonElement;
const cardButton = (r: R) => r.container.querySelector(`.card[data-key="${KEY}"] .card-join`) as HTMLButtonElement;
const drawerButton = (r: R) => r.container.querySelector(".dr-foot .dr-go") as HTMLButtonElement | null;

async function openDrawer(r: R) {
  fireEvent.click(r.container.querySelector(".tbody .tr")!);
  await settle();
}

/** Steam installs the damaged mod afresh and it is whole: the press repairs it, then joins. */
async function pressRepairs(button: Element) {
  damaged = [];
  fireEvent.click(button);
  await settle();
  expect(calledWith("join_download")).toHaveLength(1);
  expect(calledWith("mods_download")).toEqual([{ mods: [{ id: WEAPONS, size: 840_000_000 }], force: true }]);
  expect(calledWith("join_launch")).toHaveLength(1);
}

test("once Steam has declined to fetch a damaged mod, the drawer and the Continue banner offer Repair & join until it is whole again", async () => {
  const r = await start();
  // Before any join: both offer to fetch it, counted alike.
  expect(bannerButton(r).textContent).toBe("Update 1 mod & resume");
  await openDrawer(r);
  expect(drawerButton(r)!.textContent).toBe("Download 1 mod & Join (840 MB)");

  fireEvent.click(drawerButton(r)!);
  await settle();
  expect(r.container.querySelector(".dr")!.textContent).toContain("Demo Weapons Pack has damaged files");
  expect(drawerButton(r)!.textContent).toBe("Repair & join");
  expect(calledWith("join_download")).toHaveLength(1);

  // The player closes the error: every offer to join now repairs, none repeats the stop.
  fireEvent.click([...r.container.querySelectorAll(".dr-foot button")].find((b) => b.textContent === "Close")!);
  await settle();
  expect(r.container.querySelector(".dr")).toBeNull();
  expect(bannerButton(r).textContent).toBe("Repair & join");
  await openDrawer(r);
  expect(drawerButton(r)!.textContent).toBe("Repair & join");
  fireEvent.keyDown(document.body, { key: "Escape" });
  await settle();

  await pressRepairs(bannerButton(r));

  // Repaired: the offers are plain ones again.
  fireEvent.click([...r.container.querySelectorAll(".dr-foot button")].find((b) => b.textContent === "Close")!);
  await act(async () => {
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(50);
  });
  expect(bannerButton(r).textContent).toBe("Resume");
});

test("a damaged mod Steam declined stops being offered for repair once the scan no longer finds it damaged", async () => {
  const r = await start();
  await openDrawer(r);
  fireEvent.click(drawerButton(r)!);
  await settle();
  fireEvent.click([...r.container.querySelectorAll(".dr-foot button")].find((b) => b.textContent === "Close")!);
  await settle();
  expect(bannerButton(r).textContent).toBe("Repair & join");

  // Repaired elsewhere (the Mods page, or Steam's own check): the local game reads it whole.
  damaged = [];
  await act(async () => {
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(50);
  });
  expect(bannerButton(r).textContent).toBe("Resume");
  await openDrawer(r);
  expect(drawerButton(r)!.textContent).toBe("Join");
});

// The Mods page's scans read the same folders as the local game. When one finds other mods
// damaged than the Servers page counts (damage since its last look, or a repair made elsewhere),
// the Servers page learns it at once, not at its next look minutes later.
test.each([
  { how: "damaged since", before: [], after: [WEAPONS], banner: ["Resume", "Update 1 mod & resume"], drawer: ["Join", "Download 1 mod & Join (840 MB)"] },
  { how: "whole again", before: [WEAPONS], after: [], banner: ["Update 1 mod & resume", "Resume"], drawer: ["Download 1 mod & Join (840 MB)", "Join"] },
])("a mod the Mods page's check finds $how reads so on the Servers page at once", async ({ before, after, banner, drawer }) => {
  damaged = before;
  const scan = () => ({
    mods: [WEAPONS, BUILDINGS].map((id) => ({
      id,
      name: null,
      size: 2_000_000,
      expected: 2_000_000,
      updated: 1_700_000_000,
      state: damaged.includes(id) ? { kind: "problem", message: "Files missing or incomplete." } : { kind: "ready" },
      folder: `/w/${id}`,
    })),
    drive: null,
    inFlight: false,
    walked: 2,
    workshopFolder: true,
  });
  channel.answers.set("mods_scan", scan);
  channel.answers.set("mods_check", () => ({ scan: scan(), cancelled: false }));
  channel.answers.set("mods_history", () => ({ mods: [], servers: [], sessions: 0, since: null }));
  const r = await start();
  const page = (name: string) => fireEvent.click([...r.container.querySelectorAll(".nav-i")].find((e) => e.textContent?.startsWith(name))!);
  const servers = async () => {
    page("Servers");
    await settle();
    const shown = bannerButton(r).textContent;
    await openDrawer(r);
    const join = drawerButton(r)!.textContent;
    fireEvent.keyDown(document.body, { key: "Escape" });
    await settle();
    return { banner: shown, drawer: join };
  };
  expect(await servers()).toEqual({ banner: banner[0], drawer: drawer[0] });

  page("Mods");
  await vi.dynamicImportSettled();
  await settle();
  damaged = after;
  fireEvent.click(r.getByText("Check all mods"));
  await settle();
  expect(await servers()).toEqual({ banner: banner[1], drawer: drawer[1] });
});

test("a My servers card offers the same Repair & join as the banner once Steam has declined, and its press repairs", async () => {
  const r = await start({ favourites: [KEY], serversView: "shelf" });
  expect(cardButton(r).textContent).toBe("Get 840 MB + Join");

  fireEvent.click(cardButton(r));
  await settle();
  expect(r.container.querySelector(".dr")!.textContent).toContain("Demo Weapons Pack has damaged files");
  fireEvent.click([...r.container.querySelectorAll(".dr-foot button")].find((b) => b.textContent === "Close")!);
  await settle();
  expect(cardButton(r).textContent).toBe("Repair & join");
  expect(bannerButton(r).textContent).toBe("Repair & join");

  await pressRepairs(cardButton(r));
});
