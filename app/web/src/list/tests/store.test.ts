// The list store's cycle against a scripted application and backend, on a fake clock.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { defaultFilters, filterAndSort } from "../filters";
import { emptyDictionary } from "../formats";
import { classifyFailure, ListStore } from "../store";
import { UnsubscribedMods } from "../../mods/unsubscribed";

const T0 = Date.UTC(2026, 11, 1, 12, 0, 0);
const BOOT = "run-1";

/** Two servers (ids 1 and 2) at the given tick; `players` sets server 1's players. */
function snapshotDoc(tick: number, over: Record<string, unknown> = {}) {
  return {
    v: 2,
    tick,
    at: T0 / 1000,
    boot: BOOT,
    maps: ["enoch"],
    vers: ["1.28.1"],
    modsVer: 1,
    featured: [],
    s: {
      id: [1, 2],
      ip: ["192.0.2.1", "192.0.2.2"],
      gp: [2302, 2302],
      qp: [27016, 27016],
      name: ["One", "Two"],
      map: [0, 0],
      pl: [tick, 5],
      max: [60, 60],
      mods: [[0], []],
    },
    ...over,
  };
}
const dictDoc = (v = 1, names = ["Framework"]) => ({ v, id: names.map((_, k) => 100 + k), name: names, size: names.map(() => 10) });

/** A delta to `tick` that sets server 1's players to the tick. */
const deltaDoc = (tick: number, over: Record<string, unknown> = {}) => ({ v: 3, tick, at: T0 / 1000, boot: BOOT, i: [1], pl: [tick], q: [0], max: [60], f: [128], ...over });

type Reply = unknown | ((args: Record<string, unknown>) => unknown);

/** The backend as the fetch commands see it: documents, "unchanged" (null) or error texts. */
interface Backend {
  snapshot: Reply;
  mods: Reply;
  delta: (tick: number | null) => unknown;
}

const text = (doc: unknown) => (doc === null || typeof doc === "string" ? doc : JSON.stringify(doc));
const reply = (r: Reply, args: Record<string, unknown>) => (typeof r === "function" ? (r as (a: Record<string, unknown>) => unknown)(args) : r);
/** An error text as the application rejects with it. */
const fail = (message: string) => () => Promise.reject(message);

let backend: Backend;
let cache: { snapshot: unknown; mods: unknown; snapshotAge: number | null; modsAge: number | null };
let hidden = false;
let focused = true;

/** Page listeners of each test's store, taken away after it so that later tests don't hear them. */
const pageListeners: [EventTarget, string, EventListenerOrEventListenerObject][] = [];
function recordListeners(target: EventTarget) {
  const original = target.addEventListener.bind(target);
  vi.spyOn(target, "addEventListener").mockImplementation((type: string, fn: EventListenerOrEventListenerObject | null, options?: unknown) => {
    if (fn) pageListeners.push([target, type, fn]);
    original(type, fn, options as AddEventListenerOptions);
  });
}

function script() {
  channel.answers.set("fixture_count", () => null);
  channel.answers.set("game_running", () => false);
  channel.answers.set("startup_mark", () => 1);
  channel.answers.set("local_game", () => ({ dayzPath: null, gameVersion: "1.28.1", installedMods: [100], outdatedMods: [], steamRunning: true, steamSignedIn: true, personaName: null }));
  channel.answers.set("fetch_profiles", () => '{"profiles":[]}');
  channel.answers.set("cache_info", () => ({ snapshotAgeSecs: cache.snapshotAge, modsAgeSecs: cache.modsAge }));
  channel.answers.set("read_cache", ({ which }) => text((which === "snapshot" ? cache.snapshot : cache.mods) ?? null));
  channel.answers.set("drop_cache", ({ which }) => {
    if (which === "snapshot") cache.snapshot = null;
    else cache.mods = null;
    return null;
  });
  channel.answers.set("fetch_backend", async (args) => text(await reply(args.which === "snapshot" ? backend.snapshot : backend.mods, args)));
  channel.answers.set("fetch_delta", async (args) => text(await backend.delta(args.tick as number | null)));
}

async function flush() {
  for (let i = 0; i < 40; i++) await Promise.resolve();
}
async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  await flush();
}

async function started() {
  const store = new ListStore();
  store.start("");
  await flush();
  return store;
}

const players = (store: ListStore) => store.get().servers.map((s) => s.players);
const fetched = (which: string) => calledWith("fetch_backend").filter((a) => a.which === which).length;
const deltaTicks = () => calledWith("fetch_delta").map((a) => a.tick);
const logged = () => calledWith("dev_log").map((a) => `${a.level}: ${a.msg}`);

beforeEach(() => {
  vi.useFakeTimers({ now: T0, toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date", "requestAnimationFrame"] });
  resetChannel();
  hidden = false;
  focused = true;
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  recordListeners(document);
  recordListeners(window);
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  cache = { snapshot: null, mods: null, snapshotAge: null, modsAge: null };
  backend = { snapshot: snapshotDoc(10), mods: dictDoc(), delta: (tick) => deltaDoc(tick ?? 10) };
  script();
});
afterEach(() => {
  for (const [target, type, fn] of pageListeners.splice(0)) target.removeEventListener(type, fn);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start", () => {
  test("a cached snapshot 100 s old shows at once, isn't fetched again, and delta polling begins", async () => {
    cache = { snapshot: snapshotDoc(10), mods: dictDoc(), snapshotAge: 100, modsAge: 100 };
    const store = await started();
    expect(store.get()).toMatchObject({ source: "cache", ready: true, backend: "ok" });
    expect(store.get().dict.name).toEqual(["Framework"]);
    expect(fetched("snapshot")).toBe(0);
    expect(fetched("mods")).toBe(0);
    expect(deltaTicks()).toEqual([null]);
    expect(calledWith("startup_mark")).toEqual([{ name: "data" }]);
  });

  test("at 400 s old it shows and is fetched again; an unchanged answer makes the source the backend", async () => {
    cache = { snapshot: snapshotDoc(10), mods: dictDoc(), snapshotAge: 400, modsAge: 100 };
    backend.snapshot = null;
    const store = await started();
    expect(fetched("snapshot")).toBe(1);
    expect(store.get().source).toBe("backend");
    expect(players(store)).toEqual([10, 5]);
  });

  test("a cached snapshot that isn't JSON is dropped and the list waits for the backend", async () => {
    cache = { snapshot: "{broken", mods: dictDoc(), snapshotAge: 10, modsAge: 10 };
    backend.snapshot = fail("unreachable (Connection Failed)");
    const store = await started();
    expect(logged()[0]).toMatch(/^error: saved list not usable, dropped: SyntaxError/);
    expect(calledWith("drop_cache")).toContainEqual({ which: "snapshot" });
    expect(store.get().servers).toEqual([]);
    backend.snapshot = snapshotDoc(12);
    await advance(30_000);
    expect(players(store)).toEqual([12, 5]);
  });

  test("a saved sample list outside measurement mode drops both documents and shows nothing from the cache", async () => {
    cache = { snapshot: snapshotDoc(10, { dev: true }), mods: dictDoc(), snapshotAge: 10, modsAge: 10 };
    backend.snapshot = fail("unreachable (Connection Failed)");
    const store = await started();
    expect(calledWith("drop_cache").slice(0, 2)).toEqual([{ which: "snapshot" }, { which: "mods" }]);
    expect(store.get().source).toBe("none");
  });

  test("answers asked for before the start are the ones it uses: nothing is asked twice", async () => {
    cache = { snapshot: snapshotDoc(10), mods: dictDoc(), snapshotAge: 100, modsAge: 100 };
    const store = new ListStore();
    store.prefetch();
    expect(calledWith("read_cache")).toEqual([{ which: "snapshot" }, { which: "mods" }]);
    expect(calledWith("fixture_count")).toHaveLength(1);
    await flush();
    cache.snapshot = snapshotDoc(99);
    store.start("");
    await flush();
    expect(players(store)).toEqual([10, 5]);
    expect(calledWith("read_cache")).toHaveLength(2);
    expect(calledWith("fixture_count")).toHaveLength(1);
  });

  test("measurement mode with nothing saved shows the generated list and stores it", async () => {
    channel.answers.set("fixture_count", () => 40);
    backend.snapshot = fail("unreachable (Connection Failed)");
    const store = await started();
    expect(store.get()).toMatchObject({ source: "fixture", ready: true });
    expect(store.get().servers).toHaveLength(40);
    // Stored only once the rows have had time to show.
    expect(calledWith("store_cache")).toEqual([]);
    await advance(100);
    expect(calledWith("store_cache").map((a) => a.which)).toEqual(["snapshot", "mods"]);
    expect(JSON.parse(calledWith("store_cache")[0].body as string).dev).toBe(true);
  });
});

describe("backend failures", () => {
  test.each([
    ["HTTP 429 retry-after=30", "busy", 429, 30],
    ["HTTP 503", "busy", 503, 0],
    ["HTTP 503 retry-after=9999", "busy", 503, 600],
    ["HTTP 502", "offline", 502, 0],
    ["HTTP 404", "refused", 404, 0],
    ["HTTP 410", "refused", 410, 0],
    ["unreachable (Dns Failed)", "offline", 0, 0],
    ["read failed: connection reset", "offline", 0, 0],
    ["request timed out", "offline", 0, 0],
    [new TypeError("Failed to fetch"), "offline", 0, 0],
    [Object.assign(new Error("signal is aborted"), { name: "AbortError" }), "offline", 0, 0],
    ["response too large", "bad", 0, 0],
    ["backend sent something that isn't JSON", "bad", 0, 0],
    ["HTTP 4040", "bad", 0, 0],
  ])("%s is %s", (error, kind, status, retryAfter) => {
    expect(classifyFailure(error)).toEqual({ kind, status, retryAfter });
  });

  test("unreachable on a first start with nothing saved: down at the first failed snapshot call", async () => {
    backend.mods = dictDoc();
    backend.snapshot = fail("unreachable (Connection Failed)");
    const store = await started();
    expect(store.get().backend).toBe("down");
    expect(store.get().syncedAt).toBe(T0);
    expect(logged()).toContain("warn: can't reach the backend, showing the saved list (snapshot failed: unreachable (Connection Failed))");
  });

  test("with a list shown the backend counts as down only after 120 s without any answer; it comes back at the next answer", async () => {
    const store = await started();
    expect(store.get().backend).toBe("ok");
    const lastGood = Date.now();
    backend.delta = () => Promise.reject("unreachable (Connection Failed)");
    await advance(110_000);
    expect(store.get().backend).toBe("ok");
    expect(logged()).toContain("warn: newest delta failed: unreachable (Connection Failed)");
    await advance(10_000);
    expect(store.get()).toMatchObject({ backend: "down", syncedAt: lastGood });
    backend.delta = (tick) => deltaDoc(tick ?? 10);
    await advance(10_000);
    expect(store.get().backend).toBe("ok");
    expect(logged()).toContain("info: backend reachable again");
  });

  test.each([
    ["HTTP 429 retry-after=2", 5],
    ["HTTP 503", 5],
    ["HTTP 503 retry-after=600", 600],
  ])("%s waits %i s; meanwhile no refresh or poll runs, forced or not", async (error, wait) => {
    backend.mods = fail(error);
    const store = await started();
    expect(logged()).toContain(`warn: mod dictionary failed: ${error}; the backend is busy, waiting ${wait} s`);
    expect(store.get().backend).toBe("unknown");
    const calls = channel.calls.length;
    await store.refresh(true);
    await store.pollDelta();
    expect(channel.calls.length).toBe(calls);
    backend.mods = dictDoc();
    await advance(wait * 1000 - 1);
    expect(fetched("mods")).toBe(1);
    await advance(1);
    await store.refresh(true);
    expect(fetched("mods")).toBeGreaterThanOrEqual(2);
    expect(players(store)).toEqual([10, 5]);
  });

  test("HTTP 404 on the snapshot leaves the backend ok and logs the error", async () => {
    backend.snapshot = fail("HTTP 404");
    const store = await started();
    expect(store.get().backend).toBe("ok");
    expect(logged()).toContain("error: snapshot failed: HTTP 404");
  });

  test("an unusable snapshot from the backend is dropped and retried by the 30-second timer", async () => {
    backend.snapshot = { v: 2, s: { ip: [1, 2], gp: [1] } };
    const store = await started();
    expect(logged()).toContain("error: snapshot from backend not usable: snapshot column gp is broken");
    expect(calledWith("drop_cache")).toContainEqual({ which: "snapshot" });
    backend.snapshot = snapshotDoc(11);
    backend.delta = (tick) => deltaDoc(tick ?? 11);
    await advance(30_000);
    expect(players(store)).toEqual([11, 5]);
    await advance(30_000);
    expect(fetched("snapshot")).toBe(2);
  });
});

describe("deltas", () => {
  /** A store showing tick 10 from the backend, with the newest delta at `newest`. */
  async function behind(newest: number) {
    const store = await started();
    expect(players(store)).toEqual([10, 5]);
    channel.calls.length = 0;
    backend.delta = (tick) => deltaDoc(tick ?? newest);
    return store;
  }

  test("9 ticks behind: 8 deltas are fetched one by one, then all 9 are applied", async () => {
    const store = await behind(19);
    const versions = store.get();
    await advance(10_000);
    expect(deltaTicks()).toEqual([null, 11, 12, 13, 14, 15, 16, 17, 18]);
    expect(players(store)).toEqual([19, 5]);
    expect(fetched("snapshot")).toBe(0);
    // Figures alone change the live version, not the list version.
    expect(store.get().listVersion).toBe(versions.listVersion);
    expect(store.get().liveVersion).toBe(versions.liveVersion + 1);
    // The same rows, changed in place.
    expect(store.get().servers[0]).toBe(versions.servers[0]);
  });

  test("10 ticks behind: a full refresh instead", async () => {
    const store = await behind(20);
    backend.snapshot = snapshotDoc(20);
    await advance(10_000);
    expect(deltaTicks()).toEqual([null]);
    expect(fetched("snapshot")).toBe(1);
    expect(players(store)).toEqual([20, 5]);
  });

  test("a missing delta answered 410: full refresh; answered unreachable: the poll ends and the next one tries again", async () => {
    const store = await behind(12);
    backend.delta = (tick) => (tick === 11 ? Promise.reject("HTTP 410") : deltaDoc(tick ?? 12));
    backend.snapshot = snapshotDoc(12);
    await advance(10_000);
    expect(fetched("snapshot")).toBe(1);
    expect(players(store)).toEqual([12, 5]);

    backend.delta = (tick) => (tick === 13 ? Promise.reject("unreachable (Connection Failed)") : deltaDoc(tick ?? 14));
    await advance(10_000);
    expect(fetched("snapshot")).toBe(1);
    expect(players(store)).toEqual([12, 5]);
    backend.delta = (tick) => deltaDoc(tick ?? 14);
    await advance(10_000);
    expect(players(store)).toEqual([14, 5]);
  });

  test("a newest delta from another backend run: full refresh", async () => {
    const store = await behind(11);
    backend.delta = () => deltaDoc(11, { boot: "run-2" });
    backend.snapshot = snapshotDoc(3, { boot: "run-2" });
    await advance(10_000);
    expect(fetched("snapshot")).toBe(1);
    expect(players(store)).toEqual([3, 5]);
  });

  test("a delta that doesn't fit keeps the ones before it and fetches a fresh snapshot", async () => {
    const store = await behind(12);
    backend.delta = (tick) => (tick === 11 ? deltaDoc(11) : deltaDoc(12, { md: { i: [5], id: [1], name: ["x"] } }));
    backend.snapshot = null;
    await advance(10_000);
    expect(logged()).toContain("error: delta 12 doesn't fit the list; fetching a fresh snapshot");
    // The unchanged answer puts the rows back to the held snapshot.
    expect(fetched("snapshot")).toBe(1);
    expect(players(store)).toEqual([10, 5]);
  });

  test("a forced refresh answered unchanged after deltas moved the rows: the held snapshot is applied again", async () => {
    const store = await behind(11);
    await advance(10_000);
    expect(players(store)).toEqual([11, 5]);
    backend.snapshot = null;
    await store.refresh(true);
    expect(players(store)).toEqual([10, 5]);
    await advance(10_000);
    expect(players(store)).toEqual([11, 5]);
  });

  test("added and removed servers change the list version and the order", async () => {
    const store = await behind(11);
    const before = store.get().listVersion;
    backend.delta = () =>
      deltaDoc(11, {
        rm: [1],
        add: { id: [3], ip: ["198.51.100.3"], gp: [2302], qp: [27016], name: ["Three"], map: ["enoch"], ver: [""], pl: [7], max: [60] },
      });
    await advance(10_000);
    expect(store.get().servers.map((s) => s.name)).toEqual(["Two", "Three"]);
    expect(store.get().listVersion).toBe(before + 1);
    expect(store.byKeyGet("192.0.2.1:27016")).toBeUndefined();
  });

  test("a delta that isn't one is logged and ends in a full refresh", async () => {
    await behind(11);
    backend.delta = () => ({ v: 3 });
    await advance(10_000);
    expect(logged()).toContain("error: newest delta: not a delta");
    expect(fetched("snapshot")).toBe(1);
  });
});

describe("changes", () => {
  test("news that change nothing reach no one: the game still not running, the same local game read again", async () => {
    const store = await started();
    const before = store.get();
    expect(before.installed).toEqual(new Set([100]));
    let told = 0;
    store.subscribe(() => told++);
    emit("game", false);
    await store.reloadLocalGame();
    await flush();
    expect(told).toBe(0);
    expect(store.get()).toBe(before);

    channel.answers.set("local_game", () => ({ dayzPath: null, gameVersion: "1.28.1", installedMods: [100, 101], outdatedMods: [], steamRunning: true, steamSignedIn: true, personaName: null }));
    await store.reloadLocalGame();
    expect(told).toBe(1);
    expect(store.get().installed).toEqual(new Set([100, 101]));
    expect(store.get().outdated).toBe(before.outdated);
  });

  test("the mods the player has leave out the removed ones Steam hasn't taken back, whatever the local game finds on disk", async () => {
    channel.answers.set("local_game", () => ({ dayzPath: null, gameVersion: "1.28.1", installedMods: [100, 101, 102], outdatedMods: [101], damagedMods: [102], steamRunning: true, steamSignedIn: true, personaName: null }));
    const unsubscribed = new UnsubscribedMods([{ id: 101 }]);
    const store = new ListStore(unsubscribed);
    await store.reloadLocalGame();
    // The last set: the removed ones whose files on disk are current, which Steam keeps when it
    // subscribes to them again (an outdated or damaged one it downloads).
    const mods = () => [store.get().installed, store.get().outdated, store.get().damaged, store.get().unsubscribed, store.get().unsubscribedKept].map((s) => [...s].sort());
    expect(mods()).toEqual([[100, 102], [], [102], [101], []]);
    unsubscribed.add([{ id: 102 }]);
    expect(mods()).toEqual([[100], [], [], [101, 102], []]);
    unsubscribed.add([{ id: 100 }]);
    expect(mods()).toEqual([[], [], [], [100, 101, 102], [100]]);
    unsubscribed.back([100, 101, 102]);
    expect(mods()).toEqual([[100, 101, 102], [101], [102], [], []]);
    // Read again with nothing changed, the sets stay the same ones.
    const before = store.get();
    await store.reloadLocalGame();
    expect(store.get()).toBe(before);
  });
});

describe("pacing", () => {
  test("while DayZ runs: no unforced refresh; focused polls every 10 s, unfocused at most once a minute; when it stops, a poll at once", async () => {
    const store = await started();
    channel.calls.length = 0;
    await advance(0);
    await store.refresh(false);
    await advance(0);
    emit("game", true);
    expect(store.get().gameRunning).toBe(true);
    await store.refresh(false);
    expect(calledWith("cache_info")).toEqual([{}]);

    await advance(20_000);
    expect(deltaTicks()).toHaveLength(2);
    focused = false;
    await advance(50_000);
    expect(deltaTicks()).toHaveLength(2);
    await advance(10_000);
    expect(deltaTicks()).toHaveLength(3);
    await advance(50_000);
    expect(deltaTicks()).toHaveLength(3);
    emit("game", false);
    await flush();
    expect(deltaTicks()).toHaveLength(4);
  });

  test("nothing is fetched while the page is hidden; showing it again polls at once", async () => {
    const store = await started();
    hidden = true;
    channel.calls.length = 0;
    await advance(120_000);
    expect(calledWith("fetch_delta")).toEqual([]);
    expect(calledWith("fetch_backend")).toEqual([]);
    expect(calledWith("live_visible")).toEqual([]);
    store.setVisible(["192.0.2.1:27016"]);
    expect(calledWith("live_visible")).toEqual([]);
    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    await flush();
    expect(deltaTicks()).toEqual([null]);
    expect(calledWith("live_visible")).toEqual([{ keys: ["192.0.2.1:27016"], forced: false }]);
  });

  test("the Refresh button while a background refresh runs shares it and pushes nothing afterwards", async () => {
    const store = await started();
    let release!: () => void;
    backend.snapshot = () => new Promise((resolve) => (release = () => resolve(JSON.stringify(snapshotDoc(10)))));
    store.setVisible(["192.0.2.1:27016", "203.0.113.1:1"]);
    channel.calls.length = 0;
    const background = store.refresh(true);
    const button = store.refresh(true, true);
    expect(button).toBe(background);
    await flush();
    release();
    await button;
    expect(calledWith("live_visible")).toEqual([]);
    backend.snapshot = snapshotDoc(10);
    await store.refresh(true, true);
    expect(calledWith("live_visible")).toEqual([{ keys: ["192.0.2.1:27016"], forced: true }]);
  });
});

test("a new dictionary gives new search texts in a new list, so a search finds the new titles", async () => {
  cache = { snapshot: snapshotDoc(10), mods: dictDoc(1, ["Framework"]), snapshotAge: 100, modsAge: 90_000 };
  backend.mods = dictDoc(1, ["Renamed Kit"]);
  const store = await started();
  const { servers, listVersion } = store.get();
  expect(fetched("mods")).toBe(1);
  expect(servers[0].hay).toBe("one\n192.0.2.1:2302\nrenamed kit");
  const filters = { ...defaultFilters, search: "renamed kit" };
  const ctx = { favourites: new Set<string>(), played: new Map<string, number>(), gameVersion: null, favouritesFirst: false };
  expect(filterAndSort(servers, filters, { key: "players", desc: true }, ctx)).toEqual([0]);
  backend.delta = () => deltaDoc(11, { modsVer: 2, md: { i: [0], id: [100], name: ["Third Name"] } });
  await advance(10_000);
  expect(store.get().servers).not.toBe(servers);
  expect(store.get().listVersion).toBe(listVersion + 1);
  expect(filterAndSort(store.get().servers, { ...filters, search: "third name" }, { key: "players", desc: true }, ctx)).toEqual([0]);
});

describe("the saved dictionary without a saved snapshot", () => {
  test("an unchanged dictionary answer while none is loaded reads the saved one", async () => {
    cache = { snapshot: null, mods: dictDoc(1, ["Saved"]), snapshotAge: null, modsAge: 50 };
    backend.mods = null;
    const store = await started();
    expect(store.get().dict.name).toEqual(["Saved"]);
    expect(store.get().servers[0].hay).toContain("saved");
    expect(fetched("mods")).toBe(1);
  });

  test("when the saved one can't be read it is dropped with its tag and fetched again", async () => {
    cache = { snapshot: null, mods: "{not json", snapshotAge: null, modsAge: 50 };
    let tagged = true;
    backend.mods = () => (tagged ? null : dictDoc(1, ["Fresh"]));
    channel.answers.set("drop_cache", ({ which }) => {
      if (which === "mods") tagged = false;
      return null;
    });
    const store = await started();
    expect(calledWith("drop_cache")).toContainEqual({ which: "mods" });
    expect(store.get().dict.name).toEqual(["Fresh"]);
    expect(fetched("mods")).toBe(2);
  });

  test("an unchanged snapshot answer while none is held takes the saved one when it can be read", async () => {
    cache = { snapshot: null, mods: dictDoc(), snapshotAge: null, modsAge: 10 };
    // Saved after the start had looked (another start, or a fetch of its own): current by its tag.
    backend.snapshot = () => {
      cache.snapshot = snapshotDoc(10);
      return null;
    };
    const store = await started();
    expect(fetched("snapshot")).toBe(1);
    expect(calledWith("drop_cache")).toEqual([]);
    expect(store.get()).toMatchObject({ source: "backend", ready: true });
    expect(players(store)).toEqual([10, 5]);
  });

  test("an unchanged snapshot answer while none is held and the saved one unreadable: dropped and asked again", async () => {
    cache = { snapshot: "", mods: dictDoc(), snapshotAge: 10, modsAge: 10 };
    let tagged = true;
    backend.snapshot = () => (tagged ? null : snapshotDoc(10));
    channel.answers.set("drop_cache", ({ which }) => {
      if (which === "snapshot") tagged = false;
      return null;
    });
    const store = await started();
    expect(fetched("snapshot")).toBe(2);
    expect(players(store)).toEqual([10, 5]);
    expect(store.get().dict).not.toBe(emptyDictionary);
  });
});

describe("live results", () => {
  test("a live answer changes the row in place and the views hear of it once per frame", async () => {
    const store = await started();
    const row = store.get().servers[1];
    const live = store.get().liveVersion;
    emit("live", { key: row.key, ok: true, ping: 31, players: 9, maxPlayers: 70, queue: null, time: "07:05", dayAccel: 4, version: "1.28.2", firstPerson: true, password: false });
    emit("live", { key: "198.51.100.77:1", ok: true, ping: 1 });
    expect(store.get().liveVersion).toBe(live);
    await advance(16);
    expect(store.get().liveVersion).toBe(live + 1);
    expect(row).toMatchObject({ ping: 31, players: 9, maxPlayers: 70, queue: 0, time: 425, timeAt: Date.now() - 16, dayAccel: 4, version: "1.28.2", flags: 128 | 2 });
    emit("live", { key: row.key, ok: false, error: "timeout" });
    expect(row.ping).toBe(31);
    const other = store.get().servers[0];
    emit("live", { key: other.key, ok: false, error: "timeout" });
    expect(other.ping).toBe(-1);
  });

  test("refresh one: busy while it runs, then the answer's time and result; a second press joins the first", async () => {
    const store = await started();
    const key = store.get().servers[0].key;
    let answer!: (v: unknown) => void;
    channel.answers.set("live_refresh", () => new Promise((resolve) => (answer = resolve)));
    const first = store.refreshOne(key);
    expect(store.refreshOne(key)).toBe(first);
    expect(store.get().manual.get(key)).toEqual({ busy: true, at: 0, ok: true });
    answer({ key, ok: false, error: "timeout" });
    await first;
    expect(store.get().manual.get(key)).toEqual({ busy: false, at: Date.now(), ok: false });
    expect(calledWith("live_refresh")).toHaveLength(1);
    const live = store.get().liveVersion;
    await advance(3_050);
    expect(store.get().liveVersion).toBe(live + 1);
  });
});

describe("live data in the rows and the drawer", () => {
  const ONE = "192.0.2.1:27016";

  test("a manual refresh that fails is shown by its state only; a refused one puts the state back", async () => {
    const store = await started();
    const row = store.get().servers[0];
    expect(row.ping).toBeNull();
    channel.answers.set("live_refresh", () => ({ key: ONE, ok: false, error: "timeout" }));
    await store.refreshOne(ONE);
    expect(row.ping).toBeNull(); // not merged: a live event's failure would have made it -1
    expect(store.get().manual.get(ONE)).toEqual({ busy: false, at: Date.now(), ok: false });
    const failedAt = Date.now();
    await advance(5_000);
    channel.answers.set("live_refresh", () => Promise.reject("not a public server address"));
    await store.refreshOne(ONE);
    expect(store.get().manual.get(ONE)).toEqual({ busy: false, at: failedAt, ok: false });
    channel.answers.set("live_refresh", () => ({ key: ONE, ok: true, ping: 22, players: 3 }));
    await store.refreshOne(ONE);
    expect(row).toMatchObject({ ping: 22, players: 3 });
    await store.refreshOne("198.51.100.9:27016"); // no such row: nothing asked
    expect(calledWith("live_refresh")).toHaveLength(3);
  });

  test("while DayZ runs or the page is hidden no live command is called, and details wait too", async () => {
    const store = await started();
    store.setVisible([ONE]);
    for (const pause of [() => emit("game", true), () => (hidden = true)]) {
      pause();
      channel.calls.length = 0;
      store.setVisible([ONE]);
      store.pushVisible(true);
      store.selectedTick(ONE);
      await store.refreshOne(ONE);
      await store.loadDetails(ONE);
      await advance(60_000);
      for (const cmd of ["live_visible", "live_selected", "live_refresh", "server_details"]) expect(calledWith(cmd)).toEqual([]);
      expect(store.directMissing("203.0.113.5:27016")).toBe(false);
      emit("game", false);
      hidden = false;
    }
    channel.calls.length = 0;
    store.selectedTick(ONE);
    focused = false;
    store.selectedTick(ONE);
    expect(calledWith("live_selected")).toEqual([{ key: ONE }]);
  });

  test("details load once per server, are shared while loading, and give a row without mods the server's", async () => {
    const store = await started();
    const two = store.get().servers[1]; // lists no mods of its own
    const mods = [{ id: 1559212036, name: "CF" }];
    let answer!: (v: unknown) => void;
    channel.answers.set("server_details", () => new Promise((resolve) => (answer = resolve)));
    const first = store.loadDetails(two.key);
    expect(store.loadDetails(two.key)).toBe(first);
    answer({ key: two.key, description: "Hi", mods, complete: true });
    await first;
    expect(store.get().details.get(two.key)?.description).toBe("Hi");
    expect(two.liveMods).toEqual(mods);
    await store.loadDetails(two.key);
    expect(calledWith("server_details")).toEqual([{ key: two.key, fresh: false }]);

    const one = store.get().servers[0]; // lists its own mods
    channel.answers.set("server_details", () => ({ key: ONE, description: null, mods, complete: true }));
    await store.loadDetails(ONE);
    expect(one.liveMods).toBeUndefined();
    channel.answers.set("server_details", () => Promise.reject("timeout"));
    await store.loadDetails("192.0.2.99:27016");
    expect(store.get().details.has("192.0.2.99:27016")).toBe(false);
  });

  test("a typed address of a listed server is found by query port, else by game port, without asking the application", async () => {
    const store = await started();
    expect(await store.connectDirect(" 192.0.2.1:27016 ")).toBe(ONE);
    expect(await store.connectDirect("192.0.2.2:2302")).toBe("192.0.2.2:27016");
    expect(calledWith("direct_find")).toEqual([]);
  });

  test("an unlisted server becomes a direct row, loses the modded flag when its details list no mods, and answers live events", async () => {
    const store = await started();
    const key = "203.0.113.5:27016";
    channel.answers.set("direct_find", () => ({
      key, ip: "203.0.113.5", gamePort: 2302, queryPort: 27016,
      info: { key, ok: true, ping: 30, players: 4, maxPlayers: 40, name: "Off-list", map: "Enoch", time: "22:10" },
    }));
    channel.answers.set("server_details", () => ({ key, description: null, mods: [], complete: true }));
    expect(await store.connectDirect("203.0.113.5:2302")).toBe(key);
    const row = store.byKeyGet(key)!;
    expect(row).toMatchObject({ id: -1, name: "Off-list", map: "enoch", mapLabel: "Livonia", ping: 30, players: 4, time: 1330, flags: 128 | 256 });
    expect(store.isDirect(key)).toBe(true);
    expect(store.get().servers.some((s) => s.key === key)).toBe(false);
    store.setVisible([key]);
    expect(calledWith("live_visible")).toEqual([]);
    emit("live", { key, ok: true, players: 9 });
    expect(row.players).toBe(9);

    // Details that fail leave the flag.
    const other = "203.0.113.6:27016";
    channel.answers.set("direct_find", () => ({ key: other, ip: "203.0.113.6", gamePort: 2302, queryPort: 27016, info: { key: other, ok: true } }));
    channel.answers.set("server_details", () => Promise.reject("timeout"));
    await store.connectDirect("203.0.113.6");
    expect(store.byKeyGet(other)!.flags & 64).toBe(64);
    expect(store.byKeyGet(other)!.name).toBe(other);
  });

  test("a saved direct server that doesn't answer shows under its saved name until a later try finds it", async () => {
    const store = await started();
    const key = "203.0.113.5:27016";
    const saved = { name: "Saved name", gamePort: 2402 };
    expect(store.directMissing(key)).toBe(true);
    expect(store.directMissing(ONE)).toBe(false);
    channel.answers.set("direct_find", () => Promise.reject("No DayZ server answered at 203.0.113.5:27016."));
    await store.restoreDirect(key, saved);
    const placeholder = store.byKeyGet(key)!;
    expect(placeholder).toMatchObject({ name: "Saved name", ip: "203.0.113.5", queryPort: 27016, gamePort: 2402, ping: -1 });
    expect(placeholder.flags & (128 | 256)).toBe(0);
    expect(store.directMissing(key)).toBe(true);
    expect(calledWith("direct_find")).toEqual([{ text: key }]);

    channel.answers.set("direct_find", () => ({ key, ip: "203.0.113.5", gamePort: 2402, queryPort: 27016, info: { key, ok: true, name: "Back" } }));
    await store.restoreDirect(key, saved);
    expect(store.byKeyGet(key)!.name).toBe("Back");
    expect(store.directMissing(key)).toBe(false);
  });
});
