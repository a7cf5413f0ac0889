// The 30-day list of removed mods (the preference `removed`): kept apart from the other
// rules because the frame uses it from the start, before the Mods page is ever opened.
import { REMOVED_KEEP_MS, type RemovedMod } from "../prefs/prefs";

export const DAY_MS = 86_400_000;
export const REMOVED_KEPT = 300;
/** A removal dated a little ahead of the clock still counts. */
export const REMOVED_FUTURE_MS = 60_000;

export function addRemoved(list: readonly RemovedMod[], records: readonly RemovedMod[], now: number): RemovedMod[] {
  const ids = new Set(records.map((r) => r.id));
  return [...records, ...list.filter((e) => !ids.has(e.id))].filter((e) => now - e.at < REMOVED_KEEP_MS).slice(0, REMOVED_KEPT);
}

export function currentRemoved(list: readonly RemovedMod[], now: number): RemovedMod[] {
  return list.filter((e) => e.at - now <= REMOVED_FUTURE_MS && now - e.at < REMOVED_KEEP_MS);
}

export function dropRemoved(list: readonly RemovedMod[], ids: Iterable<number>): RemovedMod[] {
  const gone = new Set(ids);
  return list.filter((e) => !gone.has(e.id));
}

/**
 * The whole days until the entry leaves the list, rounded up: 30 for a mod removed just now, down
 * to 1 on its last day. A removal dated ahead of the clock counts as made now: the frame's clock
 * moves once a minute, so a removal since its last tick is dated after it, and its time to go
 * would round up to a 31st day.
 */
export function daysLeft(at: number, now: number): number {
  const left = REMOVED_KEEP_MS - (now - Math.min(at, now));
  return Math.max(0, Math.ceil(left / DAY_MS));
}
