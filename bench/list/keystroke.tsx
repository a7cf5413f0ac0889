// One search keystroke over a 50,000-server list, timed as the interface does it: the filter and
// sort over every row, then the table drawn with the new order. The page leaves its samples in
// `window.keystrokeSamples` (and the filter and sort alone in `window.filterSamples`) for the runner.
// Then the re-sort that follows live answers under "Players": a round of answers changes the
// figures of some rows in place, and the shown rows are sorted again and drawn
// (`window.resortSamples`).
import { render } from "preact";
import "@web/styles/frame.css";
import "@web/styles/list.css";
import { makeSampleList } from "@web/bridge/sample";
import { defaultFilters, filterAndSort, filterRows, pinnedCount, sortRows, type FilterContext } from "@web/list/filters";
import { readModsDictionary, readSnapshot } from "@web/list/formats";
import { ServerTable } from "@web/list/ServerTable";
import type { ServerViewContext } from "@web/list/ServerTableRow";

declare global {
  interface Window {
    keystrokeSamples?: number[];
    filterSamples?: number[];
    resortSamples?: number[];
  }
}

const asked = new URLSearchParams(location.search);
const SERVERS = Number(asked.get("servers") ?? 50_000);
/** What a player types, one keystroke at a time, with a correction in the middle. */
const TYPED = ["r", "re", "red", "red ", "red v", "red va", "red v", "red va", "red val", "red vall", "red valley", "red valle", "red vall"];
const ROUNDS = Number(asked.get("rounds") ?? 5);
/** Rows a round of live answers changes: the rows on screen and what the list's updates bring. */
const ANSWERED = 600;
const LIVE_ROUNDS = 20;

const list = makeSampleList(SERVERS);
const dict = readModsDictionary(list.dictionary);
const servers = readSnapshot(list.snapshot, dict);
const filterCtx: FilterContext = { favourites: new Set(), played: new Map(), gameVersion: "1.28.161464", favouritesFirst: false };
const viewCtx: ServerViewContext = {
  dict,
  installed: new Set(),
  outdated: new Set(),
  joinKey: null,
  joinPct: null,
  game: { running: false, playing: null },
  favourites: filterCtx.favourites,
  played: filterCtx.played,
  gameVersion: filterCtx.gameVersion,
  now: Date.now(),
  profiles: new Map(),
};
const sort = { key: "players" as const, desc: true };
const nothing = () => {};
const root = document.getElementById("root")!;

/** The filter and sort alone, per draw. */
const filterTimes: number[] = [];

function draw(search: string): void {
  const filters = { ...defaultFilters, search };
  const f0 = performance.now();
  const rows = filterAndSort(servers, filters, sort, filterCtx);
  filterTimes.push(performance.now() - f0);
  drawRows(rows, filters, search);
}

function drawRows(rows: number[], filters: typeof defaultFilters, scrollKey: string): void {
  render(
    <ServerTable
      servers={servers}
      rows={rows}
      pinned={pinnedCount(servers, rows, filters, filterCtx)}
      featured={[]}
      ctx={viewCtx}
      sort={sort}
      selectedKey={null}
      live={0}
      manual={new Map()}
      note={null}
      offline={null}
      update={null}
      now={viewCtx.now}
      scrollKey={scrollKey}
      tabs={null}
      onSort={nothing}
      onSelect={nothing}
      onFav={nothing}
      onRefresh={nothing}
      onRefreshAll={nothing}
      onPlay={nothing}
      onVisible={nothing}
      onFirstRows={nothing}
      onRetry={nothing}
      onUpdate={nothing}
      onPromote={nothing}
    />,
    root,
  );
  // Style and layout belong to the keystroke too.
  void root.offsetHeight;
}

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

async function run(): Promise<void> {
  draw("");
  await frame();
  const samples: number[] = [];
  filterTimes.length = 0;
  for (let round = 0; round < ROUNDS; round++) {
    for (const search of [...TYPED, ""]) {
      const t0 = performance.now();
      draw(search);
      samples.push(performance.now() - t0);
      await frame();
    }
  }
  const filters = { ...defaultFilters };
  const shown = filterRows(servers, filters, filterCtx);
  drawRows(sortRows(servers, shown, filters, sort, filterCtx), filters, "");
  await frame();
  const resorts: number[] = [];
  let seed = 1;
  const next = () => (seed = (seed * 48271) % 2147483647);
  for (let round = 0; round < LIVE_ROUNDS; round++) {
    for (let k = 0; k < ANSWERED; k++) {
      const row = servers[next() % servers.length];
      row.players = Math.max(0, Math.min(row.maxPlayers, row.players + (next() % 7) - 3));
    }
    const t0 = performance.now();
    drawRows(sortRows(servers, shown, filters, sort, filterCtx), filters, "");
    resorts.push(performance.now() - t0);
    await frame();
  }
  window.resortSamples = resorts;
  window.filterSamples = filterTimes;
  // The runner waits for this one: it comes last.
  window.keystrokeSamples = samples;
}

run();
