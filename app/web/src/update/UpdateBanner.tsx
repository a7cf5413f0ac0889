import { Icon } from "../frame/Icon";
import { activate } from "../frame/keys";

/** The strip that offers a downloaded update: one status line with a link-styled button. */
export function UpdateBanner({ version, onUpdate }: { version: string; onUpdate: () => void }) {
  return (
    <div class="upd" role="status">
      <Icon name="check" small />
      <span>
        Tarnwick <span class="mono">{version}</span> is ready
      </span>
      <span class="upd-go linkbtn" role="button" {...activate(onUpdate)}>
        Restart to update
      </span>
    </div>
  );
}
