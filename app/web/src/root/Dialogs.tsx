import { Icon } from "../frame/Icon";
import { LATER_STEP } from "../frame/Settings";

/** A dialog whose content arrives in a later step. */
export function PlaceholderDialog({ title, onClose }: { title: string; onClose: () => void }) {
  return (
    <div class="dlg-wrap" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dlg glass" role="dialog" aria-label={title}>
        <header class="dlg-h">
          <span class="big">{title}</span>
          <button type="button" class="gbtn ico" title="Close" onClick={onClose}>
            <Icon name="x" />
          </button>
        </header>
        <p class="sub">{LATER_STEP}</p>
      </div>
    </div>
  );
}
