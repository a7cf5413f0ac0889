// The server drawer: everything known about one server, the actions on it, and while it is
// being joined the join panels with the buttons that go with each phase.
import { useEffect, useState } from "preact/hooks";
import { CloseGameControl, formatSize, open_link, open_workshop, profileImageUrl, type OwnerProfile, type ServerDetails } from "../bridge";
import { Icon } from "../frame/Icon";
import { activate } from "../frame/keys";
import type { JoinView } from "../join/flow";
import { DownloadPanel, ErrorPanel, StatusPanel } from "../join/JoinPanels";
import { shortName, type JoinMod } from "../join/mods";
import { playBlock, type GameOn } from "../join/playing";
import { versionGap, versionGapText } from "../join/version";
import { ServerFlags, type ModsDictionary, type ServerRow } from "../list/formats";
import { ownerPicture } from "../list/owner";
import { Gallery, type GalleryPicture } from "./Gallery";
import {
  activeJoin,
  blockNote,
  drawerFacts,
  drawerFooter,
  drawerModsModel,
  drawerModsNote,
  hasWorkshopPage,
  shareLink,
  versionNote,
} from "./model";
import "../styles/drawer.css";

const SHARE_MARK_MS = 2_400;
const COPY_MARK_MS = 1_200;
const MODS_SHOWN = 6;
const DESCRIPTION_CLAMP = 160;
const SHOWCASE_SHOWN = 6;
const SHARE_TITLE = "Copies a link for your friends: it opens this server in their Tarnwick, which gets the mods and joins";

export interface ServerDrawerProps {
  row: ServerRow;
  details: ServerDetails | undefined;
  dict: ModsDictionary;
  installed: ReadonlySet<number>;
  outdated: ReadonlySet<number>;
  damaged: ReadonlySet<number>;
  /** The mods the player removed that Steam hasn't taken back. */
  unsubscribed: ReadonlySet<number>;
  /** Of those, the ones whose current files are still on disk. */
  unsubscribedKept: ReadonlySet<number>;
  gameVersion: string | null;
  /** The map's picture, shown when the owner has no banner. */
  scene: string;
  view: JoinView;
  /** DayZ's state: while it runs the drawer starts no join and says why. */
  game: GameOn;
  /** The page's last look at Steam, for a join refused because it isn't running. */
  steamRunning: boolean;
  passwordSaved: boolean;
  profile: OwnerProfile | undefined;
  favourite: boolean;
  now: number;
  onClose: () => void;
  onPlay: () => void;
  onCancel: () => void;
  onJoinAnyway: () => void;
  /** After damaged mods stopped the join: repair them, then join. */
  onRepair: () => void;
  onFavourite: () => void;
  onForget: () => void;
}

/** A mark that shows for a while after an action, then goes. */
function useMark(ms: number): [boolean, () => void] {
  const [on, setOn] = useState(0);
  useEffect(() => {
    if (!on) return;
    const timer = setTimeout(() => setOn(0), ms);
    return () => clearTimeout(timer);
  }, [on]);
  return [on > 0, () => setOn((n) => n + 1)];
}

function copy(text: string, then: () => void): void {
  navigator.clipboard?.writeText(text).then(then, () => {});
}

/** Clicks on a mod's links stay off the row underneath. */
const only = (action: () => void) => (e: Event) => {
  e.stopPropagation();
  action();
};

const DAMAGED_TITLE = "Its files are damaged: joining asks Steam for it again, and offers to repair it if Steam fetches nothing";
const REMOVED_TITLE = "You removed it, so joining subscribes to it again and downloads it";
const KEPT_TITLE = "You removed it, so joining subscribes to it again. Its files are still on disk and current, so Steam downloads nothing";

function ModEntry({
  mod,
  installed,
  damaged = false,
  removed = false,
  kept = false,
}: {
  mod: JoinMod;
  installed: boolean;
  damaged?: boolean;
  removed?: boolean;
  /** Removed, its current files still on disk: nothing downloads, so no size is shown. */
  kept?: boolean;
}) {
  const page = hasWorkshopPage(mod.id);
  return (
    <li class={installed ? "dr-mod have" : "dr-mod"}>
      <Icon name={installed ? "check" : kept ? "refresh" : "down"} small />
      {page ? (
        <button type="button" class="dr-mname" title="Open on Steam Workshop" onClick={only(() => void open_workshop(mod.id, false).catch(() => {}))}>
          {mod.name}
        </button>
      ) : (
        <span class="dr-mname">{mod.name}</span>
      )}
      {page ? (
        <button
          type="button"
          class="gbtn ico dr-web"
          title="Open on Steam Workshop (web browser)"
          aria-label={`Open ${mod.name} on Steam Workshop in the web browser`}
          onClick={only(() => void open_workshop(mod.id, true).catch(() => {}))}
        >
          <Icon name="ext" small />
        </button>
      ) : null}
      {damaged ? (
        <span class="dr-why" title={DAMAGED_TITLE}>
          Files damaged
        </span>
      ) : null}
      {removed ? (
        <span class="dr-why" title={kept ? KEPT_TITLE : REMOVED_TITLE}>
          You removed it
        </span>
      ) : null}
      <span class="dr-msize mono">{kept ? "" : formatSize(mod.size)}</span>
    </li>
  );
}

function showcase(profile: OwnerProfile): GalleryPicture[] {
  const files = Array.isArray(profile.showcase) ? profile.showcase : [];
  const captions = Array.isArray(profile.captions) ? profile.captions : [];
  const out: GalleryPicture[] = [];
  files.slice(0, SHOWCASE_SHOWN).forEach((file, i) => {
    if (typeof file !== "string" || !file) return;
    const c = captions[i] as { title?: unknown; text?: unknown } | null | undefined;
    const text = (v: unknown) => (typeof v === "string" ? v : "");
    out.push({ src: profileImageUrl(file), title: text(c?.title), text: text(c?.text) });
  });
  return out;
}

const LINK_NAMES = [
  ["discord", "Discord"],
  ["website", "Website"],
  ["rules", "Rules"],
] as const;

function ProfileBox({ profile }: { profile: OwnerProfile }) {
  const links = (profile.links ?? {}) as Record<string, unknown>;
  const tagline = typeof profile.tagline === "string" ? profile.tagline : "";
  return (
    <div class="dr-owner">
      {tagline ? <p class="dr-tag">{tagline}</p> : null}
      <Gallery pictures={showcase(profile)} />
      <div class="dr-links">
        {LINK_NAMES.map(([field, label]) => {
          const url = links[field];
          return typeof url === "string" && url ? (
            <button type="button" class="btn" onClick={() => void open_link(url).catch(() => {})}>
              <Icon name="ext" small />
              {label}
            </button>
          ) : null;
        })}
      </div>
    </div>
  );
}

function Description({ text }: { text: string }) {
  const [open, setOpen] = useState(false);
  const long = text.length > DESCRIPTION_CLAMP;
  return (
    <div class="dr-desc">
      <p class={long && !open ? "dr-dt clamp" : "dr-dt"}>{text}</p>
      {long ? (
        <button type="button" class="linkbtn" onClick={() => setOpen(!open)}>
          {open ? "Less" : "More"}
        </button>
      ) : null}
    </div>
  );
}

export function ServerDrawer(p: ServerDrawerProps) {
  const { row, view } = p;
  const [linkCopied, markLink] = useMark(SHARE_MARK_MS);
  const [addressCopied, markAddress] = useMark(COPY_MARK_MS);
  const [showInstalled, setShowInstalled] = useState(false);
  const active = activeJoin(view, row.key);
  const gap = versionGap(row.version, p.gameVersion);
  const mods = drawerModsModel(row, p.details, p.dict, { ...p, toRepair: view.toRepair });
  const block = playBlock(row.key, p.game);
  const footer = drawerFooter(view, row.key, gap, mods.missing, block);
  const note = blockNote(active, block);
  const address = `${row.ip}:${row.gamePort}`;
  const banner = ownerPicture(p.profile, "banner");
  const logo = ownerPicture(p.profile, "logo");
  const description = p.details?.description?.trim();
  const ping = row.ping !== null && row.ping >= 0 ? row.ping : null;

  let panel = null;
  if (active?.phase === "downloading") panel = <DownloadPanel view={active} />;
  else if (active?.phase === "error") panel = <ErrorPanel view={active} steamRunning={p.steamRunning} />;
  else if (active) {
    panel = <StatusPanel view={active} name={shortName(row.name)} live={{ players: `${row.players}/${row.maxPlayers}`, queue: row.queue }} />;
  }

  return (
    <>
      {active ? null : <div class="dr-back" onClick={p.onClose} />}
      <div class="dr glass" role="dialog" aria-label={row.name}>
        <header class="dr-hero">
          <img class="dr-pic" src={banner ?? p.scene} alt="" />
          {logo ? <img class="dr-logo" src={logo} alt="" /> : null}
          <div class="dr-hbar">
            <button type="button" class="gbtn" title={SHARE_TITLE} onClick={() => copy(shareLink(row), markLink)}>
              {linkCopied ? (
                <>
                  <Icon name="check" small />
                  Link copied
                </>
              ) : (
                <>
                  <Icon name="link" small />
                  Share
                </>
              )}
            </button>
            <button
              type="button"
              class={p.favourite ? "gbtn ico dr-star on" : "gbtn ico dr-star"}
              title={p.favourite ? "Remove from My servers" : "Add to My servers"}
              aria-pressed={p.favourite}
              onClick={p.onFavourite}
            >
              <Icon name="star" />
            </button>
            <button type="button" class="gbtn ico" title="Close" onClick={p.onClose}>
              <Icon name="x" />
            </button>
          </div>
          <h2 class="dr-name">{row.name}</h2>
        </header>
        <div class="dr-body">
          <div class="dr-facts">
            {drawerFacts(row, p.gameVersion, p.now).map((fact, i, all) => (
              <>
                <span class="dr-fact">{i < all.length - 1 ? `${fact} ·` : fact}</span>
                {i < all.length - 1 ? " " : null}
              </>
            ))}
          </div>
          <button type="button" class="dr-addr mono" title="Click to copy" onClick={() => copy(address, markAddress)}>
            {addressCopied ? "Copied" : address}
          </button>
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
              <span class="mono">{ping !== null ? `${ping} ms` : "—"}</span>
            </div>
          </div>
          {row.flags & ServerFlags.password && p.passwordSaved && !active ? (
            <div class="dr-pw">
              <Icon name="lock" small />
              Password saved on this PC ·{" "}
              <span class="linkbtn" role="button" {...activate(p.onForget)}>
                Forget
              </span>
            </div>
          ) : null}
          {note ? (
            <div class="dr-game" role="status">
              <p class="dr-gt">
                <Icon name={note.kind === "playing" ? "play" : "alert"} small />
                {note.title}
              </p>
              {p.game.running ? <CloseGameControl /> : null}
            </div>
          ) : null}
          {panel}
          {!active && p.profile ? <ProfileBox profile={p.profile} /> : null}
          {!active && description ? <Description text={description} /> : null}
          {!active ? (
            mods.all.length ? (
              <div class="dr-mods">
                <div class="dr-mh">
                  <span>Mods</span>
                  <span class="dr-mhr">{drawerModsNote(mods)}</span>
                </div>
                <ul class="dr-ml">
                  {mods.toDownload.slice(0, MODS_SHOWN).map((m) => (
                    <ModEntry mod={m} installed={false} damaged={mods.damaged.has(m.id)} removed={mods.removed.has(m.id)} kept={mods.kept.has(m.id)} />
                  ))}
                  {mods.toDownload.length > MODS_SHOWN ? <li class="dr-more">+ {mods.toDownload.length - MODS_SHOWN} more</li> : null}
                </ul>
                {mods.installed.length ? (
                  <>
                    <button type="button" class="dr-have" aria-expanded={showInstalled} onClick={() => setShowInstalled(!showInstalled)}>
                      <Icon name="check" small />
                      {mods.installed.length} installed
                      <Icon name={showInstalled ? "chevup" : "chev"} small />
                    </button>
                    {showInstalled ? (
                      <ul class="dr-ml">
                        {mods.installed.map((m) => (
                          <ModEntry mod={m} installed />
                        ))}
                      </ul>
                    ) : null}
                  </>
                ) : null}
              </div>
            ) : (
              <p class="dr-vanilla sub">Vanilla: no mods needed</p>
            )
          ) : null}
          {!active && gap ? (
            <p class="dr-vnote">
              <Icon name="alert" small />
              {versionNote(gap)}
            </p>
          ) : null}
        </div>
        <footer class="dr-foot">
          <FooterButtons footer={footer} p={p} />
        </footer>
      </div>
    </>
  );
}

function FooterButtons({ footer, p }: { footer: ReturnType<typeof drawerFooter>; p: ServerDrawerProps }) {
  switch (footer.kind) {
    case "waiting":
      return (
        <button type="button" class="btn primary dr-go" disabled>
          <Icon name="play" />
          Join
        </button>
      );
    case "gone":
      return (
        <>
          <button type="button" class="btn" onClick={p.onPlay}>
            <Icon name="refresh" />
            Try again
          </button>
          <button type="button" class="btn primary dr-go" onClick={p.onJoinAnyway}>
            Join without it
          </button>
        </>
      );
    case "repair":
      // No Try again: Steam would fetch nothing again, and the join would stop where it did.
      return (
        <>
          <button
            type="button"
            class="btn"
            onClick={() => {
              p.onCancel();
              p.onClose();
            }}
          >
            Close
          </button>
          <button type="button" class="btn primary dr-go" onClick={p.onRepair}>
            Repair & join
          </button>
        </>
      );
    case "retry":
      return (
        <button type="button" class="btn primary dr-go" onClick={p.onPlay}>
          <Icon name="refresh" />
          Try again
        </button>
      );
    case "close":
      // The join is done with once DayZ has started: Close puts its panel away and the drawer
      // with it. Left open, the drawer would draw its backdrop again over the whole window, and
      // the player's next click anywhere, a page in the rail say, would only close it.
      return (
        <button
          type="button"
          class="btn dr-go"
          onClick={() => {
            p.onCancel();
            p.onClose();
          }}
        >
          Close
        </button>
      );
    case "starting":
      return (
        <button type="button" class="btn dr-go" disabled>
          Starting DayZ…
        </button>
      );
    case "cancel":
      return (
        <button type="button" class="btn dr-go" onClick={p.onCancel}>
          <Icon name="x" />
          Cancel
        </button>
      );
    case "blocked":
      return (
        <button type="button" class="btn primary dr-go" disabled title={versionGapText(footer.gap)}>
          <Icon name="alert" />
          server runs DayZ {footer.gap.server}
        </button>
      );
    case "download":
      return (
        <button type="button" class="btn primary dr-go" onClick={p.onPlay}>
          <Icon name={footer.icon} />
          {footer.text}
        </button>
      );
    case "join":
      return (
        <button type="button" class="btn primary dr-go" onClick={p.onPlay}>
          <Icon name="play" />
          Join
        </button>
      );
    case "game":
      return (
        <button type="button" class="btn primary dr-go" disabled title={footer.block.title}>
          <Icon name={footer.block.kind === "playing" ? "play" : "alert"} />
          {footer.block.label}
        </button>
      );
  }
}
