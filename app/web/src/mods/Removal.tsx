// Removing several mods: the selection bar, the removal dialog with its progress, stop and
// retry, and the undo notice that follows a removal.
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { Icon } from "../frame/Icon";
import { useBackdropClose } from "../frame/backdrop";
import { lowerFirst, playedWarnings, plural, runRefused, runTitle, sizeOr, type ModRow, type RemovalRun, type RunItem } from "./logic";

export { BUSY_WAIT } from "./logic";
export const TEST_REMOVAL = "Test mode: Steam was not asked to remove anything.";
const WARNINGS_SHOWN = 3;

// ---- selection bar ----

export function SelectionBar({
  count,
  bytes,
  blocked,
  onClear,
  onRemove,
}: {
  count: number;
  bytes: number;
  /** Why no removal can start now (steamBlock), or null. */
  blocked: string | null;
  onClear: () => void;
  onRemove: () => void;
}) {
  return (
    <div class="md-selbar glass" role="toolbar" aria-label="Selected mods">
      <span class="md-seln">{count} selected</span>
      <span class="md-dot">·</span>
      <span class="mono">{sizeOr(bytes, "0 MB")}</span>
      <span class="md-hint">Esc clears</span>
      <button type="button" class="linkbtn" onClick={onClear}>
        Clear selection
      </button>
      <button type="button" class="btn bad md-selrm" disabled={!!blocked} title={blocked ?? undefined} onClick={onRemove}>
        <Icon name="trash" small />
        Remove {count} {plural(count, "mod")}
      </button>
    </div>
  );
}

// ---- undo notice ----

export function UndoNotice({ items, blocked, onUndo }: { items: RunItem[]; blocked: string | null; onUndo: () => void }) {
  return (
    <div class="md-undo glass" role="status">
      <span>{items.length === 1 ? `Removed ${items[0].name}` : `Removed ${items.length} mods`}</span>
      <span class="md-dot">·</span>
      <button type="button" class="linkbtn" disabled={!!blocked} title={blocked ?? "Subscribe again and download them back"} onClick={onUndo}>
        Undo
      </button>
    </div>
  );
}

// ---- dialog ----

export const sameItems = (run: RemovalRun | null, items: readonly RunItem[]) =>
  !!run && run.items.length === items.length && run.items.every((i, n) => i.id === items[n].id);

interface DialogProps {
  items: RunItem[];
  /** The store's run when it is this dialog's. */
  run: RemovalRun | null;
  note: string | null;
  reasons: ReadonlyMap<number, string>;
  /** The rows of the items, for the played-server warnings. */
  rowOf: (id: number) => ModRow | undefined;
  /** Why no removal can start now (steamBlock), or null: the confirm and the retry wait. */
  blocked: string | null;
  onConfirm: (items: RunItem[]) => void;
  onStop: () => void;
  /** A finished dialog's close: clears its note and drops the run. */
  onClose: () => void;
  /** An unstarted dialog's cancel. */
  onCancel: () => void;
  /** Drops the finished run before confirming again with these items. */
  onAgain: (items: RunItem[]) => void;
}

function ItemMark({ run, item, at }: { run: RemovalRun | null; item: RunItem; at: number }) {
  if (!run) return null;
  if (runRefused(run)) return <span class="md-mk" title="Not removed"><Icon name="minus" small /></span>;
  if (run.ok.includes(item.id)) return <span class="md-mk ok" title="Removed"><Icon name="check" small /></span>;
  if (run.failed.includes(item.id)) return <span class="md-mk bad" title="Steam couldn't remove it"><Icon name="alert" small /></span>;
  if (run.skipped.includes(item.id)) return <span class="md-mk" title="Not removed: stopped first"><Icon name="minus" small /></span>;
  if (run.running && at === run.done) return <span class="md-mk" title="Removing"><Icon name="spin" small /></span>;
  return <span class="md-mk" title="Waiting"><Icon name="dot" small /></span>;
}

export function RemoveDialog(p: DialogProps) {
  const { items, run, note } = p;
  const box = useRef<HTMLDivElement>(null);
  const current = useRef<HTMLLIElement>(null);
  const n = items.length;
  const running = !!run?.running;
  const finished = !!run && !run.running;
  // Refused as a whole: nothing progressed, nothing was freed, no mod failed on its own.
  const refused = !!run && runRefused(run);
  const blocked = running ? null : p.blocked;
  const label = `Remove ${n} ${plural(n, "mod")}`;

  const escape = () => {
    if (running) return;
    if (finished) p.onClose();
    else p.onCancel();
  };
  const latest = useRef(escape);
  latest.current = escape;
  const backdrop = useBackdropClose(escape);

  // Tab and Shift+Tab stay among the dialog's buttons; Escape acts here and nowhere else.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopImmediatePropagation();
        latest.current();
      } else if (e.key === "Tab") {
        const buttons = [...(box.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? [])];
        if (!buttons.length) return;
        e.preventDefault();
        e.stopImmediatePropagation();
        const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
        const next = e.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : at < 0 || at === buttons.length - 1 ? 0 : at + 1;
        buttons[next].focus();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  // Cancel has the focus before the run.
  useLayoutEffect(() => {
    if (!run) box.current?.querySelector<HTMLButtonElement>(".md-cancel")?.focus();
  }, [!run]);

  // The mod being removed stays in the middle of the list.
  useEffect(() => {
    current.current?.scrollIntoView?.({ block: "center" });
  }, [run?.done]);

  const removedBytes = run && !run.running ? items.filter((i) => run.ok.includes(i.id)).reduce((s, i) => s + i.size, 0) : items.reduce((s, i) => s + i.size, 0);
  const others = run && !run.running ? items.filter((i) => run.failed.includes(i.id) || run.skipped.includes(i.id)) : [];
  const warnings = run ? [] : playedWarnings(items.map((i) => p.rowOf(i.id)).filter((r): r is ModRow => !!r));
  const pct = run && n ? Math.round((run.done / n) * 100) : 0;

  let after: string[] = [];
  if (finished && run) {
    if (run.error) after = [run.error];
    else {
      if (run.failed.length) {
        const name = run.failed.length === 1 ? (items.find((i) => i.id === run.failed[0])?.name ?? "it") : `${run.failed.length} of them`;
        after.push(`Steam couldn't remove ${name}. The rest are gone. Try again, or check Steam is signed in.`);
      }
      if (run.skipped.length) {
        const k = run.skipped.length;
        after.push(k === 1 ? "Stopped. 1 mod was not removed and stays selected." : `Stopped. ${k} mods were not removed and stay selected.`);
      }
      if (run.dryRun) after.push(TEST_REMOVAL);
    }
  }

  return (
    <div class="dlg-wrap" {...backdrop}>
      <div ref={box} class="dlg glass md-dlg" role="dialog" aria-modal="true" aria-label={label}>
        <header class="dlg-h">
          <span class="md-dlg-h">
            <Icon name="trash" />
            {running ? "Removing" : finished && !refused ? "Removed" : "Remove mods"}
          </span>
          {!running ? (
            <button type="button" class="gbtn ico" title="Close" onClick={escape}>
              <Icon name="x" />
            </button>
          ) : null}
        </header>
        <div class="md-dlg-t">{run ? runTitle(run) : `Remove ${n} ${plural(n, "mod")}?`}</div>
        {run && !refused ? (
          <span class={run.failed.length ? "md-bar partial" : "md-bar"} role="progressbar" aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100}>
            <span class="md-barf" style={{ width: `${pct}%` }} />
          </span>
        ) : null}
        <ul class="md-dlg-l">
          {items.map((item, at) => {
            const reason = p.reasons.get(item.id);
            return (
              <li key={item.id} ref={run?.running && at === run.done ? current : undefined}>
                <ItemMark run={run} item={item} at={at} />
                <span class="md-dlg-n">
                  {item.name}
                  {reason ? (
                    <span class="md-added" title={`Selected automatically: ${lowerFirst(reason)}`}>
                      {" "}
                      added · {reason}
                    </span>
                  ) : null}
                </span>
                <span class="mono md-dlg-s">{sizeOr(item.size, "—")}</span>
              </li>
            );
          })}
        </ul>
        {!refused ? (
          <div class="md-dlg-total">
            {finished ? "Freed" : running ? "Freeing" : "Frees"} <span class="mono">{sizeOr(removedBytes, "0 MB")}</span>
          </div>
        ) : null}
        {!run ? (
          <>
            {warnings.slice(0, WARNINGS_SHOWN).map((w) => (
              <p key={w.id} class="md-warn">
                {w.server} needs {w.mod}: you'd download it again to play there.
              </p>
            ))}
            {warnings.length > WARNINGS_SHOWN ? (
              <p class="md-warn">
                {warnings.length - WARNINGS_SHOWN === 1
                  ? "and 1 more mod servers you've played need"
                  : `and ${warnings.length - WARNINGS_SHOWN} more mods servers you've played need`}
              </p>
            ) : null}
            {note ? <p class="md-note-t">{note}</p> : null}
          </>
        ) : null}
        {after.map((t) => (
          <p key={t} class={run?.error || run?.failed.length ? "md-after bad" : "md-after"}>
            {t}
          </p>
        ))}
        {blocked && !run?.error && (!run || others.length) ? <p class="md-cant">{blocked}</p> : null}
        {!finished ? <p class="sub md-dlg-f">Steam removes the files; you can restore from Recently removed for 30 days.</p> : null}
        <footer class="md-dlg-b">
          {!run ? (
            <>
              <button type="button" class="btn md-cancel" onClick={p.onCancel}>
                Cancel
              </button>
              <button type="button" class="btn bad" disabled={!!blocked} title={blocked ?? undefined} onClick={() => p.onConfirm(items)}>
                {label}
              </button>
            </>
          ) : running ? (
            <>
              <button type="button" class="btn" disabled>
                <Icon name="spin" small />
                {run.stopping ? "Stopping…" : "Removing…"}
              </button>
              <button type="button" class="btn" disabled={run.stopping} title="Stops after the mod it's on. The rest stay installed." onClick={p.onStop}>
                Stop
              </button>
            </>
          ) : (
            <>
              <button type="button" class="btn md-close" onClick={p.onClose}>
                Close
              </button>
              {others.length ? (
                <button type="button" class="btn bad" disabled={!!blocked} title={blocked ?? undefined} onClick={() => p.onAgain(others)}>
                  {run.skipped.length ? `Remove the other ${others.length}` : `Retry ${others.length}`}
                </button>
              ) : null}
            </>
          )}
        </footer>
      </div>
    </div>
  );
}
