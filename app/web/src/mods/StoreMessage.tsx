// A tab's notice from the mods store as the Recently removed and Browse Workshop tabs show it,
// and the line that tells why Steam's actions wait while DayZ runs.
import { Icon } from "../frame/Icon";
import type { ModsState, ModsStore, ModsTab } from "./store";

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

/** Why the tab's Steam actions are disabled, while that lasts (DayZ running); nothing else. */
export function WaitLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div class="lp-note md-note md-wait" role="status">
      <Icon name="clock" small />
      <span>{text}</span>
    </div>
  );
}
