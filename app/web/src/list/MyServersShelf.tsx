// The "My servers" view: the starred servers as large cards in the player's own order (dragged
// to reorder), under a strip of recently played servers.
import { useEffect, useRef, useState } from "preact/hooks";
import type { ComponentChildren, CSSProperties } from "preact";
import { formatAgo, formatClock } from "../bridge";
import { Icon } from "../frame/Icon";
import { sceneForMap, scenePicture } from "../frame/scenes";
import { useFirstShown } from "../frame/useFirstShown";
import { joinLabel } from "../join/mods";
import { playBlock } from "../join/playing";
import { versionGap } from "../join/version";
import type { HistoryEntry } from "../prefs/prefs";
import { inGameMinutes, type ServerRow } from "./formats";
import { ownerColour, ownerPicture } from "./owner";
import { PlayersOnline } from "./ServerTable";
import { isOffline, joinBlockText, modsToDownload, type ServerViewContext } from "./ServerTableRow";

export type Tone = "ok" | "warn" | "bad";

export function shelfStatus(s: ServerRow | undefined): { text: string; tone: Tone } {
  if (!s) return { text: "Not listed", tone: "bad" };
  if (isOffline(s)) return { text: "Offline", tone: "bad" };
  if (s.maxPlayers > 0 && s.players >= s.maxPlayers) return { text: s.queue > 0 ? `Full · ${s.queue} in queue` : "Full", tone: "warn" };
  return { text: "Online", tone: "ok" };
}

export interface ShelfJoin {
  text: string;
  disabled: boolean;
  title: string | null;
}

export function shelfJoinState(s: ServerRow | undefined, ctx: ServerViewContext): ShelfJoin {
  if (!s) return { text: "Not listed", disabled: true, title: "It's been down for over a day, or it changed address." };
  if (ctx.joinKey === s.key && ctx.joinPct !== null) return { text: `${ctx.joinPct}%`, disabled: true, title: null };
  const game = playBlock(s.key, ctx.game);
  if (game) return { text: game.label, disabled: true, title: game.title };
  const blocked = joinBlockText(s, ctx.gameVersion);
  if (blocked) return { text: `Needs DayZ ${versionGap(s.version, ctx.gameVersion)!.server}`, disabled: true, title: blocked };
  const mods = modsToDownload(s, ctx);
  if (mods.n === 0) {
    const full = s.maxPlayers > 0 && s.players >= s.maxPlayers;
    return { text: full ? "Join queue" : "Join", disabled: false, title: null };
  }
  // Only removed mods whose current files are still on disk: Steam subscribes to them again.
  const resubscribes = mods.repair === 0 && mods.downloads === 0;
  const n = mods.n;
  const title = !resubscribes
    ? null
    : n === 1
      ? "You removed a mod this server needs: joining subscribes to it again"
      : `You removed ${n} mods this server needs: joining subscribes to them again`;
  return { text: joinLabel(mods, "card").text, disabled: false, title };
}

const DAY_FROM = 360;
const NIGHT_FROM = 1260;

/** The card's day: 06:00 up to 21:00. */
export function isShelfDay(m: number): boolean {
  return m >= DAY_FROM && m < NIGHT_FROM;
}

/** Moves the key to the index (clamped), after removing every copy of it. */
export function moveFavourite(list: readonly string[], key: string, index: number): string[] {
  const rest = list.filter((k) => k !== key);
  const i = Math.max(0, Math.min(rest.length, index));
  return [...rest.slice(0, i), key, ...rest.slice(i)];
}

/** The name's first part and, below it, the rest. */
function splitName(name: string): [string, string] {
  const at = name.indexOf(" | ");
  return at < 0 ? [name, ""] : [name.slice(0, at), name.slice(at + 3)];
}

interface CardProps {
  k: string;
  s: ServerRow | undefined;
  name: string;
  ctx: ServerViewContext;
  dragging: boolean;
  over: boolean;
  onOpen: () => void;
  onJoin: () => void;
  onRemove: () => void;
  onDragStart: (e: DragEvent) => void;
  onDragOver: (e: DragEvent) => void;
  onDrop: (e: DragEvent) => void;
  onDragEnd: () => void;
}

const METER_FULL = 100;

export function ShelfCard({ k, s, name, ctx, dragging, over, onOpen, onJoin, onRemove, onDragStart, onDragOver, onDrop, onDragEnd }: CardProps) {
  const status = shelfStatus(s);
  const join = shelfJoinState(s, ctx);
  const profile = ctx.profiles.get(k);
  const colour = ownerColour(profile);
  const art = ownerPicture(profile, "art");
  const logo = ownerPicture(profile, "logo");
  const fullName = s?.name ?? name;
  const [head, rest] = splitName(fullName);
  const up = s !== undefined && !isOffline(s);
  const label = s && s.mapLabel !== "Unknown" ? s.mapLabel : null;
  const m = s ? inGameMinutes(s, ctx.now) : -1;
  const ping = s?.ping ?? -1;
  const showClock = up && m >= 0;
  const showPing = up && ping >= 0;
  const meter = up && s!.maxPlayers > 0 ? Math.min(METER_FULL, Math.round((s!.players / s!.maxPlayers) * 100)) : 0;

  const cls = ["card", `t-${status.tone}`, dragging && "drag", over && !dragging && "over"].filter(Boolean).join(" ");
  const style: CSSProperties = colour ? { borderColor: colour } : {};

  return (
    <article
      class={cls}
      style={style}
      draggable
      onDragStart={onDragStart}
      onDragOver={onDragOver}
      onDrop={onDrop}
      onDragEnd={onDragEnd}
      data-key={k}
    >
      <button type="button" class="card-pic" disabled={!s} title={fullName} onClick={onOpen}>
        <img class="card-img" src={art ?? scenePicture(sceneForMap(s?.mapLabel ?? ""))} alt="" draggable={false} />
        <span class="card-fade" />
        <span class="chip">
          <span class="chip-dot" />
          {status.text}
        </span>
        <span class="card-name">
          {logo ? <img class="card-logo" src={logo} alt="" width={54} height={54} draggable={false} /> : null}
          <span class="card-nt">
            <span class="card-n1">{head}</span>
            {rest ? <span class="card-n2">{rest}</span> : null}
          </span>
        </span>
      </button>
      <button type="button" class="card-star" title="Remove from My servers" onClick={onRemove}>
        <Icon name="star" />
      </button>
      <div class="card-info">
        <span class="card-l">
          {up ? (
            <>
              <b class="mono">
                {s!.players}/{s!.maxPlayers}
              </b>
              {" players"}
              {label ? ` · ${label}` : ""}
            </>
          ) : (
            <>
              {s ? "Down right now" : "Not on the list right now"}
              {label ? ` · ${label}` : ""}
            </>
          )}
        </span>
        {showClock || showPing ? (
          <span class="card-r mono">
            {showClock ? `${isShelfDay(m) ? "Day" : "Night"} ${formatClock(m)}` : ""}
            {showClock && showPing ? " · " : ""}
            {showPing ? `${ping} ms` : ""}
          </span>
        ) : null}
      </div>
      <div class="meter">
        <span class="meter-f" style={{ width: `${meter}%` }} />
      </div>
      <button type="button" class="card-join" disabled={join.disabled} title={join.title ?? undefined} onClick={onJoin}>
        {join.disabled ? null : <Icon name="play" />}
        {join.text}
      </button>
    </article>
  );
}

export interface ShelfProps {
  favourites: string[];
  recent: HistoryEntry[];
  byKey: (key: string) => ServerRow | undefined;
  nameOf: (key: string) => string;
  ctx: ServerViewContext;
  tabs: ComponentChildren;
  onVisible: (keys: string[]) => void;
  onDetails: (key: string) => void;
  onPlay: (key: string) => void;
  onSetServers: (keys: string[]) => void;
  onBrowse: () => void;
  onDirect: () => void;
  now: number;
  /** The list store holds a list: the cards can show their servers. */
  listReady: boolean;
  /** Called once, on the frame after the cards first show with the list behind them. */
  onFirstRows: () => void;
}

const RECENT_SHOWN = 4;
const REPORT_EVERY_MS = 15_000;

export function MyServersShelf(p: ShelfProps) {
  const [expanded, setExpanded] = useState(false);
  const [dragging, setDragging] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);

  const favSet = new Set(p.favourites);
  const recentAll = p.recent.filter((e) => !favSet.has(e.key));
  const recentShown = expanded ? recentAll : recentAll.slice(0, RECENT_SHOWN);
  const liveKeys = [...p.favourites, ...recentShown.map((e) => e.key)];
  const liveId = liveKeys.join("|");

  // Reported at once when they change, then every 15 s while the shelf shows.
  const onVisible = useRef(p.onVisible);
  onVisible.current = p.onVisible;
  useEffect(() => {
    const keys = liveId ? liveId.split("|") : [];
    onVisible.current(keys);
    const timer = setInterval(() => onVisible.current(keys), REPORT_EVERY_MS);
    return () => clearInterval(timer);
  }, [liveId]);

  // The shelf's first rows: the cards drawn once the list is there, whether or not it holds
  // the favourites (a start on this view must reach the same mark as one on the table).
  useFirstShown(p.listReady, () => p.onFirstRows());

  // The players of the favourites that are up. With none up (none starred, listed or online)
  // there is nothing live to total: a 0 there read as the count of the server being played.
  let players = 0;
  let up = 0;
  for (const k of p.favourites) {
    const s = p.byKey(k);
    if (s && !isOffline(s)) {
      players += s.players;
      up++;
    }
  }

  const endDrag = () => {
    setDragging(null);
    setOver(null);
  };

  return (
    <div class="lp glass shelf">
      <div class="lp-h">
        {up > 0 ? <PlayersOnline n={players} /> : null}
        <div class="lp-hr">{p.tabs}</div>
      </div>
      {recentShown.length ? (
        <div class={expanded ? "recent open" : "recent"}>
          <span class="recent-h">{expanded ? "Played on" : "Played recently"}</span>
          <div class="recent-pills">
            {recentShown.map((e) => {
              const r = p.byKey(e.key);
              return (
                <span class="pill" key={e.key}>
                  <button type="button" class="pill-b" disabled={!r} title={e.name} onClick={() => p.onDetails(e.key)}>
                    <img class="pill-img" src={scenePicture(sceneForMap(r?.mapLabel ?? ""), true)} alt="" width={26} height={26} draggable={false} />
                    <span class="pill-n">{splitName(e.name)[0]}</span>
                    <span class="pill-a">{formatAgo(e.at, p.now)}</span>
                  </button>
                  <button type="button" class="pill-star" title="Add to My servers" onClick={() => p.onSetServers([...p.favourites, e.key])}>
                    <Icon name="star" small />
                  </button>
                </span>
              );
            })}
          </div>
          {recentAll.length > RECENT_SHOWN ? (
            <button type="button" class="linkbtn recent-more" onClick={() => setExpanded(!expanded)}>
              {expanded ? "Show less" : `Show all ${recentAll.length}`}
            </button>
          ) : null}
        </div>
      ) : null}
      <div class="wall">
        {p.favourites.map((k, index) => (
          <ShelfCard
            key={k}
            k={k}
            s={p.byKey(k)}
            name={p.nameOf(k)}
            ctx={p.ctx}
            dragging={dragging === k}
            over={over === k}
            onOpen={() => p.onDetails(k)}
            onJoin={() => p.onPlay(k)}
            onRemove={() => p.onSetServers(p.favourites.filter((f) => f !== k))}
            onDragStart={(e) => {
              e.dataTransfer?.setData("text/plain", k);
              if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
              setDragging(k);
            }}
            onDragOver={(e) => {
              e.preventDefault();
              if (over !== k) setOver(k);
            }}
            onDrop={(e) => {
              e.preventDefault();
              if (dragging) p.onSetServers(moveFavourite(p.favourites, dragging, index));
              endDrag();
            }}
            onDragEnd={endDrag}
          />
        ))}
        <div class="add-tile">
          <div class="add-t">Add a server</div>
          <div class="add-s">Star any server to keep it here.</div>
          <div class="add-b">
            <button type="button" class="gbtn sm" onClick={p.onBrowse}>
              All servers
            </button>
            <button type="button" class="gbtn sm" onClick={p.onDirect}>
              Direct connect
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
