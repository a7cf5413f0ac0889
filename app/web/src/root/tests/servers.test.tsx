// The Servers page as the root wires it: the store's rows through filters and sort into the
// table, the rail's filters, favourites, the shelf and the offline state.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { press } from "../../testing/pointer";
import { listedKey, savedList } from "../../testing/savedList";
import { RELEASE_AFTER_MS, RESORT_AFTER_MS } from "../../list/resort";
import { MOVED_PRESS_MS } from "../../list/useSteadyRows";

/** Every pass of the filters over the whole list the page makes, and those over a list with rows. */
const sorts = vi.hoisted(() => ({ count: 0, ofRows: 0 }));
vi.mock("../../list/filters", async (original) => {
  const real = await original<typeof import("../../list/filters")>();
  return {
    ...real,
    filterRows: (...args: Parameters<typeof real.filterRows>) => {
      sorts.count++;
      if (args[0].length > 0) sorts.ofRows++;
      return real.filterRows(...args);
    },
  };
});

const PREFS_KEY = "tarnwick.prefs.v1";
const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);

const snapshot = savedList(NOW, [
  { name: "Alpha", players: 10 },
  { name: "Bravo", players: 30, map: "enoch" },
  { name: "Charlie", players: 20 },
]);
const dict = { v: 1, id: [], name: [] };

async function start(prefs: Record<string, unknown>) {
  localStorage.clear();
  localStorage.setItem(PREFS_KEY, JSON.stringify({ welcomed: true, ...prefs }));
  return restart();
}

/** A start on the preferences and kept records already in local storage. */
async function restart() {
  vi.resetModules();
  const { App } = await import("../App");
  const r = render(<App />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(20);
  });
  return r;
}

const names = (c: Element) => [...c.querySelectorAll(".tbody .tr .nm")].map((e) => e.textContent);
const stored = () => JSON.parse(localStorage.getItem(PREFS_KEY)!);

/** The local game's answer, with this version. */
const localGame = (gameVersion: string) => () => ({ dayzPath: "/g", gameVersion, installedMods: [], outdatedMods: [], steamRunning: true, steamSignedIn: true, personaName: null });

/** The channel as a start finds it: no backend, the local game, and this saved list. */
function answerStart(list: unknown, mods: unknown = dict) {
  resetChannel();
  channel.answers.set("local_game", localGame("1.28.1"));
  channel.answers.set("dayz_profiles", () => ({ profiles: [], folder: null, playerName: null, privateNames: [] }));
  channel.answers.set("fetch_profiles", () => '{"profiles":[]}');
  channel.answers.set("read_cache", ({ which }) => JSON.stringify(which === "snapshot" ? list : mods));
  channel.answers.set("cache_info", () => ({ snapshotAgeSecs: 10, modsAgeSecs: 10 }));
  channel.answers.set("fetch_delta", () => JSON.stringify({ v: 3, tick: 5, i: [], pl: [], q: [], max: [], f: [] }));
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date", "requestAnimationFrame"] });
  answerStart(snapshot);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

test("the saved list shows sorted by players; the first rows record the list mark", async () => {
  const r = await start({});
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(40);
  });
  expect(calledWith("startup_mark").map((a) => a.name)).toContain("list");
  expect(r.container.querySelector(".po-n")!.textContent).toBe("60");
});

test("typing a search filters the rows; the filters are kept in the preferences", async () => {
  const r = await start({});
  const input = r.container.querySelector(".search-t") as HTMLInputElement;
  await act(async () => {
    fireEvent.input(input, { target: { value: "  BRA " } });
  });
  expect(names(r.container)).toEqual(["Bravo"]);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(150);
  });
  expect(stored().filters.search).toBe("  BRA ");
  fireEvent.change(r.getByLabelText("Map"), { target: { value: "Livonia" } });
  fireEvent.input(input, { target: { value: "" } });
  await act(async () => {});
  expect(names(r.container)).toEqual(["Bravo"]);
  expect([...(r.getByLabelText("Map") as HTMLSelectElement).options].map((o) => o.textContent)).toEqual(["Any", "Chernarus", "Livonia"]);
});

test("a column click sorts and is remembered", async () => {
  const r = await start({});
  fireEvent.click(r.getByRole("columnheader", { name: "Name" }));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(150);
  });
  expect(names(r.container)).toEqual(["Alpha", "Bravo", "Charlie"]);
  expect(stored().sort).toEqual({ key: "name", desc: false });
  fireEvent.click(r.getByRole("columnheader", { name: "Players" }));
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
});

// ---- the order follows what the rows show ----

const ALPHA = listedKey(1);
const BRAVO = listedKey(2);
const CHARLIE = listedKey(3);

/** Live answers, as the application sends them, drawn on the next frame. */
async function answer(...infos: Record<string, unknown>[]) {
  await act(async () => {
    for (const info of infos) emit("live", { ok: true, ...info });
    await vi.advanceTimersByTimeAsync(20);
  });
}

const wait = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

/** What each body row shows in a column, top to bottom. */
const column = (c: Element, cls: string) => [...c.querySelectorAll(`.tbody .tr .${cls}`)].map((e) => e.textContent);

test.each([
  {
    sort: { key: "players", desc: true },
    answers: [{ key: ALPHA, players: 59 }, { key: CHARLIE, players: 3 }],
    moved: ["Alpha", "Bravo", "Charlie"],
  },
  {
    sort: { key: "ping", desc: false },
    answers: [{ key: ALPHA, ping: 90 }, { key: BRAVO, ping: 140 }, { key: CHARLIE, ping: 12 }],
    moved: ["Charlie", "Alpha", "Bravo"],
  },
  // Names don't change live: the rows stay where they are.
  { sort: { key: "name", desc: false }, answers: [{ key: ALPHA, players: 59 }], moved: ["Alpha", "Bravo", "Charlie"] },
])("sorted by $sort.key, the rows take the order of the figures they show a moment after answers change them", async ({ sort, answers, moved }) => {
  const r = await start({ sort });
  const before = names(r.container);
  await answer(...answers);
  // The figures change in place at once; the rows move once, together, a moment later.
  expect(names(r.container)).toEqual(before);
  await wait(RESORT_AFTER_MS - 200);
  expect(names(r.container)).toEqual(before);
  await wait(300);
  expect(names(r.container)).toEqual(moved);
});

test("sorted by time, the rows follow the clock they are drawn with, a moment after each minute's", async () => {
  // Alpha's clock runs twelve times as fast as Bravo's; Charlie's is unknown.
  answerStart({ ...snapshot, s: { ...snapshot.s, tm: [600, 605, -1], etm: [12, 1, 0] } });
  const r = await start({ sort: { key: "time", desc: false } });
  expect(names(r.container)).toEqual(["Alpha", "Bravo", "Charlie"]);
  expect(column(r.container, "c-time .mono")).toEqual(["10:00", "10:05"]);
  // An answer late in the minute sorts again by the times the rows still show, though by
  // then Alpha's clock is really ahead.
  await wait(50_000);
  await answer({ key: CHARLIE, players: 12 });
  await wait(RESORT_AFTER_MS);
  expect(column(r.container, "c-time .mono")).toEqual(["10:00", "10:05"]);
  expect(names(r.container)).toEqual(["Alpha", "Bravo", "Charlie"]);
  // The root's clock moves on a minute: the rows show it at once, the order follows.
  await wait(NOW + 60_000 - Date.now());
  expect(column(r.container, "c-time .mono")).toEqual(["10:12", "10:06"]);
  await wait(RESORT_AFTER_MS);
  expect(names(r.container)).toEqual(["Bravo", "Alpha", "Charlie"]);
});

test("under Players the counts the rows show read downwards within moments of each answer; a header click turns them at once", async () => {
  const r = await start({});
  const counts = () => column(r.container, "c-pl").map((t) => Number(t!.split("/")[0]));
  await answer({ key: ALPHA, players: 44 });
  await wait(RESORT_AFTER_MS);
  expect(counts()).toEqual([44, 30, 20]);
  await answer({ key: CHARLIE, players: 50 }, { key: BRAVO, players: 1 });
  expect(counts()).toEqual([44, 1, 50]);
  // The player's click sorts by the figures shown right then, without waiting.
  press(r.getByRole("columnheader", { name: "Players" }));
  expect(counts()).toEqual([1, 44, 50]);
  expect(names(r.container)).toEqual(["Bravo", "Alpha", "Charlie"]);
  await wait(RESORT_AFTER_MS * 4);
  expect(counts()).toEqual([1, 44, 50]);
});

test("nothing moves while a pointer button is down on the list; the order follows after the release, and the drawer stays on its server", async () => {
  const r = await start({});
  const charlie = r.container.querySelectorAll(".tbody .tr")[1];
  expect(charlie.querySelector(".nm")!.textContent).toBe("Charlie");
  fireEvent.pointerDown(charlie, { button: 0, buttons: 1 });
  await answer({ key: ALPHA, players: 59 }, { key: CHARLIE, players: 2 });
  await wait(RESORT_AFTER_MS * 3);
  // Held: the rows stand where the press found them, showing their new counts.
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
  expect(column(r.container, "c-pl")).toEqual(["30/60", "2/60", "59/60"]);
  // The press ends in a click on the row it began on.
  fireEvent.pointerUp(charlie, { button: 0 });
  fireEvent.click(charlie);
  r.getByRole("dialog", { name: "Charlie" });
  await wait(RELEASE_AFTER_MS);
  expect(names(r.container)).toEqual(["Alpha", "Bravo", "Charlie"]);
  r.getByRole("dialog", { name: "Charlie" });
  expect([...r.container.querySelectorAll(".tbody .tr.is-sel .nm")].map((e) => e.textContent)).toEqual(["Charlie"]);
  // Later answers move the rows under the open drawer as well; it keeps its server.
  await answer({ key: CHARLIE, players: 60 });
  await wait(RESORT_AFTER_MS);
  expect(names(r.container)).toEqual(["Charlie", "Alpha", "Bravo"]);
  r.getByRole("dialog", { name: "Charlie" });
});

/** A body row's control, by the row's place on screen. */
const inPlace = (c: Element, place: number, selector: string) => c.querySelectorAll(".tbody .tr")[place].querySelector(selector)!;
const drawerName = (r: ReturnType<typeof render>) => r.queryByRole("dialog")?.getAttribute("aria-label") ?? null;

test("a press that lands just after a re-sort gave its place another server does nothing; a moment later it acts on the server shown", async () => {
  channel.answers.set("join_launch", () => ({ started: false, dryRun: true, usesLinks: true, command: "" }));
  const r = await start({});
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
  // Charlie overtakes Bravo: the first two places take each other's server, Alpha's stays.
  await answer({ key: CHARLIE, players: 40 });
  await wait(RESORT_AFTER_MS);
  expect(names(r.container)).toEqual(["Charlie", "Bravo", "Alpha"]);
  // The player aimed at Charlie, second until a moment ago, where Bravo is now.
  for (const target of [".play", ".c-map", ".info"]) {
    press(inPlace(r.container, 1, target));
    await wait(0);
    expect(drawerName(r), target).toBeNull();
  }
  press(inPlace(r.container, 0, ".c-map"));
  await wait(0);
  expect(drawerName(r)).toBeNull();
  // The place the re-sort left as it was takes its press at once.
  press(inPlace(r.container, 2, ".c-map"));
  await wait(0);
  expect(drawerName(r)).toBe("Alpha");
  // Half a second after the move the rows have stood long enough to be aimed at.
  await wait(MOVED_PRESS_MS);
  press(inPlace(r.container, 1, ".play"));
  await wait(0);
  expect(drawerName(r)).toBe("Bravo");
  expect(calledWith("join_launch").map((a) => (a.req as { key: string }).key)).toEqual([BRAVO]);
});

test("a row's keyboard focus stays with its server as the order moves it, off screen too, and leaves with it", async () => {
  answerStart(bigSnapshot(300));
  const r = await start({});
  const focusedName = () => (document.activeElement?.closest(".tr")?.querySelector(".nm")?.textContent ?? null);
  const second = names(r.container)[1]!;
  const secondKey = `192.0.2.${second.split(" ")[1]}:27016`;
  (inPlace(r.container, 1, ".play") as HTMLElement).focus();
  await wait(0);
  expect(focusedName()).toBe(second);
  // The server drops to the foot of the list, far below the rows on screen.
  await answer({ key: secondKey, players: 0, maxPlayers: 60 });
  await wait(RESORT_AFTER_MS);
  expect(names(r.container)[1]).not.toBe(second);
  expect(focusedName()).toBe(second);
  expect(document.activeElement!.matches(".play")).toBe(true);
  // A key acts on it, though it moved a moment ago.
  fireEvent.click(document.activeElement!);
  await wait(0);
  expect(drawerName(r)).toBe(second);
  // A server that leaves the list takes the focus out of the table, rather than leave it on the
  // row that takes its place.
  const first = names(r.container)[0]!;
  (inPlace(r.container, 0, ".play") as HTMLElement).focus();
  await wait(0);
  expect(focusedName()).toBe(first);
  const id = Number(first.split(" ")[1]) + 1;
  channel.answers.set("fetch_delta", () => JSON.stringify({ v: 3, tick: 10, i: [], pl: [], q: [], max: [], f: [], rm: [id] }));
  await wait(10_000);
  expect(names(r.container)).not.toContain(first);
  expect(r.container.querySelector(".tbody")!.contains(document.activeElement)).toBe(false);
});

test("the list's own updates wait for the release too, servers that left included", async () => {
  const r = await start({});
  fireEvent.pointerDown(r.container.querySelector(".tbody .tr")!, { button: 0, buttons: 1 });
  // The next delta: Alpha (id 1) leaves, Charlie (id 3) has 45 players.
  channel.answers.set("fetch_delta", () => JSON.stringify({ v: 3, tick: 6, i: [3], pl: [45], q: [0], max: [60], f: [128], rm: [1] }));
  await wait(10_000);
  expect(calledWith("fetch_delta").length).toBeGreaterThan(0);
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
  expect(column(r.container, "c-pl")[1]).toBe("45/60");
  fireEvent.pointerUp(window);
  await wait(RELEASE_AFTER_MS);
  expect(names(r.container)).toEqual(["Charlie", "Bravo"]);
});

test("a release the page never saw ends the hold at the pointer's next move", async () => {
  const r = await start({});
  fireEvent.pointerDown(r.container.querySelector(".tbody")!, { button: 0, buttons: 1 });
  await answer({ key: ALPHA, players: 59 });
  await wait(RESORT_AFTER_MS);
  fireEvent.pointerMove(window, { buttons: 1 });
  await wait(RELEASE_AFTER_MS * 2);
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
  fireEvent.pointerMove(window, { buttons: 0 });
  await wait(RELEASE_AFTER_MS);
  expect(names(r.container)).toEqual(["Alpha", "Bravo", "Charlie"]);
});

test("starring the top server under \"Favourites on top\" draws the divider below it, the order as it was", async () => {
  const r = await start({ favouritesFirst: true });
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
  expect(r.container.querySelector(".pin-line")).toBeNull();
  press(r.getAllByTitle("Add to My servers")[0]);
  await wait(RELEASE_AFTER_MS);
  expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
  expect(r.container.querySelector(".pin-line")).not.toBeNull();
});

test("starred servers stay on top with their divider while the rest follow the counts they show", async () => {
  const r = await start({ favourites: [ALPHA], favouritesFirst: true });
  expect(names(r.container)).toEqual(["Alpha", "Bravo", "Charlie"]);
  await answer({ key: BRAVO, players: 4 }, { key: ALPHA, players: 0 });
  await wait(RESORT_AFTER_MS);
  expect(names(r.container)).toEqual(["Alpha", "Charlie", "Bravo"]);
  expect(r.container.querySelector(".pin-line")).not.toBeNull();
});

test("starring a server keeps it in My servers, where it shows as a card", async () => {
  const r = await start({});
  fireEvent.click(r.getAllByTitle("Add to My servers")[0]);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(150);
  });
  expect(stored().favourites).toEqual(["192.0.2.2:27016"]);
  expect(r.container.querySelector(".vtabs-n")!.textContent).toBe("1");
  fireEvent.click(r.getByRole("tab", { name: /My servers/ }));
  expect(r.container.querySelector(".filters")).toBeNull();
  expect([...r.container.querySelectorAll(".card-n1")].map((e) => e.textContent)).toEqual(["Bravo"]);
  expect(calledWith("live_visible")).toContainEqual({ keys: ["192.0.2.2:27016"], forced: false });
});

test("a row click opens its drawer; the backend going down shows the offline banner over the saved list", async () => {
  channel.answers.set("cache_info", () => ({ snapshotAgeSecs: 1000, modsAgeSecs: 10 }));
  channel.answers.set("fetch_backend", () => Promise.reject("unreachable (Connection Failed)"));
  channel.answers.set("fetch_delta", () => Promise.reject("unreachable (Connection Failed)"));
  const r = await start({});
  fireEvent.click(r.container.querySelector(".tbody .tr")!);
  r.getByRole("dialog", { name: "Bravo" });
  expect(r.container.querySelector(".offl")).toBeNull();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(120_000);
  });
  expect(r.container.querySelector(".offl")!.textContent).toBe("Showing saved list from 2 min ago — reconnecting…Retry now");
});

test("a new game version sorts the list again only under \"Same version as me\"", async () => {
  for (const sameVersion of [false, true]) {
    channel.answers.set("local_game", localGame("1.28.1"));
    const r = await start({ filters: { sameVersion } });
    expect(names(r.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
    channel.answers.set("local_game", localGame("1.29.0"));
    const before = sorts.count;
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
      await vi.advanceTimersByTimeAsync(20);
    });
    expect(sorts.count - before).toBe(sameVersion ? 1 : 0);
    expect(names(r.container)).toEqual(sameVersion ? [] : ["Bravo", "Charlie", "Alpha"]);
    cleanup();
  }
});

test("the first rows come with the local game's version: \"Same version as me\" holds from them, in one sort", async () => {
  const list = { ...snapshot, vers: ["1.28.1", "1.27.0"], s: { ...snapshot.s, ver: [0, 0, 1] } };
  answerStart(list);
  const before = sorts.ofRows;
  const r = await start({});
  expect(names(r.container)).toEqual(["Bravo", "Alpha"]);
  expect(sorts.ofRows - before).toBe(1);
  expect(calledWith("local_game")).toHaveLength(1);
  cleanup();

  // A local game that doesn't answer holds the rows back only a moment.
  answerStart(list);
  channel.answers.set("local_game", () => new Promise(() => {}));
  const late = await start({});
  await act(async () => {
    await vi.advanceTimersByTimeAsync(100);
  });
  expect(names(late.container)).toEqual(["Bravo", "Charlie", "Alpha"]);
});

// ---- the first screen kept from the last start ----

/**
 * A list larger than a screen, with featured servers far down (one of them of another game
 * version, as is every seventh server) and a played one near the end.
 */
function bigSnapshot(n: number) {
  const col = <T,>(f: (i: number) => T) => Array.from({ length: n }, (_, i) => f(i));
  return {
    ...snapshot,
    vers: ["1.28.1", "1.27.0"],
    tick: 9,
    featured: ["192.0.2.250:27016", "192.0.2.10:27016"],
    s: {
      id: col((i) => i + 1),
      ip: col((i) => `192.0.2.${i}`),
      gp: col(() => 2302),
      qp: col(() => 27016),
      name: col((i) => `Server ${i}`),
      map: col((i) => i % 2),
      ver: col((i) => (i % 7 === 3 ? 1 : 0)),
      pl: col((i) => (i * 37) % 61),
      max: col(() => 60),
      f: col(() => 128),
      mods: col((i) => (i % 3 ? [i % 5, (i + 2) % 5] : [])),
    },
  };
}

/** The mods the big list names, with their sizes (the rows show the sum). */
const bigDict = { v: 1, id: [11, 12, 13, 14, 15], name: ["Ammo", "Base", "Cars", "Dogs", "Eats"], size: [1e6, 2e6, 3e6, 4e6, 5e6] };

/** A first start on that saved list, which keeps its first screen, then closed. */
async function keptFrom(list: unknown, prefs: Record<string, unknown> = {}) {
  answerStart(list, bigDict);
  await start(prefs);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(40);
  });
  cleanup();
}

/** The kept first screen's stored record, by the key it is kept under. */
const KEPT_KEY = "tarnwick.firstScreen";
const keptRecord = () => JSON.parse(localStorage.getItem(KEPT_KEY)!);

const tableOf = (c: Element) => c.querySelector(".tbl")!.outerHTML;
const mapsOf = (c: Element) => [...(c.querySelector("select[aria-label='Map']") as HTMLSelectElement).options].map((o) => o.textContent);
const cacheReads = (which: string) => calledWith("read_cache").filter((a) => a.which === which).length;
const snapshotReads = () => cacheReads("snapshot");

test("the next start draws the kept first screen before reading the saved list, and it is the same screen", async () => {
  // The featured block starts its turn at a random place each start: the same place for both.
  vi.spyOn(Math, "random").mockReturnValue(0.5);
  const big = bigSnapshot(300);
  answerStart(big, bigDict);
  const history = [{ key: "192.0.2.299:27016", name: "Server 299", at: NOW - 60_000 }];
  const r1 = await start({ history, favourites: ["192.0.2.3:27016"], favouritesFirst: true });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(40);
  });
  const table = tableOf(r1.container);
  expect(table).toMatch(/2 mods · \d/);
  const maps = mapsOf(r1.container);
  expect(r1.container.querySelectorAll(".feat-rows .tr")).toHaveLength(2);
  expect(localStorage.getItem(KEPT_KEY)).not.toBeNull();
  cleanup();

  answerStart(big, bigDict);
  const r2 = await restart();
  // Drawn from the kept record: neither saved document has been asked for yet.
  expect(snapshotReads()).toBe(0);
  expect(cacheReads("mods")).toBe(0);
  expect(tableOf(r2.container)).toBe(table);
  expect(mapsOf(r2.container)).toEqual(maps);
  expect(r2.container.textContent).toContain("Server 299");
  await act(async () => {
    await vi.advanceTimersByTimeAsync(100);
  });
  expect(snapshotReads()).toBe(1);
  expect(cacheReads("mods")).toBe(1);
  expect(tableOf(r2.container)).toBe(table);
  expect(calledWith("startup_mark").map((a) => a.name)).toContain("list");
});

test("a kept first screen of another list, or of another view, is not what the next start shows", async () => {
  const big = bigSnapshot(300);
  await keptFrom(big);

  // Another view: the record isn't drawn, the saved list is read at once.
  const prefs = JSON.parse(localStorage.getItem(PREFS_KEY)!);
  localStorage.setItem(PREFS_KEY, JSON.stringify({ ...prefs, sort: { key: "name", desc: false } }));
  answerStart(big);
  let r = await restart();
  expect(snapshotReads()).toBe(1);
  expect(names(r.container)[0]).toBe("Server 0");
  cleanup();

  // The same view, but the saved list changed since: once read, it replaces the kept rows, and
  // the record goes until the page keeps one of the new list.
  await keptFrom(big, prefs);
  const newer = { ...bigSnapshot(300), tick: 10 };
  newer.s.name = newer.s.name.map((n) => `${n} (new)`);
  answerStart(newer);
  r = await restart();
  expect(snapshotReads()).toBe(0);
  expect(names(r.container).every((n) => !n!.includes("(new)"))).toBe(true);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(100);
  });
  expect(names(r.container).every((n) => n!.includes("(new)"))).toBe(true);
  expect(keptRecord().stamp).toContain("10");
  cleanup();

  // The saved list gone since (dropped, or a cache emptied by hand): the kept rows go with it.
  answerStart(newer);
  channel.answers.set("read_cache", ({ which }) => (which === "snapshot" ? "" : JSON.stringify(dict)));
  r = await restart();
  expect(names(r.container).length).toBeGreaterThan(0);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(100);
  });
  expect(names(r.container)).toEqual([]);
  expect(localStorage.getItem(KEPT_KEY)).toBeNull();
});

test("a kept first screen is drawn with the game version it was kept with, and kept again when that version changes", async () => {
  const big = bigSnapshot(300);
  await keptFrom(big);
  expect(keptRecord().version).toBe("1.28.1");

  answerStart(big);
  channel.answers.set("local_game", localGame("1.27.0"));
  const r = await restart();
  const isOther = (name: string | null) => Number(name!.split(" ")[1]) % 7 === 3;
  expect(names(r.container).some(isOther)).toBe(false);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(100);
  });
  expect(names(r.container).length).toBeGreaterThan(0);
  expect(names(r.container).every(isOther)).toBe(true);
  expect(keptRecord().version).toBe("1.27.0");
});

test("a kept first screen that can't be drawn leaves nothing of itself to the list read after it", async () => {
  const big = bigSnapshot(300);
  await keptFrom(big);
  const record = keptRecord();
  localStorage.setItem(KEPT_KEY, JSON.stringify({ ...record, version: "9.9.9", doc: { ...record.doc, v: 1 } }));
  answerStart(big);
  channel.answers.set("local_game", () => new Promise(() => {}));
  const r = await restart();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(200);
  });
  // Drawn with the kept screen's version, every server here would count as another version's.
  expect(names(r.container).length).toBeGreaterThan(0);
});

test("a start in a hidden window, which draws no frames, still reads the whole list after the kept screen", async () => {
  const big = bigSnapshot(300);
  await keptFrom(big);
  answerStart(big);
  vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
  await restart();
  expect(snapshotReads()).toBe(0);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(600);
  });
  expect(snapshotReads()).toBe(1);
});
