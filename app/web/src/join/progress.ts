// The download figures a join shows: the per-mod summary from Steam's item states, the rate
// over the last few seconds, the time left, and their texts.
import type { ItemInfo } from "../bridge";
import type { JoinMod } from "./mods";

/** Steam's item-state bits, as `ItemInfo.state` carries them. */
export const ItemState = { subscribed: 1, installed: 4, needsUpdate: 8, downloading: 16, pending: 32 } as const;

export type LineState = "done" | "now" | "wait";

export interface SummaryLine {
  id: number;
  name: string;
  size: number;
  done: number;
  state: LineState;
}

export interface DownloadSummary {
  lines: SummaryLine[];
  done: number;
  total: number;
  finished: number;
  count: number;
  pct: number;
}

export function itemReady(item: ItemInfo): boolean {
  const s = item.state;
  return (s & ItemState.installed) !== 0 && (s & (ItemState.needsUpdate | ItemState.downloading | ItemState.pending)) === 0;
}

/**
 * The lines of the wanted mods that need a download, in wanted order, with their totals.
 * `unfetched`: mods whose "ready" from Steam doesn't count yet, as Steam hasn't been seen fetching
 * them (a damaged mod Steam holds as installed and current is reported ready at once): until it
 * is, such a line waits and none of its bytes count.
 */
export function downloadSummary(
  wanted: readonly JoinMod[],
  items: ReadonlyMap<number, ItemInfo>,
  need: ReadonlySet<number>,
  unfetched: ReadonlySet<number> = new Set(),
): DownloadSummary {
  const lines: SummaryLine[] = [];
  let done = 0;
  let total = 0;
  let finished = 0;
  for (const mod of wanted) {
    if (!need.has(mod.id)) continue;
    const heard = unfetched.has(mod.id) ? undefined : items.get(mod.id);
    const item = items.get(mod.id);
    const size = item && (item.total ?? 0) > 0 ? item.total! : mod.size;
    const ready = !!heard && itemReady(heard);
    const got = heard?.done ?? 0;
    const lineDone = ready ? size : size > 0 ? Math.min(got, size) : got;
    const state: LineState = ready ? "done" : heard && heard.state & ItemState.downloading ? "now" : "wait";
    lines.push({ id: mod.id, name: mod.name, size, done: lineDone, state });
    done += lineDone;
    total += size;
    if (ready) finished++;
  }
  const count = lines.length;
  let pct = total > 0 ? Math.floor((done / total) * 100) : count > 0 ? Math.floor((finished / count) * 100) : 0;
  if (finished < count) pct = Math.min(pct, 99);
  return { lines, done, total, finished, count, pct };
}

/**
 * The panel's big line: "Downloading 2 of 5" for the mod Steam fetches, and "Downloading 2–3 of 5"
 * while it fetches several at once (it does), so that the line counts what really downloads; while
 * Steam fetches none of them, what is done so far.
 */
export function downloadingText(s: Pick<DownloadSummary, "lines" | "finished" | "count">): string {
  const now = s.lines.filter((l) => l.state === "now").length;
  if (now === 0) return `${s.finished} of ${s.count} done${s.finished < s.count ? " · waiting for Steam" : ""}`;
  const first = Math.min(s.finished + 1, s.count);
  const last = Math.min(s.finished + now, s.count);
  return last > first ? `Downloading ${first}–${last} of ${s.count}` : `Downloading ${first} of ${s.count}`;
}

const RATE_WINDOW_MS = 5_000;

/** Bytes done over the last five seconds or so; the two newest samples always stay. */
export class RateWindow {
  private samples: { at: number; bytes: number }[] = [];

  push(at: number, bytes: number): void {
    this.samples.push({ at, bytes });
    while (this.samples.length > 2 && at - this.samples[0].at > RATE_WINDOW_MS) this.samples.shift();
  }

  /** Bytes per second, 0 until two samples apart in time. */
  rate(): number {
    const n = this.samples.length;
    if (n < 2) return 0;
    const first = this.samples[0];
    const last = this.samples[n - 1];
    if (last.at <= first.at) return 0;
    return Math.max(0, ((last.bytes - first.bytes) * 1000) / (last.at - first.at));
  }
}

/** Whole seconds left, 0 when nothing is left, null below one byte per second. */
export function estimate(bytesLeft: number, rate: number): number | null {
  if (bytesLeft <= 0) return 0;
  if (rate < 1) return null;
  return Math.ceil(bytesLeft / rate);
}

const KB = 1_000;
const MB = 1_000_000;

export function rateText(rate: number): string {
  if (rate >= MB) return `${rate >= 10 * MB ? Math.round(rate / MB) : (rate / MB).toFixed(1)} MB/s`;
  if (rate >= KB) return `${Math.round(rate / KB)} KB/s`;
  return "";
}

export function timeLeftText(eta: number | null): string {
  if (eta === null) return "";
  if (eta < 90) return ` · ~${Math.max(1, eta)} s left`;
  const m = Math.round(eta / 60);
  if (m < 120) return ` · ~${m} min left`;
  return ` · ~${Math.round(m / 60)} h left`;
}
