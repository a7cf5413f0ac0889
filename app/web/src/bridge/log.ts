import { inDesktopShell, send } from "./core";

export type LogLevel = "info" | "warn" | "error" | (string & {});

const PREFIX = "[tarnwick] ";

/** Writes to the page console and, inside the shell, to the application log. Never fails. */
export function logLine(level: LogLevel, message: string): void {
  try {
    if (level === "info") console.info(PREFIX + message);
    else if (level === "warn") console.warn(PREFIX + message);
    else console.error(PREFIX + message);
  } catch {
    // a console that throws must not take the caller down
  }
  if (inDesktopShell) send("dev_log", { level, msg: message });
}
