import { useEffect } from "preact/hooks";
import { NameField } from "../game/NameField";
import { SIGN_IN_FOR_MODS } from "../mods/logic";
import { BrandMark } from "./BrandMark";
import { Icon } from "./Icon";
import { StartSteam, useSteamStart } from "./StartSteam";

export { STEAM_STARTING_LIMIT_MS } from "./StartSteam";

const RECHECK_MS = 3_000;
interface WelcomeProps {
  dayzPath: string | null;
  steamRunning: boolean;
  /** Of a running Steam: signed in and online, so mods download through it. */
  steamSignedIn: boolean;
  /** A Steam is installed: one that doesn't run can be started, a missing one installed. */
  steamInstalled: boolean;
  /** The Steam that Start Steam starts has never started: its first start sets it up, which takes minutes. */
  steamFirstStart: boolean;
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

/** First-run checks: DayZ, Steam and the in-game name. None has to pass. */
export const STEAM_FIRST_START = "Its first start can take a few minutes.";
export const STEAM_OPENING = "Waiting for Steam to open.";

export function WelcomeScreen({ dayzPath, steamRunning, steamSignedIn, steamInstalled, steamFirstStart, name, dayzName, onName, onRecheck, onDone }: WelcomeProps) {
  // Also while no Steam is installed, or one runs signed out: signing in meanwhile turns the row.
  const steamReady = steamRunning && steamSignedIn;
  useEffect(() => {
    if (steamReady) return;
    const timer = setInterval(onRecheck, RECHECK_MS);
    return () => clearInterval(timer);
  }, [steamReady, onRecheck]);
  const steamStart = useSteamStart(steamRunning, steamFirstStart);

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
          <Row state={steamSignedIn ? "ok" : "warn"} title="Steam is running" line={steamSignedIn ? "Mods download through your Steam account." : SIGN_IN_FOR_MODS} />
        ) : steamStart.starting ? (
          <Row state="busy" title="Steam is starting" line={steamStart.firstStart || steamFirstStart ? STEAM_FIRST_START : STEAM_OPENING} />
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
