// The join flow's view of the rest of the interface: the list store, the preferences and the
// frame's hooks, each read at the moment the join needs it.
import type { LaunchOptions } from "../bridge";
import type { ListStore } from "../list/store";
import type { Prefs } from "../prefs/prefs";
import type { JoinDeps } from "./flow";
import { ownMods } from "./mods";
import { dayzMissing } from "./playing";

export interface FrameHooks {
  joined(key: string, name: string): void;
  notify(text: string): void;
}

export function launchOptions(p: Prefs): LaunchOptions {
  return { profile: p.profile ? p.profile : null, window: p.windowMode, noPause: p.noPause, extra: p.extraLaunch };
}

export function joinDeps(list: ListStore, prefs: () => Prefs, hooks: FrameHooks): JoinDeps {
  return {
    server: (key) => list.byKeyGet(key),
    dict: () => list.get().dict,
    installed: () => list.get().installed,
    outdated: () => list.get().outdated,
    damaged: () => list.get().damaged,
    dayzMissing: () => dayzMissing(list.get()),
    unsubscribedKept: () => list.get().unsubscribedKept,
    gameVersion: () => list.get().gameVersion,
    gameRunning: () => list.get().gameRunning,
    liveMods: (key) => {
      const row = list.byKeyGet(key);
      return row ? ownMods(row, list.get().details.get(key)) : null;
    },
    loadDetails: (key) => list.loadDetails(key),
    options: () => launchOptions(prefs()),
    joined: (row) => hooks.joined(row.key, row.name),
    reloadLocal: () => list.reloadLocalGame(),
    notify: (text) => hooks.notify(text),
    serverAt: (ip, gamePort) => list.get().servers.find((s) => s.ip === ip && s.gamePort === gamePort),
  };
}
