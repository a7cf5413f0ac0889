// The views of a running or ended join, drawn from the join view alone: the download panel,
// the status panel with its steps and the wrong-target warning, and the error panel with the
// diagnosis card. The drawer places them and owns the buttons that go with each phase.
import type { ComponentChildren } from "preact";
import { CloseGameControl, formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import { STEAM_RUNNING_NOW, StartSteamControl, steamStart } from "../frame/StartSteam";
import { useStore } from "../root/useStore";
import type { JoinView, WrongTarget } from "./flow";
import { shortName } from "./mods";
import { downloadingText, rateText, timeLeftText, type SummaryLine } from "./progress";
import "../styles/join.css";

const MAX_MOD_LINES = 6;
const MAX_ERROR_LINES = 8;

/** A size where 0 must still read as a size. */
const sizeOrZero = (bytes: number) => formatSize(bytes) || "0 MB";

type StepState = "done" | "now" | "pending";

function Step({ state, text, right }: { state: StepState; text: string; right?: ComponentChildren }) {
  return (
    <li class={`jp-step ${state}`}>
      <Icon name={state === "done" ? "check" : state === "now" ? "spin" : "dot"} small />
      <span class="jp-st">{text}</span>
      {right !== undefined && right !== null && right !== "" ? <span class="jp-sr mono">{right}</span> : null}
    </li>
  );
}

function ModLine({ line, first }: { line: SummaryLine; first: boolean }) {
  let right: string;
  if (line.state === "now") right = sizeOrZero(line.done) + (line.size > 0 ? ` / ${formatSize(line.size)}` : "");
  else if (line.state === "wait" && first) right = "Next" + (line.size > 0 ? ` · ${formatSize(line.size)}` : "");
  else right = formatSize(line.size);
  return (
    <li class={`jp-mod ${line.state}`}>
      <Icon name={line.state === "done" ? "check" : line.state === "now" ? "down" : "dot"} small />
      <span class="jp-mn">
        <span class="jp-mt">{line.name}</span>
        {line.state === "now" && line.size > 0 ? (
          <span class="jp-mbar">
            <span style={{ width: `${Math.min(100, (line.done / line.size) * 100)}%` }} />
          </span>
        ) : null}
      </span>
      <span class="jp-mr mono">{right}</span>
    </li>
  );
}

export function DownloadPanel({ view }: { view: JoinView }) {
  const s = view.summary;
  if (!s) return null;
  const firstWait = s.lines.findIndex((l) => l.state === "wait");
  const rate = rateText(view.rate);
  const shown = s.lines.slice(0, MAX_MOD_LINES);
  return (
    <div class="jp jp-dl">
      <div class="jp-h">
        <span class="jp-ht">Getting mods</span>
        <span class="jp-hr">
          <Icon name="check" small />
          Joins when done
        </span>
      </div>
      <div class="jp-big">
        <span>{downloadingText(s)}</span>
        <span class="mono">{s.pct}%</span>
      </div>
      <div class="jp-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={s.pct}>
        <span style={{ width: `${s.pct}%` }} />
      </div>
      <div class="jp-bytes mono">
        {sizeOrZero(s.done)}
        {s.total > 0 ? ` of ${formatSize(s.total)}` : ""}
        {rate ? ` · ${rate}` : ""}
        {timeLeftText(view.eta)}
      </div>
      <ul class="jp-mods">
        {shown.map((line, n) => (
          <ModLine key={n} line={line} first={n === firstWait} />
        ))}
        {s.lines.length > MAX_MOD_LINES ? <li class="jp-mod more">+ {s.lines.length - MAX_MOD_LINES} more</li> : null}
      </ul>
      <p class="jp-note">Through your Steam account. Keep browsing; we join as soon as it's done.</p>
    </div>
  );
}

export function WrongTargetWarning({ wrong, name }: { wrong: WrongTarget; name: string }) {
  const found = wrong.name ? shortName(wrong.name) : null;
  return (
    <div class="jp-wrong" role="alert">
      <Icon name="alert" />
      <div>
        <strong>
          {wrong.to ? `DayZ went to ${found ?? "another server"}, not ${shortName(name)}` : "DayZ started without a server"}
        </strong>
        <p>
          {wrong.to ? `DayZ was told to join ${wrong.to}${found ? ` (${found})` : ""}.` : "It will open at its main menu."} Another
          launcher still open, often DayZ's own one in the system tray, probably started it.
        </p>
        <p>Close DayZ and that launcher, then press Resume again.</p>
      </div>
    </div>
  );
}

/**
 * `live`: the server's players and queue as the drawer shows them now; without it, those at the
 * launch. The panel stands under the drawer's Players tile, so the two read the same figure.
 */
export function StatusPanel({ view, name, live }: { view: JoinView; name: string; live?: { players: string; queue: number } }) {
  const checking = view.phase === "checking";
  const players = live ? live.players : view.players;
  const queue = live ? live.queue : view.queue;
  const r = view.mods.length;
  const big = checking ? "Checking mods…" : view.dryRun ? "Test mode" : view.gameSeen ? "DayZ is running" : "Starting DayZ…";
  const startDone = view.dryRun || view.gameSeen;
  // The join is over once its DayZ runs: the player is playing there.
  const playing = view.gameSeen && !view.dryRun;
  return (
    <div class="jp jp-status">
      <div class="jp-h">
        <span class="jp-pill">{playing ? "Playing" : "Joining"}</span>
        <span class="jp-ht">
          {name}
          {players ? ` · ${players}` : ""}
          {" · "}
          {queue > 0 ? `${queue} in queue` : "no queue"}
        </span>
      </div>
      <div class="jp-big">{big}</div>
      <ul class="jp-steps">
        {checking ? (
          <Step state="now" text="Checking mods with Steam…" right={r > 0 ? String(r) : undefined} />
        ) : r > 0 ? (
          <Step state="done" text="Mods ready" right={`${r} / ${r}`} />
        ) : (
          <Step state="done" text="No mods needed" />
        )}
        <Step state={checking ? "pending" : "done"} text="Checked DayZ version" right={view.version ?? undefined} />
        <Step
          state={checking ? "pending" : startDone ? "done" : "now"}
          text={view.dryRun ? "Command ready (DayZ not started)" : view.gameSeen ? "DayZ started" : "Starting DayZ…"}
        />
      </ul>
      {view.dryRun ? (
        <div class="jp-test">
          <p>Test mode: nothing was downloaded and DayZ wasn't started. This is the command Tarnwick would run:</p>
          {view.command ? <pre class="jp-cmd mono">{view.command}</pre> : null}
        </div>
      ) : view.wrong ? (
        <WrongTargetWarning wrong={view.wrong} name={view.name} />
      ) : (
        <p class="jp-note">Tarnwick goes quiet while you play: it stops refreshing the list.</p>
      )}
      {view.gameSeen && !view.dryRun ? <CloseGameControl /> : null}
    </div>
  );
}

/**
 * `steamRunning`: the page's last look at Steam, for the offer to start it. Once Steam runs, a
 * join refused because it didn't says so, instead of the refusal that no longer holds.
 */
export function ErrorPanel({ view, steamRunning = false }: { view: JoinView; steamRunning?: boolean }) {
  const starting = useStore(steamStart).starting;
  const e = view.error;
  if (!e) return null;
  const left = e.left;
  const steamBack = !!e.steam && steamRunning;
  // A start of Steam under way says what to do next itself: the refusal's "Start Steam, then …" is past.
  const steamStarting = !!e.steam && !steamRunning && starting;
  const lines = steamBack || steamStarting ? [] : e.lines;
  const steps = steamBack ? [] : (e.steps ?? []);
  // The problems, not the steps that mend them.
  const count = lines.length;
  return (
    <div class={left ? "jp jp-err left" : "jp jp-err"}>
      <div class="jp-h">
        <span class="jp-pill bad">{left ? "Disconnected" : "Can't join"}</span>
        {left?.code ? <span class="jp-code mono">{left.code}</span> : null}
        {!left && count > 1 && !e.gone ? <span class="jp-hr">{`${count} problems`}</span> : null}
      </div>
      <div class="jp-big">{steamBack ? STEAM_RUNNING_NOW : e.title}</div>
      {left ? (
        <>
          {count > 0 ? <p class="jp-cause">{e.lines[0]}</p> : null}
          {left.detail ? (
            <p class="jp-said">
              DayZ said: <span class="mono">{left.detail}</span>
            </p>
          ) : null}
          {count > 1 ? (
            <ul class="jp-lines">
              {e.lines.slice(1, MAX_ERROR_LINES).map((line) => (
                <li>{line}</li>
              ))}
            </ul>
          ) : null}
        </>
      ) : count > 0 ? (
        <ul class="jp-lines">
          {lines.slice(0, MAX_ERROR_LINES).map((line) => (
            <li>{line}</li>
          ))}
        </ul>
      ) : null}
      {steps.map((step) => (
        <p class="jp-next">{step}</p>
      ))}
      {e.game ? <CloseGameControl /> : null}
      {e.steam ? <StartSteamControl steamRunning={steamRunning} /> : null}
    </div>
  );
}
