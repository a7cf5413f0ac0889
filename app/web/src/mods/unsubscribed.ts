// The mods the player removed that Steam hasn't taken back: none of them counts as the player's,
// wherever mods are counted or marked. Steam deletes an unsubscribed mod's files when it gets to
// it (once the game has quit), and Tarnwick frees what is left at its next start, so a removed
// mod's folder can stay on disk, current and whole, for a while; the list store leaves these ids
// out of the installed mods it gives every page (rows, drawer, join, Continue banner, Workshop
// cards), and the Mods store out of its list and counts.
//
// A mod leaves the set only on Steam's word: a download reports it subscribed (a join, a Workshop
// subscribe, a restore or an update through Tarnwick), Steam's status answers it subscribed (the
// freeing of removed mods at start), or a scan finds another version in its folder than the one
// removed (Steam fetched it again, also while Tarnwick was closed). A scan that misses its folder
// says nothing of Steam: a library on a drive that was unplugged, or a library list read while
// Steam wrote it, hides folders for one scan, and the same files found again are still the ones
// the player removed.
import type { ItemInfo, ScannedMod } from "../bridge";
import { ItemState } from "../join/progress";

/** A removed mod: its id and the time of the version that was removed, when known. */
export interface RemovedVersion {
  id: number;
  updated?: number;
}

export interface UnsubscribedState {
  /** The removed mods Steam hasn't taken back, whether or not their folders are still on disk. */
  ids: ReadonlySet<number>;
}

interface Entry {
  updated: number;
  /** The last scan found its folder: a scan that no longer does has changed what is on disk. */
  onDisk: boolean;
}

type Listener = (state: UnsubscribedState) => void;

export class UnsubscribedMods {
  /** Told of the removed mods Steam has again, so that they leave Recently removed. */
  onBack: (ids: number[]) => void = () => {};
  private readonly entries = new Map<number, Entry>();
  private state: UnsubscribedState = { ids: new Set() };
  private readonly listeners = new Set<Listener>();

  /** Starts with the mods removed in earlier runs: their folders may still be on disk. */
  constructor(removed: Iterable<RemovedVersion> = []) {
    for (const m of removed) this.entries.set(m.id, { updated: m.updated ?? 0, onDisk: true });
    this.state = { ids: new Set(this.entries.keys()) };
  }

  get(): UnsubscribedState {
    return this.state;
  }

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /** Mods just removed. */
  add(mods: Iterable<RemovedVersion>): void {
    for (const m of mods) this.entries.set(m.id, { updated: m.updated ?? 0, onDisk: true });
    this.publish();
  }

  /** Mods a removal only pretended to remove (test mode): they were never gone. */
  forget(ids: Iterable<number>): void {
    for (const id of ids) this.entries.delete(id);
    this.publish();
  }

  /** Mods Steam has subscribed again: a restore that went through, or Steam's status. */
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
   * What a scan found. Answers whether it changed what is on disk as far as removed mods go (a
   * folder gone or found again, or a mod back), so that what else reads the disk can be read again.
   */
  scanned(mods: readonly Pick<ScannedMod, "id" | "updated">[]): boolean {
    if (!this.entries.size) return false;
    const found = new Map(mods.map((m) => [m.id, m.updated]));
    const back: number[] = [];
    let moved = false;
    for (const [id, entry] of this.entries) {
      const updated = found.get(id);
      if (entry.updated > 0 && updated !== undefined && updated > 0 && updated !== entry.updated) back.push(id);
      else if (entry.onDisk !== (updated !== undefined)) {
        entry.onDisk = !entry.onDisk;
        moved = true;
      }
    }
    this.back(back);
    return moved || back.length > 0;
  }

  private publish(): void {
    const before = this.state.ids;
    if (this.entries.size === before.size && [...this.entries.keys()].every((id) => before.has(id))) return;
    this.state = { ids: new Set(this.entries.keys()) };
    for (const fn of [...this.listeners]) fn(this.state);
  }
}
