// The backend's owner state document as the Promote page reads it. The bytes
// come unread from the backend, so every field is checked here; a document of
// the wrong shape fails like an unreachable backend.

export interface OwnerStats {
  saw: number;
  joined: number;
}

export type OwnerServerStatus = "pending" | "claimed";

export interface OwnerServer {
  key: string;
  name: string;
  country: string;
  status: OwnerServerStatus;
  /** When the server was picked (Unix seconds). */
  since: number;
  claimedAt: number | null;
  stats: OwnerStats | null;
}

export interface OwnerState {
  code: string | null;
  pendingSecs: number;
  checkSecs: number;
  countsSince: number | null;
  statsDays: number | null;
  servers: OwnerServer[];
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

function readStats(v: unknown): OwnerStats | null {
  if (!isObject(v)) return null;
  const saw = num(v.saw);
  const joined = num(v.joined);
  return saw === null && joined === null ? null : { saw: saw ?? 0, joined: joined ?? 0 };
}

function readServer(v: unknown): OwnerServer | null {
  if (!isObject(v) || typeof v.key !== "string" || !v.key) return null;
  if (v.status !== "pending" && v.status !== "claimed") return null;
  return {
    key: v.key,
    name: text(v.name),
    country: text(v.country),
    status: v.status,
    since: num(v.since) ?? 0,
    claimedAt: num(v.claimedAt),
    stats: readStats(v.stats),
  };
}

/** Throws for anything that is not an owner state; unknown server entries are left out. */
export function readOwnerState(v: unknown): OwnerState {
  if (!isObject(v) || !Array.isArray(v.servers)) throw new Error("the backend's owner state is not readable");
  return {
    code: typeof v.code === "string" ? v.code : null,
    pendingSecs: num(v.pendingSecs) ?? 0,
    checkSecs: num(v.checkSecs) ?? 0,
    countsSince: num(v.countsSince),
    statsDays: num(v.statsDays),
    servers: v.servers.map(readServer).filter((s): s is OwnerServer => s !== null),
  };
}
