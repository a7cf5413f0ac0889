// The frame's wiring of the server drawer: which server it shows, its live ticks, whether a
// password is saved for it, Escape, and forgetting a saved password.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { logLine, password_forget, password_saved } from "../bridge";
import type { JoinPhase } from "../join/flow";
import { ServerFlags, type ServerRow } from "../list/formats";
import type { ListStore } from "../list/store";

const SELECTED_TICK_MS = 3_000;
const IDLE_AFTER_MS = 300_000;
const IDLE_TICK_EVERY = 5;

/** Live ticks for the drawer's server; a new server starts afresh with the activity time reset. */
function useSelectedTicks(list: ListStore, key: string | null): void {
  useEffect(() => {
    if (!key) return;
    let lastActivity = Date.now();
    const active = () => (lastActivity = Date.now());
    window.addEventListener("pointermove", active);
    window.addEventListener("keydown", active);
    list.loadDetails(key);
    list.selectedTick(key);
    let ticks = 0;
    const timer = setInterval(() => {
      ticks++;
      if (Date.now() - lastActivity <= IDLE_AFTER_MS || ticks % IDLE_TICK_EVERY === 0) list.selectedTick(key);
    }, SELECTED_TICK_MS);
    return () => {
      clearInterval(timer);
      window.removeEventListener("pointermove", active);
      window.removeEventListener("keydown", active);
    };
  }, [key]);
}

export interface DrawerWiring {
  /** The selected server, whether or not its drawer is open. */
  selectedKey: string | null;
  /** The open drawer's row on the servers page. */
  row: ServerRow | undefined;
  open: (key: string) => void;
  close: () => void;
  passwordSaved: boolean;
  forget: (key: string) => void;
}

export function useServerDrawer(
  list: ListStore,
  {
    onServersPage,
    joinPhase,
    notify,
    onForgotten,
  }: { onServersPage: boolean; joinPhase: JoinPhase; notify: (text: string) => void; onForgotten: (key: string) => void },
): DrawerWiring {
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  const [isOpen, setOpen] = useState(false);
  const [passwordSaved, setPasswordSaved] = useState(false);

  const row = isOpen && onServersPage && selectedKey ? list.byKeyGet(selectedKey) : undefined;

  const open = useCallback((key: string) => {
    setSelectedKey(key);
    setOpen(true);
  }, []);
  const close = useCallback(() => setOpen(false), []);

  useSelectedTicks(list, row?.key ?? null);

  // Asked again when the server or the join's phase changes; a late answer for another is dropped.
  const passwordKey = row && row.flags & ServerFlags.password ? row.key : null;
  useEffect(() => {
    if (!passwordKey) {
      setPasswordSaved(false);
      return;
    }
    let current = true;
    password_saved(passwordKey).then(
      (saved) => current && setPasswordSaved(saved),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [passwordKey, joinPhase]);

  // Escape closes the drawer unless something else took the key (the password prompt takes it first).
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const shownKey = useRef(passwordKey);
  shownKey.current = passwordKey;
  const forget = useCallback(
    (key: string) => {
      password_forget(key).then(
        () => {
          onForgotten(key);
          if (key === shownKey.current) setPasswordSaved(false);
        },
        (reason) => {
          notify(`Couldn't forget the password: ${reason}`);
          logLine("error", `forgetting a server password failed: ${reason}`);
        },
      );
    },
    [notify, onForgotten],
  );

  return { selectedKey, row, open, close, passwordSaved, forget };
}
