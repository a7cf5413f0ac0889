import { useState } from "preact/hooks";
import { Icon } from "../frame/Icon";
import { Switch } from "../frame/Settings";
import type { ServerRow } from "../list/formats";
import type { Prefs } from "../prefs/prefs";
import "../styles/game.css";
import { MAX_OPTIONS, optionsProblem } from "./checks";
import { NameField } from "./NameField";
import { WindowSizeRow } from "./WindowSizeRow";

export interface SavedPassword {
  key: string;
  name: string;
  /** The server's address as the list and the drawer show it: its game port, not the query port of its key. */
  address: string;
}

/**
 * The saved passwords' servers as the rest of the interface names them. A password is saved
 * under the server's key (address and query port); the game port comes from the list, else from
 * a server found through Direct connect; a server known by neither shows its address alone.
 */
export function savedPasswordEntries(
  keys: readonly string[],
  rowOf: (key: string) => ServerRow | undefined,
  prefs: Pick<Prefs, "history" | "directServers">,
): SavedPassword[] {
  return keys.map((key) => {
    const row = rowOf(key);
    const direct = prefs.directServers[key];
    const at = key.lastIndexOf(":");
    const ip = at > 0 ? key.slice(0, at) : key;
    const address = row ? `${row.ip}:${row.gamePort}` : direct ? `${ip}:${direct.gamePort}` : ip;
    const name = row?.name ?? prefs.history.find((h) => h.key === key)?.name ?? direct?.name ?? address;
    return { key, name, address };
  });
}

/** No restart is needed: the list store reads the local game again when the window regains focus, and every two minutes. */
export const DAYZ_NOT_FOUND = "Not found in your Steam libraries. Install DayZ in Steam, and Tarnwick finds it on its own.";

/** Without DayZ there is no name of its own to fall back to, nor keys and graphics to keep. */
export const NAME_WITHOUT_DAYZ = "What other players see once DayZ is installed.";

export interface GameSettingsProps {
  dayzPath: string | null;
  /** DayZ runs: it would overwrite what is changed in its settings file meanwhile. */
  gameRunning: boolean;
  dayzName: string | null;
  profile: string;
  windowMode: boolean;
  disablePause: boolean;
  extraLaunch: string;
  onProfile: (profile: string) => void;
  onWindow: (on: boolean) => void;
  onPause: (on: boolean) => void;
  onExtraLaunch: (extra: string) => void;
  savedPasswords: SavedPassword[];
  onForgetPassword: (key: string) => void;
}

function Row({ title, children, control }: { title: string; children: preact.ComponentChildren; control?: preact.ComponentChildren }) {
  return (
    <div class="sp-row">
      <div class="sp-rt">
        <div class="sp-rn">{title}</div>
        <div class="sp-rd">{children}</div>
      </div>
      {control}
    </div>
  );
}

/** The Settings page's Game tab: where DayZ is, the in-game name, the window, launch options, passwords. */
export function GameSettingsPage(p: GameSettingsProps) {
  const [managing, setManaging] = useState(false);
  const count = p.savedPasswords.length;

  return (
    <section class="list">
      <div class="sp glass gs">
        <header class="sp-h">
          <div class="big">Game</div>
          <div class="sub">How DayZ starts.</div>
        </header>
        <div class="sp-b">
          <div class="sp-blk">
            <h3 class="sp-bh">DayZ</h3>
            <Row title="DayZ folder">
              {p.dayzPath ? (
                <span class="gs-found">
                  <Icon name="check" small class="good" /> Found automatically · <span class="mono">{p.dayzPath}</span>
                </span>
              ) : (
                <span class="gs-found">
                  <Icon name="alert" small class="warn" /> {DAYZ_NOT_FOUND}
                </span>
              )}
            </Row>
            <Row
              title="In-game name"
              control={<NameField value={p.profile} placeholder={p.dayzName || "Survivor"} onSave={p.onProfile} />}
            >
              {p.dayzPath ? (
                <>
                  What other players see. Leave it empty to use the name set in DayZ
                  {p.dayzName ? (
                    <>
                      {" ("}
                      <span class="mono">{p.dayzName}</span>)
                    </>
                  ) : null}
                  . Your keys and graphics stay the same.
                </>
              ) : (
                NAME_WITHOUT_DAYZ
              )}
            </Row>
          </div>

          <div class="sp-blk">
            <h3 class="sp-bh">Game window</h3>
            <Row title="Window mode" control={<Switch on={p.windowMode} title="Window mode" onChange={p.onWindow} />}>
              Start DayZ in a window instead of full screen.
            </Row>
            <WindowSizeRow gameRunning={p.gameRunning} dayzFound={p.dayzPath !== null} />
            <Row title="Disable pause" control={<Switch on={p.disablePause} title="Disable pause" onChange={p.onPause} />}>
              Keep the game running when you alt-tab out.
            </Row>
          </div>

          <div class="sp-blk">
            <h3 class="sp-bh">Launch options</h3>
            <Row title="Extra launch options">
              Sent to DayZ exactly as you type them, on every join. Leave this empty if you're not sure.
            </Row>
            <NameField
              value={p.extraLaunch}
              placeholder="-doLogs"
              label="Extra launch options"
              max={MAX_OPTIONS}
              check={optionsProblem}
              wide
              onSave={p.onExtraLaunch}
            />
          </div>

          <div class="sp-blk">
            <h3 class="sp-bh">Passwords</h3>
            <Row
              title={`Saved server passwords (${count})`}
              control={
                count > 0 ? (
                  <button type="button" class="gbtn" onClick={() => setManaging(!managing)}>
                    {managing ? "Done" : "Manage"}
                  </button>
                ) : null
              }
            >
              {count > 0
                ? "Locked servers you join without typing the password again."
                : 'None yet. Tick "Remember password" when a server asks for one.'}
            </Row>
            {managing
              ? p.savedPasswords.map((s) => (
                  <div class="sp-row gs-pw" key={s.key}>
                    <Icon name="lock" small />
                    <div class="sp-rt">
                      <div class="sp-rn">{s.name}</div>
                      <div class="sp-rd mono">{s.address}</div>
                    </div>
                    <button type="button" class="gbtn sm" onClick={() => p.onForgetPassword(s.key)}>
                      Forget
                    </button>
                  </div>
                ))
              : null}
            <p class="gs-note">
              <Icon name="lock" small /> Server passwords are saved per server, encrypted on this PC. Remove one here or
              from that server's details.
            </p>
          </div>
        </div>
      </div>
    </section>
  );
}
