// A saved server list as the backend's snapshot document carries it (one column per field), for
// the tests that start the whole interface on one.

/** One listed server: what a test sets, the rest as a plain online server of this DayZ has it. */
export interface ListedServer {
  name: string;
  players: number;
  /** Slots; 60 unless given. */
  max?: number;
  /** "chernarusplus" unless given. */
  map?: string;
  /** The server's flags; online (128) unless given. */
  flags?: number;
  /** Its mods, as positions in the mod dictionary; the document has no mods column unless one has some. */
  mods?: number[];
}

const LISTED_VERSION = "1.28.1";

/** The key of the n-th listed server, counted from 1. */
export const listedKey = (n: number) => `192.0.2.${n}:27016`;

/**
 * The snapshot of these servers taken at `now` (milliseconds), at 192.0.2.1, .2 and so on, each
 * on game port 2302 and query port 27016.
 */
export function savedList(now: number, servers: ListedServer[]) {
  const maps = [...new Set(servers.map((s) => s.map ?? "chernarusplus"))];
  const s = {
    id: servers.map((_, i) => i + 1),
    ip: servers.map((_, i) => `192.0.2.${i + 1}`),
    gp: servers.map(() => 2302),
    qp: servers.map(() => 27016),
    name: servers.map((x) => x.name),
    map: servers.map((x) => maps.indexOf(x.map ?? "chernarusplus")),
    ver: servers.map(() => 0),
    pl: servers.map((x) => x.players),
    max: servers.map((x) => x.max ?? 60),
    f: servers.map((x) => x.flags ?? 128),
  };
  const withMods = servers.some((x) => x.mods?.length);
  return {
    v: 2,
    tick: 5,
    at: now / 1000,
    maps,
    vers: [LISTED_VERSION],
    modsVer: 1,
    featured: [] as string[],
    s: withMods ? { ...s, mods: servers.map((x) => x.mods ?? []) } : s,
  };
}
