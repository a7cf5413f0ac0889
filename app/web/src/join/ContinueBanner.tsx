// The offer to rejoin the server played last, above the server list.
import { formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import type { ServerRow } from "../list/formats";
import type { JoinPhase } from "./flow";
import { joinLabel, modsWord, RESUBSCRIBE, type ModsToGet } from "./mods";
import type { PlayBlock } from "./playing";
import "../styles/join.css";

export interface ContinueBannerProps {
  /** The newest play-history entry's server, when it is known. */
  row: ServerRow | undefined;
  /** The name the history saved, for a server that isn't known now. */
  savedName: string;
  /** What a join of the server does with its mods (`missingMods`). */
  missing: ModsToGet;
  /** The phase of that server's join, when one is under way or ended. */
  joinPhase: JoinPhase | null;
  /** That server's download percentage while it downloads. */
  pct: number | null;
  /** Why Resume can't start a join now (DayZ runs, here or elsewhere): the button says so instead. */
  block: PlayBlock | null;
  onResume: () => void;
  onHide: () => void;
}

/** The name cut after its second " | " part. */
export function bannerName(name: string): string {
  return name.split(" | ").slice(0, 2).join(" | ");
}


// Steam fetches a damaged mod again only if it finds it isn't whole itself, which it never checks;
// the join offers Repair when it doesn't, and from then on every Play repairs it.
const DAMAGED_TITLE = "Their files are damaged: resuming asks Steam for them again, and offers to repair them if Steam fetches nothing";
const REMOVED_TITLE = "You removed them, so resuming subscribes to them again; Steam downloads only what isn't still on disk and current";

/** The mods a join updates (missing or outdated), apart from the damaged and the removed ones. */
function updates(m: ModsToGet): number {
  return m.n - m.damaged - m.removed;
}

/** What the banner says of the mods a join fetches: those to update, the damaged, the removed. */
export function modsNote(m: ModsToGet): string {
  const parts: string[] = [];
  const counted = (n: number, words: string) => {
    if (n > 0) parts.push(parts.length ? `${n} ${words}` : `${n} ${modsWord(n)} ${words}`);
  };
  counted(updates(m), "to update");
  counted(m.damaged, "damaged");
  counted(m.removed, RESUBSCRIBE);
  if (m.bytes > 0) parts.push(formatSize(m.bytes));
  return parts.join(" · ");
}

export function ContinueBanner({ row, savedName, missing, joinPhase, pct, block, onResume, onHide }: ContinueBannerProps) {
  const running = joinPhase !== null && joinPhase !== "idle" && joinPhase !== "error";
  const label = joinLabel(missing, "banner");
  let mods = null;
  if (joinPhase === "downloading" && pct !== null) mods = <span class="cnt-mods">Downloading · {pct}%</span>;
  else if (missing.n > 0) {
    const title = [missing.damaged > 0 ? DAMAGED_TITLE : "", missing.removed > 0 ? REMOVED_TITLE : ""].filter(Boolean).join("\n");
    mods = (
      <span class="cnt-mods" title={title || undefined}>
        <Icon name={missing.damaged > 0 ? "alert" : missing.downloads > 0 ? "down" : "refresh"} small />
        {modsNote(missing)}
      </span>
    );
  }
  return (
    <div class="cnt glass" role="region" aria-label="Continue">
      <span class="cnt-k">Continue</span>
      <span class="cnt-n">{row ? bannerName(row.name) : savedName}</span>
      <span class="cnt-f mono">
        {row ? `${row.players}/${row.maxPlayers} · ${row.queue > 0 ? `${row.queue} in queue` : "no queue"}` : "not in the list right now"}
      </span>
      {mods}
      {block ? (
        <button type="button" class="btn primary cnt-go" disabled title={block.title}>
          <Icon name={block.kind === "playing" ? "play" : "alert"} />
          {block.label}
        </button>
      ) : (
        <button type="button" class="btn primary cnt-go" disabled={!row || running} onClick={onResume}>
          <Icon name={label.icon} />
          {label.text}
        </button>
      )}
      <button type="button" class="gbtn ico cnt-x" title="Hide" onClick={onHide}>
        <Icon name="x" />
      </button>
    </div>
  );
}
