// The Game tab and its pieces against a fake channel.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { CloseGameControl } from "../../bridge";
import { calledWith, channel, resetChannel } from "../../testing/fakeChannel";
import { NAME_BAD_CHARS, NAME_TOO_LONG, optionSetByTarnwick } from "../checks";
import { makeRow } from "../../testing/rows";
import { GameSettingsPage, NAME_WITHOUT_DAYZ, savedPasswordEntries, type GameSettingsProps } from "../GameSettingsPage";
import { NameField } from "../NameField";
import { CLOSE_DAYZ_FIRST, DAYZ_NOT_INSTALLED, WindowSizeRow } from "../WindowSizeRow";

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

const ONE_SCREEN = [
  { width: 1280, height: 720, label: "1280 × 720" },
  { width: 1920, height: 1080, label: "1920 × 1080 (fills your main screen)" },
];

beforeEach(() => {
  vi.useFakeTimers();
  resetChannel();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function leave(input: HTMLElement, text: string) {
  fireEvent.input(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: "Enter" });
  fireEvent.blur(input);
}

test("the name field saves the trimmed name once, shows Saved for 1.6 s, and refuses bad names", async () => {
  const onSave = vi.fn();
  const r = render(<NameField value="" placeholder="Survivor" onSave={onSave} />);
  const input = r.getByRole("textbox", { name: "In-game name" }) as HTMLInputElement;
  expect(input.maxLength).toBe(32);

  leave(input, "Bob/Alice");
  r.getByText(NAME_BAD_CHARS);
  expect(onSave).not.toHaveBeenCalled();
  // Typing clears the error.
  fireEvent.input(input, { target: { value: "Bob" } });
  expect(r.queryByText(NAME_BAD_CHARS)).toBeNull();

  leave(input, "  Bob=1  ");
  expect(onSave.mock.calls).toEqual([["Bob=1"]]);
  expect(input.value).toBe("Bob=1");
  r.getByText("Saved");
  await act(async () => {
    await vi.advanceTimersByTimeAsync(1_600);
  });
  expect(r.queryByText("Saved")).toBeNull();
});

test("a blank name is saved as empty; a longer stored name is refused when the field is left", () => {
  const onSave = vi.fn();
  const r = render(<NameField value={"x".repeat(40)} placeholder="Wanderer" onSave={onSave} />);
  const input = r.getByRole("textbox") as HTMLInputElement;
  fireEvent.blur(input);
  r.getByText(NAME_TOO_LONG);
  leave(input, "   ");
  expect(onSave.mock.calls).toEqual([[""]]);
  expect(input.value).toBe("");
  expect(input.placeholder).toBe("Wanderer");
});

function page(over: Partial<GameSettingsProps> = {}) {
  const props: GameSettingsProps = {
    dayzPath: "/home/sam/SteamLibrary/steamapps/common/DayZ",
    gameRunning: false,
    dayzName: "Sam",
    profile: "",
    windowMode: false,
    disablePause: true,
    extraLaunch: "",
    onProfile: vi.fn(),
    onWindow: vi.fn(),
    onPause: vi.fn(),
    onExtraLaunch: vi.fn(),
    savedPasswords: [],
    onForgetPassword: vi.fn(),
    ...over,
  };
  return { props, r: render(<GameSettingsPage {...props} />) };
}

test("the page shows where DayZ is, the name with DayZ's own, and the switches report the opposite value", async () => {
  channel.answers.set("game_window_info", () => ({ saved: { x: 0, y: 0, width: 1920, height: 1080 }, fits: true, choices: ONE_SCREEN }));
  const { props, r } = page();
  await settle();
  expect(r.getByText(/Found automatically/).textContent).toBe(" Found automatically · /home/sam/SteamLibrary/steamapps/common/DayZ");
  expect(r.getByText(/What other players see/).textContent).toBe(
    "What other players see. Leave it empty to use the name set in DayZ (Sam). Your keys and graphics stay the same.",
  );
  expect((r.getByRole("textbox", { name: "In-game name" }) as HTMLInputElement).placeholder).toBe("Sam");
  fireEvent.click(r.getByRole("switch", { name: "Window mode" }));
  fireEvent.click(r.getByRole("switch", { name: "Disable pause" }));
  expect(props.onWindow).toHaveBeenCalledWith(true);
  expect(props.onPause).toHaveBeenCalledWith(false);

  const options = r.getByRole("textbox", { name: "Extra launch options" }) as HTMLInputElement;
  expect(options.maxLength).toBe(512);
  expect(options.placeholder).toBe("-doLogs");
  leave(options, "-name=Joe");
  r.getByText(optionSetByTarnwick("name"));
  leave(options, " -window -nopause ");
  expect(props.onExtraLaunch).toHaveBeenCalledWith("-window -nopause");
});

test("without DayZ the page speaks of no DayZ: the folder row warns, the name keeps no DayZ name, the window size can't be picked", async () => {
  channel.answers.set("game_window_info", () => ({ saved: null, fits: true, choices: ONE_SCREEN }));
  const { r } = page({ dayzPath: null, dayzName: null });
  await settle();
  r.getByText(/Not found in your Steam libraries. Install DayZ in Steam, and Tarnwick finds it on its own./);
  expect(r.getByText(/What other players see/).textContent).toBe(NAME_WITHOUT_DAYZ);
  expect((r.getByRole("textbox", { name: "In-game name" }) as HTMLInputElement).placeholder).toBe("Survivor");
  const size = r.getByRole("combobox", { name: "Game window size" }) as HTMLSelectElement;
  expect([size.disabled, size.title, size.closest(".sp-row")!.querySelector(".sp-rd")!.textContent]).toEqual([
    true,
    DAYZ_NOT_INSTALLED,
    DAYZ_NOT_INSTALLED,
  ]);
  expect(r.container.textContent).not.toContain("DayZ hasn't saved");
});

test("saved passwords: none yet, or a list behind Manage that forgets one", async () => {
  const empty = page();
  await settle();
  empty.r.getByText("Saved server passwords (0)");
  empty.r.getByText('None yet. Tick "Remember password" when a server asks for one.');
  expect(empty.r.queryByText("Manage")).toBeNull();
  cleanup();

  const { props, r } = page({ savedPasswords: [{ key: "203.0.113.5:27016", name: "Chernarus Hardcore", address: "203.0.113.5:2302" }] });
  await settle();
  r.getByText("Saved server passwords (1)");
  r.getByText("Locked servers you join without typing the password again.");
  expect(r.queryByText("Chernarus Hardcore")).toBeNull();
  fireEvent.click(r.getByText("Manage"));
  r.getByText("Chernarus Hardcore");
  r.getByText("203.0.113.5:2302");
  fireEvent.click(r.getByText("Forget"));
  expect(props.onForgetPassword).toHaveBeenCalledWith("203.0.113.5:27016");
  fireEvent.click(r.getByText("Done"));
  expect(r.queryByText("Chernarus Hardcore")).toBeNull();
  r.getByText(/Server passwords are saved per server, encrypted on this PC./);
});

// A password is saved under the server's key, its query port; the list, the drawer and the
// history show the game port's address, and so does this list.
test.each<[string, { row?: boolean; direct?: boolean; history?: boolean }, { name: string; address: string }]>([
  ["listed", { row: true }, { name: "Listed Hill", address: "203.0.113.5:2302" }],
  ["found through Direct connect", { direct: true }, { name: "Direct Hill", address: "203.0.113.5:2402" }],
  ["only in the play history", { history: true }, { name: "Old Hill", address: "203.0.113.5" }],
  ["known nowhere", {}, { name: "203.0.113.5", address: "203.0.113.5" }],
])("a saved password of a server %s reads its name and game address", (_, known, shown) => {
  const key = "203.0.113.5:27016";
  const row = makeRow({ key, ip: "203.0.113.5", queryPort: 27016, gamePort: 2302, name: "Listed Hill" });
  const [entry] = savedPasswordEntries([key], (k) => (known.row && k === key ? row : undefined), {
    history: known.history ? [{ key, name: "Old Hill", at: 1 }] : [],
    directServers: known.direct ? { [key]: { name: "Direct Hill", gamePort: 2402 } } : {},
  });
  expect(entry).toEqual({ key, ...shown });
  expect(entry.address).not.toContain("27016");
});

test("window size: nothing saved, a failed question, a size too big, one saved partly off the screen, and a pick", async () => {
  const select = (r: ReturnType<typeof render>) => r.getByRole("combobox", { name: "Game window size" }) as HTMLSelectElement;

  channel.answers.set("game_window_info", () => ({ saved: null, fits: true, choices: ONE_SCREEN }));
  let r = render(<WindowSizeRow gameRunning={false} dayzFound />);
  await settle();
  r.getByText("DayZ hasn't saved a window size yet.");
  expect(select(r).disabled).toBe(true);
  cleanup();

  channel.answers.set("game_window_info", () => {
    throw "no display to list the screens of";
  });
  r = render(<WindowSizeRow gameRunning={false} dayzFound />);
  await settle();
  r.getByText("DayZ hasn't saved a window size yet.");
  expect(select(r).disabled).toBe(true);
  cleanup();

  // A size no screen holds, then one that fits but was saved partly off the screen.
  channel.answers.set("game_window_info", () => ({ saved: { x: 0, y: 0, width: 2560, height: 1440 }, fits: false, choices: ONE_SCREEN }));
  r = render(<WindowSizeRow gameRunning={false} dayzFound />);
  await settle();
  expect(r.container.querySelector(".sp-rd")!.textContent).toBe(
    " Saved by DayZ: 2560 × 1440. That doesn't fit on any of your screens. Pick a size.",
  );
  expect(select(r).value).toBe("pick");
  cleanup();

  channel.answers.set("game_window_info", () => ({ saved: { x: -8, y: 0, width: 1920, height: 1080 }, fits: false, choices: ONE_SCREEN }));
  r = render(<WindowSizeRow gameRunning={false} dayzFound />);
  await settle();
  expect(r.container.querySelector(".sp-rd")!.textContent).toBe(
    " Saved by DayZ: 1920 × 1080. The window would open partly off your screen. Pick a size to centre it.",
  );
  expect(r.container.querySelector(".sp-rd .i-alert.warn")).toBeTruthy();
  expect(select(r).disabled).toBe(false);
  expect(select(r).value).toBe("pick");
  expect([...select(r).options].map((o) => [o.textContent, o.disabled])).toEqual([
    ["Pick a size", true],
    ["1280 × 720", false],
    ["1920 × 1080 (fills your main screen)", false],
  ]);

  // DayZ started after the row was drawn: the command's refusal, and the list keeps its value.
  channel.answers.set("game_window_set", () => {
    throw "Close DayZ first: it saves this file when it closes.";
  });
  fireEvent.change(select(r), { target: { value: "1280x720" } });
  await settle();
  r.getByText("Close DayZ first: it saves this file when it closes.");
  expect(select(r).value).toBe("pick");
  expect(calledWith("game_window_set")).toEqual([{ width: 1280, height: 720 }]);

  channel.answers.set("game_window_set", ({ width, height }) => ({ x: 320, y: 180, width, height }));
  channel.answers.set("game_window_info", () => ({ saved: { x: 320, y: 180, width: 1280, height: 720 }, fits: true, choices: ONE_SCREEN }));
  fireEvent.change(select(r), { target: { value: "1280x720" } });
  await settle();
  r.getByText("Done. DayZ opens at 1280 × 720 next time.");
  expect(select(r).value).toBe("1280x720");
  expect([...select(r).options].map((o) => o.textContent)).toEqual(["1280 × 720", "1920 × 1080 (fills your main screen)"]);
});

test("window size while DayZ runs: no pick, with the reason; once DayZ has closed, the size it saved", async () => {
  const select = (r: ReturnType<typeof render>) => r.getByRole("combobox", { name: "Game window size" }) as HTMLSelectElement;
  const description = (r: ReturnType<typeof render>) => r.container.querySelector(".sp-rd")!.textContent;
  channel.answers.set("game_window_info", () => ({ saved: { x: 0, y: 0, width: 1920, height: 1080 }, fits: true, choices: ONE_SCREEN }));
  const r = render(<WindowSizeRow gameRunning dayzFound />);
  await settle();
  expect([select(r).disabled, select(r).title, description(r)]).toEqual([true, CLOSE_DAYZ_FIRST, CLOSE_DAYZ_FIRST]);
  expect(select(r).value).toBe("1920x1080");

  // DayZ wrote its window as it closed: the row reads it again and can be changed.
  channel.answers.set("game_window_info", () => ({ saved: { x: 0, y: 0, width: 1280, height: 720 }, fits: true, choices: ONE_SCREEN }));
  r.rerender(<WindowSizeRow gameRunning={false} dayzFound />);
  await settle();
  expect([select(r).disabled, select(r).title, description(r)]).toEqual([false, "", "Used when DayZ opens in a window."]);
  expect(select(r).value).toBe("1280x720");
  expect(calledWith("game_window_info")).toHaveLength(2);
});

test("window size while DayZ isn't installed: no pick, with the reason; DayZ found, the size it saved is read", async () => {
  const select = (r: ReturnType<typeof render>) => r.getByRole("combobox", { name: "Game window size" }) as HTMLSelectElement;
  const description = (r: ReturnType<typeof render>) => r.container.querySelector(".sp-rd")!.textContent;
  channel.answers.set("game_window_info", () => ({ saved: null, fits: true, choices: ONE_SCREEN }));
  const r = render(<WindowSizeRow gameRunning={false} dayzFound={false} />);
  await settle();
  expect([select(r).disabled, select(r).title, description(r)]).toEqual([true, DAYZ_NOT_INSTALLED, DAYZ_NOT_INSTALLED]);

  // Installed from Steam's window, with the settings file of an earlier install in its prefix.
  channel.answers.set("game_window_info", () => ({ saved: { x: 0, y: 0, width: 1920, height: 1080 }, fits: true, choices: ONE_SCREEN }));
  r.rerender(<WindowSizeRow gameRunning={false} dayzFound />);
  await settle();
  expect([select(r).disabled, select(r).title, description(r)]).toEqual([false, "", "Used when DayZ opens in a window."]);
  expect(select(r).value).toBe("1920x1080");
});

test("the close control asks first, then reports the end, in full and compact form", async () => {
  channel.answers.set("close_game", () => 0);
  const full = render(<CloseGameControl />);
  fireEvent.click(full.getByTitle("For a crashed or frozen DayZ that won't go away"));
  full.getByText("Close DayZ? Anything not saved in-game is lost.");
  fireEvent.click(full.getByText("Cancel"));
  fireEvent.click(full.getByText("Close DayZ"));
  fireEvent.click(full.getByText("Close it"));
  expect((full.getByText("Closing…") as HTMLButtonElement).disabled).toBe(true);
  await settle();
  // Even with nothing closed.
  expect(full.getByRole("status").textContent).toBe("DayZ is closed. Press Try again.");
  cleanup();

  const compact = render(<CloseGameControl compact />);
  fireEvent.click(compact.getByText("Close DayZ"));
  fireEvent.click(compact.getByText("Close it"));
  await settle();
  expect(compact.getByRole("status").textContent).toBe("DayZ is closed.");
  cleanup();

  channel.answers.set("close_game", () => {
    throw "DayZ is still closing. Wait a moment, or close it in your system monitor (DayZ_x64.exe).";
  });
  const failed = render(<CloseGameControl />);
  fireEvent.click(failed.getByText("Close DayZ"));
  fireEvent.click(failed.getByText("Close it"));
  await settle();
  expect(failed.getByText(/DayZ is still closing/).className).toBe("cg-t bad");
  fireEvent.click(failed.getByText("Close DayZ"));
  failed.getByText("Close it");
  expect(calledWith("close_game")).toHaveLength(3);
});
