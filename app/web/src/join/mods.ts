// Which mods a server needs, as a join and the views around it read them.
import { formatSize, type ModRef, type ServerDetails } from "../bridge";
import { ServerFlags, type ModsDictionary, type ServerRow } from "../list/formats";

export interface JoinMod {
  id: number;
  name: string;
  /** Bytes; 0 when unknown. */
  size: number;
}

/** The mods the player has (the list store's: the local game's, without the removed ones). */
export interface LocalMods {
  installed: ReadonlySet<number>;
  outdated: ReadonlySet<number>;
  /** Installed, but their files are damaged. */
  damaged: ReadonlySet<number>;
  /** Removed by the player and not taken back by Steam: not the player's, whatever is on disk. */
  unsubscribed?: ReadonlySet<number>;
  /**
   * Of those, the ones whose files are still on disk and current: a join subscribes to them
   * again, and Steam keeps the files as they are and fetches nothing.
   */
  unsubscribedKept?: ReadonlySet<number>;
  /** Damaged mods a plain join stops at (`JoinView.toRepair`): a join repairs them. */
  toRepair?: readonly number[];
}

/** "removed": the player removed it, so a join subscribes to it again. */
export type InstallState = "missing" | "removed" | "outdated" | "damaged" | "ready";

export function installState(id: number, local: LocalMods): InstallState {
  if (id <= 0 || !local.installed.has(id)) return local.unsubscribed?.has(id) ? "removed" : "missing";
  if (local.outdated.has(id)) return "outdated";
  return local.damaged.has(id) ? "damaged" : "ready";
}

/**
 * Whether a join fetches the mod: the one rule of what a server still needs, for the join's own
 * download figures and for every count and size shown before it (drawer, rows, Continue banner).
 * A mod with damaged files is fetched again like a missing one.
 */
export function needsFetch(id: number | undefined, local: LocalMods): boolean {
  return id === undefined || installState(id, local) !== "ready";
}

/**
 * Whether a join downloads the mod: each one it fetches, but a removed mod whose current files
 * are still on disk, which Steam only subscribes to again.
 */
export function needsDownload(id: number | undefined, local: LocalMods): boolean {
  return needsFetch(id, local) && !(id !== undefined && local.unsubscribedKept?.has(id));
}

/** What a join does with a server's mods, as every view before it counts them. */
export interface ModsToGet {
  /** The mods it asks Steam for (`needsFetch`). */
  n: number;
  /** Of those, the ones Steam downloads (`needsDownload`), and their bytes as far as known. */
  downloads: number;
  bytes: number;
  /** Of those asked for, the ones installed with damaged files. */
  damaged: number;
  /** Of those asked for, the ones the player removed: the join subscribes to them again. */
  removed: number;
  /** Of the damaged, the ones a plain join stops at, which the join repairs. */
  repair: number;
}

/** The words for removed mods a join subscribes to again, wherever their count is shown. */
export const RESUBSCRIBE = "to subscribe again";

export const nothingToGet: ModsToGet = Object.freeze({ n: 0, downloads: 0, bytes: 0, damaged: 0, removed: 0, repair: 0 });

/** Counts what a join does with these mods; an unknown id (undefined) is one to download. */
export function modsToGet(mods: Iterable<{ id: number | undefined; size: number }>, local: LocalMods): ModsToGet {
  const got = { ...nothingToGet };
  for (const m of mods) {
    if (!needsFetch(m.id, local)) continue;
    got.n++;
    if (needsDownload(m.id, local)) {
      got.downloads++;
      got.bytes += m.size;
    }
    const state = m.id === undefined ? "missing" : installState(m.id, local);
    if (state === "damaged") {
      got.damaged++;
      if (local.toRepair?.includes(m.id!)) got.repair++;
    } else if (state === "removed") got.removed++;
  }
  return got;
}

/**
 * What a join does with a server's mods, without sizes: how many it downloads (damaged ones
 * among them), and the removed ones it subscribes to again. The drawer's heading and the rows say it.
 */
export function modsToGetText(m: ModsToGet): string {
  const parts: string[] = [];
  if (m.n > m.removed) parts.push(`${m.n - m.removed} to download`);
  if (m.damaged) parts.push(`${m.damaged} damaged`);
  if (m.removed) parts.push(`${m.removed} ${RESUBSCRIBE}`);
  return parts.join(" · ");
}

export const modsWord = (n: number) => (n === 1 ? "mod" : "mods");

/** The words of the error panel's offer, which every Play of a server needing a repair makes. */
export const REPAIR_AND_JOIN = "Repair & join";

/**
 * The main button of a server not being joined, for the drawer ("… & Join"), the Continue
 * banner ("… & resume") or a My servers card (shorter: "Get 840 MB + Join"): each names what a
 * Play does first, from the same count.
 */
export function joinLabel(m: ModsToGet, place: "drawer" | "banner" | "card"): { icon: "refresh" | "down" | "play"; text: string } {
  if (m.repair > 0) return { icon: "refresh", text: REPAIR_AND_JOIN };
  if (place === "card") {
    if (m.downloads > 0) return { icon: "down", text: m.bytes > 0 ? `Get ${formatSize(m.bytes)} + Join` : "Get mods + Join" };
    return m.n > 0 ? { icon: "refresh", text: "Subscribe + Join" } : { icon: "play", text: "Join" };
  }
  const drawer = place === "drawer";
  if (m.downloads > 0) {
    const bytes = drawer && m.bytes > 0 ? ` (${formatSize(m.bytes)})` : "";
    return { icon: "down", text: `${drawer ? "Download" : "Update"} ${m.downloads} ${modsWord(m.downloads)} & ${drawer ? "Join" : "resume"}${bytes}` };
  }
  // Only removed mods kept on disk: Steam subscribes to them again and fetches nothing.
  if (m.n > 0) return { icon: "refresh", text: `Subscribe to ${m.n} ${modsWord(m.n)} & ${drawer ? "Join" : "resume"}` };
  return { icon: "play", text: drawer ? "Join" : "Resume" };
}

const modName = (id: number, name: string | undefined) => name || `Mod ${id}`;

/** The list the server itself gave, and whether it was read whole (its details say so). */
export interface OwnMods {
  mods: readonly ModRef[];
  whole: boolean;
}

/** The server's own list: its loaded details, else the row's live list, else none. */
export function ownMods(row: ServerRow, details: ServerDetails | undefined): OwnMods | null {
  if (details && details.mods.length) return { mods: details.mods, whole: details.complete };
  if (row.liveMods?.length) return { mods: row.liveMods, whole: false };
  return null;
}

const dictIndexes = new WeakMap<ModsDictionary, Map<number, number>>();

/** Where each Workshop id stands in the dictionary, made once per dictionary. */
function dictIndexOf(dict: ModsDictionary): Map<number, number> {
  let index = dictIndexes.get(dict);
  if (!index) {
    index = new Map();
    dict.id.forEach((id, k) => index!.set(id, k));
    dictIndexes.set(dict, index);
  }
  return index;
}

/** A mod of the server's own list, sized by the dictionary (0 when it doesn't know the mod). */
export function sizedByDict(mod: ModRef, dict: ModsDictionary): JoinMod {
  const k = dictIndexOf(dict).get(mod.id);
  return { id: mod.id, name: modName(mod.id, mod.name), size: k === undefined ? 0 : dict.size[k] || 0 };
}

const sameIds = (a: readonly { id: number }[], b: readonly { id: number }[]) => a.length === b.length && a.every((m, i) => m.id === b[i].id);

/**
 * The server's mod list: the snapshot's (when the dictionary knows every entry), else the list
 * the server itself gave, else null when the snapshot names mods nobody can read, else none.
 * The snapshot lags when a server changes its mods: once the server's own list has been read
 * whole and names other mods, that list wins, so the drawer shows what Play fetches.
 */
export function serverModList(row: ServerRow, dict: ModsDictionary, own: OwnMods | null): JoinMod[] | null {
  if (row.mods.length > 0 && row.mods.every((k) => k >= 0 && k < dict.id.length)) {
    const listed = row.mods.map((k) => {
      const id = dict.id[k];
      return { id, name: modName(id, dict.name[k]), size: dict.size[k] || 0 };
    });
    if (own?.whole && own.mods.length > 0 && !sameIds(own.mods, listed)) return own.mods.map((m) => sizedByDict(m, dict));
    return listed;
  }
  if (own && own.mods.length) return own.mods.map((m) => ({ id: m.id, name: modName(m.id, m.name), size: 0 }));
  return row.mods.length > 0 ? null : [];
}

export function unusableModList(list: JoinMod[] | null, row: ServerRow): boolean {
  return list === null || (list.length === 0 && (row.flags & ServerFlags.modded) !== 0);
}

/** What a join does with the snapshot's mods of the row (`modsToGet`), sized by the dictionary. */
export function missingMods(row: ServerRow | undefined, dict: ModsDictionary, local: LocalMods): ModsToGet {
  return modsToGet(
    (row?.mods ?? []).map((k) => ({ id: dict.id[k], size: dict.size[k] || 0 })),
    local,
  );
}

/** A server's name up to the first " | ". */
export function shortName(name: string): string {
  const at = name.indexOf(" | ");
  return at < 0 ? name : name.slice(0, at);
}
