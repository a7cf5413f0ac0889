// One Workshop mod as a card: its picture, name, subscribers, use on servers, size, and its
// state chip for a mod the player has (in the Installed tab's words), download percentage or
// Subscribe button.
import { useState } from "preact/hooks";
import { formatCount, formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import { activate } from "../frame/keys";
import { FILES_STILL_HERE, plural, type DisplayState } from "../mods/logic";
import { CARD_PICTURE, compactCount, downloadProgressOf, haveText, imageAddress, trendText, type JobView, type WorkshopItem, type WorkshopRow } from "./logic";

/** The item's picture, or the placeholder when there is none or it fails to load. */
export function Picture({ item, size, class: cls }: { item: WorkshopItem | undefined; size: readonly [number, number]; class: string }) {
  const src = item ? imageAddress(item.preview, size[0], size[1]) : null;
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) {
    return (
      <div class={`${cls} ws-noimg`}>
        <Icon name="image" />
      </div>
    );
  }
  return <img class={cls} src={src} alt="" loading="lazy" decoding="async" onError={() => setFailed(src)} />;
}

interface Props {
  row: WorkshopRow;
  item: WorkshopItem | undefined;
  /** The mod's state as the Installed tab shows it, for a mod the player has; else null. */
  have: DisplayState | null;
  /** Removed, with its current files still on disk: subscribing again downloads nothing. */
  kept: boolean;
  trending: boolean;
  trendDays: number;
  job: JobView | null;
  blocked: string | null;
  onOpen: () => void;
  onSubscribe: () => void;
}

export function CardAction({ row, have, kept, job, blocked, onSubscribe }: Pick<Props, "row" | "have" | "kept" | "job" | "blocked" | "onSubscribe">) {
  if (have) {
    const t = haveText(have);
    return (
      <span class={`ws-chip ${t.kind}`} title={t.tip}>
        {t.label}
      </span>
    );
  }
  const dl = downloadProgressOf(job, row.id);
  if (dl) return <span class="ws-chip dl mono">{dl.pct !== null ? `${dl.pct}%` : dl.done > 0 ? "Downloading…" : "Starting…"}</span>;
  const size = formatSize(row.size);
  return (
    <button
      type="button"
      class="gbtn sm ws-sub"
      disabled={!!blocked}
      title={blocked ?? (kept ? FILES_STILL_HERE : `Subscribe and download${size ? ` (${size})` : ""}`)}
      onClick={(e) => {
        e.stopPropagation();
        onSubscribe();
      }}
      onKeyDown={(e) => e.stopPropagation()}
    >
      Subscribe
    </button>
  );
}

export function WorkshopCard(p: Props) {
  const { row } = p;
  return (
    <div class="ws-card" role="button" aria-label={`${row.name}: details`} {...activate(p.onOpen)}>
      <Picture item={p.item} size={CARD_PICTURE} class="ws-pic" />
      <div class="ws-info">
        <div class="ws-name">{row.name}</div>
        <div class="ws-line">
          {row.subs > 0 ? `${compactCount(row.subs)} subscribers` : "Subscribers not known yet"}
          {p.trending ? trendText(row.trend, p.trendDays) : ""}
        </div>
        <div class="ws-line">{row.usedBy ? `Used by ${formatCount(row.usedBy)} ${plural(row.usedBy, "server")}` : "No listed server uses it"}</div>
        <div class="ws-foot">
          <span class="mono ws-size">{formatSize(row.size)}</span>
          <CardAction row={row} have={p.have} kept={p.kept} job={p.job} blocked={p.blocked} onSubscribe={p.onSubscribe} />
        </div>
      </div>
    </div>
  );
}
