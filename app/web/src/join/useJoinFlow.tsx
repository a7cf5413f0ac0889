// The frame's wiring of the join: the game state fed to the store, the Play action every Play
// button uses, the password prompt and the Continue banner.
import { useCallback, useEffect, useMemo } from "preact/hooks";
import type { ListState } from "../list/store";
import type { Prefs } from "../prefs/prefs";
import { ContinueBanner } from "./ContinueBanner";
import type { JoinFlow, JoinView } from "./flow";
import { missingMods, shortName } from "./mods";
import { PasswordPrompt } from "./PasswordPrompt";
import { playBlock, type GameOn } from "./playing";

export interface JoinWiring {
  /**
   * Every Play button's action: refused while another server's join is busy; while DayZ runs
   * it only opens the server's drawer, which shows the game's panel or says why not.
   */
  play: (key: string) => void;
  /** The drawer's Play: an error of that server's join is cleared first. */
  drawerPlay: (key: string) => void;
  /** The server a table row or shelf card shows a download for, and its percentage. */
  downloadKey: string | null;
  downloadPct: number | null;
  /** DayZ's state as the Play buttons read it. */
  game: GameOn;
}

/** `view` is the flow's view as the frame's one subscription to it gives it. */
export function useJoinFlow(
  flow: JoinFlow,
  view: JoinView,
  {
    gameRunning,
    dayzMissing = false,
    openDrawer,
    notify,
  }: {
    gameRunning: boolean;
    /** The local game, once read, found DayZ in no Steam library. */
    dayzMissing?: boolean;
    openDrawer: (key: string) => void;
    notify: (text: string) => void;
  },
): JoinWiring {
  // Also on the phase: DayZ can be seen before the launch has answered, and it counts once the
  // join has started.
  useEffect(() => flow.onGame(gameRunning), [gameRunning, view.phase]);

  const game = useMemo<GameOn>(
    () => ({ running: gameRunning, playing: view.playing, missing: dayzMissing }),
    [gameRunning, view.playing, dayzMissing],
  );
  const play = useCallback(
    (key: string) => {
      const now = flow.get();
      if (flow.busy && now.key !== key) {
        notify(`Tarnwick is still getting ${shortName(now.name)} ready. Cancel that first.`);
        return;
      }
      openDrawer(key);
      if (!flow.busy && !playBlock(key, game)) void flow.play(key);
    },
    [flow, openDrawer, notify, game],
  );
  const drawerPlay = useCallback(
    (key: string) => {
      const now = flow.get();
      // An error shown while DayZ runs stays, with its offer to close DayZ.
      if (playBlock(key, game)) return;
      if (now.key === key && now.phase === "error") flow.cancel();
      play(key);
    },
    [flow, play, game],
  );

  const downloading = view.phase === "downloading";
  return {
    play,
    drawerPlay,
    downloadKey: downloading ? view.key : null,
    downloadPct: downloading ? (view.summary?.pct ?? 0) : null,
    game,
  };
}

/** The password prompt while the join waits for one. */
export function JoinPasswordPrompt({ flow, view, nameOf }: { flow: JoinFlow; view: JoinView; nameOf: (key: string) => string | undefined }) {
  if (view.phase !== "password" || !view.key) return null;
  return (
    <PasswordPrompt
      key={view.key}
      name={nameOf(view.key) ?? view.name}
      note={view.pwNote}
      unsaved={view.pwUnsaved}
      onJoin={(password, remember) => void flow.submitPassword(password, remember)}
      onCancel={() => flow.cancel()}
    />
  );
}

/** The history entry the Continue banner offers, or null when hidden or there is none. */
export function continueEntry(prefs: Pick<Prefs, "history" | "continueHidden">) {
  const newest = prefs.history[0];
  if (!newest || prefs.continueHidden === `${newest.key}@${newest.at}`) return null;
  return newest;
}

/** The Continue banner of the newest play-history entry, when the player hasn't hidden it. */
export function ContinueSlot({
  prefs,
  list,
  byKey,
  view,
  game,
  onPlay,
  onHide,
}: {
  prefs: Pick<Prefs, "history" | "continueHidden">;
  list: Pick<ListState, "dict" | "installed" | "outdated" | "damaged" | "unsubscribed" | "unsubscribedKept">;
  byKey: (key: string) => ListState["servers"][number] | undefined;
  view: JoinView;
  game: GameOn;
  onPlay: (key: string) => void;
  onHide: (hidden: string) => void;
}) {
  const entry = continueEntry(prefs);
  if (!entry) return null;
  const row = byKey(entry.key);
  const ours = view.key === entry.key && view.phase !== "idle" && view.phase !== "error";
  return (
    <ContinueBanner
      row={row}
      savedName={entry.name}
      missing={missingMods(row, list.dict, { ...list, toRepair: view.toRepair })}
      joinPhase={view.key === entry.key ? view.phase : null}
      pct={ours && view.phase === "downloading" ? (view.summary?.pct ?? 0) : null}
      block={playBlock(entry.key, game)}
      onResume={() => onPlay(entry.key)}
      onHide={() => onHide(`${entry.key}@${entry.at}`)}
    />
  );
}
