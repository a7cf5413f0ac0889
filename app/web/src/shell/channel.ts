// The page's only door to the native application: command calls with one
// answer each, and events pushed by the application. Inside the desktop
// window the native side installs a script message handler "tarnwick";
// in an ordinary browser it is absent and `inShell` is false.
//
// Wire format (kept in step with the native shell):
// - call:   postMessage({ cmd: string, args: object }) — the arguments as
//           plain JSON data (see `jsonArguments`) — resolves with
//           { v: <JSON value> } for a value answer; for a byte answer (UTF-8
//           JSON text as a rule; empty = no document) { t: string }, the
//           bytes as text when they are UTF-8, else { b64: string }, the
//           bytes in base64, since binary values do not survive the trip
//           from the application;
//           it rejects when the command fails, carrying the error text.
// - resources: the saved list's documents, which the application serves on
//           the page's own origin; see `resource`.
// - events: the native side runs `window.__tarnwickEvent(name, payload)` with
//           the payload as a JSON value, in emit order per emitter.

type Handler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, Handler | undefined> };
    __tarnwickEvent?: (name: string, payload: unknown) => void;
  }
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

function handler(): Handler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.tarnwick;
}

export const inShell: boolean = handler() !== undefined;

/** The application's mark for a value that JSON has no form for; it names the kind. */
const NOT_JSON = "\u0000not-json";
const notJson = (kind: string) => ({ [NOT_JSON]: kind });

/**
 * The arguments as plain JSON data. On the way out of the page a BigInt would turn into
 * `undefined`, and a function or a symbol would leave the call unanswered for good; marked by
 * kind instead, they let the application refuse the argument that holds one by its name.
 * Arguments with no JSON form at all (a member that refers to itself) refuse the call here,
 * with the application's own text.
 */
function jsonArguments(cmd: string, args: unknown): unknown {
  let text: string | undefined;
  try {
    text = JSON.stringify(args, (_key, value: unknown) => {
      switch (typeof value) {
        case "bigint":
          return notJson("bigint");
        case "number":
          return Number.isFinite(value) ? value : notJson("non-finite");
        case "function":
          return notJson("function");
        case "symbol":
          return notJson("symbol");
        default:
          return value;
      }
    });
  } catch {
    throw `command ${cmd}: the arguments are not JSON`;
  }
  return text === undefined ? {} : JSON.parse(text);
}

/**
 * Calls a command; resolves with its JSON value, or for a byte answer its text (bytes that are
 * UTF-8) or its bytes; rejects with the error text.
 */
export async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const h = handler();
  if (!h) throw "not running inside the desktop application";
  const json = jsonArguments(cmd, args);
  let reply: unknown;
  try {
    reply = await h.postMessage({ cmd, args: json });
  } catch (err) {
    throw err instanceof Error ? err.message : String(err);
  }
  const r = reply as { v?: unknown; t?: string; b64?: string };
  if (r && typeof r.t === "string") return r.t;
  if (r && typeof r.b64 === "string") return fromBase64(r.b64);
  return r ? r.v ?? null : null;
}

function fromBase64(text: string): Uint8Array {
  const native = (Uint8Array as unknown as { fromBase64?: (s: string) => Uint8Array }).fromBase64;
  if (native) return native(text);
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
  return out;
}

/**
 * A document the application serves on the page's own origin, as text; rejects when it can't be
 * read. Its bytes cross as they are, where a command's byte answer becomes a script value in the
 * application and is copied into the page from that: for a saved list of many servers that took
 * a large share of a start. Never from the web view's cache: the saved list changes.
 */
export async function resource(path: string): Promise<string> {
  const res = await fetch(path, { cache: "no-store" });
  if (!res.ok) throw `${path}: status ${res.status}`;
  return res.text();
}

const listeners = new Map<string, Set<(e: ShellEvent) => void>>();

if (typeof window !== "undefined") {
  window.__tarnwickEvent = (name, payload) => {
    const set = listeners.get(name);
    if (!set) return;
    for (const fn of [...set]) fn({ event: name, payload });
  };
}

/** Subscribes to an event; resolves with the function that ends the subscription. */
export async function listen<T>(name: string, fn: (e: ShellEvent<T>) => void): Promise<() => void> {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  const cb = fn as (e: ShellEvent) => void;
  set.add(cb);
  return () => {
    set!.delete(cb);
  };
}
