// The mods store's message line as the Recently removed and Browse Workshop tabs show it.
import { Icon } from "../frame/Icon";
import type { ModsStore } from "./store";

export function StoreMessage({ store, message }: { store: ModsStore; message: string | null }) {
  if (!message) return null;
  return (
    <div class="lp-note md-note" role="status">
      <Icon name="info" small />
      <span>{message}</span>
      <button type="button" class="linkbtn" onClick={() => store.clearMessage()}>
        Dismiss
      </button>
    </div>
  );
}
