// The Promote page's store: one per visit. It asks whether an owner is signed in,
// loads the owner's state, signs in and out, picks servers and gets the code, and
// polls while a server of the batch waits for its code. Answers that arrive after
// the page was left are dropped.
import {
  listenOwnerSignedIn,
  logLine,
  owner_claim,
  owner_me,
  owner_sign_in,
  owner_sign_out,
  owner_signed_in,
  owner_unclaim,
  SIGNED_OUT,
  type NameLookup,
} from "../bridge";
import { errorText } from "../list/formats";
import { initialPromoteState, MAX_PICKED, newPicks, pendingServers, pollEveryMs, type PromoteState } from "./logic";
import { readOwnerState } from "./ownerState";

export const UNREACHABLE = "Couldn't reach Tarnwick's server. Try again in a minute.";
/** Shown in the pick step when a box beyond the limit is ticked. */
export const PICK_LIMIT = "Pick 1 to 50 servers.";
export const COPIED_MS = 1_600;

type Listener = (state: PromoteState) => void;
type What = "loading your servers" | "getting the code";

export interface PromoteOptions {
  /** The backend-address preference, read at every call. */
  base: () => string | null;
  /** Names servers for the browser preview's simulation. */
  lookup: NameLookup;
  copy?: (text: string) => Promise<void>;
  /** Preview switches: the search text and picks to start with; show the claimed servers as the batch. */
  start?: { searchText?: string; picked?: string[]; claimedAsBatch?: boolean };
}

function clipboardCopy(text: string): Promise<void> {
  return navigator.clipboard.writeText(text);
}

export class PromoteStore {
  private state: PromoteState;
  private listeners = new Set<Listener>();
  private stopped = false;
  private endSubscription: (() => void) | null = null;
  private poll: ReturnType<typeof setInterval> | null = null;
  private pollFor: { doc: PromoteState["ownerDoc"]; every: number | null } = { doc: null, every: null };
  private copyTimer: ReturnType<typeof setTimeout> | null = null;
  private claimedAsBatch: boolean;

  constructor(private readonly opts: PromoteOptions) {
    const picked = (opts.start?.picked ?? []).slice(0, MAX_PICKED);
    this.state = { ...initialPromoteState, searchText: opts.start?.searchText ?? "", picked, picking: picked.length > 0 };
    this.claimedAsBatch = opts.start?.claimedAsBatch ?? false;
  }

  get(): PromoteState {
    return this.state;
  }

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  /** Opening the page. */
  start(): void {
    listenOwnerSignedIn(() => {
      this.set({ busy: "none", signedIn: "yes" });
      void this.load();
    }).then(
      (end) => (this.stopped ? end() : (this.endSubscription = end)),
      () => {},
    );
    owner_signed_in().then(
      (yes) => {
        if (this.stopped) return;
        this.set({ signedIn: yes ? "yes" : "no" });
        if (yes) void this.load();
      },
      () => this.set({ signedIn: "no" }),
    );
  }

  /** Leaving the page: later answers are dropped, timers and the subscription end. */
  stop(): void {
    this.stopped = true;
    this.endSubscription?.();
    if (this.poll) clearInterval(this.poll);
    if (this.copyTimer) clearTimeout(this.copyTimer);
    this.listeners.clear();
  }

  private set(change: Partial<PromoteState>): void {
    if (this.stopped) return;
    this.state = { ...this.state, ...change };
    this.reschedulePoll();
    for (const fn of [...this.listeners]) fn(this.state);
  }

  /** Started afresh whenever the owner state changes; a failed load leaves it running. */
  private reschedulePoll(): void {
    const every = pollEveryMs(this.state);
    if (this.pollFor.doc === this.state.ownerDoc && this.pollFor.every === every) return;
    this.pollFor = { doc: this.state.ownerDoc, every };
    if (this.poll) clearInterval(this.poll);
    this.poll = every === null ? null : setInterval(() => void this.load(), every);
  }

  private fail(e: unknown, what: What): void {
    if (this.stopped) return;
    const text = errorText(e);
    if (text === SIGNED_OUT) {
      this.set({ signedIn: "no", ownerDoc: null, shownBatch: null });
      return;
    }
    logLine("warn", `promote: ${what} failed: ${text}`);
    this.set({ stepError: UNREACHABLE });
  }

  private async me() {
    return readOwnerState(await owner_me(this.opts.base(), this.opts.lookup));
  }

  async load(): Promise<void> {
    try {
      const doc = await this.me();
      if (this.stopped) return;
      const change: Partial<PromoteState> = { ownerDoc: doc, signedIn: "yes", stepError: null };
      if (this.claimedAsBatch) {
        this.claimedAsBatch = false;
        change.shownBatch = doc.servers.filter((s) => s.status === "claimed").map((s) => s.key);
      }
      this.set(change);
    } catch (e) {
      this.fail(e, "loading your servers");
    }
  }

  async signIn(): Promise<void> {
    this.set({ busy: "signing-in", stepError: null });
    try {
      await owner_sign_in(this.opts.base());
    } catch (e) {
      this.set({ busy: "none", stepError: errorText(e) });
    }
  }

  /** Drops the pending servers no longer picked, claims the new ones, shows the picked as the batch. */
  async getCode(): Promise<void> {
    const { picked, ownerDoc } = this.state;
    if (picked.length === 0 || this.state.busy === "getting-code") return;
    this.set({ busy: "getting-code", stepError: null });
    const base = this.opts.base();
    const fresh = newPicks(picked, ownerDoc);
    try {
      let last: unknown = null;
      let called = false;
      for (const s of pendingServers(ownerDoc)) {
        if (picked.includes(s.key)) continue;
        last = await owner_unclaim(base, s.key, this.opts.lookup);
        called = true;
      }
      if (fresh.length) {
        last = await owner_claim(base, fresh, this.opts.lookup);
        called = true;
      }
      const doc = called && last != null ? readOwnerState(last) : await this.me();
      this.set({ ownerDoc: doc, shownBatch: [...picked], picking: false });
    } catch (e) {
      this.fail(e, "getting the code");
    } finally {
      this.set({ busy: "none" });
    }
  }

  async checkNow(): Promise<void> {
    this.set({ busy: "checking" });
    await this.load();
    this.set({ busy: "none" });
  }

  async signOut(): Promise<void> {
    try {
      await owner_sign_out(this.opts.base());
    } catch (e) {
      if (!this.stopped) logLine("warn", `promote: signing out failed: ${errorText(e)}`);
    }
    this.set({ signedIn: "no", ownerDoc: null, shownBatch: null, picking: false, picked: [] });
  }

  setSearch(searchText: string): void {
    this.set({ searchText });
  }

  /**
   * Ticks or unticks a server. A new server beyond the claim call's limit stays unticked;
   * servers the owner already has don't count, as they are never sent to it.
   */
  toggle(key: string): void {
    const { picked, stepError, ownerDoc } = this.state;
    if (picked.includes(key)) {
      this.set({ picked: picked.filter((k) => k !== key), stepError: stepError === PICK_LIMIT ? null : stepError });
    } else if (newPicks([key], ownerDoc).length > 0 && newPicks(picked, ownerDoc).length >= MAX_PICKED) {
      this.set({ stepError: PICK_LIMIT });
    } else {
      this.set({ picked: [...picked, key] });
    }
  }

  /** "Change": back to the pick step with the waiting servers ticked. */
  change(): void {
    this.set({ picked: pendingServers(this.state.ownerDoc).map((s) => s.key), picking: true, stepError: null });
  }

  claimAnother(): void {
    this.set({ picked: [], picking: true, stepError: null });
  }

  openServers(): void {
    this.set({ shownBatch: [] });
  }

  copy(text: string, marker: string): void {
    (this.opts.copy ?? clipboardCopy)(text).then(
      () => {
        this.set({ copied: marker });
        if (this.copyTimer) clearTimeout(this.copyTimer);
        this.copyTimer = setTimeout(() => {
          if (this.state.copied === marker) this.set({ copied: null });
        }, COPIED_MS);
      },
      () => {},
    );
  }
}
