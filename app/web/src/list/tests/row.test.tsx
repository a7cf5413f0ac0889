// One table row: its cells, marks and buttons, and the join rules shared with the shelf.
import { cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, describe, expect, test, vi } from "vitest";
import { noGame, playBlock, type GameOn } from "../../join/playing";
import { makeRow } from "../../testing/rows";
import { readModsDictionary, ServerFlags, type ServerRow } from "../formats";
import { safeColour } from "../owner";
import { isOffline, joinBlockText, modsSummary, modsToDownload, PINGS_PAUSED, refreshTitle, ServerTableRow, type ServerViewContext } from "../ServerTableRow";
import type { ManualRefresh } from "../store";

const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
const dict = readModsDictionary({ v: 1, id: [11, 22, 33, 44], name: ["A", "B", "C", "D"], size: [1_000_000, 2_000_000, 500_000_000, 0] });

function ctx(over: Partial<ServerViewContext> = {}): ServerViewContext {
  return {
    dict,
    installed: new Set([11, 22]),
    outdated: new Set([22]),
    damaged: new Set(),
    joinKey: null,
    joinPct: null,
    game: noGame,
    favourites: new Set(),
    played: new Map(),
    gameVersion: "1.28.161464",
    now: NOW,
    profiles: new Map(),
    ...over,
  };
}

const handlers = () => ({ onSelect: vi.fn(), onFav: vi.fn(), onRefresh: vi.fn(), onPlay: vi.fn() });

function draw(s: ServerRow, c: ServerViewContext = ctx(), manual?: ManualRefresh, h = handlers()) {
  const r = render(<ServerTableRow s={s} top={104} selected={false} ctx={c} live={0} manual={manual} {...h} />);
  const cell = (cls: string) => r.container.querySelector(`.${cls}`) as HTMLElement;
  return { ...r, cell, h, row: r.container.querySelector(".tr") as HTMLElement };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("join rules", () => {
  test.each<[string, Partial<ServerRow>, { n: number; bytes: number }]>([
    ["missing, outdated and unknown dictionary mods count with their sizes", { mods: [0, 1, 2, 9] }, { n: 3, bytes: 502_000_000 }],
    ["all installed", { mods: [0] }, { n: 0, bytes: 0 }],
    ["mods read from the server count without bytes", { liveMods: [{ id: 11, name: "A" }, { id: 99, name: "X" }, { id: 22, name: "B" }] }, { n: 2, bytes: 0 }],
    ["no mods", {}, { n: 0, bytes: 0 }],
  ])("%s", (_, row, expected) => {
    expect(modsToDownload(makeRow(row), ctx())).toMatchObject({ ...expected, downloads: expected.n });
  });

  test("an installed mod with damaged files counts with its size, as a join fetches it again", () => {
    const damaged = ctx({ damaged: new Set([11]) });
    expect(modsToDownload(makeRow({ mods: [0] }), damaged)).toMatchObject({ n: 1, downloads: 1, bytes: 1_000_000, damaged: 1 });
    expect(modsToDownload(makeRow({ liveMods: [{ id: 11, name: "A" }] }), damaged)).toMatchObject({ n: 1, downloads: 1, bytes: 0, damaged: 1 });
  });

  // The list store leaves removed mods out of the installed ones: 33 is removed with its current
  // files still on disk, 44 removed with its files gone.
  test.each<[string, Partial<ServerRow>, string, string, "down" | "refresh"]>([
    ["kept on disk: subscribed to again, nothing downloads", { mods: [0, 2] }, "1 to subscribe again", "1", "refresh"],
    ["kept beside one to download", { mods: [0, 1, 2] }, "1 to download · 1 to subscribe again", "1", "down"],
    ["files gone: downloaded once subscribed to again", { mods: [0, 3] }, "1 to subscribe again", "1", "down"],
    ["one of each", { mods: [2, 3] }, "2 to subscribe again", "1", "down"],
  ])("a removed mod in the mods cell: %s", (_, row, title, count, icon) => {
    const removed = ctx({ installed: new Set([11]), outdated: new Set(), unsubscribed: new Set([33, 44]), unsubscribedKept: new Set([33]) });
    const mark = draw(makeRow(row), removed).cell("c-mods").querySelector(".need") as HTMLElement;
    expect([mark.title, mark.textContent]).toEqual([title, count]);
    expect(mark.querySelector(`.i-${icon}`)).not.toBeNull();
  });

  test.each<[Partial<ServerRow>, string]>([
    [{ mods: [0, 1] }, "2 mods · 3 MB"],
    [{ mods: [2] }, "1 mod · 500 MB"],
    [{ mods: [0, 3] }, "2 mods"],
    [{ liveMods: [{ id: 1, name: "x" }, { id: 2, name: "y" }] }, "2 mods"],
    [{ flags: ServerFlags.online | ServerFlags.modded }, ""],
    [{}, "Vanilla"],
  ])("mods summary of %j is %j", (row, text) => {
    expect(modsSummary(makeRow(row), dict)).toBe(text);
  });

  test("a version gap blocks the join; an unknown game version never does", () => {
    expect(joinBlockText(makeRow({ version: "1.27.1" }), "1.28.3")).toBe("Can't join: server runs DayZ 1.27");
    expect(joinBlockText(makeRow({ version: "1.27.1" }), null)).toBeNull();
    expect(isOffline(makeRow({ flags: 0 }))).toBe(true);
  });

  test.each<[ManualRefresh | undefined, number, string]>([
    [undefined, 0, "Refresh this server"],
    [{ busy: true, at: NOW - 5_000, ok: true }, 0, "Refreshing…"],
    [{ busy: false, at: 0, ok: true }, 0, "Refresh this server"],
    [{ busy: false, at: NOW, ok: false }, 1_999, "No answer just now"],
    [{ busy: false, at: NOW, ok: true }, 2_000, "Updated 2 s ago"],
    [{ busy: false, at: NOW, ok: true }, 89_999, "Updated 89 s ago"],
    [{ busy: false, at: NOW, ok: false }, 90_000, "No answer 2 min ago"],
    [{ busy: false, at: NOW, ok: true }, 149_000, "Updated 2 min ago"],
    [{ busy: false, at: NOW, ok: true }, 150_000, "Updated 3 min ago"],
  ])("refresh title of %j after %i ms", (rec, after, title) => {
    expect(refreshTitle(rec, NOW + after)).toBe(title);
  });
});

describe("cells", () => {
  test.each<[number | null, string, boolean]>([
    [150, "150", false],
    [151, "151", true],
    [0, "0", false],
    [-1, "—", false],
    [null, "", false],
  ])("ping %s reads %j (red: %s)", (ping, text, red) => {
    const { cell } = draw(makeRow({ ping }));
    expect(cell("c-ping").textContent).toBe(text);
    expect(cell("c-ping").querySelector(".bad") !== null).toBe(red);
  });

  test("a failed manual refresh reads No answer for 3 s; a good one marks its figures fresh for 0.6 s", () => {
    vi.useFakeTimers({ now: NOW + 2_999, toFake: ["Date"] });
    const { cell, rerender } = draw(makeRow({ ping: 40 }), ctx(), { busy: false, at: NOW, ok: false });
    expect(cell("c-ping").textContent).toBe("No answer");
    expect(cell("c-ping").querySelector('[role="status"]')).not.toBeNull();
    vi.setSystemTime(NOW + 3_000);
    rerender(<ServerTableRow s={makeRow({ ping: 40 })} top={0} selected={false} ctx={ctx()} live={1} manual={{ busy: false, at: NOW, ok: false }} {...handlers()} />);
    expect(cell("c-ping").textContent).toBe("40");
    vi.setSystemTime(NOW + 599);
    rerender(<ServerTableRow s={makeRow({ ping: 40 })} top={0} selected={false} ctx={ctx()} live={2} manual={{ busy: false, at: NOW, ok: true }} {...handlers()} />);
    expect(cell("c-ping").querySelector(".fresh")).not.toBeNull();
    expect(cell("c-pl").querySelector(".fresh")).not.toBeNull();
  });

  test("time and speed, played age, map, players with queue", () => {
    const s = makeRow({ time: 600, timeAt: NOW, dayAccel: 2.5, players: 58, maxPlayers: 60, queue: 4, mapLabel: "Livonia" });
    const { cell } = draw(s, ctx({ played: new Map([[s.key, NOW - 3 * 3_600_000]]) }));
    expect(cell("c-time").textContent).toBe("10:00×2.5");
    expect(cell("c-played").textContent).toBe("3 hours ago");
    expect(cell("c-map").textContent).toBe("Livonia");
    expect(cell("c-pl").textContent).toBe("58/60 (4)");
    expect(cell("c-pl").querySelector(".queue")!.getAttribute("title")).toBe("4 in queue");
  });

  test.each<[Partial<ServerRow>, string]>([
    [{ time: 60, timeAt: NOW, dayAccel: 1 }, "01:00×1"],
    [{ time: 60, timeAt: NOW, dayAccel: 0 }, "01:00"],
    [{ time: -1 }, ""],
    [{ players: 3, maxPlayers: 40, queue: 0 }, "3/40"],
  ])("%j", (row, text) => {
    const { cell } = draw(makeRow(row));
    expect((row.players !== undefined ? cell("c-pl") : cell("c-time")).textContent).toBe(text);
  });

  test("an offline server reads Offline only, at half opacity", () => {
    const { cell, row } = draw(makeRow({ flags: 0, queue: 5 }));
    expect(cell("c-pl").textContent).toBe("Offline");
    expect(row.classList.contains("is-off")).toBe(true);
  });

  test("mods cell: count with a check when all are installed, a down arrow and count otherwise, or Modded/Vanilla", () => {
    expect(draw(makeRow({ mods: [0] })).cell("c-mods").querySelector('[title="All installed"]')).not.toBeNull();
    cleanup();
    const need = draw(makeRow({ mods: [0, 1, 2] })).cell("c-mods");
    expect(need.textContent).toBe("32");
    expect(need.querySelector('[title="2 to download"]')).not.toBeNull();
    cleanup();
    const live = draw(makeRow({ liveMods: [{ id: 5, name: "x" }] }));
    expect(live.cell("c-mods").querySelector('[title="1 to download"]')).not.toBeNull();
    expect(live.cell("nm2").textContent).toBe(`${live.row.querySelector(".mono")!.textContent}·1 mod`);
    cleanup();
    expect(draw(makeRow({ flags: ServerFlags.online | ServerFlags.modded })).cell("c-mods").textContent).toBe("Modded");
    cleanup();
    const vanilla = draw(makeRow({ flags: ServerFlags.online }));
    expect(vanilla.cell("c-mods").textContent).toBe("Vanilla");
    expect(vanilla.cell("nm2").textContent).toContain("Vanilla");
  });

  test("name cell: flag, name, address with the game port, version gap in red, mods text", () => {
    const s = makeRow({ name: "Grey Ridge", ip: "192.0.2.22", gamePort: 2402, country: "gb", version: "1.27.1", mods: [0, 1] });
    const { cell } = draw(s);
    expect(cell("nm1").querySelector('[role="img"]')!.getAttribute("aria-label")).toBe("Server Location: United Kingdom");
    expect(cell("nm2").textContent).toBe("192.0.2.22:2402·DayZ 1.27·2 mods · 3 MB");
    expect(cell("gap").getAttribute("title")).toBe("This server runs DayZ 1.27; you have 1.28.");
    cleanup();
    expect(draw(makeRow({ country: "XX" })).cell("nm1").querySelector(".flag")).toBeNull();
  });
});

describe("buttons", () => {
  test("star, info, refresh and join call their own handler only; a row click selects", () => {
    const s = makeRow();
    const { row, h, getByTitle } = draw(s);
    fireEvent.click(getByTitle("Add to My servers"));
    fireEvent.click(getByTitle("Details"));
    fireEvent.click(getByTitle("Refresh this server"));
    fireEvent.click(getByTitle("Join"));
    expect(h.onFav.mock.calls).toEqual([[s.key]]);
    expect(h.onSelect.mock.calls).toEqual([[s.key]]);
    expect(h.onRefresh.mock.calls).toEqual([[s.key]]);
    expect(h.onPlay.mock.calls).toEqual([[s.key]]);
    fireEvent.click(row);
    expect(h.onSelect).toHaveBeenCalledTimes(2);
    expect(row.style.transform).toBe("translateY(104px)");
  });

  test("a blocked join and a download in progress open the drawer instead of joining", () => {
    const blocked = draw(makeRow({ version: "1.27.1" }));
    const blk = blocked.container.querySelector(".play.blk") as HTMLElement;
    expect(blk.title).toBe("This server runs DayZ 1.27; you have 1.28.");
    fireEvent.click(blk);
    expect(blocked.h.onSelect).toHaveBeenCalled();
    expect(blocked.h.onPlay).not.toHaveBeenCalled();
    cleanup();
    const s = makeRow({ version: "1.27.1" });
    const dl = draw(s, ctx({ joinKey: s.key, joinPct: 42 }));
    const btn = dl.container.querySelector(".play.dlp") as HTMLElement;
    expect(btn.title).toBe("Downloading mods · 42%");
    expect(btn.textContent).toBe("42%");
    expect(dl.row.classList.contains("is-dl")).toBe(true);
    cleanup();
    // Without a known game version every join is a plain Join.
    expect(draw(makeRow({ version: "1.27.1" }), ctx({ gameVersion: null })).container.querySelector(".play")!.className).toBe("play");
  });

  // The refresh: none on the played row, off while DayZ runs (live queries rest), else on.
  test.each<[string, (k: string) => GameOn, string, string, "none" | "off" | "on"]>([
    ["DayZ runs on it", (k) => ({ running: true, playing: k }), "play now", "Playing", "none"],
    ["DayZ is being started on it", (k) => ({ running: false, playing: k }), "play now", "Starting", "none"],
    ["DayZ runs elsewhere", () => ({ running: true, playing: "203.0.113.9:27016" }), "play off", "", "off"],
    ["DayZ runs, not started here", () => ({ running: true, playing: null }), "play off", "", "off"],
    ["DayZ is being started for another server", () => ({ running: false, playing: "203.0.113.9:27016" }), "play off", "", "on"],
  ])("%s: the row's button starts no join, says why and opens the drawer", (_, game, cls, text, refresh) => {
    const s = makeRow({ mods: [2] });
    const r = draw(s, ctx({ game: game(s.key) }));
    const btn = r.container.querySelector(".c-act .play") as HTMLElement;
    expect(btn.className).toBe(cls);
    expect(btn.textContent).toBe(text);
    expect(btn.title).toBe(playBlock(s.key, game(s.key))!.title);
    expect(r.container.querySelector('[aria-label="Join"]')).toBeNull();
    fireEvent.click(btn);
    expect(r.h.onPlay).not.toHaveBeenCalled();
    expect(r.h.onSelect.mock.calls).toEqual([[s.key]]);
    const rf = r.container.querySelector(".rf") as HTMLButtonElement | null;
    expect(rf ? (rf.disabled ? "off" : "on") : "none").toBe(refresh);
    if (rf?.disabled) expect(rf.title).toBe(PINGS_PAUSED);
    if (rf) fireEvent.click(rf);
    expect(r.h.onRefresh).toHaveBeenCalledTimes(refresh === "on" ? 1 : 0);
  });

  test("a busy refresh spins; the title is worked out again when the pointer enters", () => {
    vi.useFakeTimers({ now: NOW, toFake: ["Date"] });
    const busy = draw(makeRow(), ctx(), { busy: true, at: 0, ok: true });
    const rf = busy.container.querySelector(".rf") as HTMLElement;
    expect(rf.className).toBe("rf busy");
    expect(rf.getAttribute("aria-busy")).toBe("true");
    cleanup();
    const done = draw(makeRow(), ctx(), { busy: false, at: NOW, ok: true });
    const btn = done.container.querySelector(".rf") as HTMLElement;
    expect(btn.title).toBe("Updated just now");
    vi.setSystemTime(NOW + 30_000);
    fireEvent.pointerEnter(btn);
    expect(btn.title).toBe("Updated 30 s ago");
  });
});

describe("owner profiles", () => {
  test.each([
    ["#f2a65e", "#f2a65e"],
    ["rgb(10, 20, 30)", "rgb(10, 20, 30)"],
    ["hsl(120deg 50% 40% / 0.5)", "hsl(120deg 50% 40% / 0.5)"],
    ["teal", "teal"],
    ["red; background: url(https://x)", null],
    ["url(https://example.org/a.png)", null],
    ["expression(alert(1))", null],
    ["#12345", null],
    [5, null],
  ])("colour %j is %j", (value, ok) => {
    expect(safeColour(value)).toBe(ok);
  });

  test("a profile outlines the row in its checked colour and shows its pictures", () => {
    const s = makeRow();
    const profiles = new Map([[s.key, { servers: [s.key], color: "#ff0000", logo: "logo.png", banner: "b.png" }]]);
    const { row } = draw(s, ctx({ profiles }));
    expect(row.classList.contains("is-pro")).toBe(true);
    expect(row.style.getPropertyValue("--pro")).toBe("#ff0000");
    expect(row.querySelector(".tr-logo")!.getAttribute("src")).toBe("logo.png");
    expect(row.querySelector(".tr-ban")!.getAttribute("loading")).toBe("lazy");
    cleanup();
    const bad = new Map([[s.key, { servers: [s.key], color: "red;color:blue" }]]);
    const other = draw(s, ctx({ profiles: bad }));
    expect(other.row.classList.contains("is-pro")).toBe(true);
    expect(other.row.style.getPropertyValue("--pro")).toBe("");
  });
});
