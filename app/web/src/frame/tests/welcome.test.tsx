// The first-run welcome's Steam row inside the shell: a stopped Steam from a missing one, and
// what Start Steam shows when the application can't start it.
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, resetChannel } from "../../testing/fakeChannel";
import { ErrorPanel } from "../../join/JoinPanels";
import { initialJoinView } from "../../join/flow";
import { SIGN_IN_FOR_MODS } from "../../mods/logic";
import { STEAM_START_UNFINISHED, STEAM_STARTING_THEN_RETRY, steamStart } from "../StartSteam";
import { STEAM_FIRST_START, STEAM_OPENING, STEAM_STARTING_LIMIT_MS, WelcomeScreen } from "../WelcomeScreen";

const NO_FLATPAK =
  "Tarnwick can't find the flatpak command that starts the Flatpak Steam. Make sure Flatpak is installed, then press Start Steam again.";

function screen(steam: { running: boolean; installed: boolean; firstStart?: boolean; signedIn?: boolean }) {
  return (
    <WelcomeScreen
      dayzPath={null}
      steamRunning={steam.running}
      steamSignedIn={steam.signedIn ?? steam.running}
      steamInstalled={steam.installed}
      steamFirstStart={steam.firstStart ?? false}
      name=""
      dayzName={null}
      onName={() => {}}
      onRecheck={() => {}}
      onDone={() => {}}
    />
  );
}

function welcome(steam: { running: boolean; installed: boolean; firstStart?: boolean; signedIn?: boolean }) {
  return render(screen(steam));
}

/** The Steam row's title, and whether it offers Start Steam. */
function steamRow(r: ReturnType<typeof welcome>) {
  const title = [...r.container.querySelectorAll(".fr-rn")].map((e) => e.textContent ?? "").find((t) => t.startsWith("Steam"));
  return { title, button: r.queryAllByRole("button", { name: "Start Steam" }).length === 1 };
}

async function pressStartSteam(r: ReturnType<typeof welcome>) {
  fireEvent.click(r.getByRole("button", { name: "Start Steam" }));
  await act(async () => {});
}

beforeEach(resetChannel);
afterEach(() => {
  cleanup();
  steamStart.reset();
  vi.useRealTimers();
});

test.each([
  { running: true, installed: true, title: "Steam is running", line: "Mods download through your Steam account.", button: false },
  { running: false, installed: true, title: "Steam isn't running", line: "Needed to get mods and join. You can browse without it.", button: true },
  { running: false, installed: false, title: "Steam isn't installed", line: "Install Steam to get mods and join. You can browse without it.", button: false },
  // A client that runs is what counts, whatever its folders say.
  { running: true, installed: false, title: "Steam is running", line: "Mods download through your Steam account.", button: false },
  // Open but signed out (or offline): nothing downloads through it until the player signs in.
  { running: true, installed: true, signedIn: false, title: "Steam is running", line: SIGN_IN_FOR_MODS, button: false, warn: true },
])("running $running, installed $installed, signed in $signedIn: $title", ({ running, installed, signedIn, title, line, button, warn }) => {
  const r = welcome({ running, installed, signedIn });
  const row = r.getByText(title).closest(".fr-row")!;
  expect(row.querySelector(".fr-rd")!.textContent).toBe(line);
  expect(row.classList.contains("warn")).toBe(warn ?? !running);
  expect(r.queryAllByRole("button", { name: "Start Steam" }).length).toBe(button ? 1 : 0);
});

test("Start Steam shows what the application answered when it couldn't start it; Dismiss and a new press clear it", async () => {
  channel.answers.set("start_steam", () => {
    throw NO_FLATPAK;
  });
  const r = welcome({ running: false, installed: true });
  const press = async () => {
    fireEvent.click(r.getByRole("button", { name: "Start Steam" }));
    await act(async () => {});
  };
  await press();
  expect(calledWith("start_steam")).toHaveLength(1);
  const note = r.getByRole("status");
  expect(note.textContent).toBe(NO_FLATPAK + "Dismiss");
  // It stands in the Steam row, under its button.
  expect(note.closest(".fr-row")!.querySelector(".fr-rn")!.textContent).toBe("Steam isn't running");

  fireEvent.click(r.getByRole("button", { name: "Dismiss" }));
  expect(r.queryByRole("status")).toBeNull();

  await press();
  r.getByRole("status");
  // Started this time: the old answer goes at the press, and nothing takes its place.
  channel.answers.set("start_steam", () => null);
  await press();
  expect(r.queryByRole("status")).toBeNull();
  expect(calledWith("start_steam")).toHaveLength(3);
});

test.each([
  { firstStart: true, line: STEAM_FIRST_START },
  { firstStart: false, line: STEAM_OPENING },
])("after a press the row says Steam is starting until its process shows ($line); one that quits later is offered Start Steam again", async ({ firstStart, line }) => {
  const r = welcome({ running: false, installed: true, firstStart });
  await pressStartSteam(r);
  expect(calledWith("start_steam")).toHaveLength(1);
  expect(steamRow(r)).toEqual({ title: "Steam is starting", button: false });
  // Minutes only for a Steam that has never started, which sets itself up first.
  expect(r.getByText("Steam is starting").closest(".fr-row")!.querySelector(".fr-rd")!.textContent).toBe(line);
  // The welcome's re-check finds Steam's process.
  r.rerender(screen({ running: true, installed: true }));
  expect(steamRow(r)).toEqual({ title: "Steam is running", button: false });
  r.rerender(screen({ running: false, installed: true }));
  expect(steamRow(r)).toEqual({ title: "Steam isn't running", button: true });
});

// Steam's folder appears seconds after the press, so the page's look at it soon says "has
// started before" while the first start still unpacks and updates for minutes.
test("a start begun for a Steam that never started keeps saying so until it is over, whatever the folder says meanwhile", async () => {
  vi.useFakeTimers();
  const r = welcome({ running: false, installed: true, firstStart: true });
  const line = () => r.getByText("Steam is starting").closest(".fr-row")!.querySelector(".fr-rd")!.textContent;
  await pressStartSteam(r);
  r.rerender(screen({ running: false, installed: true, firstStart: false }));
  expect(line()).toBe(STEAM_FIRST_START);
  await act(async () => {
    vi.advanceTimersByTime(STEAM_STARTING_LIMIT_MS - 1);
  });
  expect(line()).toBe(STEAM_FIRST_START);
  await act(async () => {
    vi.advanceTimersByTime(1);
  });
  expect(r.getByRole("status").textContent).toBe(STEAM_START_UNFINISHED + "Dismiss");
  // The next press starts a Steam that has set itself up: no minutes are promised.
  await pressStartSteam(r);
  expect(line()).toBe(STEAM_OPENING);
});

// One start for the whole page: the join's panel, refused for a Steam that isn't running, waits for
// the start the welcome began instead of offering another.
test("a start pressed on the welcome is the one a join's panel shows; it offers no second start", async () => {
  const w = welcome({ running: false, installed: true });
  await pressStartSteam(w);
  cleanup(); // Let's go
  const refused = { ...initialJoinView, key: "k", phase: "error" as const, error: { title: "Steam isn't running", lines: ["x"], steam: true } };
  const panel = render(<ErrorPanel view={refused} steamRunning={false} />);
  panel.getByText(STEAM_STARTING_THEN_RETRY);
  expect(panel.queryByRole("button", { name: "Start Steam" })).toBeNull();
  expect(calledWith("start_steam")).toHaveLength(1);
  // Once Steam runs, the start is over for every button.
  panel.rerender(<ErrorPanel view={refused} steamRunning />);
  expect(steamStart.get().starting).toBe(false);
});

test("a start the application refuses ends the claim at once, with its answer under the button", async () => {
  let refuse: (reason: string) => void = () => {};
  channel.answers.set("start_steam", () => new Promise((_, reject) => (refuse = reject)));
  const r = welcome({ running: false, installed: true });
  await pressStartSteam(r);
  expect(steamRow(r)).toEqual({ title: "Steam is starting", button: false });
  refuse(NO_FLATPAK);
  await waitFor(() => expect(steamRow(r)).toEqual({ title: "Steam isn't running", button: true }));
  expect(r.getByRole("status").textContent).toBe(NO_FLATPAK + "Dismiss");
});

test("a start whose process doesn't show within the limit is no longer claimed, and the row says it didn't finish", async () => {
  vi.useFakeTimers();
  const r = welcome({ running: false, installed: true });
  await pressStartSteam(r);
  await act(async () => {
    vi.advanceTimersByTime(STEAM_STARTING_LIMIT_MS - 1);
  });
  expect(steamRow(r)).toEqual({ title: "Steam is starting", button: false });
  await act(async () => {
    vi.advanceTimersByTime(1);
  });
  expect(steamRow(r)).toEqual({ title: "Steam isn't running", button: true });
  const note = r.getByRole("status");
  expect(note.textContent).toBe(STEAM_START_UNFINISHED + "Dismiss");
  expect(note.closest(".fr-row")!.querySelector(".fr-rn")!.textContent).toBe("Steam isn't running");
  // A new press claims a new start, with a limit of its own, and the old note goes.
  await pressStartSteam(r);
  expect(r.queryByRole("status")).toBeNull();
  await act(async () => {
    vi.advanceTimersByTime(STEAM_STARTING_LIMIT_MS - 1);
  });
  expect(steamRow(r)).toEqual({ title: "Steam is starting", button: false });
  expect(calledWith("start_steam")).toHaveLength(2);
});
