// The Downloading panel at the top of the Installed tab: every mod in progress with its bar,
// bytes and time left, the job's reason, a Stop for Tarnwick's own download, and a remove
// control per mod that asks in place.
import { useState } from "preact/hooks";
import { formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import { downloadsList, lowerFirst, percent, plural, progressText, rateText, stateText, timeLeftText, type ModRow } from "./logic";
import type { ModsJob, ModsStore } from "./store";

const SHOWN = 6;

export interface OneRemoval {
  /** Why the mod can't go, or null when it can. */
  whyNot: (id: number) => string | null;
  remove: (row: ModRow) => Promise<void>;
}

interface Props {
  rows: readonly ModRow[];
  store: ModsStore;
  job: ModsJob | null;
  /** Why no removal can start now (steamBlock), or null. */
  blocked: string | null;
  removal: OneRemoval;
}

const noTilde = (t: string) => t.replace(/^~/, "");
/**
 * A download's status before its rate is known (the rate needs two looks at its bytes): starting
 * until bytes arrive, then downloading.
 */
export const untimed = (done: number) => (done > 0 ? "Downloading…" : "Starting…");

export function DownloadsPanel({ rows, store, job, blocked, removal }: Props) {
  const [all, setAll] = useState(false);
  const [asking, setAsking] = useState<number | null>(null);
  const list = downloadsList(rows, store.rates);
  if (!list.items.length) return null;
  const byId = new Map(rows.map((r) => [r.id, r]));
  const shown = all ? list.items : list.items.slice(0, SHOWN);
  const n = list.items.length;
  const parts = [job ? job.reason : "Steam is updating these on its own", `${n} ${plural(n, "mod")}`];
  if (list.left > 0) parts.push(`${formatSize(list.left)} left`);
  const rate = rateText(list.rate);
  if (rate) parts.push(rate);
  if (list.eta) parts.push(`about ${noTilde(list.eta)}`);

  return (
    <section class="md-dl" aria-label="Downloading">
      <header class="md-dlh">
        <span class="md-dlt">Downloading</span>
        <span class="md-dls">{parts.join(" · ")}</span>
        {job?.running && !job.join ? (
          <button type="button" class="gbtn sm" title="Stops Tarnwick's download. Steam may still finish what it already started." onClick={() => store.stopJob()}>
            Stop
          </button>
        ) : null}
      </header>
      <ul class="md-dll">
        {shown.map((d) => {
          const pct = percent(d.done, d.total) ?? 0;
          const dl = d.state.kind === "downloading";
          const installing = dl && d.total !== null && d.done >= d.total;
          let status: { text: string; tip?: string };
          if (installing) {
            status = { text: "Installing…", tip: "Downloaded. Steam is now putting the update into the mod files; big mods take a few minutes." };
          } else if (dl && d.total !== null) {
            const left = timeLeftText(d.total - d.done, d.rate);
            status = { text: left ? `${noTilde(left)} left` : untimed(d.done) };
          } else if (dl) {
            status = { text: rateText(d.rate) || untimed(d.done) };
          } else {
            const t = stateText(d.state);
            status = { text: t.label, tip: t.long };
          }
          const row = byId.get(d.id);
          const why = removal.whyNot(d.id);
          return (
            <li key={d.id} class="md-dli">
              <span class="md-dln">{d.name}</span>
              <span class="md-bar" aria-hidden="true">
                <span class="md-barf" style={{ width: `${pct}%` }} />
              </span>
              <span class="mono md-dlp">{dl ? (d.total !== null ? progressText(d.done, d.total).replace(" of ", " / ") : progressText(d.done, null)) : ""}</span>
              <span class="md-dlst" title={status.tip}>
                {status.text}
              </span>
              {asking === d.id && row ? (
                <span class="md-ask">
                  <button
                    type="button"
                    class="gbtn sm bad"
                    disabled={!!blocked}
                    title={blocked ?? undefined}
                    onClick={() => {
                      setAsking(null);
                      void removal.remove(row);
                    }}
                  >
                    Remove
                  </button>
                  <button type="button" class="gbtn sm" onClick={() => setAsking(null)}>
                    Keep
                  </button>
                </span>
              ) : (
                <button
                  type="button"
                  class="gbtn ico sm"
                  aria-label={`Remove ${d.name}`}
                  title={
                    why ? `Can't remove: ${lowerFirst(why)}` : (blocked ?? "Stop this download: unsubscribes the mod in Steam (restore it from Recently removed)")
                  }
                  disabled={!!blocked || !!why || !row}
                  onClick={() => setAsking(d.id)}
                >
                  <Icon name="x" small />
                </button>
              )}
            </li>
          );
        })}
      </ul>
      {n > SHOWN ? (
        <button type="button" class="linkbtn md-more" onClick={() => setAll(!all)}>
          {all ? "Show less" : `+${n - SHOWN} more`}
        </button>
      ) : null}
    </section>
  );
}
