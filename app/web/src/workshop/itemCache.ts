// Workshop item details (pictures, descriptions, tags) for the Browse Workshop tab, fetched
// from the backend in batches: the ids wanted within 80 ms go out together, 60 per request,
// one request after the other. An id the backend doesn't know is never asked again; a failed
// one waits a minute.
import { logLine } from "../bridge";
import { errorText } from "../list/formats";
import { BATCH_IDS, GATHER_MS, readWorkshopItems, RETRY_MS, type WorkshopItem } from "./logic";

export type FetchItems = (ids: number[]) => Promise<unknown>;
type Listener = () => void;

export class WorkshopItemCache {
  private items = new Map<number, WorkshopItem>();
  private none = new Set<number>();
  private failedUntil = new Map<number, number>();
  private pending = new Set<number>();
  private queue = new Set<number>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private listeners = new Set<Listener>();
  private version = 0;

  constructor(
    private readonly fetch: FetchItems,
    private readonly now: () => number = () => Date.now(),
  ) {}

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  getVersion(): number {
    return this.version;
  }

  get(id: number): WorkshopItem | undefined {
    return this.items.get(id);
  }

  /** The backend answered without this id: it has nothing to show for it. */
  missing(id: number): boolean {
    return this.none.has(id);
  }

  want(ids: Iterable<number>): void {
    const now = this.now();
    for (const id of ids) {
      if (this.items.has(id) || this.none.has(id) || this.pending.has(id)) continue;
      if ((this.failedUntil.get(id) ?? 0) > now) continue;
      this.queue.add(id);
    }
    if (this.queue.size && this.timer === null) this.timer = setTimeout(() => void this.flush(), GATHER_MS);
  }

  async flush(): Promise<void> {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const ids = [...this.queue];
    this.queue.clear();
    for (let at = 0; at < ids.length; at += BATCH_IDS) {
      const batch = ids.slice(at, at + BATCH_IDS);
      for (const id of batch) this.pending.add(id);
      try {
        for (const item of readWorkshopItems(await this.fetch(batch))) this.items.set(item.id, item);
        for (const id of batch) if (!this.items.has(id)) this.none.add(id);
      } catch (e) {
        const until = this.now() + RETRY_MS;
        for (const id of batch) this.failedUntil.set(id, until);
        logLine("warn", `Workshop details for ${batch.length} mods failed: ${errorText(e)}`);
      } finally {
        for (const id of batch) this.pending.delete(id);
      }
    }
    this.version++;
    for (const fn of [...this.listeners]) fn();
  }
}
