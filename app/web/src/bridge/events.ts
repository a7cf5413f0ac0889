// One subscription per application event. Each resolves with the function that ends it.
import { inDesktopShell, pageParam, send, subscribe } from "./core";
import { game_running, take_join_link, update_ready } from "./commands";
import { liveListeners, type LiveListener } from "./live";
import { gameListeners, gameRunning, joinProgressListeners, modsProgressListeners, signInListeners, type ItemsListener } from "./preview";
import type { ItemInfo, ServerInfo } from "./types";

const nothing = () => {};
const JOIN_LINK_PREVIEW_MS = 300;

/**
 * Join links from a second start or from the start itself. The subscription comes first and
 * the waiting link is taken after it, so no link is lost (one may arrive twice).
 */
export async function listenJoinLink(fn: (link: string) => void): Promise<() => void> {
  if (!inDesktopShell) {
    const link = pageParam("joinlink");
    if (link === null) return nothing;
    const timer = setTimeout(() => fn(link), JOIN_LINK_PREVIEW_MS);
    return () => clearTimeout(timer);
  }
  const stop = await subscribe<string>("join-link", (link) => {
    send("take_join_link");
    fn(link);
  });
  take_join_link()
    .then((link) => {
      if (link) fn(link);
    })
    .catch(() => {});
  return stop;
}

export async function listenOwnerSignedIn(fn: () => void): Promise<() => void> {
  if (!inDesktopShell) {
    signInListeners.add(fn);
    return () => signInListeners.delete(fn);
  }
  return subscribe<null>("owner-signed-in", () => fn());
}

/** Live results; simulated answers reach the callback too, inside the shell as well. */
export async function listenLive(fn: LiveListener): Promise<() => void> {
  liveListeners.add(fn);
  const stop = inDesktopShell ? await subscribe<ServerInfo>("live", fn) : nothing;
  return () => {
    liveListeners.delete(fn);
    stop();
  };
}

/** Whether DayZ runs; after subscribing, the current state arrives once as well. */
export async function listenGame(fn: (running: boolean) => void): Promise<() => void> {
  if (!inDesktopShell) {
    // Without the preview switch there is no game, and so nothing to report.
    gameListeners.add(fn);
    if (gameRunning()) fn(true);
    return () => gameListeners.delete(fn);
  }
  const stop = await subscribe<boolean>("game", fn);
  game_running().then(fn, () => {});
  return stop;
}

/** The version of a downloaded update; one that was ready before subscribing arrives too. */
export async function listenUpdate(fn: (version: string) => void): Promise<() => void> {
  if (!inDesktopShell) return nothing;
  const stop = await subscribe<string>("update", fn);
  update_ready().then((v) => {
    if (v != null) fn(v);
  }, () => {});
  return stop;
}

function listenItems(event: string, listeners: Set<ItemsListener>, fn: ItemsListener): Promise<() => void> {
  if (!inDesktopShell) {
    listeners.add(fn);
    return Promise.resolve(() => void listeners.delete(fn));
  }
  return subscribe<{ items: ItemInfo[] }>(event, (p) => fn(p.items));
}

export function listenJoinProgress(fn: ItemsListener): Promise<() => void> {
  return listenItems("join-progress", joinProgressListeners, fn);
}

export function listenModsProgress(fn: ItemsListener): Promise<() => void> {
  return listenItems("mods-progress", modsProgressListeners, fn);
}
