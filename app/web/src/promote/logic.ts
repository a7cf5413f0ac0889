// The Promote page's rules, apart from the page: which view shows, the batch of
// servers the present code was asked for, the search over the list, the counts
// heading, the code's lifetime and the product's web addresses.
import { lazily } from "../bridge";
import type { ServerRow } from "../list/formats";
import type { OwnerServer, OwnerState } from "./ownerState";

declare const __SITE_PUBLIC__: string;

/** The product's web site (a build setting): join links and the server check page. */
export const SITE = __SITE_PUBLIC__.replace(/\/+$/, "");

export const SEARCH_LIMIT = 50;
export const MIN_QUERY = 2;
/** What the claim call takes at once; the page lets no more new servers be picked. */
export const MAX_PICKED = 50;
export const MIN_POLL_SECS = 10;
const DAY_SECS = 86_400;
const HOUR_SECS = 3_600;

export type SignedIn = "awaiting" | "yes" | "no";
export type Busy = "none" | "signing-in" | "getting-code" | "checking";
export type PromoteView = "overview" | "signin" | "pick" | "code";

/** What the page keeps; all of it starts afresh on every visit. */
export interface PromoteState {
  signedIn: SignedIn;
  ownerDoc: OwnerState | null;
  picking: boolean;
  /** Ticked in the pick step, in the order ticked. */
  picked: string[];
  searchText: string;
  /** The servers the code steps show; null: worked out from the owner state. */
  shownBatch: string[] | null;
  busy: Busy;
  stepError: string | null;
  /** Which copy button shows "Copied": a server key or the word "code". */
  copied: string | null;
}

export const initialPromoteState: PromoteState = Object.freeze({
  signedIn: "awaiting",
  ownerDoc: null,
  picking: false,
  picked: [],
  searchText: "",
  shownBatch: null,
  busy: "none",
  stepError: null,
  copied: null,
}) as PromoteState;

export type RowLookup = (key: string) => ServerRow | undefined;

export const pendingServers = (doc: OwnerState | null) => (doc ? doc.servers.filter((s) => s.status === "pending") : []);
export const claimedServers = (doc: OwnerState | null) => (doc ? doc.servers.filter((s) => s.status === "claimed") : []);

/** The picked keys the owner state doesn't hold yet, whatever their status: what the claim call is sent. */
export function newPicks(picked: readonly string[], doc: OwnerState | null): string[] {
  const known = new Set((doc?.servers ?? []).map((s) => s.key));
  return picked.filter((k) => !known.has(k));
}

/**
 * The group the present code was asked for: every pending server and every server claimed
 * since the earliest of them was picked, in the owner state's order.
 */
export function currentBatch(doc: OwnerState | null): string[] {
  const pending = pendingServers(doc);
  if (!doc || pending.length === 0) return [];
  const start = Math.min(...pending.map((s) => s.since));
  return doc.servers.filter((s) => s.status === "pending" || (s.claimedAt ?? 0) >= start).map((s) => s.key);
}

/** The servers the code steps are about. */
export function batchOf(state: PromoteState): OwnerServer[] {
  const doc = state.ownerDoc;
  if (!doc) return [];
  const keys = state.shownBatch ?? currentBatch(doc);
  const byKey = new Map(doc.servers.map((s) => [s.key, s]));
  return keys.map((k) => byKey.get(k)).filter((s): s is OwnerServer => s !== undefined);
}

export const allClaimed = (batch: OwnerServer[]) => batch.length > 0 && batch.every((s) => s.status === "claimed");

export function isPickStep(state: PromoteState): boolean {
  if (state.signedIn !== "yes" || !state.ownerDoc) return false;
  return state.picking || (batchOf(state).length === 0 && claimedServers(state.ownerDoc).length === 0);
}

export function viewOf(state: PromoteState): PromoteView {
  const pick = isPickStep(state);
  if (state.signedIn === "yes" && state.ownerDoc && !pick && batchOf(state).length === 0) return "overview";
  if (state.signedIn !== "yes") return "signin";
  if (!state.ownerDoc || pick) return "pick";
  return "code";
}

/** Polling runs while a batch server waits for its code; every max(10, checkSecs) seconds. */
export function pollEveryMs(state: PromoteState): number | null {
  if (!state.ownerDoc || !batchOf(state).some((s) => s.status === "pending")) return null;
  return Math.max(MIN_POLL_SECS, state.ownerDoc.checkSecs) * 1000;
}

/** The owner state's name when it has one, else the list's, else the key. */
export function displayName(key: string, server: OwnerServer | undefined, byKey: RowLookup): string {
  return server?.name || byKey(key)?.name || key;
}

export function countryOf(key: string, server: OwnerServer | undefined, byKey: RowLookup): string {
  return server?.country || byKey(key)?.country || "";
}

export const addressOf = (row: ServerRow) => `${row.ip}:${row.gamePort}`;

export const joinLink = (key: string) => `${SITE}/join/${key}`;

/** The check page, with the typed address when the query is one. */
export function checkPageUrl(query: string): string {
  const q = query.trim();
  return /^\d+\.\d+\.\d+\.\d+(:\d+)?$/.test(q) ? `${SITE}/check?addr=${encodeURIComponent(q)}` : `${SITE}/check`;
}

export interface SearchResult {
  rows: ServerRow[];
  /** More than the limit matched. */
  more: boolean;
}

/** Listed servers by name, address or key; claimed ones never; at most 50. */
export function searchServers(servers: readonly ServerRow[], query: string, claimed: ReadonlySet<string>): SearchResult {
  const q = query.trim().toLowerCase();
  if (q.length < MIN_QUERY) return { rows: [], more: false };
  const rows: ServerRow[] = [];
  for (const row of servers) {
    if (claimed.has(row.key)) continue;
    if (!(row.name.toLowerCase().includes(q) || addressOf(row).includes(q) || row.key.includes(q))) continue;
    if (rows.length === SEARCH_LIMIT) return { rows, more: true };
    rows.push(row);
  }
  return { rows, more: false };
}

export interface PickRow {
  key: string;
  name: string;
  country: string;
  address: string;
}

/** The picked servers the search doesn't show, then the search's rows. */
export function pickRows(picked: readonly string[], found: readonly ServerRow[], doc: OwnerState | null, byKey: RowLookup): PickRow[] {
  const shown = new Set(found.map((r) => r.key));
  const servers = new Map((doc?.servers ?? []).map((s) => [s.key, s]));
  const extra = picked
    .filter((k) => !shown.has(k))
    .map((key) => {
      const row = byKey(key);
      const server = servers.get(key);
      return { key, name: displayName(key, server, byKey), country: countryOf(key, server, byKey), address: row ? addressOf(row) : key };
    });
  return [...extra, ...found.map((r) => ({ key: r.key, name: r.name, country: r.country, address: addressOf(r) }))];
}

/** "{d} days" from two days on, else "{h} hours"; halves round up. */
export function lifetimeText(pendingSecs: number): string {
  const d = Math.round(pendingSecs / DAY_SECS);
  if (d >= 2) return `${d} days`;
  return `${Math.round(pendingSecs / HOUR_SECS)} hours`;
}

export interface StatsHeading {
  title: string;
  note: string | null;
}

const shortDate = lazily(() => new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" }));

/** The overview's counts heading, or null when the backend keeps no counts. */
export function statsHeading(doc: OwnerState, nowSecs: number): StatsHeading | null {
  const since = doc.countsSince;
  const days = doc.statsDays;
  if (!since || !days) return null;
  const title = `Last ${days} days`;
  const note = nowSecs - since < days * DAY_SECS ? `Counting started ${shortDate().format(new Date(since * 1000))}` : null;
  return { title, note };
}
