import { useState } from "preact/hooks";
import { close_game } from "./commands";

type Step = { kind: "idle" } | { kind: "asking" } | { kind: "busy" } | { kind: "done" } | { kind: "error"; text: string };

const CLOSE_TITLE = "For a crashed or frozen DayZ that won't go away";
const QUESTION = "Close DayZ? Anything not saved in-game is lost.";

/** Lets the player end a DayZ that stands in the way, after asking once. */
export function CloseGameControl({ compact = false }: { compact?: boolean }) {
  const [step, setStep] = useState<Step>({ kind: "idle" });
  const cls = compact ? "cg compact" : "cg";

  const closeIt = () => {
    setStep({ kind: "busy" });
    close_game().then(
      () => setStep({ kind: "done" }),
      (err) => setStep({ kind: "error", text: String(err) }),
    );
  };
  const idleButton = (
    <button type="button" class="gbtn" title={CLOSE_TITLE} onClick={() => setStep({ kind: "asking" })}>
      Close DayZ
    </button>
  );

  switch (step.kind) {
    case "idle":
      return <span class={cls}>{idleButton}</span>;
    case "asking":
    case "busy": {
      const busy = step.kind === "busy";
      return (
        <span class={cls} role="group">
          {/* The compact form may shorten its texts to fit a header line; the title keeps them whole. */}
          <span class="cg-t cg-q" title={compact ? QUESTION : undefined}>
            {QUESTION}
          </span>
          <button type="button" class="gbtn bad" disabled={busy} onClick={closeIt}>
            {busy ? "Closing…" : "Close it"}
          </button>
          <button type="button" class="gbtn" disabled={busy} onClick={() => setStep({ kind: "idle" })}>
            Cancel
          </button>
        </span>
      );
    }
    case "done":
      return (
        <span class={cls} role="status">
          DayZ is closed.{compact ? "" : " Press Try again."}
        </span>
      );
    case "error":
      return (
        <span class={cls}>
          <span class="cg-t bad" title={compact ? step.text : undefined}>
            {step.text}
          </span>
          {idleButton}
        </span>
      );
  }
}
