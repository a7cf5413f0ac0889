// Which removed mods the pages leave out of what the player has. Steam deletes an unsubscribed
// mod's files when it gets to it, and Tarnwick frees what is left at its next start, so a removed
// mod's folder can stay on disk a while; the Installed list and its count, the check's count, the
// Workshop cards and the side rail's update note all leave it out, from this one set.
//
// A mod leaves the set when a scan no longer finds it (Steam has deleted it), or when Steam has it
// again: a download reports it subscribed (a join, a Workshop subscribe, a restore or an update
// through Tarnwick), a scan finds another version in its folder than the one removed (Steam
// fetched it again, also while Tarnwick was closed), or a scan finds it again after one had found
// it gone. The same files still on disk, unsubscribed, are what Steam is still deleting: those
// stay out.
import type { ItemInfo, ScannedMod } from "../bridge";
import { ItemState } from "../join/progress";

/** A removed mod: its id and the time of the version that was removed, when known. */
export interface RemovedVersion {
  id: number;
  updated?: number;
}

export interface HiddenState {
  /** The removed mods whose files may still be on disk. */
  ids: ReadonlySet<number>;
}

interface Entry {
  updated: number;
  /** A scan found its folder gone: a later scan that finds it again finds a new install. */
  gone: boolean;
}

type Listener = (state: HiddenState) => void;

export class HiddenMods {
  /** Told of the removed mods Steam has again, so that they leave Recently removed. */
  onBack: (ids: number[]) => void = () => {};
  private readonly entries = new Map<number, Entry>();
  private state: HiddenState = { ids: new Set() };
  private readonly listeners = new Set<Listener>();

  /** Starts with the mods removed in earlier runs: their folders may still be on disk. */
  constructor(removed: Iterable<RemovedVersion> = []) {
    for (const m of removed) this.entries.set(m.id, { updated: m.updated ?? 0, gone: false });
    this.state = { ids: this.shown() };
  }

  get(): HiddenState {
    return this.state;
  }

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /** Mods just removed. */
  hide(mods: Iterable<RemovedVersion>): void {
    for (const m of mods) this.entries.set(m.id, { updated: m.updated ?? 0, gone: false });
    this.publish();
  }

  /** Mods a removal only pretended to remove (test mode): they were never gone. */
  forget(ids: Iterable<number>): void {
    for (const id of ids) this.entries.delete(id);
    this.publish();
  }

  /** Mods Steam has again (a restore that went through). */
  back(ids: Iterable<number>): void {
    const back = [...ids].filter((id) => this.entries.delete(id));
    if (!back.length) return;
    this.publish();
    this.onBack(back);
  }

  /** A download's progress: a removed mod it reports subscribed is Steam's to keep again. */
  fetched(items: readonly ItemInfo[]): void {
    this.back(items.filter((i) => (i.state & ItemState.subscribed) !== 0).map((i) => i.id));
  }

  /**
   * What a scan found. Answers whether it changed what is on disk as far as removed mods go (one
   * is gone, or back), so that what else reads the disk can be read again.
   */
  scanned(mods: readonly Pick<ScannedMod, "id" | "updated">[]): boolean {
    if (!this.entries.size) return false;
    const found = new Map(mods.map((m) => [m.id, m.updated]));
    const back: number[] = [];
    let gone = false;
    for (const [id, entry] of this.entries) {
      const updated = found.get(id);
      if (updated === undefined) {
        if (!entry.gone) gone = entry.gone = true;
      } else if (entry.gone || (entry.updated > 0 && updated > 0 && updated !== entry.updated)) {
        back.push(id);
      }
    }
    if (back.length) this.back(back);
    else if (gone) this.publish();
    return gone || back.length > 0;
  }

  private shown(): Set<number> {
    return new Set([...this.entries].filter(([, e]) => !e.gone).map(([id]) => id));
  }

  private publish(): void {
    const ids = this.shown();
    const before = this.state.ids;
    if (ids.size === before.size && [...ids].every((id) => before.has(id))) return;
    this.state = { ids };
    for (const fn of [...this.listeners]) fn(this.state);
  }
}
