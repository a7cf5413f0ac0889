// The Servers page while DayZ runs on a server it was started on: every Play and Join of the
// page, as the root wires them, leaves the game's panel as it is and starts nothing.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { listedKey, savedList } from "../../testing/savedList";

const PREFS_KEY = "tarnwick.prefs.v1";
const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);

const snapshot = savedList(NOW, [
  { name: "Alpha", players: 30 },
  { name: "Bravo", players: 20 },
  { name: "Charlie", players: 10 },
]);
const ALPHA = listedKey(1);
const BRAVO = listedKey(2);
const CHARLIE = listedKey(3);

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date", "requestAnimationFrame"] });
  resetChannel();
  channel.answers.set("local_game", () => ({
    dayzPath: "/g",
    gameVersion: "1.28.1",
    installedMods: [],
    outdatedMods: [],
    steamRunning: true,
    steamSignedIn: true,
    personaName: null,
  }));
  channel.answers.set("dayz_profiles", () => ({ profiles: [], folder: null, playerName: null, privateNames: [] }));
  channel.answers.set("fetch_profiles", () => '{"profiles":[]}');
  channel.answers.set("read_cache", ({ which }) => JSON.stringify(which === "snapshot" ? snapshot : { v: 1, id: [], name: [] }));
  channel.answers.set("cache_info", () => ({ snapshotAgeSecs: 10, modsAgeSecs: 10 }));
  channel.answers.set("fetch_delta", () => JSON.stringify({ v: 3, tick: 5, i: [], pl: [], q: [], max: [], f: [] }));
  channel.answers.set("join_launch", () => ({ started: true, dryRun: false, usesLinks: false, command: "steam -applaunch 221100" }));
  channel.answers.set("join_target", () => null);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function start(prefs: Record<string, unknown>) {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem(PREFS_KEY, JSON.stringify({ welcomed: true, ...prefs }));
  const { App } = await import("../App");
  const { joinFlow } = await import("../wiring");
  const r = render(<App />);
  await settle(20);
  return { r, joinFlow };
}

const rowOf = (c: Element, name: string) => [...c.querySelectorAll(".tbody .tr")].find((tr) => tr.querySelector(".nm")!.textContent === name)!;

/** Every enabled button of the page that offers to join, resume or try a join again. */
function enabledJoins(): string[] {
  return [...document.querySelectorAll<HTMLButtonElement>("button:not([disabled])")]
    .map((b) => `${b.textContent} ${b.getAttribute("aria-label") ?? ""}`.trim())
    .filter((t) => /\b(join|resume|try again)\b/i.test(t) && !/can't join|direct connect/i.test(t));
}

test("while DayZ runs on the server it was started on, Play on it and on another leaves its panel and starts nothing", async () => {
  const { r, joinFlow } = await start({
    favourites: [ALPHA, BRAVO],
    history: [{ key: CHARLIE, name: "Charlie", at: NOW - 3_600_000 }],
  });
  expect(enabledJoins().length).toBeGreaterThan(0);
  fireEvent.click(rowOf(r.container, "Alpha").querySelector('.play[aria-label="Join"]')!);
  await settle();
  await act(async () => emit("game", true));
  await settle();
  const drawer = () => r.getByRole("dialog", { name: "Alpha" });
  expect(drawer().querySelector(".jp-status .jp-big")!.textContent).toBe("DayZ is running");
  const panel = joinFlow.get();
  expect(panel).toMatchObject({ phase: "started", key: ALPHA, gameSeen: true, playing: ALPHA });

  // The rows: the played server says so; the others can't join and say why.
  expect(rowOf(r.container, "Alpha").querySelector(".c-act .play")!.textContent).toBe("Playing");
  for (const name of ["Bravo", "Charlie"]) {
    const play = rowOf(r.container, name).querySelector(".c-act .play") as HTMLElement;
    expect([play.className, play.title]).toEqual(["play off", "DayZ is running. Close it first, then join."]);
  }
  expect(enabledJoins()).toEqual([]);

  // Play on the played server and on another: each shows its drawer, the game's panel stays.
  fireEvent.click(rowOf(r.container, "Bravo").querySelector(".c-act .play")!);
  await settle();
  const bravo = r.getByRole("dialog", { name: "Bravo" });
  expect(bravo.querySelector(".dr-game")!.textContent).toBe("DayZ is running. Close it first, then join.Close DayZ");
  expect(enabledJoins()).toEqual([]);
  fireEvent.click(rowOf(r.container, "Alpha").querySelector(".c-act .play")!);
  await settle();
  expect(drawer().querySelector(".jp-status .jp-big")!.textContent).toBe("DayZ is running");
  expect(joinFlow.get()).toBe(panel);

  // Direct connect finds a listed server and shows it, as Play does.
  channel.answers.set("direct_find", () => ({ key: CHARLIE, ip: "192.0.2.3", gamePort: 2302, queryPort: 27016, info: { key: CHARLIE, ok: true } }));
  fireEvent.click(r.getByTitle("Join a server by its IP address"));
  fireEvent.input(r.getByLabelText("Server address"), { target: { value: "192.0.2.3:2302" } });
  fireEvent.click(r.getByText("Connect"));
  await settle(200);
  expect(r.getByRole("dialog", { name: "Charlie" }).querySelector(".dr-go")!.textContent).toBe("DayZ is running");
  expect(joinFlow.get()).toBe(panel);

  // The Continue banner names the server played.
  const banner = () => r.getByRole("region", { name: "Continue" }).querySelector(".cnt-go") as HTMLButtonElement;
  expect([banner().textContent, banner().disabled]).toEqual(["Playing", true]);

  // The panel put away with its Close, the game still runs there: nothing offers a join yet.
  fireEvent.click(rowOf(r.container, "Alpha").querySelector(".c-act .play")!);
  await settle();
  fireEvent.click(r.getByText("Close", { selector: ".dr-go" }));
  await settle();
  expect(joinFlow.get()).toMatchObject({ phase: "idle", playing: ALPHA });
  expect(rowOf(r.container, "Alpha").querySelector(".c-act .play")!.textContent).toBe("Playing");
  expect([banner().textContent, banner().disabled]).toEqual(["Playing", true]);
  expect(enabledJoins()).toEqual([]);

  // The cards of My servers.
  fireEvent.click(r.getByRole("tab", { name: /My servers/ }));
  await settle();
  const cards = [...r.container.querySelectorAll<HTMLButtonElement>(".card .card-join")].map((b) => [b.textContent, b.disabled]);
  expect(cards).toEqual([
    ["Playing", true],
    ["DayZ is running", true],
  ]);
  expect(enabledJoins()).toEqual([]);
  expect(calledWith("join_launch")).toHaveLength(1);

  // Once DayZ has closed, every Play joins again.
  await act(async () => emit("game", false));
  await settle();
  expect(enabledJoins().length).toBeGreaterThan(0);
});
