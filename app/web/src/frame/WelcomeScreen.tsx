import { useEffect } from "preact/hooks";
import { start_steam } from "../bridge";
import { NameField } from "../game/NameField";
import { BrandMark } from "./BrandMark";
import { Icon } from "./Icon";

const RECHECK_MS = 3_000;

interface WelcomeProps {
  dayzPath: string | null;
  steamRunning: boolean;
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

/** First-run checks: DayZ, Steam and the in-game name. None has to pass. */
export function WelcomeScreen({ dayzPath, steamRunning, name, dayzName, onName, onRecheck, onDone }: WelcomeProps) {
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
        ) : (
          <Row ok={false} title="Steam isn't running" line="Needed to get mods and join. You can browse without it.">
            <button type="button" class="gbtn sm" onClick={() => start_steam().catch(() => {})}>
              Start Steam
            </button>
          </Row>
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
