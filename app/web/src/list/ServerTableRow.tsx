// One line of the server table, and the small rules of what a server needs before a join that
// the shelf, the drawer and the root share.
import { memo } from "../frame/memo";
import type { CSSProperties, JSX } from "preact";
import { formatAccel, formatAgo, formatClock, formatSize, type OwnerProfile } from "../bridge";
import { Icon } from "../frame/Icon";
import { modsToGet, modsToGetText, type ModsToGet } from "../join/mods";
import { playBlock, type GameOn } from "../join/playing";
import { versionGap, versionGapText } from "../join/version";
import { inGameMinutes, isOffline, ServerFlags, type ModsDictionary, type ServerRow } from "./formats";
import { ownerColour, ownerPicture } from "./owner";
import { flagPicture, flagTitle } from "./places";
import type { ManualRefresh } from "./store";

/** What a row or a shelf card needs besides its own server. */
export interface ServerViewContext {
  dict: ModsDictionary;
  installed: Set<number>;
  outdated: Set<number>;
  damaged: Set<number>;
  /** The removed mods Steam hasn't taken back (a join subscribes to them again) ... */
  unsubscribed?: ReadonlySet<number>;
  /** ... and of those, the ones whose current files are still on disk (it downloads nothing of them). */
  unsubscribedKept?: ReadonlySet<number>;
  /** Damaged mods Steam declined to fetch this session (`JoinView.toRepair`): a join repairs them. */
  toRepair?: readonly number[];
  joinKey: string | null;
  joinPct: number | null;
  /** DayZ's state: while it runs no Play starts a join. */
  game: GameOn;
  favourites: Set<string>;
  played: Map<string, number>;
  gameVersion: string | null;
  now: number;
  profiles: Map<string, OwnerProfile>;
}

export { isOffline };

type LocalOf = Pick<ServerViewContext, "dict" | "installed" | "outdated" | "damaged" | "unsubscribed" | "unsubscribedKept" | "toRepair">;

/** What a join does with the row's mods (`modsToGet`); bytes only from the dictionary. */
export function modsToDownload(row: ServerRow, ctx: LocalOf): ModsToGet {
  if (row.mods.length) return modsToGet(row.mods.map((k) => ({ id: ctx.dict.id[k], size: ctx.dict.size[k] ?? 0 })), ctx);
  return modsToGet((row.liveMods ?? []).map((m) => ({ id: m.id, size: 0 })), ctx);
}

/** "3 mods · 1.2 GB", "1 mod", "Vanilla", or empty for a modded server without a mod list. */
export function modsSummary(row: ServerRow, dict: ModsDictionary): string {
  const fromList = row.mods.length > 0;
  const c = fromList ? row.mods.length : (row.liveMods?.length ?? 0);
  if (c === 0) return row.flags & ServerFlags.modded ? "" : "Vanilla";
  let text = `${c} ${c === 1 ? "mod" : "mods"}`;
  if (fromList) {
    let total = 0;
    let allSized = true;
    for (const k of row.mods) {
      const size = dict.size[k] ?? 0;
      if (size > 0) total += size;
      else allSized = false;
    }
    if (allSized) text += ` · ${formatSize(total)}`;
  }
  return text;
}

export function joinBlockText(row: ServerRow, gameVersion: string | null): string | null {
  const gap = versionGap(row.version, gameVersion);
  return gap ? `Can't join: server runs DayZ ${gap.server}` : null;
}

/** Why no server answers anew while DayZ runs: the list's live queries rest until it ends. */
export const PINGS_PAUSED = "Pings paused while DayZ is running";

const JUST_NOW_SECS = 2;
const SECONDS_UP_TO = 90;

export function refreshTitle(rec: ManualRefresh | null | undefined, now: number): string {
  if (!rec || rec.busy || rec.at === 0) return rec?.busy ? "Refreshing…" : "Refresh this server";
  const t = Math.floor(Math.max(0, now - rec.at) / 1000);
  const age = t < JUST_NOW_SECS ? "just now" : t < SECONDS_UP_TO ? `${t} s ago` : `${Math.round(t / 60)} min ago`;
  return rec.ok ? `Updated ${age}` : `No answer ${age}`;
}

export function CountryFlag({ cc }: { cc: string }) {
  const src = flagPicture(cc);
  const title = flagTitle(cc);
  if (!src || !title) return null;
  return (
    <span class="flag" role="img" title={title} aria-label={title}>
      <img src={src} width={16} height={12} alt="" draggable={false} />
    </span>
  );
}

const NO_ANSWER_SHOWN_MS = 3_000;
const FRESH_MS = 600;
const SLOW_PING_MS = 150;

/** Keeps a click on a row's button from also counting as a click on the row. */
const only = (fn: () => void) => (e: Event) => {
  e.stopPropagation();
  fn();
};

interface RowProps {
  s: ServerRow;
  top: number;
  selected: boolean;
  ctx: ServerViewContext;
  live: number;
  manual: ManualRefresh | undefined;
  onSelect: (key: string) => void;
  onFav: (key: string) => void;
  onRefresh: (key: string) => void;
  onPlay: (key: string) => void;
}

function Row({ s, top, selected, ctx, manual, onSelect, onFav, onRefresh, onPlay }: RowProps) {
  const key = s.key;
  const now = Date.now();
  const m = inGameMinutes(s, ctx.now);
  const offline = isOffline(s);
  const starred = ctx.favourites.has(key);
  const profile = ctx.profiles.get(key);
  const colour = ownerColour(profile);
  const logo = ownerPicture(profile, "logo");
  const banner = ownerPicture(profile, "banner");
  const downloading = ctx.joinKey === key && ctx.joinPct !== null;
  const gap = versionGap(s.version, ctx.gameVersion);
  const summary = modsSummary(s, ctx.dict);
  const played = ctx.played.get(key);

  const answeredAgo = manual && !manual.busy && manual.at > 0 ? now - manual.at : Infinity;
  const noAnswer = answeredAgo < NO_ANSWER_SHOWN_MS && manual?.ok === false;
  const fresh = manual?.ok === true && answeredAgo < FRESH_MS;
  // A new answer remounts the figures, which restarts their glow.
  const freshKey = fresh ? manual!.at : 0;

  const cls = ["tr", selected && "is-sel", downloading && "is-dl", offline && "is-off", profile && "is-pro"].filter(Boolean).join(" ");
  const style: CSSProperties = { transform: `translateY(${top}px)` };
  if (colour) style["--pro"] = colour;

  let ping: JSX.Element | null;
  if (noAnswer) {
    ping = (
      <span class="noans bad" role="status">
        No answer
      </span>
    );
  } else if (s.ping !== null && s.ping >= 0) {
    const pingCls = ["mono", s.ping > SLOW_PING_MS && "bad", fresh && "fresh"].filter(Boolean).join(" ");
    ping = (
      <span key={freshKey} class={pingCls}>
        {s.ping}
      </span>
    );
  } else ping = s.ping === null ? null : <span class="dim">—</span>;

  let join: JSX.Element;
  const blocked = gap ? joinBlockText(s, ctx.gameVersion) : null;
  const game = playBlock(key, ctx.game);
  if (game?.kind === "playing") {
    // Its drawer shows the game's panel.
    join = (
      <button type="button" class="play now" title={game.title} onClick={only(() => onSelect(key))}>
        {game.short}
      </button>
    );
  } else if (downloading) {
    join = (
      <button type="button" class="play dlp" title={`Downloading mods · ${ctx.joinPct}%`} onClick={only(() => onSelect(key))}>
        <span class="dlp-bar" style={{ width: `${ctx.joinPct}%` }} />
        <span class="dlp-t mono">{ctx.joinPct}%</span>
      </button>
    );
  } else if (blocked && gap) {
    join = (
      <button type="button" class="play blk" title={versionGapText(gap)} aria-label={blocked} onClick={only(() => onSelect(key))}>
        <Icon name="alert" />
      </button>
    );
  } else if (game) {
    // Its drawer says why and offers to close DayZ first.
    join = (
      <button type="button" class="play off" title={game.title} aria-label={`Can't join: ${game.label}`} onClick={only(() => onSelect(key))}>
        <Icon name="play" />
      </button>
    );
  } else {
    join = (
      <button type="button" class="play" title="Join" aria-label="Join" onClick={only(() => onPlay(key))}>
        <Icon name="play" />
      </button>
    );
  }

  const download = s.mods.length || s.liveMods?.length ? modsToDownload(s, ctx) : null;

  return (
    <div class={cls} role="row" aria-selected={selected} style={style} onClick={() => onSelect(key)}>
      {banner ? <img class="tr-ban" src={banner} alt="" loading="lazy" draggable={false} /> : null}
      <div class="td c-fav" role="cell">
        <button
          type="button"
          class={starred ? "fav on" : "fav"}
          title={starred ? "Remove from My servers" : "Add to My servers"}
          aria-pressed={starred}
          onClick={only(() => onFav(key))}
        >
          <Icon name="star" />
        </button>
      </div>
      <div class={logo ? "td c-name has-logo" : "td c-name"} role="cell">
        {logo ? <img class="tr-logo" src={logo} alt="" width={38} height={38} loading="lazy" draggable={false} /> : null}
        <div class="nm1">
          <CountryFlag cc={s.country} />
          <span class="nm">{s.name}</span>
        </div>
        <div class="nm2">
          <span class="mono">
            {s.ip}:{s.gamePort}
          </span>
          {gap ? (
            <>
              <span class="sep">·</span>
              <span class="gap bad" title={versionGapText(gap)}>
                DayZ {gap.server}
              </span>
            </>
          ) : null}
          {summary ? (
            <>
              <span class="sep">·</span>
              <span>{summary}</span>
            </>
          ) : null}
        </div>
      </div>
      <div class="td c-info" role="cell">
        <button type="button" class="info" title="Details" aria-label="Details" onClick={only(() => onSelect(key))}>
          <Icon name="info" />
        </button>
      </div>
      <div class="td c-time" role="cell">
        {m >= 0 ? (
          <>
            <span class="mono">{formatClock(m)}</span>
            {s.dayAccel ? <span class="accel">{formatAccel(s.dayAccel)}</span> : null}
          </>
        ) : null}
      </div>
      <div class="td c-played" role="cell">
        {played !== undefined ? formatAgo(played, ctx.now) : null}
      </div>
      <div class="td c-map" role="cell">
        <span class="ell">{s.mapLabel}</span>
      </div>
      <div class="td c-pl" role="cell">
        {offline ? (
          <span class="off" title="The server is down (restart, wipe or update). It comes back here on its own.">
            Offline
          </span>
        ) : (
          <>
            <span key={freshKey} class={fresh ? "mono fresh" : "mono"}>
              {s.players}
              <span class="dim">/{s.maxPlayers}</span>
            </span>
            {s.queue > 0 ? (
              <span class="queue mono" title={`${s.queue} in queue`}>
                {" "}({s.queue})
              </span>
            ) : null}
          </>
        )}
      </div>
      <div class="td c-mods" role="cell">
        {download ? (
          <>
            <span class="mono">{s.mods.length || s.liveMods!.length}</span>
            {download.n === 0 ? (
              <span class="got" title="All installed">
                <Icon name="check" small />
              </span>
            ) : (
              // The count of what downloads, as the drawer's Join button; removed mods kept on
              // disk are only subscribed to again.
              <span class="need" title={modsToGetText(download)}>
                <Icon name={download.downloads > 0 ? "down" : "refresh"} small />
                {download.downloads > 0 ? download.downloads : download.n}
              </span>
            )}
          </>
        ) : (
          <span class="dim">{s.flags & ServerFlags.modded ? "Modded" : "Vanilla"}</span>
        )}
      </div>
      <div class="td c-ping" role="cell">
        {ping}
      </div>
      <div class="td c-act" role="cell">
        {/* Live queries rest while DayZ runs: the row of its server says so in the refresh's place,
            the others' refresh is off, with the reason. */}
        {game?.kind === "playing" ? null : ctx.game.running ? (
          <button type="button" class="rf" disabled title={PINGS_PAUSED} aria-label="Refresh this server">
            <Icon name="refresh" />
          </button>
        ) : (
          <button
            type="button"
            class={manual?.busy ? "rf busy" : "rf"}
            title={refreshTitle(manual, now)}
            aria-label="Refresh this server"
            aria-busy={manual?.busy ? true : undefined}
            onPointerEnter={(e) => ((e.currentTarget as HTMLElement).title = refreshTitle(manual, Date.now()))}
            onClick={only(() => onRefresh(key))}
          >
            <Icon name="refresh" />
          </button>
        )}
        {join}
      </div>
    </div>
  );
}

/** Redraws only when one of its inputs changes; the live version makes it redraw after live results. */
export const ServerTableRow = memo(Row);
