// The list store: one state record, replaced on every change, with the player's local game
// state beside the list. This first version holds the local game, the game state, the owner
// profiles and the generated sample list of measurement mode; fetching, caching and applying
// the backend's list documents arrive with the server list views.
import {
  direct_find,
  fetch_profiles,
  fixture_count,
  hasSampleFeatured,
  listenGame,
  live_selected,
  local_game,
  makeSampleList,
  setSimulatedLive,
  startup_mark,
  type OwnerProfile,
} from "../bridge";

/** One server as the views hold it; the list documents' readers fill the rest. */
export interface ServerRow {
  key: string;
  name: string;
  gamePort: number;
  flags: number;
  country?: string;
  mapLabel?: string;
  [field: string]: unknown;
}

export interface ListState {
  servers: ServerRow[];
  listVersion: number;
  liveVersion: number;
  source: "none" | "cache" | "backend" | "fixture";
  backend: "unknown" | "ok" | "down";
  snapshotAt: number;
  syncedAt: number;
  gameRunning: boolean;
  installed: Set<number>;
  outdated: Set<number>;
  gameVersion: string | null;
  dayzPath: string | null;
  personaName: string | null;
  steamRunning: boolean;
  profiles: Map<string, OwnerProfile>;
  ready: boolean;
  /** Servers in the generated sample list, before the list documents are read into rows. */
  sampleCount: number;
}

type Listener = (state: ListState) => void;

const LOCAL_GAME_EVERY_MS = 120_000;

export class ListStore {
  private state: ListState = {
    servers: [],
    listVersion: 0,
    liveVersion: 0,
    source: "none",
    backend: "unknown",
    snapshotAt: 0,
    syncedAt: 0,
    gameRunning: false,
    installed: new Set(),
    outdated: new Set(),
    gameVersion: null,
    dayzPath: null,
    personaName: null,
    steamRunning: false,
    profiles: new Map(),
    ready: false,
    sampleCount: 0,
  };
  private listeners = new Set<Listener>();
  private started = false;
  private fixture = false;
  private profilesLoaded = false;
  private byKey = new Map<string, ServerRow>();
  private direct = new Set<string>();

  subscribe(fn: Listener): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  get(): ListState {
    return this.state;
  }

  set(changes: Partial<ListState>): void {
    this.state = { ...this.state, ...changes };
    for (const fn of [...this.listeners]) fn(this.state);
  }

  byKeyGet(key: string): ServerRow | undefined {
    return this.byKey.get(key);
  }

  async start(_base: string): Promise<void> {
    if (this.started) return;
    this.started = true;
    listenGame((running) => this.set({ gameRunning: running })).catch(() => {});
    const count = await fixture_count().catch(() => null);
    this.fixture = typeof count === "number";
    if (this.fixture && count! > 0) this.useSample(count!);
    this.reloadLocalGame();
    setInterval(() => this.reloadLocalGame(), LOCAL_GAME_EVERY_MS);
  }

  private useSample(count: number): void {
    const list = makeSampleList(count);
    if (!hasSampleFeatured()) list.snapshot.featured = [];
    startup_mark("data").catch(() => {});
    setSimulatedLive(true);
    this.set({
      source: "fixture",
      snapshotAt: list.snapshot.at * 1000,
      listVersion: this.state.listVersion + 1,
      ready: true,
      sampleCount: list.snapshot.s.ip.length,
    });
  }

  async loadProfiles(base: string): Promise<void> {
    if (this.profilesLoaded) return;
    this.profilesLoaded = true;
    try {
      const profiles = new Map<string, OwnerProfile>();
      for (const p of await fetch_profiles(base)) for (const key of p.servers) if (typeof key === "string") profiles.set(key, p);
      this.set({ profiles });
    } catch {
      // servers show without owner profiles
    }
  }

  async reloadLocalGame(): Promise<void> {
    try {
      const g = await local_game(this.fixture);
      this.set({
        installed: new Set(g.installedMods ?? []),
        outdated: new Set(g.outdatedMods ?? []),
        gameVersion: g.gameVersion ?? null,
        dayzPath: g.dayzPath ?? null,
        personaName: g.personaName ?? null,
        steamRunning: g.steamRunning ?? false,
      });
    } catch {
      // keep what we had
    }
  }

  /** Finds a server from a typed address; answers its key or fails with the command's text. */
  async connectDirect(text: string): Promise<string> {
    const found = await direct_find(text);
    if (!this.byKey.has(found.key)) this.direct.add(found.key);
    return found.key;
  }

  isDirect(key: string): boolean {
    return this.direct.has(key);
  }

  /** Live queries wait while DayZ runs or the page is hidden. */
  paused(): boolean {
    return this.state.gameRunning || (typeof document !== "undefined" && document.visibilityState === "hidden");
  }

  /** Asks for a fresh live answer of the drawer's server. */
  selectedTick(key: string): void {
    if (this.paused() || !document.hasFocus()) return;
    live_selected(key);
  }

  /** Server details (description, mods) come with the live data of the drawer. */
  loadDetails(_key: string): void {}

  /** Whether a saved direct server needs finding again; none are held before live data. */
  directMissing(_key: string): boolean {
    return false;
  }

  restoreDirect(_key: string, _entry: { name: string; gamePort: number }): void {}
}
