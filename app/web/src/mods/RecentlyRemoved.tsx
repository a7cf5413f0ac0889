// The Recently removed tab: the mods removed in the last 30 days, each restorable (subscribed
// again, and Steam downloads it back unless its current files are still on disk), and all of
// them at once.
import { useState } from "preact/hooks";
import { formatAgo, formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import { daysLeft, FILES_STILL_HERE, namesAndMore, steamBlock, type RemovedMod, type SteamWait } from "./logic";
import { isBusy, type ModsState, type ModsStore } from "./store";
import { StoreMessage, WaitLine } from "./StoreMessage";

/** Also after a removal was undone or restored: the list is empty, not the history. */
export const NOTHING_TO_RESTORE = "Nothing to restore.";
const LIST_KEPT = "Kept on this list for 30 days.";
/** Names shown before " and {n} more" in the sentence on the mods whose files are still here. */
const KEPT_NAMES = 2;

/**
 * What Restore does to the listed mods: subscribes again, and has Steam download back those
 * whose files are gone; a mod whose current files are still on disk is only subscribed to again.
 */
export function restoreText(list: readonly RemovedMod[], kept: ReadonlySet<number>): string {
  const here = list.filter((m) => kept.has(m.id));
  if (!here.length) return `${LIST_KEPT} Restore subscribes again and Steam downloads it back.`;
  if (here.length === list.length) return `${LIST_KEPT} Restore subscribes again; ${here.length === 1 ? "its" : "their"} files are still here.`;
  const names = namesAndMore(here.map((m) => m.name), KEPT_NAMES);
  return `${LIST_KEPT} Restore subscribes again and Steam downloads it back; the files of ${names} are still here.`;
}

/** The tooltip of Restore all: what it downloads, and nothing for the mods whose files are still here. */
export function restoreAllTip(list: readonly RemovedMod[], kept: ReadonlySet<number>): string {
  const gone = list.filter((m) => !kept.has(m.id));
  const bytes = formatSize(gone.reduce((sum, m) => sum + m.size, 0)) || "0 MB";
  if (gone.length === list.length) return `Download all ${list.length} back (${bytes})`;
  if (!gone.length) return `Subscribe to all ${list.length} again: their files are still here`;
  return `Subscribe to all ${list.length} again and download ${gone.length} back (${bytes})`;
}

interface Props {
  list: RemovedMod[];
  /** The removed mods whose current files are still on disk (the list store's `unsubscribedKept`): nothing to download. */
  kept: ReadonlySet<number>;
  store: ModsStore;
  state: ModsState;
  now: number;
  /** DayZ running, Steam not ready: Steam would refuse the download. */
  wait: SteamWait;
  /** The page's last look at Steam, for the offer to start it. */
  steamRunning: boolean;
  onRestored: (ids: number[]) => void;
}

export function RecentlyRemoved({ list, kept, store, state, now, wait, steamRunning, onRestored }: Props) {
  const [restoring, setRestoring] = useState<ReadonlySet<number>>(new Set());
  const blocked = steamBlock("download", wait, isBusy(state));

  const restore = async (mods: RemovedMod[]) => {
    const ids = mods.map((m) => m.id);
    setRestoring((old) => new Set([...old, ...ids]));
    try {
      const back = await store.restore(mods, "removed");
      if (back.length) onRestored(back);
    } finally {
      setRestoring((old) => new Set([...old].filter((id) => !ids.includes(id))));
    }
  };

  return (
    <div class="lp glass md-removed">
      <header class="md-rh">
        <div>
          <div class="big">Recently removed</div>
          <div class="sub">{restoreText(list, kept)}</div>
        </div>
        {list.length > 1 ? (
          <button
            type="button"
            class="btn"
            disabled={!!blocked}
            title={blocked ?? restoreAllTip(list, kept)}
            onClick={() => void restore(list)}
          >
            Restore all
          </button>
        ) : null}
      </header>
      <WaitLine wait={wait} steamRunning={steamRunning} shown={list.length > 0} />
      <StoreMessage store={store} state={state} tab="removed" />
      {list.length === 0 ? (
        <div class="lp-empty sub">{NOTHING_TO_RESTORE}</div>
      ) : (
        <ul class="md-rl">
          {list.map((m) => {
            const ago = formatAgo(m.at, now);
            const left = daysLeft(m.at, now);
            const working = restoring.has(m.id);
            return (
              <li key={m.id} class="md-rr">
                <span class="md-rn">{m.name}</span>
                <span class="mono md-rs">{formatSize(m.size) || "—"}</span>
                <span class="md-rw" title={`Removed ${ago.toLowerCase()}`}>
                  {ago} · {left} {left === 1 ? "day" : "days"} left
                </span>
                <button
                  type="button"
                  class="gbtn sm"
                  disabled={!!blocked}
                  title={blocked ?? (kept.has(m.id) ? FILES_STILL_HERE : "Subscribe again and download it back")}
                  onClick={() => void restore([m])}
                >
                  {working ? (
                    <>
                      <Icon name="spin" small /> Restoring…
                    </>
                  ) : (
                    "Restore"
                  )}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
