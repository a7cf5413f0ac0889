import { useEffect, useState } from "preact/hooks";
import { start_steam } from "../bridge";
import { NameField } from "../game/NameField";
import { errorText } from "../list/formats";
import { BrandMark } from "./BrandMark";
import { Icon } from "./Icon";

const RECHECK_MS = 3_000;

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

function Row({ ok, title, line, children }: { ok: boolean; title: string; line: string; children?: preact.ComponentChildren }) {
  return (
    <div class={ok ? "fr-row ok" : "fr-row warn"}>
      <Icon name={ok ? "check" : "alert"} class="fr-mark" />
      <div class="fr-rt">
        <div class="fr-rn">{title}</div>
        <div class="fr-rd">{line}</div>
        {children}
      </div>
    </div>
  );
}

/** Start Steam, and what the application answered when it couldn't, until dismissed or pressed again. */
function StartSteam() {
  const [error, setError] = useState<string | null>(null);
  const start = () => {
    setError(null);
    start_steam().catch((e) => setError(errorText(e)));
  };
  return (
    <>
      <button type="button" class="gbtn sm" onClick={start}>
        Start Steam
      </button>
      {error ? (
        <div class="fr-note" role="status">
          <Icon name="info" small />
          <span>{error}</span>
          <button type="button" class="linkbtn" onClick={() => setError(null)}>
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
          <Row ok={false} title="DayZ isn't installed" line="Install DayZ in Steam to join servers. You can browse without it." />
        )}
        {steamRunning ? (
          <Row ok title="Steam is running" line="Mods download through your Steam account." />
        ) : steamInstalled ? (
          <Row ok={false} title="Steam isn't running" line="Needed to get mods and join. You can browse without it.">
            <StartSteam />
          </Row>
        ) : (
          <Row ok={false} title="Steam isn't installed" line="Install Steam to get mods and join. You can browse without it." />
        )}
        <Row
          ok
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
