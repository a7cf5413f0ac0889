// Start Steam, as the welcome offers it and as a join refused for a Steam that isn't running
// offers it: the press, what the application answered when it couldn't start Steam, and a start
// that never finished. One start is under way for the whole page, whichever button began it: a
// start pressed on the welcome is the start the join's panel waits for, not one more to offer.
import { useEffect } from "preact/hooks";
import { start_steam } from "../bridge";
import { errorText } from "../list/formats";
import { useStore } from "../root/useStore";
import { Icon } from "./Icon";

/**
 * How long a press of Start Steam is said to be starting Steam when its process hasn't shown
 * meanwhile. A Steam that has run before shows its process within seconds; on its very first start
 * Steam unpacks itself and downloads its client's update first, which can take minutes. The launcher
 * runs detached and its end isn't watched, so a start that failed later shows only as time passing:
 * past this the row no longer claims a start, says it didn't finish and offers Start Steam again.
 */
export const STEAM_STARTING_LIMIT_MS = 180_000;
export const STEAM_START_UNFINISHED =
  "Steam didn't finish starting within 3 minutes. Press Start Steam again, or open Steam yourself to see what it's waiting for.";

export interface SteamStart {
  /** A press is under way: from the press until Steam runs, the start fails or the limit passes. */
  starting: boolean;
  /**
   * What the application answered when it couldn't start Steam, or that the start didn't finish
   * in time; until dismissed or pressed again.
   */
  error: string | null;
  /**
   * The start under way began for a Steam that had never started. It stays one until the start
   * is over: Steam's folder appears within seconds of the press, while its first start still
   * unpacks and updates the client for minutes.
   */
  firstStart: boolean;
  start: () => void;
  dismiss: () => void;
}

type StartState = Pick<SteamStart, "starting" | "error" | "firstStart">;
const NO_START: StartState = { starting: false, error: null, firstStart: false };

/** The page's one start of Steam: every Start Steam button shows and drives it. */
class SteamStartStore {
  private state: StartState = NO_START;
  private listeners = new Set<(state: StartState) => void>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  /** Each press's number: the answer of an earlier press changes nothing. */
  private press = 0;

  get(): StartState {
    return this.state;
  }

  subscribe(fn: (state: StartState) => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  private set(state: StartState): void {
    if (state.starting === this.state.starting && state.error === this.state.error && state.firstStart === this.state.firstStart) return;
    this.state = state;
    for (const fn of [...this.listeners]) fn(state);
  }

  private stopTimer(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** `firstStart`: the Steam it starts has never started, as the page last saw it. */
  start = (firstStart = false): void => {
    const press = ++this.press;
    this.stopTimer();
    this.set({ starting: true, error: null, firstStart });
    this.timer = setTimeout(() => {
      this.timer = null;
      this.set({ starting: false, error: STEAM_START_UNFINISHED, firstStart: false });
    }, STEAM_STARTING_LIMIT_MS);
    start_steam().catch((e) => {
      if (press !== this.press || !this.state.starting) return;
      this.stopTimer();
      this.set({ starting: false, error: errorText(e), firstStart: false });
    });
  };

  dismiss = (): void => this.set({ ...this.state, error: null });

  /** Once Steam runs the start is over: should it quit later, Start Steam is offered again. */
  running(): void {
    if (!this.state.starting) return;
    this.stopTimer();
    this.set(NO_START);
  }

  /** Back to no start at all (tests). */
  reset(): void {
    this.press++;
    this.stopTimer();
    this.set(NO_START);
  }
}

export const steamStart = new SteamStartStore();

/**
 * The page's start of Steam as a button shows it; `steamRunning` is the page's last look at Steam,
 * `steamFirstStart` whether that Steam has never started (a press then begins a first start).
 */
export function useSteamStart(steamRunning: boolean, steamFirstStart = false): SteamStart {
  const state = useStore(steamStart);
  useEffect(() => {
    if (steamRunning) steamStart.running();
  }, [steamRunning]);
  return { ...state, start: () => steamStart.start(steamFirstStart), dismiss: steamStart.dismiss };
}

/** Start Steam, and what the application answered when it couldn't. */
export function StartSteam({ error, start, dismiss }: SteamStart) {
  return (
    <>
      <button type="button" class="gbtn sm" onClick={start}>
        Start Steam
      </button>
      {error ? (
        <div class="fr-note" role="status">
          <Icon name="info" small />
          <span>{error}</span>
          <button type="button" class="linkbtn" onClick={dismiss}>
            Dismiss
          </button>
        </div>
      ) : null}
    </>
  );
}

export const STEAM_STARTING_THEN_RETRY = "Steam is starting. Once it's open, press Try again.";
/** The join's panel once Steam runs: the title in place of the refusal's, then the step. */
export const STEAM_RUNNING_NOW = "Steam is running now";
export const STEAM_RUNNING_THEN_RETRY = "Press Try again to join.";

/**
 * The offer under a join refused because Steam isn't running. `steamRunning` is the page's last
 * look at the local game (taken again when the window gets the focus back, and every two minutes).
 */
export function StartSteamControl({ steamRunning }: { steamRunning: boolean }) {
  const steam = useSteamStart(steamRunning);
  let shown;
  if (steamRunning) shown = <p class="ss-t">{STEAM_RUNNING_THEN_RETRY}</p>;
  else if (steam.starting) {
    shown = (
      <p class="ss-t">
        <Icon name="spin" small />
        {STEAM_STARTING_THEN_RETRY}
      </p>
    );
  } else shown = <StartSteam {...steam} />;
  return (
    <div class="ss">
      {shown}
    </div>
  );
}
