// A tab's notice from the mods store as the Recently removed and Browse Workshop tabs show it,
// and the line that tells why Steam's actions wait (DayZ running, Steam not running or not
// signed in), with Start Steam where that is what they wait for.
import { Icon } from "../frame/Icon";
import { StartSteam, useSteamStart } from "../frame/StartSteam";
import { steamBlock, steamHold, type SteamWait } from "./logic";
import type { ModsState, ModsStore, ModsTab } from "./store";

export { STEAM_STARTING } from "./logic";

export function StoreMessage({ store, state, tab }: { store: ModsStore; state: Pick<ModsState, "notices">; tab: ModsTab }) {
  const notice = state.notices[tab];
  if (!notice) return null;
  return (
    <div class="lp-note md-note" role="status">
      <Icon name="info" small />
      <span>{notice.text}</span>
      <button type="button" class="linkbtn" onClick={() => store.clearMessage(tab)}>
        Dismiss
      </button>
    </div>
  );
}

/**
 * Why the tab's Steam actions are disabled, while that lasts (DayZ running, Steam not ready);
 * nothing for a busy Tarnwick, which each control says itself. `shown` false: the tab has no such
 * action now. `steamRunning`: the page's last look at Steam, which ends a start under way.
 */
export function WaitLine({ wait, steamRunning, shown = true }: { wait: SteamWait; steamRunning: boolean; shown?: boolean }) {
  const start = useSteamStart(steamRunning);
  const text = shown && steamHold(wait) ? steamBlock("any", wait, false) : null;
  if (!text) return null;
  // A start under way is the reason itself: the line says it once, with its spinner.
  const starting = !wait.gameRunning && wait.steam === "stopped" && !!wait.starting;
  const offer = !wait.gameRunning && wait.steam === "stopped" && !starting ? <StartSteam {...start} /> : null;
  return (
    <div class="lp-note md-note md-wait" role="status">
      <Icon name={starting ? "spin" : "clock"} small />
      <span>{text}</span>
      {offer}
    </div>
  );
}
