// The Installed tab's list view: the header row with the select-all box and the sortable
// columns, one row per mod with its check box, servers, last use, size and status, and the
// details panel under the open row.
import type { ComponentChildren, Ref } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { formatAgo, formatCount, formatSize } from "../bridge";
import { Icon } from "../frame/Icon";
import { ServerJoinButton } from "../join/ServerJoinButton";
import { FILE_MANAGER } from "../shell/system";
import type { RepairNote } from "./repair";
import {
  dayText,
  lowerFirst,
  percent,
  playedWarnings,
  plural,
  progressText,
  rateText,
  shortName,
  sizeOr,
  sortArrow,
  sortState,
  stateText,
  steamBlock,
  steamHold,
  timeLeftText,
  type ModFilter,
  type SteamWait,
  type ModRow,
  type ModSort,
  type ModSortKey,
} from "./logic";

export const BUSY_TRY_AGAIN = "Tarnwick is busy with Steam. Try again in a moment.";
const BUSY_CHECK = "Wait for the current download to finish";
const SERVERS_IN_ROW = 2;
const SERVERS_IN_PANEL = 5;

/** What a row and its details panel can do; the tab builds it once per render. */
export interface RowActions {
  busy: boolean;
  /** DayZ running, Steam not ready: Steam would refuse every download and removal (`steamBlock`). */
  wait: SteamWait;
  /** The server of the DayZ a join started (`JoinView.playing`): its Join says it is played. */
  playing: string | null;
  /** DayZ is in no Steam library: the Join buttons say so, as every Play does. */
  dayzMissing: boolean;
  checking: boolean;
  known: boolean;
  filter: ModFilter;
  now: number;
  rate: (id: number) => number;
  pick: (row: ModRow, shift: boolean) => void;
  toggleOpen: (id: number) => void;
  update: (row: ModRow) => void;
  nudge: (row: ModRow) => void;
  repair: (row: ModRow) => void;
  /** What the last Repair of the mod came to, if it was repaired here. */
  repairNote: (id: number) => RepairNote | null;
  checkForUpdates: (row: ModRow) => void;
  checkAndRepair: (row: ModRow) => void;
  showFolder: (row: ModRow) => void;
  openWorkshop: (row: ModRow) => void;
  play: (key: string) => void;
  /** The mods that go with this one, or null with the reason it must stay. */
  removal: (row: ModRow) => { ids: number[]; rows: ModRow[] } | { why: string };
  removeOne: (row: ModRow) => Promise<void>;
  removingId: number | null;
}

export interface SelectionView {
  selected: ReadonlySet<number>;
  reasons: ReadonlyMap<number, string>;
  whyNot: (id: number) => string | null;
}

// ---- header ----

const COLUMNS: [ModSortKey, string, string | undefined][] = [
  ["name", "Mod", undefined],
  ["servers", "Your servers", "Servers you've favourited or played that need this mod"],
  ["last", "Last used", undefined],
  ["size", "Size", undefined],
  ["status", "Status", undefined],
];

export function CheckBox({
  state,
  label,
  title,
  blocked,
  onPick,
}: {
  state: "on" | "off" | "mixed";
  label: string;
  title: string;
  blocked: boolean;
  onPick: (shift: boolean) => void;
}) {
  return (
    <button
      type="button"
      role="checkbox"
      class={`md-cb ${state}${blocked ? " blocked" : ""}`}
      aria-checked={state === "mixed" ? "mixed" : state === "on"}
      aria-disabled={blocked || undefined}
      aria-label={label}
      title={title}
      onClick={(e) => {
        e.stopPropagation();
        if (!blocked) onPick(e.shiftKey);
      }}
    >
      {state === "on" ? <Icon name="check" small /> : state === "mixed" ? <Icon name="minus" small /> : null}
    </button>
  );
}

export function ListHeader({
  sort,
  onSort,
  all,
}: {
  sort: ModSort;
  onSort: (key: ModSortKey) => void;
  all: { state: "none" | "some" | "all"; blocked: string | null; onPress: () => void; shown: boolean };
}) {
  return (
    <div class="md-tr md-th" role="row">
      <div class="md-c-cb">
        {all.shown ? (
          <CheckBox
            state={all.state === "all" ? "on" : all.state === "some" ? "mixed" : "off"}
            label={all.state === "all" ? "Clear the selection in this list" : "Select every mod in this list (Ctrl+A)"}
            title={all.blocked ?? (all.state === "all" ? "Clear the selection in this list" : "Select every mod in this list (Ctrl+A)")}
            blocked={!!all.blocked}
            onPick={() => all.onPress()}
          />
        ) : null}
      </div>
      {COLUMNS.map(([key, label, tip]) => (
        <button
          key={key}
          type="button"
          class={`md-sort${sort.key === key ? " on" : ""}`}
          aria-sort={sortState(sort, key)}
          title={tip}
          onClick={() => onSort(key)}
        >
          {label}
          <Icon name={sortArrow(sort, key) === "ascending" ? "chevup" : "chev"} small />
        </button>
      ))}
      <div class="md-c-arrow" />
    </div>
  );
}

// ---- status ----

function Bar({ pct }: { pct: number | null }) {
  return (
    <span class={pct === null ? "md-bar moving" : "md-bar"} aria-hidden="true">
      <span class="md-barf" style={{ width: `${pct === null ? 6 : pct}%` }} />
    </span>
  );
}

export function StatusChip({ row, a }: { row: ModRow; a: RowActions }) {
  const s = row.state;
  const t = stateText(s);
  switch (s.kind) {
    case "ready":
      return (
        <span class="md-st ready" title={t.long}>
          <Icon name="check" small /> Ready
        </span>
      );
    case "update": {
      const label = s.size ? `Update ${formatSize(s.size)}` : "Update";
      const held = steamBlock("download", a.wait, false);
      if (held) {
        return (
          <button type="button" class="gbtn sm md-st update" disabled title={held}>
            {label}
          </button>
        );
      }
      return a.busy ? (
        <span class="md-st update" title={t.long}>
          {s.size ? label : "Update available"}
        </span>
      ) : (
        <button
          type="button"
          class="gbtn sm md-st update"
          title={`Update just this mod. ${t.long}`}
          onClick={(e) => {
            e.stopPropagation();
            a.update(row);
          }}
        >
          {label}
        </button>
      );
    }
    case "downloading": {
      const pct = percent(s.done, s.total);
      const rate = a.rate(row.id);
      const parts = [progressText(s.done, s.total), rateText(rate)];
      if (s.total) parts.push(timeLeftText(s.total - s.done, rate));
      return (
        <span class="md-st downloading" title={t.long}>
          <span>
            Downloading{pct !== null ? ` ${pct}%` : ""}
          </span>
          <span class="md-st-sub mono">{parts.filter(Boolean).join(" · ")}</span>
          <Bar pct={pct} />
        </span>
      );
    }
    case "waiting": {
      const held = steamBlock("download", a.wait, false);
      return (
        <span class="md-st waiting" title={t.long}>
          <Icon name={s.reason === "queued" ? "dot" : "clock"} small /> {t.label}
          {s.reason !== "queued" && (!a.busy || held) ? (
            <button
              type="button"
              class="linkbtn"
              disabled={!!held}
              title={held ?? "Ask Steam to download it now, at high priority"}
              onClick={(e) => {
                e.stopPropagation();
                a.nudge(row);
              }}
            >
              Nudge
            </button>
          ) : null}
        </span>
      );
    }
    case "problem":
      return (
        <span class="md-st problem" title={s.message}>
          <Icon name="alert" small /> Files damaged
        </span>
      );
  }
}

// ---- rows ----

function ServersCell({ row, a }: { row: ModRow; a: RowActions }) {
  if (!row.neededBy.length) {
    const safe = a.filter === "unused" || a.filter === "never";
    return (
      <span class="md-ys none" title={safe ? "Safe to remove: no server you favourite or play needs it" : "No server you favourite or play needs it"}>
        {safe ? <Icon name="check" small /> : null}
        Not used by your servers
      </span>
    );
  }
  const rest = row.neededBy.length - SERVERS_IN_ROW;
  return (
    <span class="md-ys">
      {row.neededBy.slice(0, SERVERS_IN_ROW).map((n, i) => (
        <span key={n.key}>
          {i ? ", " : ""}
          {n.kind === "fav" ? (
            <span class="md-star" title="Favourite">
              ★{" "}
            </span>
          ) : null}
          {shortName(n.name)}
        </span>
      ))}
      {rest > 0 ? <span class="md-plus"> +{rest}</span> : null}
    </span>
  );
}

export function ModListRow({ row, open, sel, a, scrollTo }: { row: ModRow; open: boolean; sel: SelectionView; a: RowActions; scrollTo: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const details = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (scrollTo) ref.current?.scrollIntoView?.({ block: "center" });
  }, [scrollTo]);
  // Opened details show whole, maybe below the window's edge for a lower row in a small window;
  // after the row's own scroll, so that a row shown from elsewhere keeps its details in view too.
  useEffect(() => {
    if (open) details.current?.scrollIntoView?.({ block: "nearest" });
  }, [open]);
  const selected = sel.selected.has(row.id);
  const checkBlocked = steamBlock("download", a.wait, a.busy, BUSY_CHECK);
  const why = selected ? null : sel.whyNot(row.id);
  const auto = selected ? sel.reasons.get(row.id) : undefined;
  const title = why ? `Can't remove: ${lowerFirst(why)}` : auto ? `Selected automatically: ${auto}` : `Select ${row.name}`;
  return (
    <>
      <div
        ref={ref}
        class={`md-tr${open ? " open" : ""}${selected ? " sel" : ""}`}
        role="row"
        data-id={row.id}
        onClick={() => a.toggleOpen(row.id)}
      >
        <div class="md-c-cb">
          <CheckBox state={selected ? "on" : "off"} label={`Select ${row.name}`} title={title} blocked={!!why} onPick={(shift) => a.pick(row, shift)} />
        </div>
        <div class="md-c-name">
          <div class="md-nm">
            <span class="md-nmt">{row.name}</span>
            {row.folder ? (
              <button
                type="button"
                class="gbtn ico sm md-fold"
                title={`Open the mod's folder in ${FILE_MANAGER}`}
                aria-label="Show in folder"
                onClick={(e) => {
                  e.stopPropagation();
                  a.showFolder(row);
                }}
              >
                <Icon name="folder" small />
              </button>
            ) : null}
          </div>
          <div class="md-used">{row.usedBy ? `used by ${formatCount(row.usedBy)} ${plural(row.usedBy, "server")}` : "Not on any listed server"}</div>
        </div>
        <div class="md-c-servers">{a.known ? <ServersCell row={row} a={a} /> : null}</div>
        <div class="md-c-last">{row.lastUsed === null ? "Never" : formatAgo(row.lastUsed, a.now)}</div>
        <div class="md-c-size mono">{formatSize(row.size) || "—"}</div>
        <div class="md-c-status">
          <StatusChip row={row} a={a} />
          <button
            type="button"
            class="gbtn ico sm"
            aria-label={`Check ${row.name} for updates`}
            title={checkBlocked ?? "Check for updates"}
            disabled={!!checkBlocked}
            onClick={(e) => {
              e.stopPropagation();
              a.checkForUpdates(row);
            }}
          >
            <Icon name="refresh" small />
          </button>
        </div>
        <div class="md-c-arrow">
          <Icon name={open ? "chevup" : "chev"} small />
        </div>
      </div>
      {open ? <DetailsPanel row={row} a={a} box={details} /> : null}
    </>
  );
}

// ---- details panel ----

function Fact({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <div class="md-fact">
      <span class="md-fl">{label}</span>
      <span class="md-fv">{children}</span>
    </div>
  );
}

/** "A", "A and B", "A, B and C". */
const andList = (names: readonly string[]) => (names.length < 2 ? names.join("") : `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`);

/**
 * Why a removal takes these mods along: which mod needs which is guessed from the listed servers
 * (a mod that never runs without another is taken to need it), so it is said as a guess.
 */
function seemToNeed(names: readonly string[], it: string): string {
  const one = names.length === 1;
  return `${one ? "seems" : "seem"} to need ${it} (listed servers never run ${one ? names[0] : "them"} without it)`;
}

/** The removal question's sentence on the mods it takes along. */
export function takenAlongText(names: readonly string[]): string {
  return `${andList(names)} ${seemToNeed(names, "it")}, so ${names.length === 1 ? "that is" : "those are"} removed too.`;
}

/**
 * The size of an update: Steam's own figure when it gave one; else at most the newest version's
 * size on the Workshop (the size the Workshop pages show), as Steam fetches only what changed.
 */
export function updateSizeText(size: number | null, workshopSize: number): string {
  if (size) return formatSize(size);
  return workshopSize > 0 ? `Up to ${formatSize(workshopSize)}` : "Size not known yet";
}

/** What the details say when none of the player's servers needs the mod: what Remove would do. */
export function notUsedText(others: readonly string[], cantRemove: boolean): string {
  if (cantRemove) return "Not used by your servers.";
  if (!others.length) return "Not used by your servers: safe to remove.";
  return `Not used by your servers. Remove takes ${andList(others)} with it, as ${others.length === 1 ? others[0] : "they"} ${seemToNeed(others, "this mod")}.`;
}

function RemoveQuestion({ row, a, onDone }: { row: ModRow; a: RowActions; onDone: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  // The question takes the place of the buttons, maybe below the window's edge in a small window.
  useEffect(() => box.current?.scrollIntoView?.({ block: "nearest" }), []);
  const got = a.removal(row);
  if ("why" in got) return null;
  const partners = got.rows.filter((r) => r.id !== row.id);
  const bytes = got.rows.reduce((sum, r) => sum + r.size, 0);
  const played = playedWarnings([row])[0];
  const running = a.removingId === row.id;
  const blocked = running ? null : steamBlock("removal", a.wait, a.busy, BUSY_TRY_AGAIN);
  let text = partners.length ? `Remove ${row.name} and ${partners.length} more?` : `Remove ${row.name}?`;
  let body = "";
  if (partners.length) {
    body += `${takenAlongText(partners.map((p) => p.name))} `;
  }
  body += `Steam deletes the files (${sizeOr(bytes, "0 MB")}).`;
  if (played) body += ` ${played.server} needs it: you'd download it again to play there.`;
  return (
    <div ref={box} class="md-ask-q" role="group" aria-label="Remove this mod">
      <div class="md-ask-t">{text}</div>
      <p class="sub">{body}</p>
      <div class="md-ask-b">
        <button
          type="button"
          class="gbtn bad"
          disabled={running || !!blocked}
          title={blocked ?? undefined}
          onClick={async () => {
            await a.removeOne(row);
            onDone();
          }}
        >
          {running ? "Removing…" : partners.length ? `Remove ${got.rows.length} mods` : "Remove"}
        </button>
        <button type="button" class="gbtn" onClick={onDone}>
          Cancel
        </button>
      </div>
    </div>
  );
}

export function DetailsPanel({ row, a, box }: { row: ModRow; a: RowActions; box?: Ref<HTMLDivElement> }) {
  const [asking, setAsking] = useState(false);
  const s = row.state;
  const inProgress = s.kind === "downloading" || s.kind === "waiting";
  const got = a.removal(row);
  const cantRemove = "why" in got ? got.why : null;
  const takenAlong = "why" in got ? [] : got.rows.filter((r) => r.id !== row.id).map((r) => r.name);
  const blocked = steamBlock("removal", a.wait, a.busy);
  const fetchBlocked = steamBlock("download", a.wait, a.busy);
  const fetchTip = fetchBlocked ?? undefined;
  const rest = row.neededBy.length - SERVERS_IN_PANEL;
  const note = a.repairNote(row.id);

  let action: ComponentChildren;
  if (s.kind === "update") {
    action = (
      <button type="button" class="btn primary" disabled={!!fetchBlocked} title={fetchTip} onClick={() => a.update(row)}>
        Update now
      </button>
    );
  } else if (s.kind === "waiting" && s.reason !== "queued") {
    action = (
      <button type="button" class="btn" disabled={!!fetchBlocked} title={fetchTip} onClick={() => a.nudge(row)}>
        Nudge Steam
      </button>
    );
  } else if (s.kind === "problem") {
    action = (
      <button type="button" class="btn primary" disabled={!!fetchBlocked} title={fetchTip} onClick={() => a.repair(row)}>
        Repair
      </button>
    );
  } else {
    // The check reads the disk only, but a damaged mod it finds is repaired through Steam.
    action = (
      <button type="button" class="btn" disabled={!!fetchBlocked || a.checking || inProgress} title={fetchTip} onClick={() => a.checkAndRepair(row)}>
        {a.checking ? "Checking…" : "Check & repair"}
      </button>
    );
  }

  return (
    <div ref={box} class="md-det" onClick={(e) => e.stopPropagation()}>
      <div class="md-det-c">
        {s.kind === "problem" ? (
          <p class="md-prob">
            <Icon name="alert" small /> {s.message}
          </p>
        ) : s.kind === "waiting" ? (
          <p class="sub">{stateText(s).long}</p>
        ) : null}
        <Fact label="On disk">{formatSize(row.size) || "—"}</Fact>
        {s.kind === "update" ? (
          <Fact label="Update">{updateSizeText(s.size, row.workshopSize)}</Fact>
        ) : s.kind === "downloading" ? (
          <Fact label="Downloading">
            {progressText(s.done, s.total)}
            {rateText(a.rate(row.id)) ? ` · ${rateText(a.rate(row.id))}` : ""}
          </Fact>
        ) : (
          <Fact label="Installed version">{row.updated ? dayText(row.updated) : "—"}</Fact>
        )}
        <Fact label="Used by">{`${formatCount(row.usedBy)} ${plural(row.usedBy, "server")}`}</Fact>
        <Fact label="Last used">{row.lastUsed === null ? "Never" : formatAgo(row.lastUsed, a.now)}</Fact>
      </div>
      <div class="md-det-c">
        <div class="md-det-h">Your servers that need it</div>
        {row.neededBy.length ? (
          <ul class="md-needs">
            {row.neededBy.slice(0, SERVERS_IN_PANEL).map((n) => (
              <li key={n.key}>
                {n.kind === "fav" ? (
                  <span title="Favourite">
                    <Icon name="star" small />
                  </span>
                ) : (
                  <span title="Played">
                    <Icon name="clock" small />
                  </span>
                )}
                <span class="md-needn">{n.name}</span>
                <span class="md-needw">{n.kind === "fav" ? "Favourite" : n.at !== null ? `Played ${formatAgo(n.at, a.now).toLowerCase()}` : "Played"}</span>
                {n.key.startsWith("log:") ? (
                  <span class="md-nojoin" title="This server isn't in today's list, so it can't be joined from here">
                    <Icon name="info" small />
                  </span>
                ) : (
                  <ServerJoinButton serverKey={n.key} name={n.name} title="Join" game={{ running: a.wait.gameRunning, playing: a.playing, missing: a.dayzMissing }} onPlay={a.play} />
                )}
              </li>
            ))}
            {rest > 0 ? <li class="md-plus">+{rest} more</li> : null}
          </ul>
        ) : (
          <p class="sub">{notUsedText(takenAlong, !!cantRemove)}</p>
        )}
      </div>
      <div class="md-det-c md-det-acts">
        {asking && !cantRemove ? (
          <RemoveQuestion row={row} a={a} onDone={() => setAsking(false)} />
        ) : (
          <>
            <button type="button" class="btn" onClick={() => a.openWorkshop(row)}>
              <Icon name="steam" small /> Workshop page
            </button>
            <button
              type="button"
              class="btn"
              disabled={!row.folder}
              title={row.folder ? `Open the mod's folder in ${FILE_MANAGER}` : "This mod's folder isn't on disk. Try Check & repair."}
              onClick={() => a.showFolder(row)}
            >
              <Icon name="folder" small /> Show in folder
            </button>
            {action}
            {note ? (
              <p class={note.ok ? "md-repn ok" : "md-repn"} role="status">
                {note.text}
              </p>
            ) : null}
            <button
              type="button"
              class="btn md-rm"
              disabled={!!blocked || !!cantRemove}
              title={cantRemove ?? blocked ?? undefined}
              onClick={() => setAsking(true)}
            >
              <Icon name="trash" small /> Remove
            </button>
            {cantRemove ? (
              <p class="md-cant">Can't remove: {lowerFirst(cantRemove)}</p>
            ) : steamHold(a.wait) ? (
              <p class="md-cant">{steamBlock("any", a.wait, false)}</p>
            ) : null}
          </>
        )}
      </div>
    </div>
  );
}
