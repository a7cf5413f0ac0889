// The table's body rows are keyed by their place, so that a new order fills the rows already
// drawn instead of making new ones. A press then acts on whichever server is in its place, so
// here the body sees to it that a press acts on the server the player aimed at:
// - a pointer press on a place whose server changed in the half second before it does nothing
//   (the player aimed at what was there before);
// - keyboard focus stays with its server when the order moves it: it follows the server to its
//   new place, whose row is drawn even when off screen, and leaves the table when the server
//   leaves the list.
// The player's own changes of the view (filters, sort: the scroll key) aim anew and count as
// no move.
import type { RefObject } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { ServerRow } from "./formats";

/** How long after a server moved into a place a pointer press there does nothing. */
export const MOVED_PRESS_MS = 500;

const FOCUSABLE = "button, a[href], input, select, [tabindex]";

export interface SteadyRowsInputs {
  /** The scrolling body the rows are drawn in. */
  body: RefObject<HTMLElement | null>;
  servers: ServerRow[];
  rows: number[];
  scrollKey: string;
  /** The places on screen and around it: from, up to (not including) to. */
  from: number;
  to: number;
}

interface Drawn {
  servers: ServerRow[];
  rows: number[];
  scrollKey: string;
  places: number[];
}

const keyAt = (d: { servers: ServerRow[]; rows: number[] }, place: number) => {
  const i = d.rows[place];
  return i === undefined ? undefined : d.servers[i]?.key;
};

/** The places to draw, in order: the window, and the focused server's place wherever it is. */
export function useSteadyRows({ body, servers, rows, scrollKey, from, to }: SteadyRowsInputs): number[] {
  // The server whose row holds the keyboard focus, and which of the row's controls has it.
  const [focused, setFocused] = useState<string | null>(null);
  const control = useRef(0);
  const lastFocusPlace = useRef(-1);
  const focusPlace = useMemo(() => {
    if (focused === null) return -1;
    const was = lastFocusPlace.current;
    if (keyAt({ servers, rows }, was) === focused) return was;
    for (let place = 0; place < rows.length; place++) if (servers[rows[place]].key === focused) return place;
    return -1;
  }, [focused, servers, rows]);
  lastFocusPlace.current = focusPlace;

  const places: number[] = [];
  if (focusPlace >= 0 && focusPlace < from) places.push(focusPlace);
  for (let place = from; place < to; place++) places.push(place);
  if (focusPlace >= to) places.push(focusPlace);

  const drawn = useRef<Drawn>({ servers, rows, scrollKey, places });
  const shown = useRef<Drawn | null>(null);
  drawn.current = { servers, rows, scrollKey, places };

  // When each place last took another server.
  const movedAt = useRef(new Map<number, number>());
  useLayoutEffect(() => {
    const before = shown.current;
    const now = drawn.current;
    shown.current = now;
    const moved = movedAt.current;
    if (!before) return;
    if (before.scrollKey !== now.scrollKey) {
      moved.clear();
      return;
    }
    if (before.rows === now.rows && before.servers === now.servers) return;
    const at = Date.now();
    for (const [place, when] of moved) if (at - when >= MOVED_PRESS_MS) moved.delete(place);
    // (A place that held no server before was aimed at by no one.)
    for (const place of now.places) {
      const was = keyAt(before, place);
      if (was !== undefined && was !== keyAt(now, place)) moved.set(place, at);
    }
  }, [servers, rows, scrollKey]);

  // The focus follows its server to the place the order gave it.
  useLayoutEffect(() => {
    if (focused === null) return;
    const el = body.current;
    const active = document.activeElement as HTMLElement | null;
    if (!el || !active || !el.contains(active)) {
      setFocused(null);
      return;
    }
    if (focusPlace < 0) {
      // Its server left the list: a key must not act on whichever took its place.
      active.blur();
      setFocused(null);
      return;
    }
    const row = rowAt(el, drawn.current.places, focusPlace);
    if (!row || row.contains(active)) return;
    const controls = row.querySelectorAll<HTMLElement>(FOCUSABLE);
    (controls[control.current] ?? controls[0])?.focus({ preventScroll: true });
  });

  useEffect(() => {
    const el = body.current;
    if (!el) return;
    /** The row a press went to, when it lands on a place that just took another server. */
    let refused: Element | null = null;
    const down = (e: Event) => {
      const row = rowOf(el, e.target);
      const when = row ? movedAt.current.get(placeOf(el, drawn.current.places, row)) : undefined;
      refused = when !== undefined && Date.now() - when < MOVED_PRESS_MS ? row : null;
    };
    const mouseDown = (e: Event) => {
      // No focus for the refused row's controls either.
      if (refused && refused.contains(e.target as Node)) e.preventDefault();
    };
    const click = (e: Event) => {
      if (refused && refused.contains(e.target as Node)) {
        e.stopPropagation();
        e.preventDefault();
      }
      refused = null;
    };
    const key = () => (refused = null);
    const focusIn = (e: FocusEvent) => {
      const row = rowOf(el, e.target);
      if (!row) return;
      const key = keyAt(drawn.current, placeOf(el, drawn.current.places, row));
      if (key === undefined) return;
      control.current = Math.max(0, [...row.querySelectorAll(FOCUSABLE)].indexOf(e.target as Element));
      setFocused(key);
    };
    el.addEventListener("pointerdown", down, true);
    el.addEventListener("mousedown", mouseDown, true);
    el.addEventListener("click", click, true);
    el.addEventListener("keydown", key, true);
    el.addEventListener("focusin", focusIn);
    return () => {
      el.removeEventListener("pointerdown", down, true);
      el.removeEventListener("mousedown", mouseDown, true);
      el.removeEventListener("click", click, true);
      el.removeEventListener("keydown", key, true);
      el.removeEventListener("focusin", focusIn);
    };
  }, []);

  return places;
}

function rowOf(body: HTMLElement, target: EventTarget | null): Element | null {
  const row = target instanceof Element ? target.closest(".tr") : null;
  return row && body.contains(row) ? row : null;
}

/** The body's rows stand in the order of the places drawn. */
function drawnRows(body: HTMLElement): Element[] {
  return [...body.querySelectorAll(".tr")];
}

function placeOf(body: HTMLElement, places: number[], row: Element): number {
  return places[drawnRows(body).indexOf(row)] ?? -1;
}

function rowAt(body: HTMLElement, places: number[], place: number): Element | undefined {
  return drawnRows(body)[places.indexOf(place)];
}
