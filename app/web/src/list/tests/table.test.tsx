// The server table: the drawn window of rows, what it reports, its header, banners and empty texts.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { noGame } from "../../join/playing";
import { makeRow } from "../../testing/rows";
import { tick } from "../../testing/time";
import { emptyDictionary, ServerFlags, type ServerRow } from "../formats";
import { offlineText, ServerTable, type ServerTableProps } from "../ServerTable";
import type { ServerViewContext } from "../ServerTableRow";

const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
const ctx: ServerViewContext = {
  dict: emptyDictionary,
  installed: new Set(),
  outdated: new Set(),
  damaged: new Set(),
  joinKey: null,
  joinPct: null,
  game: noGame,
  favourites: new Set(),
  played: new Map(),
  gameVersion: null,
  now: NOW,
  profiles: new Map(),
};

function props(servers: ServerRow[], over: Partial<ServerTableProps> = {}): ServerTableProps {
  return {
    servers,
    rows: servers.map((_, i) => i),
    pinned: 0,
    featured: [],
    ctx,
    sort: { key: "players", desc: true },
    selectedKey: null,
    live: 0,
    manual: new Map(),
    note: null,
    offline: null,
    update: null,
    now: NOW,
    scrollKey: "a",
    tabs: null,
    onSort: vi.fn(),
    onSelect: vi.fn(),
    onFav: vi.fn(),
    onRefresh: vi.fn(),
    onRefreshAll: vi.fn(),
    onPlay: vi.fn(),
    onVisible: vi.fn(),
    onFirstRows: vi.fn(),
    onRetry: vi.fn(),
    onUpdate: vi.fn(),
    onPromote: vi.fn(),
    ...over,
  };
}

const many = (n: number) => Array.from({ length: n }, (_, i) => makeRow({ name: `S${i}`, players: i }));
const bodyRows = (c: Element) => [...c.querySelectorAll(".tbody .tr")].map((r) => r.querySelector(".nm")!.textContent);

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame"] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** Scrolls the table's body as the player would. */
function scrollTo(c: Element, top: number) {
  const body = c.querySelector(".tbody") as HTMLElement;
  body.scrollTop = top;
  fireEvent.scroll(body);
}

describe("virtual body", () => {
  test("only the rows on screen and six more each side exist, placed by their offset in a tall spacer", async () => {
    const servers = many(1000);
    const r = render(<ServerTable {...props(servers)} />);
    // Before a measurement: 800 px at 52 px a row, so rows 0..15 plus six.
    expect(bodyRows(r.container)).toHaveLength(22);
    expect((r.container.querySelector(".spacer") as HTMLElement).style.height).toBe(`${1000 * 52}px`);
    await act(() => scrollTo(r.container, 52 * 100 + 10));
    const names = bodyRows(r.container);
    expect(names[0]).toBe("S94");
    expect(names.at(-1)).toBe("S121");
    const first = r.container.querySelector(".tbody .tr") as HTMLElement;
    expect(first.style.transform).toBe(`translateY(${94 * 52}px)`);
  });

  test("visible keys: the featured first, then the rows on screen, reported once 250 ms after scrolling stops", async () => {
    const servers = many(200);
    const p = props(servers, { featured: [servers[150], servers[3]] });
    const r = render(<ServerTable {...p} />);
    await tick(100);
    await act(() => scrollTo(r.container, 52 * 20));
    await tick(200);
    await act(() => scrollTo(r.container, 52 * 40));
    await tick(249);
    expect(p.onVisible).not.toHaveBeenCalled();
    await tick(1);
    expect(p.onVisible).toHaveBeenCalledTimes(1);
    const keys = (p.onVisible as ReturnType<typeof vi.fn>).mock.calls[0][0];
    expect(keys.slice(0, 2)).toEqual([servers[150].key, servers[3].key]);
    expect(keys.slice(2)).toEqual(servers.slice(40, 40 + Math.ceil(800 / 52)).map((s) => s.key));
  });

  test("the first rows are told once, on the next frame, when there are any", async () => {
    const p = props([]);
    const r = render(<ServerTable {...p} />);
    await tick(50);
    expect(p.onFirstRows).not.toHaveBeenCalled();
    const servers = many(3);
    r.rerender(<ServerTable {...p} servers={servers} rows={[0, 1, 2]} />);
    expect(p.onFirstRows).not.toHaveBeenCalled();
    await tick(20);
    r.rerender(<ServerTable {...p} servers={servers} rows={[1]} />);
    r.rerender(<ServerTable {...p} servers={servers} rows={[0, 2]} />);
    await tick(20);
    expect(p.onFirstRows).toHaveBeenCalledTimes(1);
  });

  test("the first rows are told on the frame after the one that draws them, even when the table is drawn again first", async () => {
    for (const drawnAgain of [false, true]) {
      const p = props([]);
      const r = render(<ServerTable {...p} />);
      await tick(50);
      const servers = many(3);
      r.rerender(<ServerTable {...p} servers={servers} rows={[0, 1, 2]} />);
      if (drawnAgain) r.rerender(<ServerTable {...p} servers={servers} rows={[0, 1, 2]} live={1} />);
      await tick(16);
      expect(p.onFirstRows).not.toHaveBeenCalled();
      await tick(16);
      expect(p.onFirstRows).toHaveBeenCalledTimes(1);
      cleanup();
    }
  });

  test("a new scroll key goes back to the top", async () => {
    const p = props(many(300));
    const r = render(<ServerTable {...p} />);
    await act(() => scrollTo(r.container, 52 * 100));
    expect(bodyRows(r.container)[0]).toBe("S94");
    r.rerender(<ServerTable {...p} scrollKey="b" />);
    expect((r.container.querySelector(".tbody") as HTMLElement).scrollTop).toBe(0);
    expect(bodyRows(r.container)[0]).toBe("S0");
  });

  test("the divider stands after the pinned favourites, and not at all without them", () => {
    const servers = many(5);
    const r = render(<ServerTable {...props(servers, { pinned: 2 })} />);
    expect((r.container.querySelector(".pin-line") as HTMLElement).style.transform).toBe("translateY(104px)");
    r.rerender(<ServerTable {...props(servers)} />);
    expect(r.container.querySelector(".pin-line")).toBeNull();
  });
});

describe("header", () => {
  test("players online sum every shown row, offline ones included", () => {
    const servers = [makeRow({ players: 1234 }), makeRow({ players: 1000, flags: 0 }), makeRow({ players: 7 })];
    const r = render(<ServerTable {...props(servers, { rows: [0, 1] })} />);
    expect(r.container.querySelector(".po")!.textContent).toBe("2,234Liveplayers online");
    r.rerender(<ServerTable {...props(servers, { rows: [2] })} />);
    expect(r.container.querySelector(".po-n")!.textContent).toBe("7");
    r.rerender(<ServerTable {...props([makeRow({ players: 1 })])} />);
    expect(r.container.querySelector(".po-t")!.textContent).toBe("player online");
  });

  test("sorting: the sorted column flips its direction; another column starts in its own first direction", () => {
    const p = props(many(2), { sort: { key: "players", desc: true } });
    const r = render(<ServerTable {...p} />);
    const header = (label: string) => r.getByRole("columnheader", { name: label });
    expect(header("Players").getAttribute("aria-sort")).toBe("descending");
    expect(header("Ping").getAttribute("aria-sort")).toBe("none");
    fireEvent.click(header("Players"));
    fireEvent.click(header("Played"));
    fireEvent.click(header("Name"));
    expect((p.onSort as ReturnType<typeof vi.fn>).mock.calls).toEqual([
      [{ key: "players", desc: false }],
      [{ key: "played", desc: true }],
      [{ key: "name", desc: false }],
    ]);
    r.rerender(<ServerTable {...p} sort={{ key: "name", desc: false }} />);
    expect(header("Name").getAttribute("aria-sort")).toBe("ascending");
    expect(header("Name").querySelector(".i-sort")!.classList.contains("asc")).toBe(true);
  });

  test("the Refresh button refreshes everything; the note shows with its role", () => {
    const p = props(many(1), { note: "Sample list (development)" });
    const r = render(<ServerTable {...p} />);
    fireEvent.click(r.getByTitle("Refresh"));
    expect(p.onRefreshAll).toHaveBeenCalled();
    expect(r.container.querySelector(".lp-h .stale")!.textContent).toBe("Sample list (development)");
  });
});

describe("featured block", () => {
  test("featured servers show as rows above the list, stay in it, and link to promotion by click or key", () => {
    const servers = many(4);
    const p = props(servers, { featured: [servers[2]], selectedKey: servers[2].key, rows: [] });
    const r = render(<ServerTable {...p} />);
    const block = r.getByRole("rowgroup", { name: "Featured servers" });
    expect(block.querySelectorAll(".tr")).toHaveLength(1);
    expect(block.querySelector(".tr")!.classList.contains("is-sel")).toBe(true);
    // No row passes the filters: the block still shows above the empty text.
    expect(r.getByText("No servers match these filters.")).toBeTruthy();
    expect(r.container.querySelector(".po-n")!.textContent).toBe("0");
    const link = r.getByText("Feature your server");
    fireEvent.keyDown(link, { key: "Enter" });
    fireEvent.click(link);
    expect(p.onPromote).toHaveBeenCalledTimes(2);
  });
});

describe("offline and empty", () => {
  test.each([
    [0, "Can't reach Tarnwick — reconnecting…"],
    [NOW - 30_000, "Showing saved list from 1 min ago — reconnecting…"],
    [NOW - 119 * 60_000, "Showing saved list from 119 min ago — reconnecting…"],
    [NOW - 120 * 60_000, "Showing saved list from 2 hours ago — reconnecting…"],
    [NOW - 3 * 86_400_000, "Showing saved list from 3 days ago — reconnecting…"],
  ])("since %i: %s", (since, text) => {
    expect(offlineText(since, NOW)).toBe(text);
  });

  test("offline: the banner with Retry now, dimmed figures, and the empty text while nothing is saved", () => {
    const p = props([], { offline: { since: 0 }, update: "0.2.0" });
    const r = render(<ServerTable {...p} />);
    expect(r.getByRole("status", { name: "" }).textContent).toContain("Can't reach Tarnwick — reconnecting…");
    expect(r.container.querySelector(".lp")!.classList.contains("stale")).toBe(true);
    expect(r.getByText("No saved list yet. The list appears as soon as Tarnwick can be reached.")).toBeTruthy();
    expect(r.queryByText("Restart to update")).toBeNull();
    fireEvent.keyDown(r.getByRole("button", { name: "Retry now" }), { key: " " });
    expect(p.onRetry).toHaveBeenCalled();
  });

  test("loading (no list, backend not down) leaves the body empty; an update shows its banner", () => {
    const r = render(<ServerTable {...props([], { update: "0.2.0" })} />);
    expect(r.container.querySelector(".tb-empty")).toBeNull();
    expect(r.getByText("Restart to update")).toBeTruthy();
  });
});

test("rows of the body are real rows with their own handlers", () => {
  const servers = [makeRow({ flags: ServerFlags.online })];
  const p = props(servers, { selectedKey: servers[0].key });
  const r = render(<ServerTable {...p} />);
  const row = r.container.querySelector(".tbody .tr") as HTMLElement;
  expect(row.getAttribute("aria-selected")).toBe("true");
  fireEvent.click(r.getByTitle("Join"));
  expect(p.onPlay).toHaveBeenCalledWith(servers[0].key);
});
