// English texts for numbers, sizes, clock times, accelerations and ages.
import { lazily } from "./core";

// The page's first number format costs a start about 10 ms: whole counts (all a start draws)
// are grouped by hand.
const countFormat = lazily(() => new Intl.NumberFormat("en-GB"));

/** A count as British English writes it: 1,234,567. */
export function formatCount(n: number): string {
  if (!Number.isSafeInteger(n) || Object.is(n, -0)) return countFormat().format(n);
  const digits = String(Math.abs(n));
  let text = digits.slice(0, ((digits.length - 1) % 3) + 1);
  for (let i = text.length; i < digits.length; i += 3) text += "," + digits.slice(i, i + 3);
  return n < 0 ? "-" + text : text;
}

export function formatClock(minutes: number): string {
  if (!(minutes >= 0)) return "";
  const h = Math.floor(minutes / 60) % 24;
  const m = Math.floor(minutes) % 60;
  return `${String(h).padStart(2, "0")}:${String(m).padStart(2, "0")}`;
}

export function formatAccel(x: number | null | undefined): string {
  if (!x) return "";
  return "×" + (Number.isInteger(x) ? String(x) : x.toFixed(1));
}

const SECOND = 1000;

export function formatAgo(time: number, now: number = Date.now()): string {
  const s = Math.max(0, (now - time) / SECOND);
  if (s < 90) return "Just now";
  const m = Math.round(s / 60);
  if (m < 60) return `${m} mins ago`;
  const h = Math.round(m / 60);
  if (h < 24) return h === 1 ? "1 hour ago" : `${h} hours ago`;
  const d = Math.floor(h / 24);
  if (d === 1) return "Yesterday";
  if (d < 31) return `${d} days ago`;
  const mo = Math.round(d / 30.4);
  if (mo < 12) return mo === 1 ? "1 month ago" : `${mo} months ago`;
  const y = Math.round(d / 365);
  return y === 1 ? "1 year ago" : `${y} years ago`;
}

const KB = 1_000;
const MB = 1_000_000;
const GB = 1_000_000_000;

export function formatSize(bytes: number | null | undefined): string {
  if (!bytes) return "";
  if (bytes >= GB) {
    const gb = bytes / GB;
    return `${bytes >= 10 * GB ? Math.round(gb) : gb.toFixed(1)} GB`;
  }
  if (bytes >= MB) return `${Math.round(bytes / MB)} MB`;
  return `${Math.max(1, Math.round(bytes / KB))} KB`;
}
