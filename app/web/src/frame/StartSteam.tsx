// Start Steam, as the welcome offers it and as a join refused for a Steam that isn't running
// offers it: the press, what the application answered when it couldn't start Steam, and a start
// that never finished.
import { useEffect, useState } from "preact/hooks";
import { start_steam } from "../bridge";
import { errorText } from "../list/formats";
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
  start: () => void;
  dismiss: () => void;
}

export function useSteamStart(steamRunning: boolean): SteamStart {
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Once Steam runs the start is over: should it quit later, the row offers Start Steam again.
  useEffect(() => {
    if (steamRunning) setStarting(false);
  }, [steamRunning]);
  useEffect(() => {
    if (!starting) return;
    const timer = setTimeout(() => {
      setStarting(false);
      setError(STEAM_START_UNFINISHED);
    }, STEAM_STARTING_LIMIT_MS);
    return () => clearTimeout(timer);
  }, [starting]);
  const start = () => {
    setError(null);
    setStarting(true);
    start_steam().catch((e) => {
      setStarting(false);
      setError(errorText(e));
    });
  };
  return { starting, error, start, dismiss: () => setError(null) };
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
export const STEAM_RUNNING_THEN_RETRY = "Steam is running now. Press Try again.";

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
