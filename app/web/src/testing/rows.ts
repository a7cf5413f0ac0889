// Server rows for tests, built as the snapshot reader builds them.
import { emptyDictionary, searchText, ServerFlags, type ModsDictionary, type ServerRow } from "../list/formats";
import { labelOfMap } from "../list/places";

let next = 1;

/** A listed, online server with the given fields; the address and id differ per call. */
export function makeRow(over: Partial<ServerRow> = {}, dict: ModsDictionary = emptyDictionary): ServerRow {
  const n = next++;
  const ip = over.ip ?? `192.0.2.${n % 250}`;
  const queryPort = over.queryPort ?? 27016 + n;
  const row: ServerRow = {
    key: `${ip}:${queryPort}`,
    id: n,
    ip,
    gamePort: 2302,
    queryPort,
    name: `Server ${n}`,
    map: "chernarusplus",
    mapLabel: labelOfMap(over.map ?? "chernarusplus"),
    version: "1.28.161464",
    players: 10,
    maxPlayers: 60,
    queue: 0,
    flags: ServerFlags.online,
    time: -1,
    timeAt: 0,
    dayAccel: 0,
    nightAccel: 0,
    country: "DE",
    mods: [],
    featured: -1,
    hay: "",
    ping: null,
    ...over,
  };
  if (over.hay === undefined) row.hay = searchText(row.name, row.ip, row.gamePort, row.mods, dict);
  return row;
}
