// The Installed tab: the downloads panel, the totals and the drive, the storage bar, the note
// bar, the updates strip, the filter chips, and the list or the storage map with the
// selection, the removal dialog and the undo notice.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { formatCount, formatSize, mods_open_folder, mods_show_folder, open_workshop, type WantedMod } from "../bridge";
import { Icon } from "../frame/Icon";
import { errorText } from "../list/formats";
import { driveLine, driveName, FILE_MANAGER } from "../shell/system";
import { dayzMissing } from "../join/playing";
import { DownloadsPanel } from "./DownloadsPanel";
import {
  autoReasons,
  dependencyGuess,
  dictionaryIndex,
  filterCounts,
  finalCheck,
  headerState,
  lastUsedMap,
  modGraph,
  modRows,
  monthText,
  namesAndMore,
  neededByMap,
  passesFilter,
  plural,
  prune,
  removalSet,
  removedRecords,
  searchRows,
  selectMany,
  selectWith,
  selectedTotals,
  sizeOr,
  sortRows,
  steamBlock,
  toggle,
  toggleRange,
  toggleSort,
  useCounts,
  whyNot,
  yourServers,
  lowerFirst,
  type ModFilter,
  type ModRow,
  type RunItem,
} from "./logic";
import { ListHeader, ModListRow, type RowActions, type SelectionView } from "./ModList";
import { RemoveDialog, sameItems, SelectionBar, TEST_REMOVAL, UndoNotice } from "./Removal";
import { repairNotes, repairSummary, type RepairNote } from "./repair";
import { StorageMap } from "./StorageMap";
import { installedNote, isBusy } from "./store";
import { WaitLine } from "./StoreMessage";
import type { ModsPageProps } from "./useModsPage";

export const UNDO_MS = 8_000;
const UPDATED_SHOWN = 4;
const BUSY_REMOVE = "Tarnwick is busy, try again in a moment.";
const BUSY_UPDATE_ALL = "Tarnwick is already downloading. Wait for it to finish.";
export const NO_WORKSHOP_FOLDER = "Steam's Workshop folder for DayZ isn't there yet: Steam makes it with the first mod it downloads.";

const CHIPS: [ModFilter, string][] = [
  ["all", "All"],
  ["unused", "Unused 90+ days"],
  ["never", "Never used"],
  ["updates", "Updates"],
  ["problems", "Problems"],
];

const isTyping = (t: EventTarget | null) => t instanceof Element && !!t.closest("input, textarea, select, [contenteditable='true']");
const pct = (part: number, whole: number) => (whole > 0 ? `${((part / whole) * 100).toFixed(2)}%` : "0%");
const item = (r: ModRow): RunItem => ({ id: r.id, name: r.name, size: r.size, updated: r.updated });

export function InstalledTab(props: ModsPageProps) {
  const { store, state, list, prefs, clock, query, onQuery, rowOf, preview } = props;
  const [filter, setFilter] = useState<ModFilter>(() => (preview?.modsFilter as ModFilter) || "all");
  const [openId, setOpenId] = useState<number | null>(() => (preview?.modsOpen ? Number(preview.modsOpen) || null : null));
  const [view, setView] = useState<"list" | "map">(preview?.modsView === "map" ? "map" : "list");
  const [scrollTo, setScrollTo] = useState<{ id: number } | null>(null);
  const [picked, setPicked] = useState<ReadonlySet<number>>(() => new Set());
  const [anchor, setAnchor] = useState<number | null>(null);
  const [reasons, setReasons] = useState<ReadonlyMap<number, string>>(() => new Map());
  const [dialog, setDialog] = useState<RunItem[] | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [undo, setUndo] = useState<{ items: RunItem[]; at: number } | null>(null);
  const [removingId, setRemovingId] = useState<number | null>(null);
  // What the last Repair of each mod came to, shown where it was pressed.
  const [repairs, setRepairs] = useState<ReadonlyMap<number, RepairNote>>(() => new Map());

  // ---- what the view shows ----

  const history = state.history;
  const entries = useMemo(
    () => yourServers(list.servers, prefs.favourites, prefs.history, history?.servers, rowOf),
    [list.listVersion, list.servers, prefs.favourites, prefs.history, history],
  );
  const needed = useMemo(() => neededByMap(entries, list.dict), [entries, list.dict]);
  // Only the scanned mods are looked up: the dictionary and the list may be large.
  const scanKey = state.scan ? state.scan.mods.map((m) => m.id).join(",") : "";
  const scanIds = useMemo(() => new Set(state.scan?.mods.map((m) => m.id) ?? []), [scanKey]);
  const uses = useMemo(() => useCounts(list.servers, list.dict, scanIds), [list.listVersion, list.servers, list.dict, scanIds]);
  const lastUsed = useMemo(() => lastUsedMap(history?.mods, prefs.history, rowOf, list.dict), [history, prefs.history, list.listVersion, list.dict]);
  const dictIndex = useMemo(() => dictionaryIndex(list.dict, scanIds), [list.dict, scanIds]);
  const rows = useMemo(
    () =>
      state.scan
        ? modRows(state.scan.mods, {
            dict: list.dict,
            dictIndex,
            neededBy: needed,
            useCounts: uses,
            lastUsed,
            jobItems: state.job?.running ? state.job.items : null,
            stalled: (id) => store.stalled(id),
            hidden: state.unsubscribed,
          })
        : [],
    [state.scan, state.job, state.unsubscribed, list.dict, dictIndex, needed, uses, lastUsed],
  );
  const idsKey = rows.map((r) => r.id).join(",");
  const installed = useMemo(() => new Set(rows.map((r) => r.id)), [idsKey]);
  const guess = useMemo(() => dependencyGuess(list.servers, list.dict, installed), [list.listVersion, list.servers, list.dict, installed]);
  const graph = useMemo(() => modGraph(rows, guess), [rows, guess]);
  const selected = useMemo(() => prune(graph, picked), [graph, picked]);
  const counts = useMemo(() => filterCounts(rows, clock), [rows, clock]);
  const visible = useMemo(
    () => sortRows(searchRows(rows.filter((r) => passesFilter(r, filter, clock)), query), prefs.modSort),
    [rows, filter, clock, query, prefs.modSort],
  );
  const visibleIds = useMemo(() => visible.map((r) => r.id), [visible]);
  const rowById = useMemo(() => new Map(rows.map((r) => [r.id, r])), [rows]);
  const total = rows.reduce((sum, r) => sum + r.size, 0);
  const drive = state.scan?.drive ?? null;
  const updates = rows.filter((r) => r.state.kind === "update");
  const busy = isBusy(state);
  // Steam keeps a running game's mods, and takes no job while it isn't running or signed in:
  // whatever asks Steam for a download or a removal waits for those, and for the job under way.
  const wait = props.wait;
  const removeBlocked = steamBlock("removal", wait, busy);
  const fetchBlocked = steamBlock("download", wait, busy);
  const checking = state.check.phase === "checking";
  const known = prefs.favourites.length > 0 || prefs.history.length > 0 || (history?.servers.length ?? 0) > 0;
  const totals = selectedTotals(rows, selected);
  const why = useCallback((id: number) => whyNot(graph, selected, id), [graph, selected]);
  const whyAlone = useCallback(
    (id: number) => (removalSet(graph, id).length ? null : (whyNot(graph, new Set(), id) ?? "A favourite server needs it.")),
    [graph],
  );

  // An open row that a removal took away is closed: the row open by then, which a press may
  // have changed since this render (to a row still listed, which stays open).
  useEffect(() => {
    if (state.scan) setOpenId((open) => (open !== null && !rowById.has(open) ? null : open));
  }, [rowById]);

  // ---- selection ----

  const clearSelection = () => {
    setPicked(new Set());
    setAnchor(null);
    setReasons(new Map());
  };
  const changeSelection = (after: Set<number>, clicked: readonly number[]) => {
    setReasons(autoReasons(graph, selected, after, clicked, reasons));
    setPicked(after);
  };
  const pick = (row: ModRow, shift: boolean) => {
    if (shift && anchor !== null) {
      const a = visibleIds.indexOf(anchor);
      const b = visibleIds.indexOf(row.id);
      const clicked = a >= 0 && b >= 0 ? visibleIds.slice(Math.min(a, b), Math.max(a, b) + 1) : [row.id];
      changeSelection(toggleRange(graph, selected, anchor, row.id, visibleIds), clicked);
    } else {
      const after = toggle(graph, selected, row.id);
      if (!selected.has(row.id) && !after.has(row.id)) {
        store.notify(`${row.name} stays: ${whyNot(graph, selected, row.id) ?? "A favourite server needs it."}`);
      }
      changeSelection(after, [row.id]);
    }
    setAnchor(row.id);
  };
  const head = headerState(graph, selected, visibleIds);
  const allTarget = useMemo(() => selectWith(graph, selected, visibleIds), [graph, selected, visibleIds]);
  const selectAllBlocked = visibleIds.length > 0 && !visibleIds.some((id) => allTarget.has(id));
  const selectVisible = () => changeSelection(selectMany(graph, selected, visibleIds), visibleIds);
  const pressAll = () => {
    if (head === "all") {
      const gone = new Set(visibleIds);
      changeSelection(prune(graph, [...selected].filter((id) => !gone.has(id))), []);
    } else selectVisible();
  };

  // Ctrl+A and Escape on the page, not in a field and not while the dialog is open.
  const keys = useRef({ selectVisible, clearSelection, any: selected.size > 0, dialog: false });
  keys.current = { selectVisible, clearSelection, any: selected.size > 0, dialog: dialog !== null };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = keys.current;
      if (k.dialog || isTyping(e.target) || e.defaultPrevented) return;
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "a") {
        e.preventDefault();
        k.selectVisible();
      } else if (e.key === "Escape" && k.any) {
        e.preventDefault();
        k.clearSelection();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // ---- downloads ----

  const download = (mods: WantedMod[], reason: string, force: boolean) => store.download(mods, reason, force);
  const update = (row: ModRow) =>
    void download([{ id: row.id, size: row.state.kind === "update" ? (row.state.size ?? 0) : 0 }], `Updating ${row.name}`, false);
  const nudge = (row: ModRow) => void download([{ id: row.id, size: row.expected }], `Nudging Steam: ${row.name}`, true);
  const repair = async (rs: ModRow[]) => {
    if (busy) return null;
    const result = await download(
      rs.map((r) => ({ id: r.id, size: r.expected })),
      rs.length === 1 ? `Repairing ${rs[0].name}` : `Repairing ${rs.length} mods`,
      true,
    );
    // The download looks at the files itself; the scan after it shows what is left.
    const after = new Map((store.get().scan?.mods ?? []).map((m) => [m.id, m.state.kind as string]));
    const notes = repairNotes(
      rs.map((r) => r.id),
      result,
      result ? null : (store.get().notices.installed?.text ?? null),
      (id) => after.get(id),
    );
    setRepairs((old) => new Map([...old, ...notes]));
    // The newest result on the tab: what the Repair came to, naming each mod it couldn't mend.
    const said = repairSummary(rs.map((r) => r.id), notes, (id) => rs.find((r) => r.id === id)?.name ?? `Mod ${id}`);
    if (said) store.notify(said, "installed");
    return result;
  };
  const checkForUpdates = async (row: ModRow) => {
    const result = await download([{ id: row.id, size: row.expected }], `Checking ${row.name} for updates`, true);
    if (result && result.ok && !result.cancelled && !result.failed.length && !result.dryRun.length && !store.get().updated.includes(row.id)) {
      store.notify(`${row.name} is up to date.`);
    }
  };
  const updateAll = () => {
    const n = updates.length;
    void download(
      updates.map((r) => ({ id: r.id, size: r.state.kind === "update" ? (r.state.size ?? 0) : 0 })),
      `Updating ${n} ${plural(n, "mod")}`,
      false,
    );
  };
  const checkAndRepair = async (row: ModRow) => {
    const problems = await store.check();
    if (problems.includes(row.id)) await repair([row]);
  };
  // The last scan found no library with the folder to open (Steam never started, or never fetched a mod).
  const noFolder = state.scan?.workshopFolder === false ? NO_WORKSHOP_FOLDER : null;
  const openFolder = () => mods_open_folder().catch((e) => store.notify(errorText(e)));
  const showFolder = (row: ModRow) => mods_show_folder(row.id).catch((e) => store.notify(errorText(e)));

  // ---- removal ----

  const removal = async (items: RunItem[], mode: "card" | "single") => {
    const run = await store.removeMany(items);
    if (!run) {
      store.notify(BUSY_REMOVE, "installed", "busy");
      return null;
    }
    const gone = items.filter((i) => run.ok.includes(i.id));
    if (gone.length) {
      props.onRemoved(removedRecords(run, Date.now()));
      setUndo({ items: gone, at: Date.now() });
      setOpenId((open) => (open !== null && run.ok.includes(open) ? null : open));
    }
    const okIds = new Set(run.ok);
    if (mode === "card") setPicked(new Set([...run.failed, ...run.skipped]));
    else setPicked((old) => new Set([...old].filter((id) => !okIds.has(id))));
    if (!run.failed.length && !run.skipped.length && !run.error) {
      if (mode === "card") {
        setNote(null);
        closeDialog(false);
      }
      store.clearRun();
      if (run.dryRun) store.notify(TEST_REMOVAL);
    }
    return run;
  };
  const removeOne = async (row: ModRow) => {
    const set = removalSet(graph, row.id);
    if (!set.length) {
      store.notify(`Can't remove ${row.name}: ${lowerFirst(whyNot(graph, new Set(), row.id) ?? "a favourite server needs it.")}`);
      return;
    }
    setRemovingId(row.id);
    try {
      const run = await removal(
        set.map((id) => item(rowById.get(id) ?? row)),
        "single",
      );
      if (run && (run.failed.length || run.error)) {
        store.clearRun();
        store.notify(run.error ?? `Steam couldn't remove ${row.name}. Try again.`);
      }
    } finally {
      setRemovingId(null);
    }
  };

  const returnFocus = useRef<Element | null>(null);
  const openDialog = () => {
    returnFocus.current = document.activeElement;
    const order = sortRows(rows, prefs.modSort);
    setNote(null);
    setDialog(order.filter((r) => selected.has(r.id)).map(item));
  };
  const closeDialog = (finished: boolean) => {
    if (finished) {
      setNote(null);
      store.clearRun();
    }
    setDialog(null);
    const back = returnFocus.current;
    setTimeout(() => {
      if (back instanceof HTMLElement && back.isConnected) back.focus();
      else document.querySelector<HTMLElement>(".md-selbar .md-selrm")?.focus();
    }, 0);
  };
  const confirm = (items: RunItem[]) => {
    const { kept, dropped } = finalCheck(graph, items.map((i) => i.id));
    if (dropped.length) {
      const names = dropped.map((id) => items.find((i) => i.id === id)!.name);
      const list = namesAndMore(names, 2);
      setDialog(items.filter((i) => kept.includes(i.id)));
      setNote(
        dropped.length === 1
          ? `${list} must stay now (a favourite or a kept mod needs it), so it's off the list. Check it, then remove again.`
          : `${list} must stay now (a favourite or a kept mod needs them), so they're off the list. Check them, then remove again.`,
      );
      return;
    }
    setNote(null);
    void removal(items, "card");
  };

  // The undo notice goes 8 s after the last removal.
  useEffect(() => {
    if (!undo) return;
    const timer = setTimeout(() => setUndo(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo]);
  const undoRemoval = async () => {
    if (!undo) return;
    const items = undo.items;
    setUndo(null);
    const back = await store.restore(items, "installed");
    if (back.length) props.onRestored(back);
  };

  // ---- opening rows ----

  const toggleOpen = (id: number) => setOpenId((old) => (old === id ? null : id));
  const showRow = (id: number) => {
    setView("list");
    setOpenId(id);
    setScrollTo({ id });
  };

  const actions: RowActions = {
    busy,
    wait,
    playing: props.playing,
    dayzMissing: dayzMissing(list),
    checking,
    known,
    filter,
    now: clock,
    rate: (id) => store.rates.rate(id),
    pick,
    toggleOpen,
    update,
    nudge,
    repair: (row) => void repair([row]),
    repairNote: (id) => repairs.get(id) ?? null,
    checkForUpdates: (row) => void checkForUpdates(row),
    checkAndRepair: (row) => void checkAndRepair(row),
    showFolder: (row) => void showFolder(row),
    openWorkshop: (row) => void open_workshop(row.id, false).catch((e) => store.notify(errorText(e))),
    play: props.onPlay,
    removal: (row) => {
      const ids = removalSet(graph, row.id);
      if (!ids.length) return { why: whyAlone(row.id) ?? "A favourite server needs it." };
      return { ids, rows: ids.map((id) => rowById.get(id)).filter((r): r is ModRow => !!r) };
    },
    removeOne,
    removingId,
  };
  const selView: SelectionView = { selected, reasons, whyNot: why };
  const dialogRun = dialog && sameItems(state.run, dialog) ? state.run : null;

  // ---- the parts ----

  const updateBytes = updates.every((r) => r.state.kind === "update" && r.state.size) ? updates.reduce((s, r) => s + (r.state.kind === "update" ? (r.state.size ?? 0) : 0), 0) : 0;
  const updateAllBlocked = steamBlock("download", wait, busy, BUSY_UPDATE_ALL);
  let mainButton;
  if (updates.length) {
    mainButton = (
      <button
        type="button"
        class="btn primary"
        disabled={!!updateAllBlocked}
        title={updateAllBlocked ?? "Ask Steam to download every update now, at high priority"}
        onClick={updateAll}
      >
        Update all ({updates.length}
        {updateBytes ? ` · ${formatSize(updateBytes)}` : ""})
      </button>
    );
  } else if (busy && !state.job?.join) {
    mainButton = (
      <button type="button" class="btn" disabled>
        <Icon name="spin" small /> Updating…
      </button>
    );
  } else {
    mainButton = (
      <button type="button" class="btn" disabled title="Every installed mod is on its newest version">
        All up to date
      </button>
    );
  }

  const hiddenBytes = state.scan ? state.scan.mods.filter((m) => state.unsubscribed.has(m.id)).reduce((s, m) => s + m.size, 0) : 0;

  let noteBar = null;
  const c = state.check;
  const newest = installedNote(state, (id) => rowById.has(id));
  const notice = state.notices.installed;
  if (newest === "check" && c.phase === "checking") {
    noteBar = (
      <>
        <Icon name="spin" small />
        <span>
          Checking {c.done} of {c.total}…
        </span>
        <button type="button" class="linkbtn" onClick={() => store.cancelCheck()}>
          Cancel
        </button>
      </>
    );
  } else if (newest === "check") {
    const problemRows = c.problems.map((id) => rowById.get(id)).filter((r): r is ModRow => !!r);
    const repaired = repairSummary(c.problems, repairs, (id) => rowById.get(id)?.name ?? `Mod ${id}`);
    noteBar = (
      <>
        <Icon name={c.problems.length ? "alert" : "check"} small />
        <span>
          {c.total} checked · {c.problems.length ? `${c.problems.length} ${plural(c.problems.length, "problem")}` : "no problems found"}
        </span>
        {repaired ? (
          <span class="md-repsum">{repaired}</span>
        ) : c.problems.length ? (
          <button type="button" class="linkbtn" disabled={!!fetchBlocked} title={fetchBlocked ?? undefined} onClick={() => void repair(problemRows)}>
            Repair {c.problems.length}
          </button>
        ) : null}
        <button type="button" class="linkbtn" onClick={() => store.dismissCheck()}>
          Dismiss
        </button>
      </>
    );
  } else if (newest === "updated") {
    const names = [...state.updated]
      .reverse()
      .map((id) => rowById.get(id)?.name)
      .filter((n): n is string => !!n);
    noteBar = (
      <>
        <Icon name="check" small />
        <span>Updated: {namesAndMore(names, UPDATED_SHOWN)}</span>
        <button type="button" class="linkbtn" onClick={() => store.dismissUpdated()}>
          Dismiss
        </button>
      </>
    );
  } else if (newest === "notice" && notice) {
    noteBar = (
      <>
        <Icon name="info" small />
        <span>{notice.text}</span>
        <button type="button" class="linkbtn" onClick={() => store.clearMessage()}>
          Dismiss
        </button>
      </>
    );
  } else if (!prefs.modsNoteSeen && history && history.sessions > 0) {
    noteBar = (
      <>
        <Icon name="info" small />
        <span>
          Last used filled in from your DayZ history
          {` · ${formatCount(history.sessions)} ${plural(history.sessions, "session")}`}
          {history.since !== null ? ` since ${monthText(history.since)}` : ""}
        </span>
        <button type="button" class="linkbtn" onClick={props.onNoteSeen}>
          Got it
        </button>
      </>
    );
  } else if (history && !known) {
    noteBar = (
      <>
        <Icon name="info" small />
        <span>Favourite or join servers and Tarnwick will show which mods they need.</span>
      </>
    );
  }

  let body;
  if (view === "map") {
    body = (
      <StorageMap
        rows={visible}
        known={known}
        selected={selected}
        whyNot={why}
        now={clock}
        onPick={pick}
        onOpen={(row) => showRow(row.id)}
      />
    );
  } else {
    let placeholder: string | null = null;
    if (!state.scan) placeholder = state.error ? `Couldn't read your mods: ${state.error}` : "Reading your mods…";
    else if (!state.scan.mods.length) placeholder = "No DayZ Workshop mods are installed yet.";
    else if (!visible.length) placeholder = "No mods match.";
    body = (
      <div class="md-tbl" role="table" aria-label="Installed mods">
        <ListHeader
          sort={prefs.modSort}
          onSort={(key) => props.onModSort(toggleSort(prefs.modSort, key))}
          all={{
            state: head,
            blocked: selectAllBlocked ? "Every mod in this list is kept by a favourite or a mod you keep." : null,
            onPress: pressAll,
            shown: visible.length > 0,
          }}
        />
        <div class="md-tb">
          {placeholder !== null ? (
            <div class="md-empty">{placeholder}</div>
          ) : (
            visible.map((row) => (
              <ModListRow key={row.id} row={row} open={openId === row.id} sel={selView} a={actions} scrollTo={scrollTo?.id === row.id} />
            ))
          )}
        </div>
      </div>
    );
  }

  return (
    <div class="lp glass md-inst">
      <DownloadsPanel rows={rows} store={store} job={state.job} blocked={removeBlocked} removal={{ whyNot: whyAlone, remove: removeOne }} />
      <header class="md-h">
        <div class="md-count">
          <span class="md-n">{state.scan ? formatCount(rows.length) : "—"}</span>
          <span class="md-nw">{plural(rows.length, "mod")}</span>
          {total > 0 ? (
            <span class="md-tot">
              · {formatSize(total)}
              {drive ? ` on ${driveName(drive.name)}` : ""}
            </span>
          ) : null}
        </div>
        <div class="md-acts">
          {mainButton}
          {checking ? (
            <button type="button" class="btn" title="Cancel the check" onClick={() => store.cancelCheck()}>
              <Icon name="spin" small /> Checking {c.done}/{c.total}
            </button>
          ) : (
            <button
              type="button"
              class="btn"
              disabled={!state.scan}
              title="Looks for missing, empty or half-downloaded files in every mod. Nothing is downloaded unless you choose Repair."
              onClick={() => void store.check()}
            >
              Check all mods
            </button>
          )}
          <button type="button" class="btn" disabled title="Coming in a later step">
            <Icon name="sliders" small /> Mod settings
          </button>
          <button
            type="button"
            class="btn"
            disabled={!!noFolder}
            title={noFolder ?? `Open Steam's DayZ Workshop folder in ${FILE_MANAGER}`}
            onClick={openFolder}
          >
            <Icon name="folder" small /> Open mods folder
          </button>
        </div>
      </header>
      {drive ? (
        <div class="md-drive">
          <div class="md-dbar" aria-hidden="true">
            <span class="md-dmods" style={{ width: pct(total, drive.total) }} />
            <span class="md-dother" style={{ width: pct(Math.max(0, drive.total - (drive.free + hiddenBytes) - total), drive.total) }} />
          </div>
          <div class="md-dlegend">
            <span>
              <span class="md-lm mods" /> Mods {sizeOr(total, "0 GB")}
            </span>
            <span>
              <span class="md-lm other" /> Other files {sizeOr(Math.max(0, drive.total - (drive.free + hiddenBytes) - total), "0 GB")}
            </span>
            <span title={hiddenBytes ? `Includes ${formatSize(hiddenBytes)} Steam is still deleting` : undefined}>
              <span class="md-lm free" /> Free {sizeOr(drive.free + hiddenBytes, "0 GB")}
            </span>
            <span class="md-dname">
              {driveLine(driveName(drive.name), formatSize(drive.total))}
            </span>
          </div>
        </div>
      ) : null}
      <WaitLine wait={wait} steamRunning={list.steamRunning} />
      {noteBar ? (
        <div class="lp-note md-note" role="status">
          {noteBar}
        </div>
      ) : null}
      {updates.length ? (
        <div class="md-upd">
          <span>{updates.length === 1 ? "Update ready:" : `${updates.length} updates ready:`}</span>
          {updates.map((r) => (
            <button
              key={r.id}
              type="button"
              class="gbtn sm"
              title="Show this mod"
              onClick={() => {
                onQuery("");
                setFilter("updates");
                showRow(r.id);
              }}
            >
              {r.name}
              {r.state.kind === "update" && r.state.size ? <span class="mono"> {formatSize(r.state.size)}</span> : null}
            </button>
          ))}
        </div>
      ) : null}
      <div class="md-chips">
        {CHIPS.map(([key, label]) => (
          <button key={key} type="button" class={filter === key ? "md-chip on" : "md-chip"} aria-pressed={filter === key} onClick={() => setFilter(key)}>
            {label} <span class="mono">{formatCount(counts[key])}</span>
          </button>
        ))}
        <div class="md-view" role="group" aria-label="View">
          <button type="button" class={view === "list" ? "on" : ""} aria-pressed={view === "list"} onClick={() => setView("list")}>
            List
          </button>
          <button
            type="button"
            class={view === "map" ? "on" : ""}
            aria-pressed={view === "map"}
            title="Storage map: which mods take the space"
            onClick={() => setView("map")}
          >
            Map
          </button>
        </div>
      </div>
      {body}
      {selected.size > 0 && !dialog ? (
        <SelectionBar count={totals.count} bytes={totals.bytes} blocked={removeBlocked} onClear={clearSelection} onRemove={openDialog} />
      ) : null}
      {undo ? <UndoNotice items={undo.items} blocked={fetchBlocked} onUndo={() => void undoRemoval()} /> : null}
      {dialog ? (
        <RemoveDialog
          items={dialog}
          run={dialogRun}
          note={note}
          reasons={reasons}
          rowOf={(id) => rowById.get(id)}
          blocked={removeBlocked}
          onConfirm={confirm}
          onStop={() => store.stopRun()}
          onClose={() => closeDialog(true)}
          onCancel={() => closeDialog(false)}
          onAgain={(items) => {
            store.clearRun();
            setDialog(items);
            confirm(items);
          }}
        />
      ) : null}
    </div>
  );
}
