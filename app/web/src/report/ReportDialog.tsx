// The Report a problem dialog: the player writes what went wrong and sends it; the report id
// comes back for them to quote. What else goes with it is gathered on the native side.
import { useLayoutEffect, useRef } from "preact/hooks";
import { Icon } from "../frame/Icon";
import { useBackdropClose } from "../frame/backdrop";
import { useEscape } from "../frame/keys";
import { SYSTEM_USER_NAME } from "../shell/system";
import type { ReportContext } from "./context";
import { REPORT_MAX_CHARS, useReportDialog } from "./useReportDialog";
import "../styles/report.css";

export const REPORT_TITLE = "Report a problem";
export const REPORT_PROMPT = "What happened, and what did you expect? One or two sentences is plenty.";
export const REPORT_PLACEHOLDER = "e.g. I pressed Play on a server, mods downloaded, then nothing happened.";
export const REPORT_NOTE = `Also sent: your Tarnwick and DayZ versions, the page you're on, Tarnwick's log and the end of your newest DayZ log. Your ${SYSTEM_USER_NAME}, player name and Steam name are taken out first.`;

export interface ReportDialogProps {
  context: ReportContext;
  onClose: () => void;
}

export function ReportDialog({ context, onClose }: ReportDialogProps) {
  const { text, status, edit, send } = useReportDialog(context);
  const area = useRef<HTMLTextAreaElement>(null);
  const busy = status.kind === "sending";

  useLayoutEffect(() => {
    area.current?.focus();
  }, []);

  // Escape closes at any time, sending or not.
  useEscape(onClose);
  const backdrop = useBackdropClose(() => !busy && onClose());

  return (
    <div class="dlg-wrap" {...backdrop}>
      <div class="dlg rp glass" role="dialog" aria-modal="true" aria-label={REPORT_TITLE}>
        <header class="dlg-h">
          <span class="big dlg-t">
            <Icon name="alert" />
            {REPORT_TITLE}
          </span>
          <button type="button" class="gbtn ico" title="Close" onClick={onClose}>
            <Icon name="x" />
          </button>
        </header>
        {status.kind === "sent" ? (
          <div class="dlg-f">
            <p class="rp-done">Thanks, it's sent</p>
            <p class="sub">
              If you talk to us about it, mention report <span class="mono rp-id">{status.id}</span>.
            </p>
            <div class="dlg-acts">
              <button type="button" class="btn primary" onClick={onClose}>
                Done
              </button>
            </div>
          </div>
        ) : (
          <form
            class="dlg-f"
            onSubmit={(e) => {
              e.preventDefault();
              send();
            }}
          >
            <p class="sub">{REPORT_PROMPT}</p>
            <textarea
              ref={area}
              class="dlg-i rp-i"
              rows={5}
              maxLength={REPORT_MAX_CHARS}
              placeholder={REPORT_PLACEHOLDER}
              aria-label="What went wrong"
              disabled={busy}
              value={text}
              onInput={(e) => edit((e.target as HTMLTextAreaElement).value)}
            />
            {status.kind === "failed" ? (
              <div class="dlg-err bad" role="alert">
                {status.reason}
              </div>
            ) : null}
            <p class="rp-note">{REPORT_NOTE}</p>
            <div class="dlg-acts">
              <button type="button" class="btn" disabled={busy} onClick={onClose}>
                Cancel
              </button>
              <button type="submit" class="btn primary" disabled={busy}>
                {busy ? <Icon name="spin" /> : null}
                {busy ? "Sending…" : "Send"}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
