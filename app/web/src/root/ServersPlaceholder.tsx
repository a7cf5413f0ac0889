import { useEffect, useRef } from "preact/hooks";
import type { ComponentChildren } from "preact";
import { formatCount } from "../bridge";
import type { ListState } from "../list/store";
import { UpdateBanner } from "../update/UpdateBanner";

interface Props {
  view: "list" | "shelf";
  list: ListState;
  header: ComponentChildren;
  note: ComponentChildren;
  offline: { since: number } | null;
  updateVersion: string | null;
  onInstallUpdate: () => void;
  onFirstRows: () => void;
}

/** Stands where the server table and the My servers shelf go, with their header and notes. */
export function ServersPlaceholder({ view, list, header, note, offline, updateVersion, onInstallUpdate, onFirstRows }: Props) {
  const marked = useRef(false);
  useEffect(() => {
    if (marked.current || !list.ready) return;
    marked.current = true;
    requestAnimationFrame(onFirstRows);
  }, [list.ready]);

  const count = list.sampleCount || list.servers.length;
  return (
    <div class="lp glass">
      {updateVersion && !offline ? <UpdateBanner version={updateVersion} onUpdate={onInstallUpdate} /> : null}
      <div class="lp-h">{header}</div>
      {note ? <div class="lp-note">{note}</div> : null}
      <div class="lp-empty">
        <div class="big">{view === "shelf" ? "My servers" : "Servers"}</div>
        <div class="sub">
          {count ? `${formatCount(count)} servers. ` : ""}
          The server list shows here in a later step.
        </div>
      </div>
    </div>
  );
}
