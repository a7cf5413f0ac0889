// What DayZ's state means for every Play and Join button: one DayZ runs at a time, so while it
// runs none of them starts a join. The server it was started on says so; the others say why
// they can't, and the drawer offers to close DayZ first. Without DayZ in any Steam library no
// join can end well either: every button says so, rather than fetch mods for a game that isn't there.

/** DayZ's state as the buttons read it. */
export interface GameOn {
  /** DayZ runs, as the game watch last saw it. */
  running: boolean;
  /** The server of the DayZ a join started (`JoinView.playing`); null when none, or when DayZ came from elsewhere. */
  playing: string | null;
  /**
   * The local game, once read, found DayZ in no Steam library. Read again when the window gets
   * the focus back, so DayZ installed meanwhile frees the buttons for the player's next Play.
   */
  missing?: boolean;
}

export const noGame: GameOn = Object.freeze({ running: false, playing: null, missing: false });

/** Why a server's Play can't start a join now, with the words its button shows. */
export interface PlayBlock {
  /**
   * "playing": this server is the one DayZ runs (or is starting) on; "game": DayZ stands in the
   * way; "missing": DayZ isn't installed.
   */
  kind: "playing" | "game" | "missing";
  label: string;
  /** The label where a row's button has room for one word. */
  short: string;
  title: string;
}

export const PLAYING_LABEL = "Playing";
export const PLAYING_TITLE = "You're playing on this server: DayZ is running here.";
export const STARTING_LABEL = "Starting DayZ…";
export const STARTING_TITLE = "Tarnwick has asked Steam to start DayZ for this server.";
export const GAME_RUNNING_LABEL = "DayZ is running";
export const GAME_RUNNING_TITLE = "DayZ is running. Close it first, then join.";
// A DayZ no join here started (from Steam, another program, or before Tarnwick restarted): its
// log's start line can't say where it is now, so the words hold on its own server as on others.
export const GAME_UNKNOWN_TITLE = "DayZ is running, and Tarnwick can't tell which server it's on. To join from here, close it first.";
export const GAME_STARTING_LABEL = "DayZ is starting";
export const GAME_STARTING_TITLE = "DayZ is starting for another server. Close that join first.";
export const DAYZ_MISSING_LABEL = "DayZ not found";
/** What a missing DayZ is, and the step that mends it: the join's error panel shows them apart. */
export const DAYZ_NOT_FOUND_TEXT = "DayZ wasn't found in your Steam libraries.";
export const DAYZ_NOT_FOUND_STEP = "Install DayZ in Steam, then press Play again.";
export const DAYZ_MISSING_TITLE = `${DAYZ_NOT_FOUND_TEXT} ${DAYZ_NOT_FOUND_STEP}`;

/** A Play while DayZ is in no Steam library. */
export const DAYZ_MISSING: PlayBlock = Object.freeze({ kind: "missing", label: DAYZ_MISSING_LABEL, short: "No DayZ", title: DAYZ_MISSING_TITLE });

/** The local game, once read, found DayZ in no Steam library. */
export function dayzMissing(local: { localRead: boolean; dayzPath: string | null }): boolean {
  return local.localRead && !local.dayzPath;
}

export function playBlock(key: string, game: GameOn): PlayBlock | null {
  if (game.playing === key) {
    return game.running
      ? { kind: "playing", label: PLAYING_LABEL, short: PLAYING_LABEL, title: PLAYING_TITLE }
      : { kind: "playing", label: STARTING_LABEL, short: "Starting", title: STARTING_TITLE };
  }
  if (game.running) {
    return { kind: "game", label: GAME_RUNNING_LABEL, short: "DayZ runs", title: game.playing === null ? GAME_UNKNOWN_TITLE : GAME_RUNNING_TITLE };
  }
  if (game.playing !== null) return { kind: "game", label: GAME_STARTING_LABEL, short: "Starting", title: GAME_STARTING_TITLE };
  if (game.missing) return DAYZ_MISSING;
  return null;
}
