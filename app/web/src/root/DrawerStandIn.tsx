// What the server drawer shows until the join flow brings the full drawer: the server's live
// figures, its description and the mods it needs.
import type { ServerDetails } from "../bridge";
import { Icon } from "../frame/Icon";
import { LATER_STEP } from "../frame/Settings";
import type { ModsDictionary, ServerRow } from "../list/formats";
import "../styles/drawer.css";

/** The server's mods: the list's (by dictionary), else those its rules name. */
export function drawerMods(row: ServerRow, details: ServerDetails | undefined, dict: ModsDictionary): { id: number; name: string }[] {
  if (row.mods.length) return row.mods.map((k) => ({ id: dict.id[k] ?? -1, name: dict.name[k] || `Mod ${dict.id[k]}` }));
  return details?.mods ?? row.liveMods ?? [];
}

interface DrawerStandInProps {
  row: ServerRow;
  details: ServerDetails | undefined;
  dict: ModsDictionary;
  onClose: () => void;
}

export function DrawerStandIn({ row, details, dict, onClose }: DrawerStandInProps) {
  const ping = row.ping != null && row.ping >= 0 ? `${row.ping} ms` : "—";
  const description = details?.description?.trim();
  const mods = drawerMods(row, details, dict);
  return (
    <div class="dlg-wrap" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div class="dlg glass" role="dialog" aria-label={row.name}>
        <header class="dlg-h">
          <span class="big">{row.name}</span>
          <button type="button" class="gbtn ico" title="Close" onClick={onClose}>
            <Icon name="x" />
          </button>
        </header>
        <div class="dr-tiles">
          <div class="dr-tile">
            <span class="dr-tl">Players</span>
            <span class="mono">
              {row.players}/{row.maxPlayers}
              {row.queue > 0 ? <span title={`${row.queue} in queue`}> ({row.queue})</span> : null}
            </span>
          </div>
          <div class="dr-tile">
            <span class="dr-tl">Ping</span>
            <span class="mono">{ping}</span>
          </div>
        </div>
        {description ? <p class="dr-desc">{description}</p> : null}
        {mods.length ? (
          <div class="dr-mods">
            <div class="dr-mh">Mods</div>
            <ul>
              {mods.map((m) => (
                <li>{m.name}</li>
              ))}
            </ul>
          </div>
        ) : (
          <p class="sub">Vanilla: no mods needed</p>
        )}
        <p class="sub">{LATER_STEP}</p>
      </div>
    </div>
  );
}
