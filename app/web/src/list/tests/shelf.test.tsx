// The My servers shelf: card status and join texts, the recent strip, reordering and what it reports.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { REPAIR_AND_JOIN } from "../../join/mods";
import { GAME_RUNNING_LABEL, GAME_RUNNING_TITLE, GAME_UNKNOWN_TITLE, noGame, PLAYING_LABEL, PLAYING_TITLE } from "../../join/playing";
import { makeRow } from "../../testing/rows";
import { tick } from "../../testing/time";
import { readModsDictionary, ServerFlags, type ServerRow } from "../formats";
import { isShelfDay, moveFavourite, MyServersShelf, shelfJoinState, shelfStatus, type ShelfProps } from "../MyServersShelf";
import type { ServerViewContext } from "../ServerTableRow";

const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
const dict = readModsDictionary({ v: 1, id: [11, 22], name: ["A", "B"], size: [1_500_000_000, 0] });
const ctx = (over: Partial<ServerViewContext> = {}): ServerViewContext => ({
  dict,
  installed: new Set([11]),
  outdated: new Set(),
  damaged: new Set(),
  joinKey: null,
  joinPct: null,
  game: noGame,
  favourites: new Set(),
  played: new Map(),
  gameVersion: "1.28.1",
  now: NOW,
  profiles: new Map(),
  ...over,
});

describe("card rules", () => {
  test.each<[ServerRow | undefined, string, string]>([
    [undefined, "Not listed", "bad"],
    [makeRow({ flags: 0 }), "Offline", "bad"],
    [makeRow({ players: 60, maxPlayers: 60, queue: 12 }), "Full · 12 in queue", "warn"],
    [makeRow({ players: 60, maxPlayers: 60 }), "Full", "warn"],
    [makeRow({ players: 0, maxPlayers: 0 }), "Online", "ok"],
    [makeRow({ players: 3, maxPlayers: 60 }), "Online", "ok"],
  ])("status %#: %s", (s, text, tone) => {
    expect(shelfStatus(s)).toEqual({ text, tone });
  });

  test.each<[string, ServerRow | undefined, Partial<ServerViewContext>, [string, boolean, string | null]]>([
    ["not listed", undefined, {}, ["Not listed", true, "It's been down for over a day, or it changed address."]],
    ["downloading", makeRow({ key: "k:1" }), { joinKey: "k:1", joinPct: 37 }, ["37%", true, null]],
    ["another version", makeRow({ version: "1.27.5" }), {}, ["Needs DayZ 1.27", true, "Can't join: server runs DayZ 1.27"]],
    ["missing mods with sizes", makeRow({ mods: [0] }), { installed: new Set() }, ["Get 1.5 GB + Join", false, null]],
    ["missing mods without sizes", makeRow({ mods: [1] }), {}, ["Get mods + Join", false, null]],
    ["mods read from the server", makeRow({ liveMods: [{ id: 99, name: "x" }] }), {}, ["Get mods + Join", false, null]],
    // Removed by the player (the list store leaves them out of the installed ones): subscribed to
    // again, and downloaded unless Steam keeps its current files.
    ["a removed mod kept on disk", makeRow({ mods: [0] }), { installed: new Set(), unsubscribed: new Set([11]), unsubscribedKept: new Set([11]) },
      ["Subscribe + Join", false, "You removed a mod this server needs: joining subscribes to it again"]],
    ["a removed mod whose files are gone", makeRow({ mods: [0] }), { installed: new Set(), unsubscribed: new Set([11]) }, ["Get 1.5 GB + Join", false, null]],
    // Damaged: fetched again like a missing mod, until Steam has declined it; then a join repairs it.
    ["a damaged mod", makeRow({ mods: [0] }), { damaged: new Set([11]) }, ["Get 1.5 GB + Join", false, null]],
    ["a damaged mod Steam declined", makeRow({ mods: [0, 1] }), { damaged: new Set([11]), toRepair: [11] }, [REPAIR_AND_JOIN, false, null]],
    ["a damaged mod Steam declined, of another server", makeRow({ mods: [1] }), { toRepair: [11] }, ["Get mods + Join", false, null]],
    ["all installed, full", makeRow({ mods: [0], players: 60, maxPlayers: 60 }), {}, ["Join queue", false, null]],
    ["all installed", makeRow({ mods: [0] }), {}, ["Join", false, null]],
    ["offline stays joinable", makeRow({ flags: 0 }), {}, ["Join", false, null]],
    ["DayZ runs on it", makeRow({ key: "k:2" }), { game: { running: true, playing: "k:2" } }, [PLAYING_LABEL, true, PLAYING_TITLE]],
    ["DayZ runs elsewhere", makeRow({ mods: [0] }), { game: { running: true, playing: "k:9" } }, [GAME_RUNNING_LABEL, true, GAME_RUNNING_TITLE]],
    ["DayZ runs, started outside", makeRow(), { game: { running: true, playing: null } }, [GAME_RUNNING_LABEL, true, GAME_UNKNOWN_TITLE]],
  ])("join button: %s", (_, s, over, [text, disabled, title]) => {
    expect(shelfJoinState(s, ctx(over))).toEqual({ text, disabled, title });
  });

  test.each([
    [20 * 60 + 30, true],
    [21 * 60, false],
    [5 * 60 + 59, false],
    [6 * 60, true],
  ])("minute %i is day: %s", (m, day) => {
    expect(isShelfDay(m)).toBe(day);
  });

  test.each([
    ["A", 2, ["B", "C", "A", "D"]],
    ["D", 1, ["A", "D", "B", "C"]],
    ["B", 1, ["A", "B", "C", "D"]],
    ["A", 99, ["B", "C", "D", "A"]],
    ["C", -3, ["C", "A", "B", "D"]],
  ])("moving %s to %i", (key, index, expected) => {
    expect(moveFavourite(["A", "B", "C", "D"], key, index)).toEqual(expected);
  });

  test("every copy of the moved key goes", () => {
    expect(moveFavourite(["A", "B", "A", "C"], "A", 1)).toEqual(["B", "A", "C"]);
  });
});

// ---- the view ----

function props(rows: ServerRow[], over: Partial<ShelfProps> = {}): ShelfProps {
  const byKey = new Map(rows.map((r) => [r.key, r]));
  return {
    favourites: rows.map((r) => r.key),
    recent: [],
    byKey: (k) => byKey.get(k),
    nameOf: (k) => k,
    ctx: ctx(),
    tabs: null,
    onVisible: vi.fn(),
    onDetails: vi.fn(),
    onPlay: vi.fn(),
    onSetServers: vi.fn(),
    onBrowse: vi.fn(),
    onDirect: vi.fn(),
    now: NOW,
    listReady: true,
    onFirstRows: vi.fn(),
    ...over,
  };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["setInterval", "clearInterval", "Date"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const history = (keys: string[]) => keys.map((key, n) => ({ key, name: `Recent ${n} | EU`, at: NOW - (n + 1) * 3_600_000 }));

describe("shelf", () => {
  test("cards: status, name parts, info line with day or night, ping and meter; the header counts online favourites only", () => {
    const up = makeRow({ name: "Grey Ridge | Livonia | Traders", players: 30, maxPlayers: 60, mapLabel: "Livonia", time: 20 * 60 + 30, timeAt: NOW, ping: 44 });
    const down = makeRow({ flags: 0, players: 9, mapLabel: "Chernarus" });
    const recentRow = makeRow({ players: 500 });
    const p = props([up, down], { favourites: [up.key, down.key, "198.51.100.9:27016"], nameOf: () => "Saved name", recent: history([recentRow.key]) });
    const r = render(<MyServersShelf {...p} byKey={(k) => (k === recentRow.key ? recentRow : p.byKey(k))} />);
    const cards = [...r.container.querySelectorAll(".card")] as HTMLElement[];
    expect(cards.map((c) => c.querySelector(".chip")!.textContent)).toEqual(["Online", "Offline", "Not listed"]);
    expect(cards.map((c) => c.className)).toEqual(["card t-ok", "card t-bad", "card t-bad"]);
    expect(cards[0].querySelector(".card-n1")!.textContent).toBe("Grey Ridge");
    expect(cards[0].querySelector(".card-n2")!.textContent).toBe("Livonia | Traders");
    expect(cards[0].querySelector(".card-info")!.textContent).toBe("30/60 players · LivoniaDay 20:30 · 44 ms");
    expect((cards[0].querySelector(".meter-f") as HTMLElement).style.width).toBe("50%");
    expect(cards[1].querySelector(".card-info")!.textContent).toBe("Down right now · Chernarus");
    expect((cards[1].querySelector(".meter-f") as HTMLElement).style.width).toBe("0%");
    expect(cards[2].querySelector(".card-info")!.textContent).toBe("Not on the list right now");
    expect(cards[2].querySelector(".card-n1")!.textContent).toBe("Saved name");
    expect((cards[2].querySelector(".card-pic") as HTMLButtonElement).disabled).toBe(true);
    expect((cards[2].querySelector(".card-join") as HTMLButtonElement).disabled).toBe(true);
    expect(r.container.querySelector(".po-n")!.textContent).toBe("30");
  });

  // A recent server played now isn't a favourite: the header totals only what it can sum.
  test.each<[string, () => { rows: ServerRow[]; favourites?: string[] }, string | null]>([
    ["nothing starred", () => ({ rows: [] }), null],
    ["starred servers all down or off the list", () => ({ rows: [makeRow({ flags: 0, players: 9 })], favourites: ["198.51.100.9:27016"] }), null],
    ["one starred server up, empty", () => ({ rows: [makeRow({ players: 0 }), makeRow({ flags: 0, players: 9 })] }), "0"],
  ])("header with %s: its live total", (_, given, total) => {
    const { rows, favourites } = given();
    const p = props(rows, { recent: history([makeRow({ players: 15 }).key]) });
    const r = render(<MyServersShelf {...p} favourites={favourites ? [...p.favourites, ...favourites] : p.favourites} />);
    expect(r.container.querySelector(".po-n")?.textContent ?? null).toBe(total);
    expect(r.container.querySelector(".lp-h")!.textContent!.includes("players online")).toBe(total !== null);
  });

  test("recent strip: four pills, Show all, expanded heading; favourites never show as pills", () => {
    const recent = history(["a:1", "b:1", "c:1", "d:1", "e:1", "f:1"]);
    const p = props([], { favourites: ["b:1"], recent });
    const r = render(<MyServersShelf {...p} />);
    const pills = () => [...r.container.querySelectorAll(".pill-n")].map((e) => e.textContent);
    expect(r.container.querySelector(".recent-h")!.textContent).toBe("Played recently");
    expect(pills()).toEqual(["Recent 0", "Recent 2", "Recent 3", "Recent 4"]);
    expect((r.container.querySelector(".pill-b") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(r.getByText("Show all 5"));
    expect(pills()).toHaveLength(5);
    expect(r.container.querySelector(".recent-h")!.textContent).toBe("Played on");
    r.getByText("Show less");
    fireEvent.click(r.container.querySelectorAll(".pill-star")[1]);
    expect(p.onSetServers).toHaveBeenCalledWith(["b:1", "c:1"]);
  });

  test("live keys: favourites then shown recent servers, at once and every 15 s; again at once when they change", async () => {
    const p = props([], { favourites: ["f:1"], recent: history(["r:1", "r:2", "r:3", "r:4", "r:5"]) });
    const r = render(<MyServersShelf {...p} />);
    expect(p.onVisible).toHaveBeenCalledWith(["f:1", "r:1", "r:2", "r:3", "r:4"]);
    await tick(14_999);
    expect(p.onVisible).toHaveBeenCalledTimes(1);
    await tick(1);
    expect(p.onVisible).toHaveBeenCalledTimes(2);
    // Starring a pill moves it to the wall and brings the fifth recent server into view.
    r.rerender(<MyServersShelf {...p} favourites={["f:1", "r:2"]} />);
    expect(p.onVisible).toHaveBeenCalledTimes(3);
    expect((p.onVisible as ReturnType<typeof vi.fn>).mock.calls[2][0]).toEqual(["f:1", "r:2", "r:1", "r:3", "r:4", "r:5"]);
    // The same keys in a new list are no change.
    r.rerender(<MyServersShelf {...p} favourites={["f:1", "r:2"]} />);
    expect(p.onVisible).toHaveBeenCalledTimes(3);
    act(() => r.unmount());
    await tick(60_000);
    expect(p.onVisible).toHaveBeenCalledTimes(3);
  });

  test("with nothing starred or played: only the header and the add tile, and an empty report", () => {
    const p = props([]);
    const r = render(<MyServersShelf {...p} />);
    expect(r.container.querySelector(".recent")).toBeNull();
    expect(r.container.querySelectorAll(".card")).toHaveLength(0);
    fireEvent.click(r.getByText("All servers"));
    fireEvent.click(r.getByText("Direct connect"));
    expect(p.onBrowse).toHaveBeenCalled();
    expect(p.onDirect).toHaveBeenCalled();
    expect(p.onVisible).toHaveBeenCalledWith([]);
  });

  test("dragging a card onto another reorders; dropping on itself changes nothing; remove and join act on the card", () => {
    const rows = ["A", "B", "C", "D"].map((name) => makeRow({ name }));
    const p = props(rows);
    const r = render(<MyServersShelf {...p} />);
    const card = (i: number) => r.container.querySelectorAll(".card")[i] as HTMLElement;
    const transfer = { setData: vi.fn() };
    let effect = "";
    const seen = (e: Event) => (effect = (e as DragEvent).dataTransfer!.effectAllowed);
    document.addEventListener("dragstart", seen);
    fireEvent.dragStart(card(0), { dataTransfer: transfer });
    document.removeEventListener("dragstart", seen);
    expect(transfer.setData).toHaveBeenCalledWith("text/plain", rows[0].key);
    expect(effect).toBe("move");
    expect(card(0).classList.contains("drag")).toBe(true);
    fireEvent.dragOver(card(2));
    expect(card(2).classList.contains("over")).toBe(true);
    fireEvent.drop(card(2));
    expect(p.onSetServers).toHaveBeenLastCalledWith([rows[1].key, rows[2].key, rows[0].key, rows[3].key]);
    expect(card(2).classList.contains("over")).toBe(false);

    fireEvent.dragStart(card(1), { dataTransfer: transfer });
    fireEvent.drop(card(1));
    expect(p.onSetServers).toHaveBeenLastCalledWith(rows.map((s) => s.key));
    // A drop without a drag of a card does nothing.
    fireEvent.drop(card(3));
    expect(p.onSetServers).toHaveBeenCalledTimes(2);

    fireEvent.click(card(3).querySelector(".card-star")!);
    expect(p.onSetServers).toHaveBeenLastCalledWith(rows.slice(0, 3).map((s) => s.key));
    fireEvent.click(card(3).querySelector(".card-join")!);
    fireEvent.click(card(3).querySelector(".card-pic")!);
    expect(p.onPlay).toHaveBeenCalledWith(rows[3].key);
    expect(p.onDetails).toHaveBeenCalledWith(rows[3].key);
  });

  test("the first rows are told once, on the frame after the cards show with the list behind them", async () => {
    vi.useFakeTimers({ now: NOW, toFake: ["setInterval", "clearInterval", "setTimeout", "clearTimeout", "Date", "requestAnimationFrame"] });
    const s = makeRow();
    const p = props([s], { listReady: false });
    const r = render(<MyServersShelf {...p} />);
    await tick(50);
    expect(p.onFirstRows).not.toHaveBeenCalled();
    r.rerender(<MyServersShelf {...p} listReady />);
    expect(p.onFirstRows).not.toHaveBeenCalled();
    await tick(50);
    expect(p.onFirstRows).toHaveBeenCalledTimes(1);
    r.rerender(<MyServersShelf {...p} favourites={[]} listReady />);
    await tick(50);
    expect(p.onFirstRows).toHaveBeenCalledTimes(1);
  });

  test("an owner's colour and art reach the card only when the colour is a plain colour", () => {
    const s = makeRow({ flags: ServerFlags.online });
    const profiles = new Map([[s.key, { servers: [s.key], color: "#00ff00", art: "art.png" }]]);
    const r = render(<MyServersShelf {...props([s], { ctx: ctx({ profiles }) })} />);
    const card = r.container.querySelector(".card") as HTMLElement;
    expect(card.style.borderColor).toBe("#00ff00");
    expect(card.querySelector(".card-img")!.getAttribute("src")).toBe("art.png");
  });
});
