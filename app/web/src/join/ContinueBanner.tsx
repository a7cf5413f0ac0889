// The offer to rejoin the server played last, above the server list.
import { formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import type { ServerRow } from "../list/formats";
import type { JoinPhase } from "./flow";
import type { PlayBlock } from "./playing";
import "../styles/join.css";

export interface ContinueBannerProps {
  /** The newest play-history entry's server, when it is known. */
  row: ServerRow | undefined;
  /** The name the history saved, for a server that isn't known now. */
  savedName: string;
  /** What a join fetches (`needsFetch`): `damaged` of them are installed with damaged files. */
  missing: { n: number; bytes: number; damaged?: number };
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

const modsWord = (n: number) => (n === 1 ? "mod" : "mods");

// Steam fetches a damaged mod again only if it finds it isn't whole itself, which it never checks;
// the join offers Repair when it doesn't.
const DAMAGED_TITLE = "Their files are damaged: resuming asks Steam for them again, and offers to repair them if Steam fetches nothing";

/** What the banner says of the mods a join fetches: those to update, then the damaged ones. */
export function modsNote(n: number, damaged: number): string {
  const fetch = n - damaged;
  const parts: string[] = [];
  if (fetch > 0) parts.push(`${fetch} ${modsWord(fetch)} to update`);
  if (damaged > 0) parts.push(fetch > 0 ? `${damaged} damaged` : `${damaged} ${modsWord(damaged)} damaged`);
  return parts.join(" · ");
}

export function ContinueBanner({ row, savedName, missing, joinPhase, pct, block, onResume, onHide }: ContinueBannerProps) {
  const running = joinPhase !== null && joinPhase !== "idle" && joinPhase !== "error";
  const n = missing.n;
  const damaged = Math.min(n, missing.damaged ?? 0);
  const update = n - damaged;
  let mods = null;
  if (joinPhase === "downloading" && pct !== null) mods = <span class="cnt-mods">Downloading · {pct}%</span>;
  else if (n > 0) {
    mods = (
      <span class="cnt-mods" title={damaged > 0 ? DAMAGED_TITLE : undefined}>
        <Icon name={damaged > 0 ? "alert" : "down"} small />
        {modsNote(n, damaged)}
        {missing.bytes > 0 ? ` · ${formatSize(missing.bytes)}` : ""}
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
          {update > 0 ? (
            <>
              <Icon name="refresh" />
              Update {update} {modsWord(update)} & resume
            </>
          ) : (
            <>
              <Icon name="play" />
              Resume
            </>
          )}
        </button>
      )}
      <button type="button" class="gbtn ico cnt-x" title="Hide" onClick={onHide}>
        <Icon name="x" />
      </button>
    </div>
  );
}
