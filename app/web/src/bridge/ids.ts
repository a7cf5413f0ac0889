import { inDesktopShell } from "./core";

/** Largest whole number a double holds exactly. */
const MAX_EXACT = Number.MAX_SAFE_INTEGER;
const DIGITS = /^[0-9]{1,19}$/;

/** A Workshop id as a whole number above 0, or null for anything else. */
export function workshopId(value: unknown): number | null {
  if (typeof value === "number") {
    return Number.isInteger(value) && value > 0 && value <= MAX_EXACT ? value : null;
  }
  if (typeof value === "string" && DIGITS.test(value)) {
    // Parse as a big integer first: a 19-digit text rounds when read as a double.
    const n = BigInt(value);
    return n > 0n && n <= BigInt(MAX_EXACT) ? Number(n) : null;
  }
  return null;
}

const COMMUNITY = "https://steamcommunity.com";

export function workshopWebUrl(id: number): string {
  return `${COMMUNITY}/sharedfiles/filedetails/?id=${id}`;
}

export const WORKSHOP_HOME_WEB = `${COMMUNITY}/app/221100/workshop/`;

/** The item's page: the web page with `web`, else the Steam client link. Null for a bad id. */
export function workshopPageUrl(id: unknown, web = false): string | null {
  const n = workshopId(id);
  if (n === null) return null;
  return web ? workshopWebUrl(n) : `steam://url/CommunityFilePage/${n}`;
}

/**
 * Where owner pictures come from inside the window: the backend the program talks to, which it
 * writes into the page as it serves it (its built-in public address, or the dev backend in
 * development runs and tests). Empty when it gave none.
 */
function pictureBase(): string {
  const base = typeof document === "undefined" ? undefined : document.documentElement.dataset.pictures;
  return base && /^https?:\/\//.test(base) ? base : "";
}

/**
 * Owner pictures come from the backend; the preview ships its own. The name is the backend's
 * text, so it is encoded: it can't leave the picture folder or add a query.
 */
export function profileImageUrl(value: string): string {
  return inDesktopShell ? `${pictureBase()}/v1/profiles/img/${encodeURIComponent(value)}` : value;
}
