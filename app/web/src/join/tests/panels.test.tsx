// The join panels, the Continue banner and the password prompt as the player sees them.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, resetChannel } from "../../testing/fakeChannel";
import { STEAM_RUNNING_THEN_RETRY, STEAM_STARTING_THEN_RETRY, steamStart } from "../../frame/StartSteam";
import { makeRow } from "../../testing/rows";
import { press } from "../../testing/pointer";
import { ContinueBanner } from "../ContinueBanner";
import { initialJoinView, type JoinView } from "../flow";
import type { ModsToGet } from "../mods";
import { DownloadPanel, ErrorPanel, StatusPanel } from "../JoinPanels";
import { PasswordPrompt } from "../PasswordPrompt";
import { playBlock } from "../playing";
import type { SummaryLine } from "../progress";

afterEach(() => {
  cleanup();
  steamStart.reset();
});

const v = (over: Partial<JoinView>): JoinView => ({ ...initialJoinView, key: "192.0.2.1:27016", name: "Green Hill | PvE", ...over });
const line = (id: number, state: SummaryLine["state"], size: number, done = 0): SummaryLine => ({ id, name: `Mod ${id}`, size, done, state });
/** What a join does with the server's mods: n to get, all downloading unless said otherwise. */
const got = (n: number, bytes: number, more: Partial<ModsToGet> = {}): ModsToGet => ({ n, downloads: n, bytes, damaged: 0, removed: 0, repair: 0, ...more });
const texts = (root: ParentNode, sel: string) => [...root.querySelectorAll(sel)].map((e) => e.textContent);

test("the download panel: 6 lines and one for the rest, the first waiting one reads Next, an unknown size stays empty", () => {
  const lines = [
    line(1, "done", 2_000_000, 2_000_000),
    line(2, "now", 5_000_000, 1_200_000),
    line(3, "wait", 3_000_000),
    line(4, "wait", 0),
    line(5, "wait", 7_000_000),
    line(6, "wait", 1_000_000),
    line(7, "wait", 1),
    line(8, "wait", 1),
  ];
  const summary = { lines, done: 3_200_000, total: 18_000_002, finished: 1, count: 8, pct: 17 };
  const r = render(<DownloadPanel view={v({ phase: "downloading", summary, rate: 2_500_000, eta: 45 })} />);
  expect(r.container.querySelector(".jp-big")!.textContent).toBe("Downloading 2 of 817%");
  expect(r.container.querySelector(".jp-bytes")!.textContent).toBe("3 MB of 18 MB · 2.5 MB/s · ~45 s left");
  expect(texts(r.container, ".jp-mr")).toEqual(["2 MB", "1 MB / 5 MB", "Next · 3 MB", "", "7 MB", "1 MB"]);
  expect(texts(r.container, ".jp-mod.more")).toEqual(["+ 2 more"]);
  r.getByText("Joins when done");
  r.getByText("Through your Steam account. Keep browsing; we join as soon as it's done.");
});

test("the download panel counts every mod Steam fetches at once", () => {
  const summary = { lines: [line(1, "now", 5_000_000, 1_000_000), line(2, "now", 3_000_000, 2_000_000), line(3, "wait", 1_000_000)], done: 3_000_000, total: 9_000_000, finished: 0, count: 3, pct: 33 };
  const r = render(<DownloadPanel view={v({ phase: "downloading", summary, rate: 0, eta: null })} />);
  expect(r.container.querySelector(".jp-big > span")!.textContent).toBe("Downloading 1–2 of 3");
});

test("the download panel writes 0 MB for nothing done and no rate below 1 KB/s; nothing without a summary", () => {
  const summary = { lines: [line(1, "now", 0, 0)], done: 0, total: 0, finished: 0, count: 1, pct: 0 };
  const r = render(<DownloadPanel view={v({ phase: "downloading", summary, rate: 999, eta: null })} />);
  expect(r.container.querySelector(".jp-bytes")!.textContent).toBe("0 MB");
  expect(texts(r.container, ".jp-mr")).toEqual(["0 MB"]);
  cleanup();
  expect(render(<DownloadPanel view={v({ phase: "downloading" })} />).container.innerHTML).toBe("");
});

test.each([
  ["checking", v({ phase: "checking", mods: [{ id: 1, name: "a", size: 0 }, { id: 2, name: "b", size: 0 }] }), "Checking mods…",
    [["now", "Checking mods with Steam…2"], ["pending", "Checked DayZ version"], ["pending", "Starting DayZ…"]]],
  ["launching", v({ phase: "launching", version: "1.28", mods: [{ id: 1, name: "a", size: 0 }] }), "Starting DayZ…",
    [["done", "Mods ready1 / 1"], ["done", "Checked DayZ version1.28"], ["now", "Starting DayZ…"]]],
  ["started, seen", v({ phase: "started", gameSeen: true }), "DayZ is running",
    [["done", "No mods needed"], ["done", "Checked DayZ version"], ["done", "DayZ started"]]],
  ["test mode", v({ phase: "started", dryRun: true, command: "steam -applaunch 221100" }), "Test mode",
    [["done", "No mods needed"], ["done", "Checked DayZ version"], ["done", "Command ready (DayZ not started)"]]],
])("status panel %s", (_, view, big, steps) => {
  const r = render(<StatusPanel view={view} name="Green Hill" />);
  expect(r.container.querySelector(".jp-big")!.textContent).toBe(big);
  expect([...r.container.querySelectorAll(".jp-step")].map((e) => [e.className.split(" ")[1], e.textContent])).toEqual(steps);
});

test("status panel: the header, the test-mode command without a close control, the close control once DayZ runs, and then Playing, not Joining", () => {
  const r = render(<StatusPanel view={v({ phase: "started", dryRun: true, command: 'steam "-password=********"', players: "12/60", queue: 3 })} name="Green Hill" />);
  expect(r.container.querySelector(".jp-h")!.textContent).toBe("JoiningGreen Hill · 12/60 · 3 in queue");
  expect(r.container.querySelector(".jp-cmd")!.textContent).toBe('steam "-password=********"');
  r.getByText("Test mode: nothing was downloaded and DayZ wasn't started. This is the command Tarnwick would run:");
  expect(r.queryByText("Close DayZ")).toBeNull();
  cleanup();
  const starting = render(<StatusPanel view={v({ phase: "started" })} name="Green Hill" />);
  expect(starting.container.querySelector(".jp-h")!.textContent).toBe("JoiningGreen Hill · no queue");
  cleanup();
  const seen = render(<StatusPanel view={v({ phase: "started", gameSeen: true })} name="Green Hill" />);
  expect(seen.container.querySelector(".jp-h")!.textContent).toBe("PlayingGreen Hill · no queue");
  expect(seen.container.querySelector(".jp-big")!.textContent).toBe("DayZ is running");
  seen.getByText("Close DayZ");
  seen.getByText("Tarnwick goes quiet while you play: it stops refreshing the list.");
});

test("the wrong-target warning, with and without an address", () => {
  const r = render(<StatusPanel view={v({ phase: "started", gameSeen: true, wrong: { to: "198.51.100.8:2402", name: "Other Place | EU" } })} name="Green Hill" />);
  expect(r.getByRole("alert").textContent).toBe(
    "DayZ went to Other Place, not Green Hill" +
      "DayZ was told to join 198.51.100.8:2402 (Other Place). Another launcher still open, often DayZ's own one in the system tray, probably started it." +
      "Close DayZ and that launcher, then press Resume again.",
  );
  cleanup();
  const none = render(<StatusPanel view={v({ phase: "started", gameSeen: true, wrong: { to: null, name: null } })} name="Green Hill" />);
  expect(none.getByRole("alert").textContent).toContain("DayZ started without a serverIt will open at its main menu. Another launcher");
});

test("the error panel with a diagnosis: Disconnected, the code, the cause, what DayZ said and up to seven more lines", () => {
  const lines = ["The cause.", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"];
  const r = render(<ErrorPanel view={v({ phase: "error", error: { title: "Server needs a password", lines, left: { who: "player", code: "0x0001000B", detail: "Wrong password" } } })} />);
  expect(r.container.querySelector(".jp-h")!.textContent).toBe("Disconnected0x0001000B");
  expect(r.container.querySelector(".jp-big")!.textContent).toBe("Server needs a password");
  expect(r.container.querySelector(".jp-cause")!.textContent).toBe("The cause.");
  expect(r.container.querySelector(".jp-said")!.textContent).toBe("DayZ said: Wrong password");
  expect(texts(r.container, ".jp-lines li")).toEqual(["s1", "s2", "s3", "s4", "s5", "s6", "s7"]);
});

test("the error panel without a diagnosis: Can't join, the problem count, at most 8 lines, the close offer", () => {
  const lines = Array.from({ length: 10 }, (_, i) => `line ${i + 1}`);
  const r = render(<ErrorPanel view={v({ phase: "error", error: { title: "Steam couldn't get 10 mods", lines, game: true } })} />);
  expect(r.container.querySelector(".jp-h")!.textContent).toBe("Can't join10 problems");
  expect(texts(r.container, ".jp-lines li")).toHaveLength(8);
  r.getByText("Close DayZ");
  cleanup();
  // The steps that mend them stand apart and aren't counted: one problem is no count at all.
  const one = render(
    <ErrorPanel view={v({ phase: "error", error: { title: "DayZ wasn't found", lines: ["DayZ wasn't found in your Steam libraries."], steps: ["Install DayZ in Steam, then press Play again."] } })} />,
  );
  expect(one.container.querySelector(".jp-h")!.textContent).toBe("Can't join");
  expect(texts(one.container, ".jp-lines li")).toEqual(["DayZ wasn't found in your Steam libraries."]);
  expect(texts(one.container, ".jp-next")).toEqual(["Install DayZ in Steam, then press Play again."]);
  cleanup();
  const two = render(<ErrorPanel view={v({ phase: "error", error: { title: "x", lines: ["a", "b"], steps: ["do this", "or that"] } })} />);
  expect(two.container.querySelector(".jp-h")!.textContent).toBe("Can't join2 problems");
  cleanup();
  const none = render(<ErrorPanel view={v({ phase: "error", error: { title: "DayZ hasn't started", lines: [], steps: ["Answer it.", "Or this."] } })} />);
  expect(none.container.querySelector(".jp-lines")).toBeNull();
  expect(texts(none.container, ".jp-next")).toEqual(["Answer it.", "Or this."]);
  cleanup();
  const gone = render(<ErrorPanel view={v({ phase: "error", error: { title: "x", lines: ["a", "b", "c"], gone: [1] } })} />);
  expect(gone.container.querySelector(".jp-h")!.textContent).toBe("Can't join");
  expect(gone.queryByText("Close DayZ")).toBeNull();
});

test("the Continue banner: a listed server with mods to update, one downloading, and one that left the list", () => {
  const onResume = vi.fn();
  const onHide = vi.fn();
  const row = makeRow({ name: "Green Hill | PvE | Chernarus | 1PP", players: 12, maxPlayers: 60, queue: 0 });
  const props = { row, savedName: "saved", missing: got(2, 1_500_000_000), joinPhase: null, pct: null, block: null, onResume, onHide };
  const r = render(<ContinueBanner {...props} />);
  expect(r.container.querySelector(".cnt-n")!.textContent).toBe("Green Hill | PvE");
  expect(r.container.querySelector(".cnt-f")!.textContent).toBe("12/60 · no queue");
  expect(r.container.querySelector(".cnt-mods")!.textContent).toBe("2 mods to update · 1.5 GB");
  fireEvent.click(r.getByText("Update 2 mods & resume"));
  fireEvent.click(r.getByTitle("Hide"));
  expect(onResume).toHaveBeenCalledTimes(1);
  expect(onHide).toHaveBeenCalledTimes(1);

  r.rerender(<ContinueBanner {...props} missing={got(0, 0)} joinPhase="downloading" pct={41} />);
  expect(r.container.querySelector(".cnt-mods")!.textContent).toBe("Downloading · 41%");
  expect((r.getByText("Resume").closest("button") as HTMLButtonElement).disabled).toBe(true);
  r.rerender(<ContinueBanner {...props} missing={got(1, 0)} joinPhase="error" />);
  expect(r.container.querySelector(".cnt-mods")!.textContent).toBe("1 mod to update");
  expect((r.getByText("Update 1 mod & resume").closest("button") as HTMLButtonElement).disabled).toBe(false);

  r.rerender(<ContinueBanner {...props} row={undefined} missing={got(0, 0)} />);
  expect(r.container.querySelector(".cnt-n")!.textContent).toBe("saved");
  r.getByText("not in the list right now");
  expect((r.getByText("Resume").closest("button") as HTMLButtonElement).disabled).toBe(true);
});

const DAMAGED_TITLE = "Their files are damaged: resuming asks Steam for them again, and offers to repair them if Steam fetches nothing";
// A removed mod is subscribed to again, whose current files still on disk Steam keeps: its bytes
// count only when it downloads, as in the drawer.
const REMOVED_TITLE = "You removed them, so resuming subscribes to them again; Steam downloads only what isn't still on disk and current";
test.each([
  // The button names what a Play does first, as the drawer's does (`joinLabel`).
  ["only a damaged mod", got(1, 96_000_000, { damaged: 1 }), "1 mod damaged · 96 MB", "Update 1 mod & resume", DAMAGED_TITLE],
  ["updates and a damaged mod", got(3, 1_500_000_000, { damaged: 1 }), "2 mods to update · 1 damaged · 1.5 GB", "Update 3 mods & resume", DAMAGED_TITLE],
  ["damaged mods only", got(2, 0, { damaged: 2 }), "2 mods damaged", "Update 2 mods & resume", DAMAGED_TITLE],
  ["a damaged mod Steam declined to fetch", got(2, 96_000_000, { damaged: 1, repair: 1 }), "1 mod to update · 1 damaged · 96 MB", "Repair & join", DAMAGED_TITLE],
  ["a removed mod kept on disk", got(1, 0, { downloads: 0, removed: 1 }), "1 mod to subscribe again", "Subscribe to 1 mod & resume", REMOVED_TITLE],
  ["a removed mod whose files are gone", got(1, 2_000_000, { removed: 1 }), "1 mod to subscribe again · 2 MB", "Update 1 mod & resume", REMOVED_TITLE],
  ["an update beside a removed mod kept on disk", got(2, 3_000_000, { downloads: 1, removed: 1 }), "1 mod to update · 1 to subscribe again · 3 MB", "Update 1 mod & resume", REMOVED_TITLE],
] as const)("the Continue banner tells damaged and removed mods from updates (%s)", (_, missing, note, button, title) => {
  const onResume = vi.fn();
  const row = makeRow({ name: "Green Hill | PvE | Chernarus", players: 12, maxPlayers: 60 });
  const r = render(
    <ContinueBanner row={row} savedName="saved" missing={missing} joinPhase={null} pct={null} block={null} onResume={onResume} onHide={() => {}} />,
  );
  const mods = r.container.querySelector(".cnt-mods") as HTMLElement;
  expect(mods.textContent).toBe(note);
  expect(mods.title).toBe(title);
  fireEvent.click(r.getByText(button));
  expect(onResume).toHaveBeenCalledTimes(1);
});

test.each([
  ["nothing to update", got(0, 0), null],
  ["mods to update", got(2, 1_500_000_000), null],
  ["after its own join started DayZ", got(0, 0), "started"],
  ["after a join that failed", got(1, 0), "error"],
] as const)("while DayZ runs the Continue banner offers no Resume and says why (%s)", (_, missing, joinPhase) => {
  const onResume = vi.fn();
  const row = makeRow({ name: "Green Hill | PvE | Chernarus", players: 12, maxPlayers: 60 });
  const r = render(
    <ContinueBanner
      row={row}
      savedName="saved"
      missing={missing}
      joinPhase={joinPhase}
      pct={null}
      block={playBlock(row.key, { running: true, playing: null })}
      onResume={onResume}
      onHide={() => {}}
    />,
  );
  expect(r.queryByText(/resume/i)).toBeNull();
  const go = r.container.querySelector(".cnt-go") as HTMLButtonElement;
  expect(go.disabled).toBe(true);
  expect(go.textContent).toBe("DayZ is running");
  expect(go.title).toBe("DayZ is running, and Tarnwick can't tell which server it's on. To join from here, close it first.");
  expect(go.querySelector(".i-alert")).not.toBeNull();
  fireEvent.click(go);
  expect(onResume).not.toHaveBeenCalled();
  // What the server needs still shows; only the offer waits.
  if (missing.n) expect(r.container.querySelector(".cnt-mods")!.textContent).toContain(`${missing.n} mod`);
});

test("the Continue banner of the server DayZ runs on says it is played there", () => {
  const row = makeRow({ name: "Green Hill | PvE | Chernarus" });
  const onResume = vi.fn();
  const r = render(
    <ContinueBanner
      row={row}
      savedName="saved"
      missing={got(0, 0)}
      joinPhase={null}
      pct={null}
      block={playBlock(row.key, { running: true, playing: row.key })}
      onResume={onResume}
      onHide={() => {}}
    />,
  );
  const go = r.container.querySelector(".cnt-go") as HTMLButtonElement;
  expect([go.disabled, go.textContent, go.title]).toEqual([true, "Playing", "You're playing on this server: DayZ is running here."]);
  fireEvent.click(go);
  expect(onResume).not.toHaveBeenCalled();
});

test("a join refused because Steam isn't running offers Start Steam, as the welcome does", async () => {
  resetChannel();
  const down = "Steam isn't running. Start Steam, then press Play again.";
  const refused = v({ phase: "error", error: { title: "Steam isn't running", lines: [down], steam: true } });
  const r = render(<ErrorPanel view={refused} steamRunning={false} />);
  fireEvent.click(r.getByRole("button", { name: "Start Steam" }));
  await act(async () => {});
  expect(calledWith("start_steam")).toHaveLength(1);
  r.getByText(STEAM_STARTING_THEN_RETRY);
  // The start under way takes the place of the refusal's own step, which it has done.
  expect(r.container.textContent).not.toContain(down);
  expect(r.container.querySelector(".jp-big")!.textContent).toBe("Steam isn't running");
  // Once Steam runs the panel says so, and no longer that it doesn't.
  r.rerender(<ErrorPanel view={refused} steamRunning />);
  expect(r.container.querySelector(".jp-big")!.textContent).toBe("Steam is running now");
  r.getByText(STEAM_RUNNING_THEN_RETRY);
  expect(r.container.textContent).not.toContain("isn't running");
  expect(r.queryByRole("button", { name: "Start Steam" })).toBeNull();
  cleanup();

  // What the application answered when it couldn't start Steam stands under the button.
  channel.answers.set("start_steam", () => {
    throw "Tarnwick can't find the steam command to start Steam with.";
  });
  const failed = render(<ErrorPanel view={refused} steamRunning={false} />);
  fireEvent.click(failed.getByRole("button", { name: "Start Steam" }));
  await act(async () => {});
  expect((await failed.findByRole("status")).textContent).toBe("Tarnwick can't find the steam command to start Steam with.Dismiss");
  failed.getByRole("button", { name: "Start Steam" });
  cleanup();
  // Other refusals offer nothing of Steam's.
  const other = render(<ErrorPanel view={v({ phase: "error", error: { title: "Couldn't get the mods", lines: ["Tarnwick is already getting mods for another server."] } })} />);
  expect(other.queryByRole("button", { name: "Start Steam" })).toBeNull();
});

function prompt(note: string | null = null, unsaved: string | null = null) {
  const onJoin = vi.fn();
  const onCancel = vi.fn();
  const r = render(<PasswordPrompt name="Green Hill | PvE" note={note} unsaved={unsaved} onJoin={onJoin} onCancel={onCancel} />);
  return { r, onJoin, onCancel, field: r.getByLabelText("Server password") as HTMLInputElement };
}

test("the prompt takes the focus, complains until the password is one DayZ can take, and hands it over with the switch", () => {
  const { r, onJoin, field } = prompt();
  expect(document.activeElement).toBe(field);
  r.getByText("This server is locked. The owner usually shares the password on their Discord.");
  fireEvent.click(r.getByText("Join"));
  r.getByText("Type the password first.");
  fireEvent.input(field, { target: { value: "bad\\" } });
  expect(r.queryByText("Type the password first.")).toBeNull(); // any change removes the complaint
  fireEvent.submit(field.form!);
  r.getByText("DayZ can't take a password with quotes, line breaks or a backslash at the end.");
  expect(onJoin).not.toHaveBeenCalled();
  fireEvent.input(field, { target: { value: "hunter2" } });
  fireEvent.click(r.getByRole("checkbox", { name: "Remember password" }));
  fireEvent.submit(field.form!);
  expect(onJoin).toHaveBeenCalledWith("hunter2", false);
});

test("the prompt: the note as a warning, the eye switch, and every way of closing cancels", () => {
  const { r, onCancel, field } = prompt("Saved password didn't work — enter the new one.");
  expect(r.getByRole("alert").textContent).toBe("Saved password didn't work — enter the new one.");
  expect(field.type).toBe("password");
  fireEvent.click(r.getByTitle("Show password"));
  expect(field.type).toBe("text");
  fireEvent.click(r.getByTitle("Hide password"));
  expect(field.type).toBe("password");
  expect((r.getByRole("checkbox", { name: "Remember password" }) as HTMLInputElement).checked).toBe(true);
  fireEvent.click(r.getByTitle("Close"));
  fireEvent.click(r.getByText("Cancel"));
  press(r.container.querySelector(".pw-wrap")!);
  const escape = new KeyboardEvent("keydown", { key: "Escape", cancelable: true, bubbles: true });
  field.dispatchEvent(escape);
  expect(escape.defaultPrevented).toBe(true); // so the drawer behind stays open
  expect(onCancel).toHaveBeenCalledTimes(4);
});

test("after the keyring refused the last password, Remember starts off and the note says it wasn't saved", () => {
  const saved = prompt();
  expect((saved.r.getByRole("checkbox", { name: "Remember password" }) as HTMLInputElement).checked).toBe(true);
  saved.r.getByText("Saved securely on this PC, only for this server");
  cleanup();

  const { r, onJoin, field } = prompt(null, "The keyring is locked. Unlock it and try again.");
  const remember = r.getByRole("checkbox", { name: "Remember password" }) as HTMLInputElement;
  expect(remember.checked).toBe(false);
  expect(r.queryByText("Saved securely on this PC, only for this server")).toBeNull();
  r.getByText("Couldn't save the password: The keyring is locked. Unlock it and try again.");
  fireEvent.input(field, { target: { value: "hunter2" } });
  fireEvent.submit(field.form!);
  expect(onJoin).toHaveBeenLastCalledWith("hunter2", false);
  // The player may still ask to try the keyring again.
  fireEvent.click(remember);
  fireEvent.submit(field.form!);
  expect(onJoin).toHaveBeenLastCalledWith("hunter2", true);
});
