// The Browse Workshop tab's rules: the item reader for the backend's answer, the mods'
// use on listed servers, search, rows and their sorts, the subtitle, picture addresses,
// compact counts and the download state of a card.
import type { ItemInfo } from "../bridge";
import { ServerFlags, type ModsDictionary, type ServerRow } from "../list/formats";
import { compareNames, percent, stateText, type DisplayState } from "../mods/logic";

export const CARDS_STEP = 48;
export const BATCH_IDS = 60;
export const GATHER_MS = 80;
export const RETRY_MS = 60_000;
export const SENTINEL_MARGIN_PX = 600;
export const CARD_PICTURE = [640, 360] as const;
export const DRAWER_PICTURE = [960, 540] as const;
export const DESC_TOGGLE = 180;
export const DRAWER_SERVERS = 5;

// ---- items of the backend's answer ----

export interface WorkshopItem {
  id: number;
  title: string;
  preview: string;
  desc: string;
  tags: string[];
  created: number;
  updated: number;
  subs: number;
  size: number;
  gone: boolean;
}

const TITLE_MAX = 200;
const PREVIEW_MAX = 400;
const DESC_MAX = 600;
const TAGS_MAX = 12;
const TAG_MAX = 40;

const text = (v: unknown, max: number) => (typeof v === "string" ? v.slice(0, max) : "");
const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? Math.max(0, v) : 0);
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The items of the backend's answer; anything malformed is skipped or read as empty. */
export function readWorkshopItems(answer: unknown): WorkshopItem[] {
  const items = isObject(answer) ? answer.items : undefined;
  if (!Array.isArray(items)) return [];
  const out: WorkshopItem[] = [];
  for (const e of items) {
    if (!isObject(e)) continue;
    const id = e.id;
    if (typeof id !== "number" || !Number.isSafeInteger(id) || id <= 0) continue;
    out.push({
      id,
      title: text(e.title, TITLE_MAX),
      preview: text(e.preview, PREVIEW_MAX),
      desc: text(e.desc, DESC_MAX),
      tags: (Array.isArray(e.tags) ? e.tags : [])
        .filter((t): t is string => typeof t === "string")
        .map((t) => t.slice(0, TAG_MAX))
        .slice(0, TAGS_MAX),
      created: count(e.created),
      updated: count(e.updated),
      subs: count(e.subs),
      size: count(e.size),
      gone: e.gone === true,
    });
  }
  return out;
}

// ---- use on listed servers ----

export interface ModUse {
  servers: Uint32Array;
  players: Float64Array;
  /** Set only while a map is chosen. */
  onMap: Uint8Array | null;
}

export function countModUse(servers: readonly ServerRow[], dict: ModsDictionary, map: string): ModUse {
  const n = dict.id.length;
  const use: ModUse = { servers: new Uint32Array(n), players: new Float64Array(n), onMap: map ? new Uint8Array(n) : null };
  const seen = new Set<number>();
  for (const row of servers) {
    if (row.flags & ServerFlags.suspect) continue;
    seen.clear();
    const players = Math.max(0, row.players);
    const here = !!map && row.mapLabel === map;
    for (const k of row.mods) {
      if (seen.has(k) || k < 0 || k >= n) continue;
      seen.add(k);
      use.servers[k]++;
      use.players[k] += players;
      if (here) use.onMap![k] = 1;
    }
  }
  return use;
}

// ---- search, rows, sorts ----

const ID_QUERY = /^[0-9]{3,20}$/;

export function matchesSearch(name: string, id: number, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const lower = name.toLowerCase();
  if (ID_QUERY.test(q)) return String(id) === q || lower.includes(q);
  return q.split(/\s+/).every((w) => lower.includes(w));
}

export type WorkshopSort = "popular" | "trending" | "servers";

export const SORT_TABS: { key: WorkshopSort; label: string }[] = [
  { key: "popular", label: "Popular" },
  { key: "trending", label: "Trending" },
  { key: "servers", label: "Most used by servers" },
];

export interface WorkshopRow {
  idx: number;
  id: number;
  name: string;
  size: number;
  subs: number;
  updated: number;
  trend: number;
  usedBy: number;
  players: number;
}

const trendDaysOf = (dict: ModsDictionary) => dict.ws?.trendDays ?? 0;

export function effectiveSort(sort: WorkshopSort | string, dict: ModsDictionary): WorkshopSort {
  if (sort === "trending") return trendDaysOf(dict) > 0 ? "trending" : "popular";
  return sort === "servers" ? "servers" : "popular";
}

export function workshopRows(dict: ModsDictionary, use: ModUse, query: string, map: string, sort: WorkshopSort): WorkshopRow[] {
  const ws = dict.ws;
  const rows: WorkshopRow[] = [];
  for (let k = 0; k < dict.id.length; k++) {
    const id = dict.id[k];
    if (!(id > 0) || ws?.gone.has(k)) continue;
    if (map && !use.onMap?.[k]) continue;
    const subs = ws?.subs[k] ?? 0;
    const usedBy = use.servers[k] ?? 0;
    if (!subs && !usedBy) continue;
    const name = dict.name[k] || `Mod ${id}`;
    if (!matchesSearch(name, id, query)) continue;
    rows.push({ idx: k, id, name, size: dict.size[k] ?? 0, subs, updated: ws?.updated[k] ?? 0, trend: ws?.trend[k] ?? 0, usedBy, players: use.players[k] ?? 0 });
  }
  const ties = (a: WorkshopRow, b: WorkshopRow) => compareNames(a.name, b.name) || a.id - b.id;
  const cmp: Record<WorkshopSort, (a: WorkshopRow, b: WorkshopRow) => number> = {
    popular: (a, b) => b.subs - a.subs || b.usedBy - a.usedBy || ties(a, b),
    trending: (a, b) => b.trend - a.trend || b.subs - a.subs || ties(a, b),
    servers: (a, b) => b.usedBy - a.usedBy || b.players - a.players || b.subs - a.subs || ties(a, b),
  };
  return rows.sort(cmp[sort]);
}

export function workshopSubtitle(sort: WorkshopSort, trendDays: number, map: string): string {
  let t: string;
  if (sort === "trending") {
    t =
      trendDays >= 7
        ? "Most new subscribers this week"
        : trendDays === 1
          ? "Most new subscribers since yesterday"
          : `Most new subscribers in the last ${trendDays} days`;
  } else {
    t = sort === "servers" ? "Most used by servers right now" : "Most subscribed on Steam";
  }
  return map ? `${t} · on ${map} servers` : t;
}

/** " · +{trend} this week" and its shorter spans; empty when there is nothing to say. */
export function trendText(trend: number, trendDays: number): string {
  if (!(trend > 0) || !(trendDays > 0)) return "";
  const span = trendDays >= 7 ? "this week" : trendDays === 1 ? "since yesterday" : `in ${trendDays} days`;
  return ` · +${trend} ${span}`;
}

// ---- pictures ----

/** The Steam image host that resizes on request, then its second host. */
export const IMAGE_HOSTS = ["steamuserimages-a.akamaihd.net", "images.steamusercontent.com"] as const;

/** A picture address only from Steam's two image hosts over HTTPS; the first resizes to the box. */
export function imageAddress(preview: string, width: number, height: number): string | null {
  if (!preview) return null;
  let url: URL;
  try {
    url = new URL(preview);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || url.username || url.password || url.port) return null;
  const host = url.hostname.toLowerCase();
  if (!(IMAGE_HOSTS as readonly string[]).includes(host)) return null;
  if (host === IMAGE_HOSTS[0] && !url.search) return `${url.origin}${url.pathname}?imw=${width}&imh=${height}&impolicy=Letterbox`;
  return url.href;
}

// ---- counts ----

function compact(n: number, unit: number, suffix: string): string {
  const x = n / unit;
  const t = x < 10 ? x.toFixed(1) : String(Math.round(x));
  return `${t.endsWith(".0") ? t.slice(0, -2) : t}${suffix}`;
}

export function compactCount(n: number): string {
  if (n < 1_000) return String(n);
  if (n < 1_000_000) return compact(n, 1_000, "k");
  return compact(n, 1_000_000, "M");
}

// ---- downloads from the tab ----

/** This tab's wording of the busy reason of the Mods pages' one rule (`steamBlock`). */
export const BUSY_DOWNLOAD = "Tarnwick is busy with another download. Wait for it to finish.";

export interface JobView {
  running: boolean;
  join: boolean;
  ids: readonly number[];
  items: ReadonlyMap<number, ItemInfo>;
}

/** Whether the card's mod is in the tab's own running download, and its percentage when known. */
export function downloadProgressOf(job: JobView | null | undefined, id: number): { pct: number | null; done: number } | null {
  if (!job?.running || job.join || !job.ids.includes(id)) return null;
  const item = job.items.get(id);
  const done = item?.done ?? 0;
  if (!item?.total) return { pct: null, done };
  return { pct: percent(done, item.total), done };
}

/**
 * What a card and the drawer say of a mod the player has: the Installed tab's state of it, in its
 * words ("Installed" where that tab says Ready), and for a mod that wants something done, what and
 * where.
 */
export function haveText(s: DisplayState): { label: string; tip: string; kind: DisplayState["kind"]; todo: string | null } {
  switch (s.kind) {
    case "ready":
      return { label: "Installed", tip: stateText(s).long, kind: s.kind, todo: null };
    case "update": {
      const todo = "Steam has a newer version. Steam updates it on its own when it gets to it, or update it now on the Installed tab.";
      return { label: "Update available", tip: todo, kind: s.kind, todo };
    }
    case "downloading": {
      const pct = percent(s.done, s.total);
      return { label: pct === null ? "Downloading" : `Downloading ${pct}%`, tip: stateText(s).long, kind: s.kind, todo: null };
    }
    case "waiting": {
      const t = stateText(s);
      return { label: t.label, tip: t.long, kind: s.kind, todo: null };
    }
    case "problem": {
      const todo = `${s.message} Repair it on the Installed tab.`;
      return { label: "Files damaged", tip: todo, kind: s.kind, todo };
    }
  }
}

/** The servers a drawer lists: the non-suspect ones running the mod, most players first. */
export function serversRunning(servers: readonly ServerRow[], idx: number, limit = DRAWER_SERVERS): { shown: ServerRow[]; total: number } {
  const all = servers.filter((s) => !(s.flags & ServerFlags.suspect) && s.mods.includes(idx));
  all.sort((a, b) => b.players - a.players || compareNames(a.name, b.name));
  return { shown: all.slice(0, limit), total: all.length };
}

/** The drawer's tags: without "mod" and "tag review", each once (in any case), the first four. */
export function shownTags(tags: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const tag of tags) {
    const key = tag.trim().toLowerCase();
    if (key === "mod" || key === "tag review" || seen.has(key)) continue;
    seen.add(key);
    out.push(tag);
  }
  return out.slice(0, 4);
}
