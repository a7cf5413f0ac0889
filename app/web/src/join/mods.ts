// Which mods a server needs, as a join and the views around it read them.
import type { ModRef } from "../bridge";
import { ServerFlags, type ModsDictionary, type ServerRow } from "../list/formats";

export interface JoinMod {
  id: number;
  name: string;
  /** Bytes; 0 when unknown. */
  size: number;
}

export type InstallState = "missing" | "outdated" | "ready";

export function installState(id: number, installed: ReadonlySet<number>, outdated: ReadonlySet<number>): InstallState {
  if (id === 0 || !installed.has(id)) return "missing";
  return outdated.has(id) ? "outdated" : "ready";
}

const modName = (id: number, name: string | undefined) => name || `Mod ${id}`;

/**
 * The server's mod list: the snapshot's (when the dictionary knows every entry), else the list
 * the server itself gave, else null when the snapshot names mods nobody can read, else none.
 */
export function serverModList(row: ServerRow, dict: ModsDictionary, live: readonly ModRef[] | null | undefined): JoinMod[] | null {
  if (row.mods.length > 0 && row.mods.every((k) => k >= 0 && k < dict.id.length)) {
    return row.mods.map((k) => {
      const id = dict.id[k];
      return { id, name: modName(id, dict.name[k]), size: dict.size[k] || 0 };
    });
  }
  const own = live && live.length ? live : row.liveMods;
  if (own && own.length) return own.map((m) => ({ id: m.id, name: modName(m.id, m.name), size: 0 }));
  return row.mods.length > 0 ? null : [];
}

export function unusableModList(list: JoinMod[] | null, row: ServerRow): boolean {
  return list === null || (list.length === 0 && (row.flags & ServerFlags.modded) !== 0);
}

/** Snapshot mods that are missing, not installed or outdated: their count and dictionary bytes. */
export function missingMods(
  row: ServerRow | undefined,
  dict: ModsDictionary,
  installed: ReadonlySet<number>,
  outdated: ReadonlySet<number>,
): { n: number; bytes: number } {
  let n = 0;
  let bytes = 0;
  for (const k of row?.mods ?? []) {
    const id = dict.id[k];
    if (id !== undefined && id > 0 && installed.has(id) && !outdated.has(id)) continue;
    n++;
    bytes += dict.size[k] || 0;
  }
  return { n, bytes };
}

/** A server's name up to the first " | ". */
export function shortName(name: string): string {
  const at = name.indexOf(" | ");
  return at < 0 ? name : name.slice(0, at);
}
