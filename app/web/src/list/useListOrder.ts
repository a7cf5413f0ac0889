// The order of the "All servers" table: the filters' rows, sorted, with the favourites' divider.
// It is made again at once for the player's own changes (filters, sort, stars) and for a new
// list; a sort by a figure the rows show live follows the rows' figures a moment after they
// change; and nothing moves while a pointer button is down on the list.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { filterRows, pinnedCount, sortRows, type FilterContext, type ServerFilters, type ServerSort } from "./filters";
import type { ServerRow } from "./formats";
import { ResortPacer, sameOrder, sortFollowsLive } from "./resort";

export interface ListOrderInputs {
  servers: ServerRow[];
  listVersion: number;
  liveVersion: number;
  filters: ServerFilters;
  sort: ServerSort;
  ctx: FilterContext;
  /** The moment the rows' in-game times are drawn for (the root's clock). */
  now: number;
}

export interface ListOrder {
  /** The rows `order` indexes: the list's, or while the order is held the ones it was made from. */
  servers: ServerRow[];
  order: number[];
  pinned: number;
  /** For a pointer press on the list: the order stands until the press ends. */
  press: () => void;
}

interface Kept {
  servers: ServerRow[];
  order: number[];
  pinned: number;
  filters: ServerFilters;
  sort: ServerSort;
  ctx: FilterContext;
}

export function useListOrder({ servers, listVersion, liveVersion, filters, sort, ctx, now }: ListOrderInputs): ListOrder {
  // Re-sorts the pacer let through, and a redraw when a held order is let go with news waiting.
  const [taken, setTaken] = useState(0);
  const [, setLetGo] = useState(0);
  const waiting = useRef(false);
  const pacer = useMemo(
    () =>
      new ResortPacer({
        resort: () => setTaken((n) => n + 1),
        hold: (held) => {
          if (!held && waiting.current) setLetGo((n) => n + 1);
        },
      }),
    [],
  );

  // A press ends wherever the pointer is by then; a release the page didn't see (outside the
  // window, or on a scroll bar) shows as a move with no button down.
  useEffect(() => {
    const release = () => pacer.release();
    const moved = (e: PointerEvent) => e.buttons === 0 && pacer.release();
    window.addEventListener("pointerup", release);
    window.addEventListener("pointercancel", release);
    window.addEventListener("pointermove", moved);
    window.addEventListener("blur", release);
    return () => {
      window.removeEventListener("pointerup", release);
      window.removeEventListener("pointercancel", release);
      window.removeEventListener("pointermove", moved);
      window.removeEventListener("blur", release);
      pacer.dispose();
    };
  }, [pacer]);

  // Live answers and the list's updates change the figures in place (the live version tells);
  // the clock moves the in-game times the rows draw.
  const follows = sortFollowsLive(sort.key);
  const clockShown = sort.key === "time" ? now : 0;
  const seen = useRef({ liveVersion, clockShown });
  useEffect(() => {
    const before = seen.current;
    seen.current = { liveVersion, clockShown };
    if (follows && (before.liveVersion !== liveVersion || before.clockShown !== clockShown)) pacer.changed();
  }, [follows, liveVersion, clockShown]);

  const shown = useMemo(() => filterRows(servers, filters, ctx), [listVersion, servers, filters, ctx]);
  const last = useRef<number[]>([]);
  const order = useMemo(() => {
    const next = sortRows(servers, shown, filters, sort, ctx, now);
    // The same order stays the same list, so that the table draws nothing again for it.
    return sameOrder(next, last.current) ? last.current : next;
  }, [shown, sort, ctx, taken]);
  last.current = order;
  // (A new star can leave the order as it was and still move the divider.)
  const pinned = useMemo(() => pinnedCount(servers, order, filters, ctx), [servers, order, filters, ctx]);

  const press = useMemo(() => () => pacer.press(), [pacer]);
  const kept = useRef<Kept | null>(null);
  const k = kept.current;
  const sameView = k !== null && k.filters === filters && k.sort === sort && k.ctx === ctx;
  if (pacer.held && sameView) {
    waiting.current = k.order !== order || k.servers !== servers;
    return { servers: k.servers, order: k.order, pinned: k.pinned, press };
  }
  waiting.current = false;
  kept.current = { servers, order, pinned, filters, sort, ctx };
  return { servers, order, pinned, press };
}
