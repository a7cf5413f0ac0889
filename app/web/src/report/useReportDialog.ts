// The Report a problem dialog's own state: the text, and whether it is being edited, sent,
// has been sent (with the report's id) or failed (with the reason). A dialog closed while
// sending still sends: the command goes on and its answer is dropped.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { report_send } from "../bridge";
import { errorText } from "../list/formats";
import type { ReportContext } from "./context";

export const REPORT_EMPTY = "Write what went wrong first.";
export const REPORT_MAX_CHARS = 4000;

export type ReportStatus =
  | { kind: "editing" }
  | { kind: "sending" }
  | { kind: "sent"; id: string }
  | { kind: "failed"; reason: string };

export function useReportDialog(context: ReportContext) {
  const [text, setText] = useState("");
  const [status, setStatus] = useState<ReportStatus>({ kind: "editing" });
  const open = useRef(true);
  const sending = useRef(false);
  // The context follows the interface while the dialog is open; a send takes the latest.
  const latest = useRef(context);
  latest.current = context;

  useEffect(
    () => () => {
      open.current = false;
    },
    [],
  );

  const edit = useCallback((value: string) => {
    setText(value.slice(0, REPORT_MAX_CHARS));
    setStatus((s) => (s.kind === "failed" ? { kind: "editing" } : s));
  }, []);

  const send = useCallback(() => {
    if (sending.current) return;
    const message = text.trim();
    if (!message) {
      setStatus({ kind: "failed", reason: REPORT_EMPTY });
      return;
    }
    sending.current = true;
    setStatus({ kind: "sending" });
    const { page, server, join } = latest.current;
    report_send({ message, page, server, join }).then(
      (id) => {
        sending.current = false;
        if (open.current) setStatus({ kind: "sent", id });
      },
      (e) => {
        sending.current = false;
        if (open.current) setStatus({ kind: "failed", reason: errorText(e) });
      },
    );
  }, [text]);

  return { text, status, edit, send };
}
