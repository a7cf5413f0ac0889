// The Recently removed tab: the mods removed in the last 30 days, each restorable (subscribed
// again, and Steam downloads it back), and all of them at once.
import { useState } from "preact/hooks";
import { formatAgo, formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import { daysLeft, steamBlock, type RemovedMod, type SteamWait } from "./logic";
import { isBusy, type ModsState, type ModsStore } from "./store";
import { StoreMessage, WaitLine } from "./StoreMessage";

/** Also after a removal was undone or restored: the list is empty, not the history. */
export const NOTHING_TO_RESTORE = "Nothing to restore.";

interface Props {
  list: RemovedMod[];
  store: ModsStore;
  state: ModsState;
  now: number;
  /** DayZ running, Steam not ready: Steam would refuse the download. */
  wait: SteamWait;
  /** The page's last look at Steam, for the offer to start it. */
  steamRunning: boolean;
  onRestored: (ids: number[]) => void;
}

export function RecentlyRemoved({ list, store, state, now, wait, steamRunning, onRestored }: Props) {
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

  const total = list.reduce((sum, m) => sum + m.size, 0);
  return (
    <div class="lp glass md-removed">
      <header class="md-rh">
        <div>
          <div class="big">Recently removed</div>
          <div class="sub">Kept on this list for 30 days. Restore subscribes again and Steam downloads it back.</div>
        </div>
        {list.length > 1 ? (
          <button
            type="button"
            class="btn"
            disabled={!!blocked}
            title={blocked ?? `Download all ${list.length} back (${formatSize(total) || "0 MB"})`}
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
                  title={blocked ?? "Subscribe again and download it back"}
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
