// When the list's order takes the figures the rows show live: live answers and the list's small
// updates change the rows in place, and a sort by one of those figures follows them a moment
// later, in one move for the answers that came together, and never while the player presses
// on the list.
import type { SortKey } from "../prefs/prefs";

/** The sorts by a figure that live answers or the clock change on the rows. */
export function sortFollowsLive(key: SortKey): boolean {
  return key === "players" || key === "ping" || key === "time";
}

/**
 * How long changed figures wait before the order takes them. A round of live answers comes over
 * a second or so (the queries leave a little apart): one move for all of them, and at most one
 * every this often however many come, so the rows never shuffle continuously.
 */
export const RESORT_AFTER_MS = 1_500;

/**
 * How long the order still stands after a press on the list ends: the click that ends the press
 * is dispatched after the release, and must land on the row that was pressed, where it was.
 */
export const RELEASE_AFTER_MS = 200;

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: Timers = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface ResortCalls {
  /** The order may take the figures as they are now. */
  resort(): void;
  /** The order is held (true, a press on the list) or may move again (false). */
  hold(held: boolean): void;
}

/** Paces re-sorts after changed figures and holds the order while the list is pressed. */
export class ResortPacer {
  private timer: unknown = null;
  private releasing: unknown = null;
  private pressed = false;

  constructor(
    private readonly calls: ResortCalls,
    private readonly timers: Timers = realTimers,
  ) {}

  /** Figures the order is made from have changed. */
  changed(): void {
    if (this.timer !== null) return;
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      this.calls.resort();
    }, RESORT_AFTER_MS);
  }

  /** A pointer button went down on the list. */
  press(): void {
    if (this.releasing !== null) {
      this.timers.clearTimeout(this.releasing);
      this.releasing = null;
    }
    if (this.pressed) return;
    this.pressed = true;
    this.calls.hold(true);
  }

  /** The pointer buttons are up again (wherever the pointer is now). */
  release(): void {
    if (!this.pressed || this.releasing !== null) return;
    this.releasing = this.timers.setTimeout(() => {
      this.releasing = null;
      this.pressed = false;
      this.calls.hold(false);
    }, RELEASE_AFTER_MS);
  }

  get held(): boolean {
    return this.pressed;
  }

  dispose(): void {
    for (const handle of [this.timer, this.releasing]) if (handle !== null) this.timers.clearTimeout(handle);
    this.timer = this.releasing = null;
  }
}

/** Whether two orders show the same rows in the same places. */
export function sameOrder(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
