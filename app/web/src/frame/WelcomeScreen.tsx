import { useEffect, useState } from "preact/hooks";
import { start_steam } from "../bridge";
import { NameField } from "../game/NameField";
import { errorText } from "../list/formats";
import { BrandMark } from "./BrandMark";
import { Icon } from "./Icon";

const RECHECK_MS = 3_000;
/**
 * How long a press of Start Steam is said to be starting Steam when its process hasn't shown
 * meanwhile. A Steam that has run before shows its process within seconds; on its very first start
 * Steam unpacks itself and downloads its client's update first, which can take minutes. The launcher
 * runs detached and its end isn't watched, so a start that failed later shows only as time passing:
 * past this the row no longer claims a start and offers Start Steam again.
 */
export const STEAM_STARTING_LIMIT_MS = 180_000;

interface WelcomeProps {
  dayzPath: string | null;
  steamRunning: boolean;
  /** A Steam is installed: one that doesn't run can be started, a missing one installed. */
  steamInstalled: boolean;
  name: string;
  dayzName: string | null;
  onName: (name: string) => void;
  onRecheck: () => void;
  onDone: () => void;
}

type RowState = "ok" | "warn" | "busy";
const ROW_ICON = { ok: "check", warn: "alert", busy: "spin" } as const;

function Row({ state, title, line, children }: { state: RowState; title: string; line: string; children?: preact.ComponentChildren }) {
  return (
    <div class={`fr-row ${state}`}>
      <Icon name={ROW_ICON[state]} class="fr-mark" />
      <div class="fr-rt">
        <div class="fr-rn">{title}</div>
        <div class="fr-rd">{line}</div>
        {children}
      </div>
    </div>
  );
}

interface SteamStart {
  /** A press is under way: from the press until Steam runs, the start fails or the limit passes. */
  starting: boolean;
  /** What the application answered when it couldn't start Steam, until dismissed or pressed again. */
  error: string | null;
  start: () => void;
  dismiss: () => void;
}

function useSteamStart(steamRunning: boolean): SteamStart {
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Once Steam runs the start is over: should it quit later, the row offers Start Steam again.
  useEffect(() => {
    if (steamRunning) setStarting(false);
  }, [steamRunning]);
  useEffect(() => {
    if (!starting) return;
    const timer = setTimeout(() => setStarting(false), STEAM_STARTING_LIMIT_MS);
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
function StartSteam({ error, start, dismiss }: SteamStart) {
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

/** First-run checks: DayZ, Steam and the in-game name. None has to pass. */
export function WelcomeScreen({ dayzPath, steamRunning, steamInstalled, name, dayzName, onName, onRecheck, onDone }: WelcomeProps) {
  // Also while no Steam is installed: one installed meanwhile turns the row.
  useEffect(() => {
    if (steamRunning) return;
    const timer = setInterval(onRecheck, RECHECK_MS);
    return () => clearInterval(timer);
  }, [steamRunning, onRecheck]);
  const steamStart = useSteamStart(steamRunning);

  return (
    <div class="fr-app">
      <div class="fr glass" role="dialog" aria-label="Welcome to Tarnwick">
        <BrandMark />
        <h1 class="fr-h">Let's get you in</h1>
        <p class="fr-s">Three quick checks, then the server list.</p>
        {dayzPath ? (
          <div class="fr-row ok">
            <Icon name="check" class="fr-mark" />
            <div class="fr-rt">
              <div class="fr-rn">DayZ found</div>
              <div class="fr-rd mono" title={dayzPath}>
                {dayzPath}
              </div>
            </div>
          </div>
        ) : (
          <Row state="warn" title="DayZ isn't installed" line="Install DayZ in Steam to join servers. You can browse without it." />
        )}
        {steamRunning ? (
          <Row state="ok" title="Steam is running" line="Mods download through your Steam account." />
        ) : steamStart.starting ? (
          <Row state="busy" title="Steam is starting" line="Its first start can take a few minutes." />
        ) : steamInstalled ? (
          <Row state="warn" title="Steam isn't running" line="Needed to get mods and join. You can browse without it.">
            <StartSteam {...steamStart} />
          </Row>
        ) : (
          <Row state="warn" title="Steam isn't installed" line="Install Steam to get mods and join. You can browse without it." />
        )}
        <Row
          state="ok"
          title="In-game name"
          line={"Other players see it. " + (dayzName ? "Empty uses the name set in DayZ." : "You can change it any time in Settings.")}
        >
          <NameField value={name} placeholder={dayzName || "Survivor"} onSave={onName} />
        </Row>
        <button type="button" class="btn primary fr-go" onClick={onDone}>
          Let's go <Icon name="chevr" />
        </button>
      </div>
    </div>
  );
}
