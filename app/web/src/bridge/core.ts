// The shell's two operations, and the small pieces every wrapper shares.
import { inShell, invoke, listen, resource, type ShellEvent } from "../shell/channel";

/** Fixed for the page's life: whether the desktop shell's channel is present. */
export const inDesktopShell: boolean = inShell;

export function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke(cmd, args) as Promise<T>;
}

/** A document the application serves on the page's own origin, as text. */
export function ownResource(path: string): Promise<string> {
  return resource(path);
}

/** Sends a command without waiting; its answer and any failure are dropped. */
export function send(cmd: string, args: Record<string, unknown> = {}): void {
  invoke(cmd, args).catch(() => {});
}

export function subscribe<T>(name: string, fn: (payload: T) => void): Promise<() => void> {
  return listen<T>(name, (e: ShellEvent<T>) => fn(e.payload));
}

const utf8 = new TextDecoder();

/** A byte answer (text, or bytes of UTF-8) as text; a missing or empty answer means "no document". */
export function bytesToText(answer: unknown): string | null {
  if (answer == null) return null;
  if (typeof answer === "string") return answer.length ? answer : null;
  const bytes =
    answer instanceof Uint8Array ? answer : answer instanceof ArrayBuffer ? new Uint8Array(answer) : null;
  if (!bytes || bytes.length === 0) return null;
  return utf8.decode(bytes);
}

/** Decodes a byte answer and parses it; an empty or broken answer fails with the parse error. */
export function bytesToJson<T>(answer: unknown): T {
  return JSON.parse(bytesToText(answer) ?? "") as T;
}

/** Wrappers take `base` from the backend-address preference; empty means "none". */
export function baseArg(base: string | null | undefined): string | null {
  return base ? base : null;
}

/** The page address's query parameter, or null when absent. */
export function pageParam(name: string): string | null {
  if (typeof location === "undefined") return null;
  return new URLSearchParams(location.search).get(name);
}

export function hasPageParam(name: string): boolean {
  return pageParam(name) !== null;
}

export const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The value `make` gives, made on the first call and kept. For the page's number, date and
 * collation formats: each costs a start milliseconds when made as the modules load.
 */
export function lazily<T extends object>(make: () => T): () => T {
  let value: T | undefined;
  return () => (value ??= make());
}

const DEV_BACKEND = "http://127.0.0.1:8787";
const PREVIEW_FETCH_TIMEOUT_MS = 8_000;

/**
 * The browser preview's HTTP GET against the backend (the dev server when no base is set).
 * Status failures use the application's own texts so that callers classify them alike.
 */
export async function previewGet(base: string | null | undefined, path: string): Promise<string> {
  const root = (base || DEV_BACKEND).replace(/\/+$/, "");
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), PREVIEW_FETCH_TIMEOUT_MS);
  try {
    const res = await fetch(root + path, { signal: abort.signal });
    if (!res.ok) {
      const retry = Number(res.headers.get("retry-after"));
      throw retry > 0 ? `HTTP ${res.status} retry-after=${Math.trunc(retry)}` : `HTTP ${res.status}`;
    }
    return await res.text();
  } finally {
    clearTimeout(timer);
  }
}
