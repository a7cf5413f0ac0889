// The frame's Play action over a real join flow store.
import { act, cleanup, renderHook } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith as called, channel, resetChannel } from "../../testing/fakeChannel";
import { emptyDictionary, ServerFlags } from "../../list/formats";
import { makeRow } from "../../testing/rows";
import { useStore } from "../../root/useStore";
import { JoinFlow, type JoinDeps } from "../flow";
import { useJoinFlow } from "../useJoinFlow";

const green = makeRow({ name: "Green Hill | PvE", flags: ServerFlags.online });
const blue = makeRow({ name: "Blue Lake", flags: ServerFlags.online });
let release: () => void;

function flowWith(gameRunning: () => boolean = () => false): JoinFlow {
  const deps: JoinDeps = {
    server: (key) => [green, blue].find((r) => r.key === key),
    dict: () => emptyDictionary,
    installed: () => new Set(),
    outdated: () => new Set(),
    damaged: () => new Set(),
    unsubscribedKept: () => new Set(),
    gameVersion: () => null,
    gameRunning,
    liveMods: () => null,
    loadDetails: async () => {},
    options: () => ({ profile: null, window: false, noPause: false, extra: "" }),
    joined: () => {},
    dayzMissing: () => false,
    reloadLocal: async () => {},
    notify: () => {},
    serverAt: () => undefined,
  };
  return new JoinFlow(deps);
}

/** As the frame wires it: one subscription to the store, whose view the wiring is given. */
function useWiring(flow: JoinFlow, frame: Parameters<typeof useJoinFlow>[2]) {
  const view = useStore(flow);
  return { view, ...useJoinFlow(flow, view, frame) };
}

beforeEach(() => {
  resetChannel();
  channel.answers.set("join_launch", () => new Promise((resolve) => (release = () => resolve({ started: false, dryRun: true, command: "x", usesLinks: false }))));
});
afterEach(cleanup);

test("while one server's join is busy, Play on another is refused with a notice; on the same one it only opens the drawer", async () => {
  const flow = flowWith();
  const openDrawer = vi.fn();
  const notify = vi.fn();
  const { result } = renderHook(() => useWiring(flow, { gameRunning: false, openDrawer, notify }));
  await act(async () => result.current.play(green.key));
  expect(flow.get().phase).toBe("launching");
  await act(async () => result.current.play(blue.key));
  expect(notify).toHaveBeenCalledWith("Tarnwick is still getting Green Hill ready. Cancel that first.");
  await act(async () => result.current.play(green.key));
  expect(openDrawer.mock.calls).toEqual([[green.key], [green.key]]);
  expect(called("join_launch")).toHaveLength(1);
  await act(async () => {
    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  expect(result.current.view.phase).toBe("started");
});

test("the drawer's Play clears an error of that server's join first; the game state reaches the store", async () => {
  let running = true;
  const flow = flowWith(() => running);
  const { result, rerender } = renderHook(({ game }) => useWiring(flow, { gameRunning: game, openDrawer: () => {}, notify: () => {} }), {
    initialProps: { game: false },
  });
  await act(async () => result.current.play(green.key));
  expect(flow.get().error?.title).toBe("DayZ is already running");
  running = false;
  await act(async () => result.current.drawerPlay(green.key));
  expect(flow.get().phase).toBe("launching");
  await act(async () => release());
  const onGame = vi.spyOn(flow, "onGame");
  rerender({ game: true });
  expect(onGame).toHaveBeenCalledWith(true);
});

test("DayZ seen before the launch has answered still counts once the join has started", async () => {
  channel.answers.set("join_launch", () => new Promise((resolve) => (release = () => resolve({ started: true, dryRun: false, command: "x", usesLinks: false }))));
  const flow = flowWith();
  const { result, rerender } = renderHook(({ game }) => useWiring(flow, { gameRunning: game, openDrawer: () => {}, notify: () => {} }), {
    initialProps: { game: false },
  });
  await act(async () => result.current.play(green.key));
  expect(flow.get().phase).toBe("launching");
  rerender({ game: true });
  await act(async () => {
    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  expect(result.current.view.phase).toBe("started");
  expect(result.current.view.gameSeen).toBe(true);
  flow.cancel();
});

test("while DayZ runs the Play action only opens the drawer: no join starts and the game's panel stays", async () => {
  channel.answers.set("join_launch", () => ({ started: true, dryRun: false, command: "x", usesLinks: false }));
  let running = false;
  const flow = flowWith(() => running);
  const openDrawer = vi.fn();
  const { result, rerender } = renderHook(({ game }) => useWiring(flow, { gameRunning: game, openDrawer, notify: () => {} }), {
    initialProps: { game: false },
  });
  await act(async () => {
    result.current.play(green.key);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  running = true;
  rerender({ game: true });
  const panel = result.current.view;
  expect(panel).toMatchObject({ phase: "started", gameSeen: true, playing: green.key });
  expect(result.current.game).toEqual({ running: true, playing: green.key, missing: false });

  for (const key of [green.key, blue.key]) {
    await act(async () => result.current.play(key));
    await act(async () => result.current.drawerPlay(key));
  }
  expect(openDrawer.mock.calls).toEqual([[green.key], [green.key], [blue.key]]);
  expect(result.current.view).toBe(panel);
  expect(called("join_launch")).toHaveLength(1);
});

test("without DayZ in any Steam library the Play action only opens the drawer: nothing is fetched or started", async () => {
  const flow = flowWith(() => false);
  const openDrawer = vi.fn();
  const { result } = renderHook(() => useWiring(flow, { gameRunning: false, dayzMissing: true, openDrawer, notify: () => {} }));
  expect(result.current.game).toEqual({ running: false, playing: null, missing: true });
  await act(async () => result.current.play(green.key));
  await act(async () => result.current.drawerPlay(green.key));
  expect(openDrawer.mock.calls).toEqual([[green.key]]);
  expect(result.current.view.phase).toBe("idle");
  expect(called("join_download")).toEqual([]);
  expect(called("join_launch")).toEqual([]);
});

test("while a DayZ started elsewhere runs, the drawer's Play leaves its error with the offer to close DayZ", async () => {
  const flow = flowWith(() => true);
  const openDrawer = vi.fn();
  const { result } = renderHook(() => useWiring(flow, { gameRunning: true, openDrawer, notify: () => {} }));
  await act(async () => void flow.play(blue.key)); // as a Play that came before the game was seen
  const error = result.current.view;
  expect(error).toMatchObject({ phase: "error", key: blue.key, error: { title: "DayZ is already running", game: true }, playing: null });
  await act(async () => result.current.drawerPlay(blue.key));
  await act(async () => result.current.play(blue.key));
  expect(result.current.view).toBe(error);
  expect(openDrawer.mock.calls).toEqual([[blue.key]]);
});
