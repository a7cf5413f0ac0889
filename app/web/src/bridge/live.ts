// Live answers for servers, simulated while the shown list is the generated sample
// (always in the browser preview).
import { inDesktopShell } from "./core";
import type { ServerInfo } from "./types";

export type LiveListener = (info: ServerInfo) => void;

/** Every live callback, so that simulated answers reach subscribers inside the shell too. */
export const liveListeners = new Set<LiveListener>();

let simulatedLive = !inDesktopShell;

export function isSimulatedLive(): boolean {
  return simulatedLive;
}

/** Outside the shell live data is always simulated. */
export function setSimulatedLive(on: boolean): void {
  simulatedLive = on || !inDesktopShell;
}

const VISIBLE_GAP_MS = 30_000;
const FORCED_GAP_MS = 10_000;
const SELECTED_GAP_MS = 2_500;
const FIRST_ANSWER_MS = 40;
const ANSWER_SPACING_MS = 15;

const lastScheduled = new Map<string, number>();

/** A stable ping per key: a 31-multiplier string hash into 14..163 ms. */
export function simulatedPing(key: string): number {
  let h = 0;
  for (let i = 0; i < key.length; i++) h = (Math.imul(h, 31) + key.charCodeAt(i)) >>> 0;
  return 14 + (h % 150);
}

function emitLive(info: ServerInfo): void {
  for (const fn of [...liveListeners]) fn(info);
}

function simulateKeys(keys: string[], gapMs: number): void {
  const now = Date.now();
  keys.forEach((key, i) => {
    const last = lastScheduled.get(key);
    if (last !== undefined && now - last < gapMs) return;
    lastScheduled.set(key, now);
    setTimeout(() => emitLive({ key, ok: true, ping: simulatedPing(key) }), FIRST_ANSWER_MS + ANSWER_SPACING_MS * i);
  });
}

export function simulateVisible(keys: string[], forced: boolean): void {
  simulateKeys(keys, forced ? FORCED_GAP_MS : VISIBLE_GAP_MS);
}

export function simulateSelected(key: string): void {
  simulateKeys([key], SELECTED_GAP_MS);
}

const randomInt = (lo: number, hi: number) => lo + Math.floor(Math.random() * (hi - lo + 1));

export function simulateRefresh(key: string): Promise<ServerInfo> {
  return new Promise((resolve) =>
    setTimeout(
      () => resolve({ key, ok: true, ping: Math.max(5, simulatedPing(key) + randomInt(-6, 6)) }),
      randomInt(120, 300),
    ),
  );
}

/** Forgets the pacing of earlier simulated answers; for tests. */
export function resetLiveSimulation(): void {
  lastScheduled.clear();
}
