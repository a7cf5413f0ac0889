// One Workshop mod's drawer: its picture, size, update date and tags, its use on servers, its
// description, the servers running it with a play button each, Subscribe, and its Workshop
// page in Steam or as a copied link.
import { useEffect, useState } from "preact/hooks";
import { formatCount, formatSize, open_workshop, workshopPageUrl } from "../bridge";
import { Icon } from "../frame/Icon";
import type { GameOn } from "../join/playing";
import { ServerJoinButton } from "../join/ServerJoinButton";
import { useBackdropClose } from "../frame/backdrop";
import { errorText, type ServerRow } from "../list/formats";
import { dayText, FILES_STILL_HERE, plural, shortName, type DisplayState } from "../mods/logic";
import { DESC_TOGGLE, downloadProgressOf, DRAWER_PICTURE, haveText, serversRunning, shownTags, type JobView, type WorkshopItem, type WorkshopRow } from "./logic";
import { Picture } from "./WorkshopCard";

export const COPIED_MS = 2_000;

interface Props {
  row: WorkshopRow;
  item: WorkshopItem | undefined;
  missing: boolean;
  /** The mod's state as the Installed tab shows it, for a mod the player has; else null. */
  have: DisplayState | null;
  /** Removed, with its current files still on disk: subscribing again downloads nothing. */
  kept: boolean;
  servers: readonly ServerRow[];
  listVersion: number;
  job: JobView | null;
  blocked: string | null;
  onWant: () => void;
  onSubscribe: () => void;
  onPlay: (key: string) => void;
  /** DayZ's state: while it runs no Join here starts a join (`playBlock`). */
  game: GameOn;
  onClose: () => void;
  notify: (text: string) => void;
  copy?: (text: string) => Promise<void>;
}

const clipboard = (text: string) => navigator.clipboard.writeText(text);

export function WorkshopDrawer(p: Props) {
  const { row, item } = p;
  const [more, setMore] = useState(false);
  const [copied, setCopied] = useState(false);
  const backdrop = useBackdropClose(p.onClose);

  useEffect(() => p.onWant(), []);

  // Escape closes the drawer unless another handler took the key.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) p.onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [p.onClose]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  const running = serversRunning(p.servers, row.idx);
  const updated = item?.updated || row.updated;
  const meta: string[] = [];
  if (row.size > 0) meta.push(formatSize(row.size));
  meta.push(updated ? `updated ${dayText(updated)}` : "update date not known");
  const tags = item ? shownTags(item.tags) : [];
  if (tags.length) meta.push(tags.join(", "));

  const desc = item?.desc.trim() ?? "";
  const long = desc.length > DESC_TOGGLE || desc.includes("\n");
  const dl = downloadProgressOf(p.job, row.id);
  const url = workshopPageUrl(row.id, true);

  let footer;
  if (p.have) {
    const t = haveText(p.have);
    footer = (
      <>
        <button type="button" class={`btn ws-have ${t.kind}`} disabled title={t.tip}>
          {t.label}
        </button>
        {t.todo ? <p class="ws-why">{t.todo}</p> : null}
      </>
    );
  } else if (dl) {
    footer = (
      <div class="ws-dl">
        <span>Downloading{dl.pct !== null ? ` ${dl.pct}%` : ""}</span>
        <span class={dl.pct === null ? "md-bar moving" : "md-bar"} aria-hidden="true">
          <span class="md-barf" style={{ width: `${dl.pct ?? 6}%` }} />
        </span>
      </div>
    );
  } else {
    footer = (
      <>
        <button type="button" class="btn primary" disabled={!!p.blocked} title={p.blocked ?? (p.kept ? FILES_STILL_HERE : undefined)} onClick={p.onSubscribe}>
          Subscribe{row.size > 0 && !p.kept ? ` (${formatSize(row.size)})` : ""}
        </button>
        {p.blocked ? <p class="ws-why">{p.blocked}</p> : null}
      </>
    );
  }

  return (
    <div class="ws-wrap" {...backdrop}>
      <div class="ws-drawer glass" role="dialog" aria-label={row.name}>
        <header class="ws-dh">
          <span class="ws-dt">{row.name}</span>
          <button type="button" class="gbtn ico" title="Close" onClick={p.onClose}>
            <Icon name="x" />
          </button>
        </header>
        <div class="ws-db">
          <Picture item={item} size={DRAWER_PICTURE} class="ws-dpic" />
          <div class="ws-meta">{meta.join(" · ")}</div>
          <div class="ws-tiles">
            <div class="ws-tile">
              <span class="ws-tl">Used by</span>
              <span class="ws-tv">
                {formatCount(row.usedBy)} {plural(row.usedBy, "server")}
              </span>
            </div>
            <div class="ws-tile">
              <span class="ws-tl">Playing now</span>
              <span class="ws-tv">{formatCount(row.players)}</span>
            </div>
          </div>
          <div class="ws-desc">
            {desc ? (
              <>
                <p class={long && !more ? "ws-dtext clip" : "ws-dtext"}>{desc}</p>
                {long ? (
                  <button type="button" class="linkbtn" onClick={() => setMore(!more)}>
                    {more ? "Less" : "More"}
                  </button>
                ) : null}
              </>
            ) : (
              <p class="sub">{item || p.missing ? "No description on the Workshop page." : "Loading the description…"}</p>
            )}
          </div>
          <div class="ws-srv">
            <div class="ws-sh">
              <span>Servers running it</span>
              <span class="sub">
                {running.total === 0
                  ? "None in the list right now"
                  : running.total > running.shown.length
                    ? `Top ${running.shown.length} of ${formatCount(running.total)}`
                    : ""}
              </span>
            </div>
            <ul>
              {running.shown.map((s) => (
                <li key={s.key} class="ws-sr">
                  <span class="ws-sn" title={s.name}>
                    {s.name}
                  </span>
                  <span class="mono ws-sp">
                    {s.players}/{s.maxPlayers}
                  </span>
                  <ServerJoinButton serverKey={s.key} name={s.name} title={`Join ${shortName(s.name)}`} game={p.game} onPlay={p.onPlay} />
                </li>
              ))}
            </ul>
          </div>
        </div>
        <footer class="ws-df">
          {footer}
          <div class="ws-links">
            <button type="button" class="linkbtn" onClick={() => open_workshop(row.id, false).catch((e) => p.notify(errorText(e)))}>
              Workshop page
            </button>
            <button
              type="button"
              class="linkbtn"
              onClick={() => {
                if (!url) return;
                (p.copy ?? clipboard)(url).then(
                  () => setCopied(true),
                  () => {},
                );
              }}
            >
              {copied ? "Link copied" : "Copy link"}
            </button>
          </div>
        </footer>
      </div>
    </div>
  );
}
