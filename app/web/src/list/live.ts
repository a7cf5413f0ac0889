// Live answers in the list's rows, and the rows of servers found by address (direct servers):
// pure functions that the list store calls.
import type { DirectFound, ServerInfo } from "../bridge";
import { ServerFlags, type ServerRow } from "./formats";
import { labelOfMap } from "./places";

/** A direct server remembered in the preferences. */
export interface SavedDirect {
  name: string;
  gamePort: number;
}

const setFlag = (flags: number, bit: number, on: boolean) => (on ? flags | bit : flags & ~bit);

/**
 * Merges one live answer into a row. A failed answer only marks a ping that was never known,
 * so a server that answered before keeps its last values; names and maps stay the list's.
 */
export function applyLive(row: ServerRow, info: ServerInfo, now: number): void {
  if (!info.ok) {
    if (row.ping == null) row.ping = -1;
    return;
  }
  row.flags |= ServerFlags.online;
  if (info.ping != null) row.ping = info.ping;
  if (info.players != null) row.players = info.players;
  if (info.maxPlayers != null) row.maxPlayers = info.maxPlayers;
  if (info.players != null) row.queue = info.queue ?? 0;
  if (typeof info.time === "string" && info.time !== "") {
    const [hours, minutes] = info.time.split(":").map(Number);
    if (Number.isFinite(hours) && Number.isFinite(minutes)) {
      row.time = hours * 60 + minutes;
      row.timeAt = now;
    }
  }
  if (info.dayAccel) row.dayAccel = info.dayAccel;
  if (info.nightAccel) row.nightAccel = info.nightAccel;
  if (info.version) row.version = info.version;
  if (info.firstPerson != null) row.flags = setFlag(row.flags, ServerFlags.firstPerson, info.firstPerson);
  if (info.password != null) row.flags = setFlag(row.flags, ServerFlags.password, info.password);
}

/** The row of a server found by address, with its answer applied. */
export function directRow(found: DirectFound, now: number): ServerRow {
  const map = (found.info.map ?? "").toLowerCase();
  const row: ServerRow = {
    key: found.key,
    id: -1,
    ip: found.ip,
    gamePort: found.gamePort,
    queryPort: found.queryPort,
    name: found.info.name ?? found.key,
    map,
    mapLabel: map ? labelOfMap(map) : "Unknown",
    version: "",
    players: 0,
    maxPlayers: 0,
    queue: 0,
    flags: ServerFlags.modded | ServerFlags.online | ServerFlags.live,
    time: -1,
    timeAt: now,
    dayAccel: 0,
    nightAccel: 0,
    country: "",
    mods: [],
    featured: -1,
    hay: "",
    ping: null,
  };
  applyLive(row, found.info, now);
  return row;
}

/** A stand-in for a remembered direct server that did not answer: offline, its ping unknown. */
export function savedDirectRow(key: string, saved: SavedDirect, now: number): ServerRow {
  const colon = key.lastIndexOf(":");
  const ip = key.slice(0, colon);
  const queryPort = Number(key.slice(colon + 1));
  const row = directRow(
    { key, ip, gamePort: saved.gamePort, queryPort, info: { key, ok: false, name: saved.name } },
    now,
  );
  row.flags &= ~(ServerFlags.online | ServerFlags.live);
  return row;
}

/**
 * A listed server for a typed "address:port": the one with that query port, else the first
 * with that game port. Nothing without a port other than 0.
 */
export function findServerRow(rows: readonly ServerRow[], text: string): ServerRow | undefined {
  const [ip, portText] = text.trim().split(":");
  const port = Number(portText);
  if (!ip || portText === undefined || !Number.isFinite(port) || port === 0) return undefined;
  return rows.find((r) => r.ip === ip && r.queryPort === port) ?? rows.find((r) => r.ip === ip && r.gamePort === port);
}
