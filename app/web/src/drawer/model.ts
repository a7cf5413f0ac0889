// What the server drawer shows, worked out from its inputs: the facts line, the mod list with
// what must be downloaded, and the footer button for the join's phase.
import { formatClock, formatSize, workshopId, type ServerDetails } from "../bridge";
import { installState, joinLabel, modsToGet, modsToGetText, needsDownload, needsFetch, ownMods, serverModList, type JoinMod, type LocalMods, type ModsToGet } from "../join/mods";
import type { JoinView } from "../join/flow";
import type { PlayBlock } from "../join/playing";
import { versionGap, majorMinorText, type VersionGap } from "../join/version";
import { inGameMinutes, isNight, ServerFlags, type ModsDictionary, type ServerRow } from "../list/formats";
import { locationLabel } from "../list/places";
import { joinLink } from "../promote/logic";

/** The product site's /join/ page, which opens the server in a friend's Tarnwick. */
export function shareLink(row: Pick<ServerRow, "ip" | "queryPort">): string {
  return joinLink(`${row.ip}:${row.queryPort}`);
}

/** The join view when it is this server's and past the password question, else null. */
export function activeJoin(view: JoinView, key: string): JoinView | null {
  return view.key === key && view.phase !== "idle" && view.phase !== "password" ? view : null;
}

/**
 * The mods a join of this server fetches (the join's own choice of list); when nobody can read
 * the snapshot's list yet, its entries as far as the dictionary knows them.
 */
export function drawerMods(row: ServerRow, details: ServerDetails | undefined, dict: ModsDictionary): JoinMod[] {
  const joined = serverModList(row, dict, ownMods(row, details));
  if (joined) return joined;
  return row.mods.map((k) => {
    const id = dict.id[k] ?? -1;
    return { id, name: dict.name[k] || `Mod ${id}`, size: dict.size[k] || 0 };
  });
}

export interface DrawerModsModel {
  all: JoinMod[];
  toDownload: JoinMod[];
  /** Of those, the ones installed whose files are damaged: a join asks Steam for them again. */
  damaged: ReadonlySet<number>;
  /** Of those, the ones the player removed: a join subscribes to them again. */
  removed: ReadonlySet<number>;
  /** Of the removed, the ones whose current files are still on disk: Steam downloads nothing of them. */
  kept: ReadonlySet<number>;
  installed: JoinMod[];
  /** What the Join button and the heading count. */
  missing: ModsToGet;
}

export function drawerModsModel(
  row: ServerRow,
  details: ServerDetails | undefined,
  dict: ModsDictionary,
  local: LocalMods,
): DrawerModsModel {
  const all = drawerMods(row, details, dict);
  const needs = (m: JoinMod) => needsFetch(m.id, local);
  const toDownload = all.filter(needs);
  const inState = (state: string) => new Set(toDownload.filter((m) => installState(m.id, local) === state).map((m) => m.id));
  const removed = inState("removed");
  const kept = new Set([...removed].filter((id) => !needsDownload(id, local)));
  const have = all.filter((m) => !needs(m));
  return { all, toDownload, damaged: inState("damaged"), removed, kept, installed: have, missing: modsToGet(all, local) };
}

/** The mods heading's right side: what a join does with them (`modsToGetText`), and the bytes that download. */
export function drawerModsNote(mods: Pick<DrawerModsModel, "missing">): string {
  const m = mods.missing;
  if (!m.n) return "All installed";
  return m.bytes > 0 ? `${modsToGetText(m)} · ${formatSize(m.bytes)}` : modsToGetText(m);
}

/**
 * The facts line's facts: place, map, perspective, day or night with the clock, ping, version.
 * The line breaks only between them, so "20 ms" or "Day 11:04" never splits across two lines.
 */
export function drawerFacts(row: ServerRow, gameVersion: string | null, now: number): string[] {
  const facts: string[] = [];
  const place = locationLabel(row.country);
  if (place) facts.push(place);
  if (row.mapLabel) facts.push(row.mapLabel);
  facts.push(row.flags & ServerFlags.firstPerson ? "1PP" : "3PP");
  const minutes = inGameMinutes(row, now);
  if (minutes >= 0) facts.push(`${isNight(minutes) ? "Night" : "Day"} ${formatClock(minutes)}`);
  if (row.ping !== null && row.ping >= 0) facts.push(`${row.ping} ms`);
  const version = majorMinorText(row.version);
  if (version) {
    const gap = versionGap(row.version, gameVersion);
    facts.push(`DayZ ${version}${gap ? (gap.serverNewer ? " · update needed" : " · server is older") : ""}`);
  }
  return facts;
}

export function versionNote(gap: VersionGap): string {
  return gap.serverNewer
    ? `This server is on DayZ ${gap.server}. Update DayZ in Steam to join.`
    : `This server hasn't updated to DayZ ${gap.game} yet. Wait for it to update.`;
}

export type Footer =
  | { kind: "waiting" }
  | { kind: "gone" }
  | { kind: "repair" }
  | { kind: "retry" }
  | { kind: "close" }
  | { kind: "starting" }
  | { kind: "cancel" }
  | { kind: "blocked"; gap: VersionGap }
  | { kind: "download"; text: string; icon: "down" | "refresh" | "play" }
  | { kind: "join" }
  | { kind: "game"; block: PlayBlock };

/** `block`: why a Play can't start a join now (`playBlock`), which takes the place of every button that would. */
export function drawerFooter(
  view: JoinView,
  key: string,
  gap: VersionGap | null,
  missing: ModsToGet,
  block: PlayBlock | null = null,
): Footer {
  const active = activeJoin(view, key);
  if (!active) {
    if (view.key === key && view.phase === "password") return { kind: "waiting" };
    if (gap) return { kind: "blocked", gap };
    if (block) return { kind: "game", block };
    const label = joinLabel(missing, "drawer");
    return label.icon === "play" ? { kind: "join" } : { kind: "download", ...label };
  }
  switch (active.phase) {
    case "error":
      if (block) return { kind: "game", block };
      return active.error?.gone ? { kind: "gone" } : active.error?.damaged ? { kind: "repair" } : { kind: "retry" };
    case "started":
      return { kind: "close" };
    case "launching":
      return { kind: "starting" };
    default:
      return { kind: "cancel" };
  }
}

/** Why no join starts here now (`playBlock`), unless the join's own panel already says it. */
export function blockNote(active: JoinView | null, block: PlayBlock | null): PlayBlock | null {
  if (!block || active?.phase === "started" || panelOffersClose(active)) return null;
  return block.kind === "missing" && active?.error?.noDayz ? null : block;
}

/** The join panel already holds the offer to close DayZ: the drawer makes none of its own. */
export function panelOffersClose(active: JoinView | null): boolean {
  if (!active) return false;
  if (active.phase === "error") return !!active.error?.game;
  return active.phase === "started" && active.gameSeen && !active.dryRun;
}

/** A mod opens its Workshop page only with a real Workshop id. */
export const hasWorkshopPage = (id: number) => workshopId(id) !== null;
