// One asynchronous wrapper per application command, named after it. Inside the shell each
// sends its arguments under the command's keys; in the browser preview each answers from
// the simulation. Error texts reach callers unchanged.
import { baseArg, bytesToJson, bytesToText, call, delay, hasPageParam, inDesktopShell, ownResource, pageParam, previewGet, send, subscribe } from "./core";
import { workshopId, workshopWebUrl, WORKSHOP_HOME_WEB } from "./ids";
import { isSimulatedLive, simulateRefresh, simulateSelected, simulateVisible } from "./live";
import * as sim from "./preview";
import { FILE_MANAGER } from "../shell/system";
import {
  installedSampleIds,
  makeSampleList,
  sampleDictionary,
  sampleHistory,
  sampleLocalGame,
  sampleProfile,
  SAMPLE_COUNT,
  SAMPLE_PROFILES,
  SAMPLE_VERSIONS,
  sampleScan,
} from "./sample";
import type {
  CacheInfo,
  CheckResult,
  DayzProfiles,
  Diagnosis,
  DirectFound,
  DownloadResult,
  FreeResult,
  JoinTarget,
  LaunchRequest,
  LaunchResult,
  LocalGame,
  ModScan,
  ModsHistory,
  NameLookup,
  OwnerProfile,
  RemoveProgress,
  RemoveResult,
  ReportRequest,
  ServerDetails,
  ServerInfo,
  WantedMod,
  WindowInfo,
  WindowRect,
} from "./types";

export type CacheKind = "snapshot" | "mods";
type Base = string | null | undefined;

const openTab = (url: string) => void window.open(url, "_blank", "noopener");

// ---- start-up, log, cache ----

export async function startup_mark(name: string): Promise<number> {
  if (inDesktopShell) return call<number>("startup_mark", { name });
  const ms = performance.now();
  console.log(`[startup] ${name} ${Math.round(ms)} ms`);
  return ms;
}

export async function dev_log(level: string, msg: string): Promise<void> {
  if (inDesktopShell) await call("dev_log", { level, msg });
}

/**
 * A saved document, or null when nothing usable is saved. The application serves the bytes that
 * the command `read_cache` answers at "/cache/{which}.json" on the page's own origin, and the
 * page reads them there: far cheaper for a large list than a command's answer.
 */
export async function read_cache(which: CacheKind): Promise<string | null> {
  if (!inDesktopShell) return null;
  return bytesToText(await ownResource(`/cache/${which}.json`));
}

export async function store_cache(which: CacheKind, body: string): Promise<boolean | null> {
  if (!inDesktopShell) return null;
  return call<boolean>("store_cache", { which, body });
}

export async function drop_cache(which: CacheKind): Promise<void> {
  if (inDesktopShell) await call("drop_cache", { which });
}

export async function cache_info(): Promise<CacheInfo> {
  if (!inDesktopShell) return { snapshotAgeSecs: null, modsAgeSecs: null };
  return call<CacheInfo>("cache_info");
}

// ---- backend documents ----

const DOC_PATHS: Record<CacheKind, string> = { snapshot: "/v1/snapshot", mods: "/v1/mods/dict" };

/** A fresh document, or null when the held copy is still current. */
export async function fetch_backend(which: CacheKind, base: Base): Promise<string | null> {
  if (!inDesktopShell) return previewGet(base, DOC_PATHS[which]);
  return bytesToText(await call("fetch_backend", { which, base: baseArg(base) }));
}

export async function fetch_delta(tick: number | null, base: Base): Promise<string | null> {
  if (!inDesktopShell) return previewGet(base, `/v1/delta/${tick ?? "latest"}`);
  return bytesToText(await call("fetch_delta", { tick, base: baseArg(base) }));
}

export async function fetch_profiles(base: Base): Promise<OwnerProfile[]> {
  let doc: { profiles?: unknown };
  if (inDesktopShell) doc = bytesToJson(await call("fetch_profiles", { base: baseArg(base) }));
  else doc = { profiles: hasPageParam("profile-demo") ? [sampleProfile()] : [] };
  const list = Array.isArray(doc?.profiles) ? doc.profiles : [];
  return list.filter((p): p is OwnerProfile => !!p && typeof p === "object" && Array.isArray((p as OwnerProfile).servers));
}

const MAX_WORKSHOP_IDS = 60;

export async function fetch_workshop_items(base: Base, ids: unknown[]): Promise<{ items: unknown[] }> {
  const good = ids.map(workshopId).filter((id): id is number => id !== null).slice(0, MAX_WORKSHOP_IDS);
  if (good.length === 0) return { items: [] };
  if (!inDesktopShell) return JSON.parse(await previewGet(base, `/v1/workshop/items?ids=${good.join(",")}`));
  const text = bytesToText(await call("fetch_workshop_items", { base: baseArg(base), ids: good }));
  return text === null ? { items: [] } : JSON.parse(text);
}

const MAX_FIXTURE = 50_000;

/** The size of the generated sample list to show, or null for the real list. */
export async function fixture_count(): Promise<number | null> {
  if (inDesktopShell) return call<number | null>("fixture_count");
  const value = pageParam("fixture");
  if (value === null) return null;
  const n = Number(value);
  return Math.min(MAX_FIXTURE, value === "" || !n ? SAMPLE_COUNT : n);
}

// ---- live data ----

export function live_visible(keys: string[], forced = false): void {
  if (isSimulatedLive()) simulateVisible(keys, forced);
  else send("live_visible", { keys, forced });
}

export function live_selected(key: string): void {
  if (isSimulatedLive()) simulateSelected(key);
  else send("live_selected", { key });
}

export async function live_refresh(key: string): Promise<ServerInfo> {
  if (isSimulatedLive()) return simulateRefresh(key);
  return call<ServerInfo>("live_refresh", { key });
}

export async function server_details(key: string, fresh = false): Promise<ServerDetails | null> {
  if (!inDesktopShell && key === DIRECT_SAMPLE.key) return { key, description: null, mods: [], complete: true };
  if (isSimulatedLive()) return null;
  return call<ServerDetails>("server_details", { key, fresh });
}

const DIRECT_SAMPLE: DirectFound = {
  key: "203.0.113.200:27016",
  ip: "203.0.113.200",
  gamePort: 2302,
  queryPort: 27016,
  info: {
    key: "203.0.113.200:27016", ok: true, error: null, ping: 38, players: 17, maxPlayers: 60, queue: 0, time: "14:05",
    dayAccel: 4, nightAccel: 8, version: SAMPLE_VERSIONS[0], name: "Direct Sample | Off-list server", map: "chernarusplus",
    firstPerson: false, password: false,
  },
};
/** The one typed address that the preview answers as the real command does for a silent address. */
const DIRECT_SILENT = "203.0.113.254";

export async function direct_find(text: string): Promise<DirectFound> {
  if (inDesktopShell) return call<DirectFound>("direct_find", { text });
  await delay(250);
  if (text.trim().startsWith(DIRECT_SILENT)) {
    throw `No DayZ server answered at ${DIRECT_SILENT}:2302. Check the address. If the server is on, try its query port.`;
  }
  return structuredClone(DIRECT_SAMPLE);
}

// ---- local game ----

export async function local_game(sample = false): Promise<LocalGame> {
  if (!inDesktopShell) return sampleLocalGame(sample, hasPageParam("outdated"), hasPageParam("nogame"), sim.steamState(sample));
  const game = await call<LocalGame>("local_game");
  if (sample) {
    if (!game.installedMods?.length) game.installedMods = installedSampleIds();
    game.gameVersion ??= SAMPLE_VERSIONS[0];
  }
  return game;
}

export async function close_game(): Promise<number> {
  if (!inDesktopShell) return sim.closeGame();
  return call<number>("close_game");
}

export async function game_running(): Promise<boolean> {
  if (!inDesktopShell) return sim.gameRunning();
  return call<boolean>("game_running");
}

export async function dayz_profiles(): Promise<DayzProfiles> {
  if (!inDesktopShell) return structuredClone(SAMPLE_PROFILES);
  return call<DayzProfiles>("dayz_profiles");
}

export async function game_window_info(): Promise<WindowInfo> {
  if (!inDesktopShell) return sim.windowInfo();
  return call<WindowInfo>("game_window_info");
}

export async function game_window_set(width: number, height: number): Promise<WindowRect> {
  if (!inDesktopShell) return sim.windowSet(width, height);
  return call<WindowRect>("game_window_set", { width, height });
}

export async function start_steam(): Promise<void> {
  if (inDesktopShell) await call("start_steam");
  else sim.startSteam();
}

// ---- joining ----

export async function join_dry_run(): Promise<boolean> {
  if (!inDesktopShell) return true;
  return call<boolean>("join_dry_run");
}

/** `ready` serves only the simulation, which fetches the other mods. */
export async function join_download(mods: WantedMod[], ready: number[]): Promise<DownloadResult> {
  if (!inDesktopShell) return sim.simulateJoinDownload(mods, ready);
  return call<DownloadResult>("join_download", { mods });
}

/** Stops a join's download. */
export async function join_cancel(): Promise<void> {
  sim.cancelFlags.join = true;
  if (inDesktopShell) await call("join_cancel");
}

export async function join_launch(req: LaunchRequest): Promise<LaunchResult> {
  if (!inDesktopShell) {
    return {
      started: false,
      dryRun: true,
      usesLinks: false,
      command: `DayZ_BE.exe -connect=${req.ip}:${req.gamePort}:${req.queryPort ?? ""} (browser preview)`,
    };
  }
  return call<LaunchResult>("join_launch", { req });
}

export async function join_target(ip: string, gamePort: number, since: number): Promise<JoinTarget | null> {
  if (!inDesktopShell) return null;
  return call<JoinTarget | null>("join_target", { ip, gamePort, since });
}

export async function join_outcome(ip: string, gamePort: number, since: number): Promise<Diagnosis | null> {
  if (!inDesktopShell) return null;
  return call<Diagnosis | null>("join_outcome", { ip, gamePort, since });
}

export async function password_rejected(ip: string, gamePort: number, since: number): Promise<boolean> {
  if (!inDesktopShell) return false;
  return call<boolean>("password_rejected", { ip, gamePort, since });
}

export async function password_saved(key: string): Promise<boolean> {
  if (!inDesktopShell) return false;
  return call<boolean>("password_saved", { key });
}

export async function password_save(key: string, password: string): Promise<void> {
  if (inDesktopShell) await call("password_save", { key, password });
}

export async function password_forget(key: string): Promise<void> {
  if (inDesktopShell) await call("password_forget", { key });
}

export async function passwords_saved(): Promise<string[]> {
  if (!inDesktopShell) return [];
  return call<string[]>("passwords_saved");
}

export async function take_join_link(): Promise<string | null> {
  if (!inDesktopShell) return null;
  return call<string | null>("take_join_link");
}

// ---- mods and Workshop ----

/** Waits for the sample dictionary that the sample scan and history are made from. */
async function sampleReady(): Promise<void> {
  for (let n = 0; n < 100 && !sampleDictionary(); n++) await delay(50);
}

const IDLE_SCANS = new Set(["idle", "check", "checking", "updating"]);

export async function mods_scan(): Promise<ModScan> {
  if (inDesktopShell) return call<ModScan>("mods_scan");
  await sampleReady();
  return sampleScan(!IDLE_SCANS.has(pageParam("mods") ?? ""));
}

/** Checks every installed mod; the progress callback gets (done, total) while it runs. */
export async function mods_check(progress: (done: number, total: number) => void): Promise<CheckResult> {
  if (!inDesktopShell) return sim.simulateCheck(progress);
  const stop = await subscribe<{ done: number; total: number }>("mods-check", (p) => progress(p.done, p.total));
  try {
    return await call<CheckResult>("mods_check");
  } finally {
    stop();
  }
}

export async function mods_check_cancel(): Promise<void> {
  sim.cancelFlags.check = true;
  if (inDesktopShell) await call("mods_check_cancel");
}

export async function mods_history(): Promise<ModsHistory> {
  if (inDesktopShell) return call<ModsHistory>("mods_history");
  await sampleReady();
  return sampleHistory(hasPageParam("nohist"));
}

export async function mods_download(mods: WantedMod[], force: boolean): Promise<DownloadResult> {
  if (!inDesktopShell) return sim.simulateModsDownload(mods);
  return call<DownloadResult>("mods_download", { mods, force });
}

/** Stops a download started on the Mods page. */
export async function mods_download_cancel(): Promise<void> {
  sim.cancelFlags.mods = true;
  if (inDesktopShell) await call("join_cancel");
}

export async function mods_remove(ids: number[], progress: (p: RemoveProgress) => void = () => {}): Promise<RemoveResult> {
  if (!inDesktopShell) return sim.simulateRemoval(ids, progress);
  const stop = await subscribe<RemoveProgress>("mods-remove-progress", progress);
  try {
    return await call<RemoveResult>("mods_remove", { ids });
  } finally {
    stop();
  }
}

/** Stops a bulk removal after the mod it is on. */
export async function mods_remove_stop(): Promise<void> {
  sim.cancelFlags.remove = true;
  if (inDesktopShell) await call("join_cancel");
}

export async function mods_free_removed(ids: number[]): Promise<FreeResult> {
  // The preview's Steam deletes a removed mod's files at once, and nobody subscribes behind its back.
  if (ids.length === 0 || !inDesktopShell) return { freed: 0, subscribed: [] };
  return call<FreeResult>("mods_free_removed", { ids });
}

export async function mods_show_folder(id: unknown): Promise<void> {
  const n = workshopId(id);
  if (n === null) throw "That isn't a Workshop mod.";
  if (!inDesktopShell) throw `Opens the folder in ${FILE_MANAGER} (only in the app).`;
  await call("mods_show_folder", { id: n });
}

export async function mods_open_folder(): Promise<void> {
  if (!inDesktopShell) throw `Opens the mods folder in ${FILE_MANAGER} (only in the app).`;
  await call("mods_open_folder");
}

export async function open_workshop(id: unknown, web = false): Promise<void> {
  const n = workshopId(id);
  if (n === null) return;
  if (!inDesktopShell) return openTab(workshopWebUrl(n));
  await call("open_workshop", { id: n, web });
}

export async function open_workshop_home(web = false): Promise<void> {
  if (!inDesktopShell) return openTab(WORKSHOP_HOME_WEB);
  await call("open_workshop_home", { web });
}

export async function open_link(url: string): Promise<void> {
  if (!inDesktopShell) return openTab(url);
  await call("open_link", { url });
}

// ---- owner account, reports, updates ----

export async function owner_signed_in(): Promise<boolean> {
  if (!inDesktopShell) return sim.ownerSignedIn();
  return call<boolean>("owner_signed_in");
}

export async function owner_sign_in(base: Base): Promise<void> {
  if (!inDesktopShell) return sim.ownerSignIn();
  await call("owner_sign_in", { base: baseArg(base) });
}

/** `lookup` names the servers for the simulation only. Answers the owner state undecoded. */
export async function owner_me(base: Base, lookup: NameLookup): Promise<unknown> {
  if (!inDesktopShell) return sim.ownerMe(lookup);
  return bytesToJson(await call("owner_me", { base: baseArg(base) }));
}

export async function owner_claim(base: Base, servers: string[], lookup: NameLookup): Promise<unknown> {
  if (!inDesktopShell) return sim.ownerClaim(servers, lookup);
  return bytesToJson(await call("owner_claim", { base: baseArg(base), servers }));
}

export async function owner_unclaim(base: Base, key: string, lookup: NameLookup): Promise<unknown> {
  if (!inDesktopShell) return sim.ownerUnclaim(key, lookup);
  return bytesToJson(await call("owner_unclaim", { base: baseArg(base), key }));
}

export async function owner_sign_out(base: Base): Promise<void> {
  if (!inDesktopShell) return sim.ownerSignOut();
  await call("owner_sign_out", { base: baseArg(base) });
}

export async function report_send(req: ReportRequest): Promise<string> {
  if (!inDesktopShell) {
    await delay(600);
    return "demo01";
  }
  return call<string>("report_send", { req, base: null });
}

export async function update_ready(): Promise<string | null> {
  if (!inDesktopShell) return null;
  return call<string | null>("update_ready");
}

/** No preview branch: the preview never offers an update, so outside the shell this fails. */
export async function update_install(): Promise<void> {
  await call("update_install");
}

export { SIGNED_OUT } from "./preview";
export { makeSampleList };
