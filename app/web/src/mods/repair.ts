// What a Repair came to, for the mod where it was pressed and as one line for the check's note.
// Steam checks nothing it has installed: a Repair asks it for the mod again and, when that
// fetches nothing, has it install the mod afresh; the download then looks at the files itself
// and names any mod it couldn't mend, with what the player can do next.
import type { DownloadResult } from "../bridge";
import { namesNotice } from "./store";

export interface RepairNote {
  ok: boolean;
  text: string;
}

export const REPAIRED = "Repaired: its files are whole again.";
export const STILL_DAMAGED = "Its files are still damaged. Restart Steam, then repair it again.";

/**
 * Each mod's outcome: the download's failure for it, else damaged or whole as the scan after the
 * download shows it (`after`: its state kind, undefined when it isn't listed). A download that
 * was refused (`refused`: the reason, with no result) tells every mod that reason. A stopped
 * download and test mode say nothing of any mod: nothing was repaired, nor did it fail.
 */
export function repairNotes(
  ids: readonly number[],
  result: DownloadResult | null,
  refused: string | null,
  after: (id: number) => string | undefined,
): Map<number, RepairNote> {
  const notes = new Map<number, RepairNote>();
  if (!result) {
    if (refused) for (const id of ids) notes.set(id, { ok: false, text: refused });
    return notes;
  }
  if (result.cancelled || result.dryRun.length) return notes;
  for (const id of ids) {
    const failed = result.failed.find((f) => f.id === id);
    if (failed) notes.set(id, { ok: false, text: failed.message });
    else if (after(id) === "problem") notes.set(id, { ok: false, text: STILL_DAMAGED });
    else notes.set(id, { ok: true, text: REPAIRED });
  }
  return notes;
}

/** One line for the mods a check found, once a Repair has said something of any; else null. */
export function repairSummary(ids: readonly number[], notes: ReadonlyMap<number, RepairNote>, nameOf: (id: number) => string): string | null {
  const told = ids.filter((id) => notes.has(id));
  if (!told.length) return null;
  const bad = told.filter((id) => !notes.get(id)!.ok);
  const repaired = told.filter((id) => notes.get(id)!.ok).map(nameOf);
  if (!bad.length) return `${namesNotice("Repaired", repaired)}.`;
  const first = `${nameOf(bad[0])}: ${notes.get(bad[0])!.text}`;
  const more = bad.length > 1 ? ` ${bad.length - 1} more not repaired.` : "";
  return `${repaired.length ? `${namesNotice("Repaired", repaired)}. ` : ""}${first}${more}`;
}
