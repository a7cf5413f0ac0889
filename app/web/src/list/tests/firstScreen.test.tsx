// A start's first screen, made from the whole list before the page turns all of it into rows:
// the same servers in the same places, the same featured block and header as the whole list's.
import { cleanup, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { makeSampleList } from "../../bridge/sample";
import { defaultFilters, type ServerFilters, type ServerSort } from "../../prefs/prefs";
import { filterAndSort, pickFeatured, pinnedCount, type FilterContext } from "../filters";
import { readModsDictionary, readSnapshot, type ModsDictionary } from "../formats";
import { ServerTable } from "../ServerTable";
import type { ServerViewContext } from "../ServerTableRow";
import { firstScreen, type StartView } from "../startDocs";

const NOW = Date.UTC(2026, 11, 1, 12, 0, 0);
const FEATURED_OFFSET = 4;

/** A generated list of 400 servers whose every twentieth server is featured, in a random order. */
function list() {
  const { snapshot, dictionary } = makeSampleList(400, 11);
  snapshot.featured = snapshot.s.ip.flatMap((ip, r) => (r % 20 === 7 ? [`${ip}:${snapshot.s.qp[r]}`] : []));
  return { doc: snapshot as unknown, dict: readModsDictionary(dictionary) };
}

function viewOf(over: Partial<StartView> = {}): StartView {
  return { filters: defaultFilters, sort: { key: "players", desc: true }, favourites: [], played: [], favouritesFirst: true, shelf: [], rows: 30, ...over };
}

const ctxOf = (view: StartView): FilterContext => ({
  favourites: new Set(view.favourites),
  played: new Map(view.played),
  gameVersion: null,
  favouritesFirst: view.favouritesFirst,
});

/** What the list shows of a document under a view: its places, featured block, header figures and divider. */
function shown(doc: unknown, dict: ModsDictionary, view: StartView, places: number) {
  const rows = readSnapshot(doc, dict);
  const order = filterAndSort(rows, view.filters, view.sort, ctxOf(view));
  return {
    rows,
    order,
    places: order.slice(0, places).map((i) => rows[i].key),
    featured: pickFeatured(rows, FEATURED_OFFSET).map((r) => r.key),
    pinned: pinnedCount(rows, order, view.filters, ctxOf(view)),
  };
}

const { doc, dict } = list();
const allRows = readSnapshot(doc, dict);
const key = (r: number) => allRows[r].key;

describe("the first screen of a list", () => {
  const filters = (over: Partial<ServerFilters>): ServerFilters => ({ ...defaultFilters, ...over });
  const sorts: ServerSort[] = [
    { key: "players", desc: true },
    { key: "name", desc: false },
    { key: "map", desc: true },
    { key: "mods", desc: false },
    { key: "ping", desc: false },
    { key: "time", desc: false },
    { key: "played", desc: true },
  ];
  const views: [string, Partial<StartView>][] = [
    ...sorts.map((sort): [string, Partial<StartView>] => [`sorted by ${sort.key}`, { sort }]),
    ["favourites first, some beyond the first places", { favourites: [key(3), key(390), key(200)] }],
    ["favourites not first", { favourites: [key(3), key(390)], favouritesFirst: false }],
    ["favourites only", { favourites: [key(3), key(390)], filters: filters({ favouritesOnly: true }) }],
    ["played on, by time of play", { played: [[key(5), NOW], [key(300), NOW - 1000]], filters: filters({ playedOn: true }), sort: { key: "played", desc: true } }],
    ["a search", { filters: filters({ search: "ridge pvp" }) }],
    ["a map, players, no password", { filters: filters({ map: "Livonia", hasPlayers: true, hidePassword: true }) }],
    ["first person, not full, low ping", { filters: filters({ firstPerson: true, notFull: true, maxPing: 80 }) }],
    ["nothing passes", { filters: filters({ search: "no server is called this" }) }],
    ["more places than servers", { rows: 1000 }],
  ];

  test.each(views)("%s: the same servers in the same places, the same featured block and figures", (_, over) => {
    const view = viewOf(over);
    const whole = shown(doc, dict, view, view.rows);
    const screen = firstScreen(doc, dict, view);
    const first = shown(screen.snapshot, dict, view, view.rows);
    expect(first.places).toEqual(whole.places);
    expect(first.featured).toEqual(whole.featured);
    expect(screen.whole).toEqual({ rows: whole.order.length, players: whole.order.reduce((n, i) => n + whole.rows[i].players, 0) });
    // The divider between the favourites and the rest stands where it does in the whole list,
    // or beyond the first screen.
    if (first.pinned !== whole.pinned) expect(whole.pinned).toBeGreaterThanOrEqual(view.rows);
    // Every server of the first screen is the whole list's, field for field (ids are unique here).
    const byId = new Map(whole.rows.map((r) => [r.id, r]));
    for (const r of first.rows) expect({ ...r, hay: r.hay }).toEqual({ ...byId.get(r.id)!, hay: byId.get(r.id)!.hay });
  });

  test("it holds the player's own servers for the My servers shelf, and far fewer servers than the list", () => {
    const view = viewOf({ favourites: [key(399)], shelf: [key(398), "203.0.113.9:1"] });
    const keys = readSnapshot(firstScreen(doc, dict, view).snapshot, dict).map((r) => r.key);
    expect(keys).toEqual(expect.arrayContaining([key(399), key(398)]));
    expect(keys.length).toBeLessThan(view.rows + 25);
  });

  test("a column the whole list can't use stays unusable, the other fields stay as they were", () => {
    const broken: Record<string, unknown> = { ...(doc as Record<string, unknown>), extra: { kept: true } };
    const s = { ...(broken.s as Record<string, unknown[]>) };
    s.cc = s.cc.slice(0, 30); // as long as the first screen: still not a column of the list
    broken.s = s;
    const screen = firstScreen(broken, dict, viewOf());
    expect(readSnapshot(screen.snapshot, dict).every((r) => r.country === "")).toBe(true);
    expect(screen.snapshot.extra).toEqual({ kept: true });
    expect(screen.snapshot.featured).toEqual((doc as Record<string, unknown>).featured);
  });

  test("a document that isn't a list fails as it fails for the whole list", () => {
    expect(() => firstScreen({ v: 1 }, dict, viewOf())).toThrow("not a v2 snapshot");
  });
});

describe("the table shows the first screen as it shows the whole list", () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "clearTimeout", "Date", "requestAnimationFrame"] });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  const viewCtx: ServerViewContext = {
    dict,
    installed: new Set(),
    outdated: new Set(),
    joinKey: null,
    joinPct: null,
    favourites: new Set(),
    played: new Map(),
    gameVersion: null,
    now: NOW,
    profiles: new Map(),
  };

  function table(d: unknown, view: StartView, whole: { rows: number; players: number } | null) {
    const rows = readSnapshot(d, dict);
    const order = filterAndSort(rows, view.filters, view.sort, ctxOf(view));
    const noop = () => {};
    const r = render(
      <ServerTable
        servers={rows}
        rows={order}
        whole={whole}
        pinned={pinnedCount(rows, order, view.filters, ctxOf(view))}
        featured={pickFeatured(rows, FEATURED_OFFSET)}
        ctx={{ ...viewCtx, favourites: new Set(view.favourites) }}
        sort={view.sort}
        selectedKey={null}
        live={0}
        manual={new Map()}
        note={null}
        offline={null}
        update={null}
        now={NOW}
        scrollKey="a"
        tabs={null}
        onSort={noop}
        onSelect={noop}
        onFav={noop}
        onRefresh={noop}
        onRefreshAll={noop}
        onPlay={noop}
        onVisible={noop}
        onFirstRows={noop}
        onRetry={noop}
        onUpdate={noop}
        onPromote={noop}
      />,
    );
    const html = r.container.innerHTML;
    cleanup();
    return html;
  }

  test.each([
    ["the default view", viewOf()],
    ["favourites first", viewOf({ favourites: [key(3), key(390)] })],
    ["a filter and a sort", viewOf({ filters: { ...defaultFilters, hasPlayers: true }, sort: { key: "name", desc: false } })],
  ])("%s: the same markup, header and scroll height included", (_, view) => {
    const screen = firstScreen(doc, dict, view);
    const html = table(screen.snapshot, view, screen.whole);
    expect(html).toBe(table(doc, view, null));
    expect(html).toContain("players online");
  });
});
