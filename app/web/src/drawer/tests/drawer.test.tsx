// The server drawer: its rules as tables, and what the player sees and can do.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith as called, resetChannel } from "../../testing/fakeChannel";
import { initialJoinView, type JoinView } from "../../join/flow";
import type { ModsToGet } from "../../join/mods";
import {
  DAYZ_MISSING_LABEL,
  DAYZ_MISSING_TITLE,
  GAME_RUNNING_LABEL,
  GAME_RUNNING_TITLE,
  GAME_UNKNOWN_TITLE,
  noGame,
  playBlock,
  PLAYING_LABEL,
  PLAYING_TITLE,
  type GameOn,
} from "../../join/playing";
import { ServerFlags, type ModsDictionary, type ServerRow } from "../../list/formats";
import { makeRow } from "../../testing/rows";
import { drawerFacts, drawerFooter } from "../model";
import { ServerDrawer, type ServerDrawerProps } from "../ServerDrawer";

const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
const IDS = Array.from({ length: 12 }, (_, i) => 5000 + i);
const DICT: ModsDictionary = { v: 1, id: IDS, name: IDS.map((id) => `Mod-${id}`), size: IDS.map(() => 2_000_000) };

let clipboard: string[];
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(NOW);
  resetChannel();
  clipboard = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (t: string) => void clipboard.push(t) },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function props(over: Partial<ServerDrawerProps> = {}): ServerDrawerProps {
  return {
    row: makeRow({ ip: "192.0.2.7", queryPort: 27016, name: "Green Hill | PvE", flags: ServerFlags.online, country: "DE", ping: 42 }),
    details: undefined,
    dict: DICT,
    installed: new Set(),
    outdated: new Set(),
    damaged: new Set(),
    unsubscribed: new Set(),
    unsubscribedKept: new Set(),
    gameVersion: "1.28.161464",
    scene: "/scenes/chernarus.jpg",
    view: initialJoinView,
    game: noGame,
    steamRunning: true,
    passwordSaved: false,
    profile: undefined,
    favourite: false,
    now: NOW,
    onClose: vi.fn(),
    onPlay: vi.fn(),
    onCancel: vi.fn(),
    onJoinAnyway: vi.fn(),
    onRepair: vi.fn(),
    onFavourite: vi.fn(),
    onForget: vi.fn(),
    ...over,
  };
}
const joinOf = (row: ServerRow, over: Partial<JoinView>): JoinView => ({ ...initialJoinView, key: row.key, name: row.name, ...over });
const footText = (r: ReturnType<typeof render>) => r.container.querySelector(".dr-foot")!.textContent;

test.each([
  [19 * 60 + 59, "Day 19:59"],
  [20 * 60, "Night 20:00"],
  [5 * 60 + 59, "Night 05:59"],
  [6 * 60, "Day 06:00"],
])("the clock at minute %d reads %s", (time, text) => {
  const row = makeRow({ time, timeAt: NOW, country: "", mapLabel: "Chernarus", ping: null });
  expect(drawerFacts(row, null, NOW)).toEqual(["Chernarus", "3PP", text, "DayZ 1.28"]);
});

test("the facts: place, map, perspective, clock sped up at most 64 times, ping and the version gap", () => {
  const row = makeRow({ country: "DE", mapLabel: "Livonia", flags: ServerFlags.firstPerson, time: 600, timeAt: NOW - 60_000, dayAccel: 100, ping: 31, version: "1.29.1" });
  expect(drawerFacts(row, "1.28.5", NOW)).toEqual(["Germany · EU", "Livonia", "1PP", "Day 11:04", "31 ms", "DayZ 1.29 · update needed"]);
  expect(drawerFacts({ ...row, version: "1.27.1" }, "1.28.5", NOW)).toContain("DayZ 1.27 · server is older");
  expect(drawerFacts({ ...row, version: "beta" }, "1.28.5", NOW)).toEqual(["Germany · EU", "Livonia", "1PP", "Day 11:04", "31 ms"]);
});

const got = (n: number, more: Partial<ModsToGet> = {}): ModsToGet => ({ n, downloads: n, bytes: 0, damaged: 0, removed: 0, repair: 0, ...more });
test.each<[string, Partial<JoinView> | null, ModsToGet, string]>([
  ["another server's join", { key: "other", phase: "downloading" }, got(0), "join"],
  ["waiting for its password", { phase: "password" }, got(2), "waiting"],
  ["error with gone mods", { phase: "error", error: { title: "t", lines: [], gone: [1] } }, got(0), "gone"],
  ["error", { phase: "error", error: { title: "t", lines: [] } }, got(0), "retry"],
  ["started", { phase: "started" }, got(0), "close"],
  ["launching", { phase: "launching" }, got(0), "starting"],
  ["checking", { phase: "checking" }, got(0), "cancel"],
  ["downloading", { phase: "downloading" }, got(0), "cancel"],
  ["idle with mods to get", null, got(3), "download"],
])("footer: %s", (_, over, missing, kind) => {
  const view = over ? { ...initialJoinView, key: "me", ...over } : initialJoinView;
  expect(drawerFooter(view, "me", null, missing).kind).toBe(kind);
});

// The Join button counts what downloads and its bytes; removed mods whose current files are
// still on disk are only subscribed to again.
test.each<[string, ModsToGet, string]>([
  ["one to download", got(1, { bytes: 2_000_000 }), "Download 1 mod & Join (2 MB)"],
  ["sizes not known", got(2), "Download 2 mods & Join"],
  ["a removed mod kept on disk", got(1, { downloads: 0, removed: 1 }), "Subscribe to 1 mod & Join"],
  ["two removed mods kept on disk", got(2, { downloads: 0, removed: 2 }), "Subscribe to 2 mods & Join"],
  ["a removed mod whose files are gone", got(1, { removed: 1, bytes: 2_000_000 }), "Download 1 mod & Join (2 MB)"],
  ["one to download beside a removed mod kept on disk", got(2, { downloads: 1, removed: 1, bytes: 3_000_000 }), "Download 1 mod & Join (3 MB)"],
])("the Join button: %s", (_, missing, text) => {
  const footer = drawerFooter(initialJoinView, "me", null, missing);
  expect(footer.kind === "download" && footer.text).toBe(text);
});

test("nine mods to download show six and a line for the rest; the installed toggle opens exactly the installed ones", () => {
  const row = makeRow({ mods: IDS.map((_, k) => k), flags: ServerFlags.online | ServerFlags.modded });
  const installed = new Set(IDS.slice(0, 4));
  const r = render(<ServerDrawer {...props({ row, installed, outdated: new Set([IDS[0]]) })} />);
  expect(r.container.querySelector(".dr-mhr")!.textContent).toBe("9 to download · 18 MB");
  expect(r.container.querySelectorAll(".dr-mod")).toHaveLength(6);
  r.getByText("+ 3 more");
  fireEvent.click(r.getByText("3 installed"));
  expect([...r.container.querySelectorAll(".dr-mod.have .dr-mname")].map((e) => e.textContent)).toEqual(IDS.slice(1, 4).map((id) => `Mod-${id}`));
  expect(footText(r)).toBe("Download 9 mods & Join (18 MB)");
  fireEvent.click(r.getByText("Download 9 mods & Join (18 MB)"));
  expect(r.getByRole("dialog").getAttribute("aria-label")).toBe(row.name);
});

test("a mod asked for again because its files are damaged says so on its line and in the count", () => {
  const row = makeRow({ mods: [0, 1, 2], flags: ServerFlags.online | ServerFlags.modded });
  // 5000 damaged, 5001 missing, 5002 installed and whole; a damaged mod that isn't installed is just missing.
  const installed = new Set([IDS[0], IDS[2]]);
  const r = render(<ServerDrawer {...props({ row, installed, damaged: new Set([IDS[0], IDS[1]]) })} />);
  expect(r.container.querySelector(".dr-mhr")!.textContent).toBe("2 to download · 1 damaged · 4 MB");
  const lines = [...r.container.querySelectorAll(".dr-ml .dr-mod")].map((e) => [
    e.querySelector(".dr-mname")!.textContent,
    e.querySelector(".dr-why")?.textContent ?? null,
  ]);
  expect(lines).toEqual([
    ["Mod-5000", "Files damaged"],
    ["Mod-5001", null],
  ]);
  expect(r.getByText("Files damaged").title).toBe(
    "Its files are damaged: joining asks Steam for it again, and offers to repair it if Steam fetches nothing",
  );
  expect(footText(r)).toBe("Download 2 mods & Join (4 MB)");
});

test.each<{ what: string; kept: number[]; note: string; sizes: string[]; titles: string[]; join: string }>([
  {
    what: "both kept on disk: nothing downloads",
    kept: [IDS[0], IDS[1]],
    note: "2 to subscribe again",
    sizes: ["", ""],
    titles: ["kept", "kept"],
    join: "Subscribe to 2 mods & Join",
  },
  {
    what: "one kept, one whose files are gone",
    kept: [IDS[0]],
    note: "2 to subscribe again · 2 MB",
    sizes: ["", "2 MB"],
    titles: ["kept", "gone"],
    join: "Download 1 mod & Join (2 MB)",
  },
])("removed mods say a join subscribes to them again, and count bytes only for what downloads ($what)", ({ kept, note, sizes, titles, join }) => {
  const row = makeRow({ mods: [0, 1, 2], flags: ServerFlags.online | ServerFlags.modded });
  const r = render(
    <ServerDrawer {...props({ row, installed: new Set([IDS[2]]), unsubscribed: new Set([IDS[0], IDS[1]]), unsubscribedKept: new Set(kept) })} />,
  );
  expect(r.container.querySelector(".dr-mhr")!.textContent).toBe(note);
  const lines = [...r.container.querySelectorAll(".dr-ml .dr-mod")];
  expect(lines.map((e) => e.querySelector(".dr-why")!.textContent)).toEqual(["You removed it", "You removed it"]);
  expect(lines.map((e) => e.querySelector(".dr-msize")!.textContent)).toEqual(sizes);
  const TITLES = {
    kept: "You removed it, so joining subscribes to it again. Its files are still on disk and current, so Steam downloads nothing",
    gone: "You removed it, so joining subscribes to it again and downloads it",
  };
  expect(lines.map((e) => (e.querySelector(".dr-why") as HTMLElement).title)).toEqual(titles.map((t) => TITLES[t as keyof typeof TITLES]));
  expect(footText(r)).toBe(join);
});

test("mod links open the Workshop page in Steam or the browser, and the click stays off the row", () => {
  const row = makeRow({ mods: [0] });
  const onRow = vi.fn();
  const r = render(
    <div onClick={onRow}>
      <ServerDrawer {...props({ row })} />
    </div>,
  );
  fireEvent.click(r.getByTitle("Open on Steam Workshop"));
  fireEvent.click(r.getByLabelText("Open Mod-5000 on Steam Workshop in the web browser"));
  expect(called("open_workshop")).toEqual([{ id: 5000, web: false }, { id: 5000, web: true }]);
  expect(onRow).not.toHaveBeenCalled();
  cleanup();
  // A name without a Workshop id is plain text, without a web link.
  const own = render(<ServerDrawer {...props({ row: makeRow({ liveMods: [{ id: 0, name: "Local" }] }) })} />);
  expect(own.getByText("Local").tagName).toBe("SPAN");
  expect(own.queryByTitle("Open on Steam Workshop (web browser)")).toBeNull();
});

test("a server on a newer DayZ: the note and a disabled Join naming its version", () => {
  const r = render(<ServerDrawer {...props({ row: makeRow({ version: "1.29.100" }) })} />);
  r.getByText("This server is on DayZ 1.29. Update DayZ in Steam to join.");
  const join = r.container.querySelector(".dr-go") as HTMLButtonElement;
  expect(join.textContent).toBe("server runs DayZ 1.29");
  expect(join.disabled).toBe(true);
  expect(join.title).toBe("This server runs DayZ 1.29; you have 1.28.");
  cleanup();
  const older = render(<ServerDrawer {...props({ row: makeRow({ version: "1.27.1" }) })} />);
  older.getByText("This server hasn't updated to DayZ 1.28 yet. Wait for it to update.");
});

test("without snapshot mods or details a modded server reads Vanilla; details bring the description and mods", () => {
  const modded = makeRow({ flags: ServerFlags.online | ServerFlags.modded });
  const r = render(<ServerDrawer {...props({ row: modded })} />);
  r.getByText("Vanilla: no mods needed");
  expect(footText(r)).toBe("Join");
  const long = "Welcome! ".repeat(20);
  r.rerender(<ServerDrawer {...props({ row: modded, details: { key: modded.key, description: `  ${long}  `, mods: [{ id: 7, name: "CF" }], complete: true } })} />);
  expect(r.container.querySelector(".dr-dt")!.className).toBe("dr-dt clamp");
  fireEvent.click(r.getByText("More"));
  expect(r.container.querySelector(".dr-dt")!.className).toBe("dr-dt");
  r.getByText("Less");
  expect(r.container.querySelector(".dr-mhr")!.textContent).toBe("1 to download");
  expect(footText(r)).toBe("Download 1 mod & Join");
});

test("a server that changed its mods since the snapshot: the drawer lists what Play fetches, its own whole list", () => {
  const row = makeRow({ mods: [0, 1], flags: ServerFlags.online | ServerFlags.modded });
  const names = (r: ReturnType<typeof render>) => [...r.container.querySelectorAll(".dr-mname")].map((e) => e.textContent);
  const r = render(<ServerDrawer {...props({ row })} />);
  expect(names(r)).toEqual(["Mod-5000", "Mod-5001"]);
  const details = { key: row.key, description: null, mods: [{ id: 5001, name: "" }, { id: 5007, name: "Fresh" }], complete: true };
  r.rerender(<ServerDrawer {...props({ row, details })} />);
  expect(names(r)).toEqual(["Mod 5001", "Fresh"]);
  expect(footText(r)).toBe("Download 2 mods & Join (4 MB)");
  // A list cut short can't tell what the server needs: the snapshot's stays.
  r.rerender(<ServerDrawer {...props({ row, details: { ...details, complete: false } })} />);
  expect(names(r)).toEqual(["Mod-5000", "Mod-5001"]);
});

test("an active join replaces the body, drops the backdrop and brings its buttons", () => {
  const row = makeRow({ flags: ServerFlags.online | ServerFlags.password });
  const p = props({ row, passwordSaved: true, profile: { servers: [row.key], tagline: "Hello there" } });
  const r = render(<ServerDrawer {...p} />);
  expect(r.container.querySelector(".dr-back")).not.toBeNull();
  r.getByText("Hello there");
  expect(r.container.querySelector(".dr-pw")!.textContent).toBe("Password saved on this PC · Forget");
  fireEvent.keyDown(r.getByText("Forget"), { key: "Enter" });
  expect(p.onForget).toHaveBeenCalledTimes(1);

  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "checking" })} />);
  expect(r.container.querySelector(".dr-back")).toBeNull();
  expect(r.queryByText("Hello there")).toBeNull();
  expect(r.container.querySelector(".dr-pw")).toBeNull();
  r.getByText("Checking mods…");
  fireEvent.click(r.getByText("Cancel"));
  expect(p.onCancel).toHaveBeenCalledTimes(1);

  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "error", error: { title: "Ghost is gone from Steam", lines: ["x"], gone: [9] } })} />);
  r.getByText("Ghost is gone from Steam");
  fireEvent.click(r.getByText("Join without it"));
  fireEvent.click(r.getByText("Try again"));
  expect(p.onJoinAnyway).toHaveBeenCalledTimes(1);
  expect(p.onPlay).toHaveBeenCalledTimes(1);

  // Damaged mods Steam fetched nothing of: the join offers to repair them. A Try again could only
  // stop where it did (Steam would fetch nothing again): Close puts the join away instead.
  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "error", error: { title: "Map has damaged files", lines: ["x"], damaged: [9] } })} />);
  expect(footText(r)).toBe("CloseRepair & join");
  fireEvent.click(r.getByText("Repair & join"));
  expect(p.onRepair).toHaveBeenCalledTimes(1);
  fireEvent.click(r.getByText("Close", { selector: ".dr-foot button" }));
  expect(p.onPlay).toHaveBeenCalledTimes(1);
  expect(p.onCancel).toHaveBeenCalledTimes(2);
  expect(p.onClose).toHaveBeenCalledTimes(1);

  // Once DayZ has started, Close ends the join's panel and closes the drawer: left open, the
  // drawer's backdrop came back over the window and took the player's next click.
  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "started", gameSeen: true })} />);
  expect(r.container.querySelector(".dr-back")).toBeNull();
  fireEvent.click(r.getByText("Close", { selector: ".dr-foot button" }));
  expect(p.onCancel).toHaveBeenCalledTimes(3);
  expect(p.onClose).toHaveBeenCalledTimes(2);

  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "launching" })} />);
  expect((r.getByText("Starting DayZ…", { selector: "button" }) as HTMLButtonElement).disabled).toBe(true);
  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "password" })} />);
  expect(r.container.querySelector(".dr-back")).not.toBeNull(); // waiting for the password is no active join
  expect((r.container.querySelector(".dr-go") as HTMLButtonElement).disabled).toBe(true);
});

// While DayZ runs, every button that would start a join gives way to one that says why not.
const RUNS_ELSEWHERE = { running: true, playing: "203.0.113.9:27016" };
test.each<[string, Partial<JoinView> | null, GameOn, string]>([
  ["idle, DayZ runs on another server", null, RUNS_ELSEWHERE, "game"],
  ["idle, DayZ runs on this one (its panel closed)", null, { running: true, playing: "me" }, "game"],
  ["error, DayZ runs", { phase: "error", error: { title: "t", lines: [] } }, RUNS_ELSEWHERE, "game"],
  ["error with gone mods, DayZ runs", { phase: "error", error: { title: "t", lines: [], gone: [1] } }, RUNS_ELSEWHERE, "game"],
  ["started on this one: the game's panel keeps its Close", { phase: "started", gameSeen: true }, { running: true, playing: "me" }, "close"],
  ["waiting for its password", { phase: "password" }, RUNS_ELSEWHERE, "waiting"],
  ["idle, DayZ not found", null, { running: false, playing: null, missing: true }, "game"],
  ["error, DayZ not found", { phase: "error", error: { title: "DayZ wasn't found", lines: [] } }, { running: false, playing: null, missing: true }, "game"],
])("footer while DayZ runs or isn't there: %s", (_, over, game, kind) => {
  const view = over ? { ...initialJoinView, key: "me", ...over } : initialJoinView;
  expect(drawerFooter(view, "me", null, got(2), playBlock("me", game)).kind).toBe(kind);
});

test("while DayZ runs on another server the drawer says why it can't join and offers to close DayZ first", () => {
  const row = makeRow({ mods: [0], flags: ServerFlags.online | ServerFlags.modded });
  const p = props({ row, game: RUNS_ELSEWHERE });
  const r = render(<ServerDrawer {...p} />);
  const go = r.container.querySelector(".dr-go") as HTMLButtonElement;
  expect([go.disabled, go.textContent, go.title]).toEqual([true, GAME_RUNNING_LABEL, GAME_RUNNING_TITLE]);
  expect(r.container.querySelector(".dr-game")!.textContent).toBe(GAME_RUNNING_TITLE + "Close DayZ");
  fireEvent.click(r.getByText("Close DayZ"));
  r.getByText("Close DayZ? Anything not saved in-game is lost.");
  expect(p.onPlay).not.toHaveBeenCalled();

  // The game's own panel on its server: no second offer, and its Close stays.
  r.rerender(<ServerDrawer {...p} game={{ running: true, playing: row.key }} view={joinOf(row, { phase: "started", gameSeen: true, playing: row.key })} />);
  expect(r.container.querySelector(".dr-game")).toBeNull();
  r.getByText("DayZ is running");
  expect(r.container.querySelector(".dr-go")!.textContent).toBe("Close");
  // Its panel closed while the game runs: the drawer says it is played here.
  r.rerender(<ServerDrawer {...p} game={{ running: true, playing: row.key }} view={{ ...initialJoinView, playing: row.key }} />);
  expect(r.container.querySelector(".dr-go")!.textContent).toBe(PLAYING_LABEL);
  expect(r.container.querySelector(".dr-game")!.textContent).toContain(PLAYING_TITLE);
  // An error that offers to close DayZ itself: the drawer adds none.
  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "error", error: { title: "DayZ is already running", lines: ["x"], game: true } })} />);
  expect(r.getAllByText("Close DayZ")).toHaveLength(1);
  expect(r.container.querySelector(".dr-game")).toBeNull();
  expect((r.container.querySelector(".dr-go") as HTMLButtonElement).disabled).toBe(true);
  // A DayZ no join here started may be on this very server: the drawer doesn't say it isn't.
  r.rerender(<ServerDrawer {...p} game={{ running: true, playing: null }} view={initialJoinView} />);
  expect(r.container.querySelector(".dr-game")!.textContent).toBe(GAME_UNKNOWN_TITLE + "Close DayZ");
  expect((r.container.querySelector(".dr-go") as HTMLButtonElement).disabled).toBe(true);
});

test("without DayZ in any Steam library the drawer says so in place of its Join, and offers nothing of a running game", () => {
  const row = makeRow({ mods: [0], flags: ServerFlags.online | ServerFlags.modded });
  const p = props({ row, game: { running: false, playing: null, missing: true } });
  const r = render(<ServerDrawer {...p} />);
  const go = r.container.querySelector(".dr-go") as HTMLButtonElement;
  expect([go.disabled, go.textContent, go.title]).toEqual([true, DAYZ_MISSING_LABEL, DAYZ_MISSING_TITLE]);
  expect(r.container.querySelector(".dr-game")!.textContent).toBe(DAYZ_MISSING_TITLE);
  expect(r.queryByText("Close DayZ")).toBeNull();
  fireEvent.click(go);
  expect(p.onPlay).not.toHaveBeenCalled();

  // A join that stopped there says it in its panel: the sentence shows once; another error keeps the note.
  const notFound = { title: "DayZ wasn't found", lines: ["DayZ wasn't found in your Steam libraries."], steps: ["Install DayZ in Steam, then press Play again."], noDayz: true };
  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "error", error: notFound })} />);
  expect(r.container.querySelector(".dr-game")).toBeNull();
  expect(r.container.querySelector(".dr")!.textContent!.split("DayZ wasn't found in your Steam libraries.")).toHaveLength(2);
  r.rerender(<ServerDrawer {...p} view={joinOf(row, { phase: "error", error: { title: "Steam couldn't get 1 mod", lines: ["x"] } })} />);
  expect(r.container.querySelector(".dr-game")!.textContent).toBe(DAYZ_MISSING_TITLE);
});

test("the join card under the Players tile reads the players the tile reads", () => {
  // The card was made at the launch with 8 players; the tile shows the live 6.
  const row = makeRow({ players: 6, maxPlayers: 40, queue: 2, flags: ServerFlags.online });
  const r = render(<ServerDrawer {...props({ row, view: joinOf(row, { phase: "started", gameSeen: true, players: "8/40", queue: 0 }) })} />);
  expect(r.container.querySelector(".dr-tile .mono")!.textContent).toBe("6/40 (2)");
  expect(r.container.querySelector(".jp-h .jp-ht")!.textContent).toBe(`${row.name} · 6/40 · 2 in queue`);
});

test("share and copy marks revert after 2.4 s and 1.2 s", async () => {
  const r = render(<ServerDrawer {...props()} />);
  await act(async () => {
    fireEvent.click(r.getByText("Share"));
    fireEvent.click(r.getByTitle("Click to copy"));
  });
  expect(clipboard).toEqual(["https://tarnwick.app/join/192.0.2.7:27016", "192.0.2.7:2302"]);
  r.getByText("Link copied");
  r.getByText("Copied");
  await act(async () => void vi.advanceTimersByTime(1_200));
  r.getByText("192.0.2.7:2302");
  r.getByText("Link copied");
  await act(async () => void vi.advanceTimersByTime(1_200));
  r.getByText("Share");
});

test("the star and the close button", () => {
  const p = props({ favourite: true });
  const r = render(<ServerDrawer {...p} />);
  const star = r.getByTitle("Remove from My servers");
  expect(star.getAttribute("aria-pressed")).toBe("true");
  fireEvent.click(star);
  fireEvent.click(r.getByTitle("Close"));
  fireEvent.click(r.container.querySelector(".dr-back")!);
  expect(p.onFavourite).toHaveBeenCalledTimes(1);
  expect(p.onClose).toHaveBeenCalledTimes(2);
});

test("the owner's gallery: arrows, dots and the full-size viewer, whose Escape goes no further", () => {
  const row = makeRow();
  const profile = {
    servers: [row.key],
    showcase: ["a.jpg", "b.jpg", "c.jpg"],
    captions: [{ title: "Base", text: "Build anywhere." }, null, { title: "", text: "Only text" }],
    links: { discord: "https://discord.example/x", website: "" },
  };
  const r = render(<ServerDrawer {...props({ row, profile })} />);
  const prev = r.getByLabelText("Previous picture") as HTMLButtonElement;
  expect(prev.disabled).toBe(true);
  fireEvent.click(r.getByLabelText("Picture 3"));
  expect((r.getByLabelText("Next picture") as HTMLButtonElement).disabled).toBe(true);
  expect((r.container.querySelector(".gl-strip") as HTMLElement).style.marginLeft).toBe("calc(-2 * (88% + 8px) + 12%)");
  fireEvent.click(r.container.querySelectorAll(".gl-pic")[2]);
  const viewer = r.getByRole("dialog", { name: "Picture" });
  expect(viewer.querySelector(".gl-count")!.textContent).toBe("3 / 3");
  const outside = vi.fn();
  window.addEventListener("keydown", outside);
  fireEvent.keyDown(window, { key: "ArrowLeft" });
  fireEvent.keyDown(window, { key: "Escape" });
  window.removeEventListener("keydown", outside);
  expect(outside).not.toHaveBeenCalled();
  expect(r.queryByRole("dialog", { name: "Picture" })).toBeNull();
  // The picture viewed last is the strip's current one.
  expect(r.container.querySelector(".gl-pic.on .gl-cap")).toBeNull();
  expect((r.container.querySelector(".gl-strip") as HTMLElement).style.marginLeft).toBe("calc(-1 * (88% + 8px))");
  fireEvent.click(r.getByText("Discord"));
  expect(called("open_link")).toEqual([{ url: "https://discord.example/x" }]);
  expect(r.queryByText("Website")).toBeNull();
});
