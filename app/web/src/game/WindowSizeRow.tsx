import { useEffect, useRef, useState } from "preact/hooks";
import { game_window_info, game_window_set, type WindowInfo } from "../bridge";
import { Icon } from "../frame/Icon";
import { savedWindow } from "./checks";

const PICK = "pick";
const sizeValue = (width: number, height: number) => `${width}x${height}`;
const sizeText = (width: number, height: number) => `${width} × ${height}`;
// A size that fits a screen may still be saved where part of it lies off every screen: picking a
// size, the same one too, places it in the middle of a screen that holds it.
const OFF_SCREEN = " The window would open partly off your screen. Pick a size to centre it.";
const TOO_BIG = " That doesn't fit on any of your screens. Pick a size.";
// DayZ writes its whole settings file as it closes, window keys included, over any change made
// while it ran. The command refuses such a change too; this says so before it is tried.
export const CLOSE_DAYZ_FIRST = "Close DayZ to change this. DayZ saves its settings file, DayZ.cfg, when it closes, so a size picked now would be lost.";
// DayZ keeps its settings file in its own prefix, beside the game: without DayZ there is none.
export const DAYZ_NOT_INSTALLED = "DayZ isn't installed, so there's no window size to change.";

/**
 * The size DayZ saved for its window, and a list of sizes to write instead; not while DayZ runs,
 * nor while it isn't installed (`dayzFound`).
 */
export function WindowSizeRow({ gameRunning, dayzFound }: { gameRunning: boolean; dayzFound: boolean }) {
  // A failed question leaves the row as if DayZ had saved nothing.
  const [info, setInfo] = useState<WindowInfo | null>(null);
  const [message, setMessage] = useState<string | null>(null);

  // Read when shown, and again once DayZ has closed: it has just saved its window, which an
  // earlier message may no longer describe. Again too when DayZ is found: its settings file came
  // with it.
  const before = useRef<{ running: boolean; found: boolean } | null>(null);
  useEffect(() => {
    const was = before.current;
    const closed = was?.running === true && !gameRunning;
    const found = was?.found === false && dayzFound;
    before.current = { running: gameRunning, found: dayzFound };
    if (closed || found) setMessage(null);
    if (!was || closed || found) game_window_info().then(setInfo, () => {});
  }, [gameRunning, dayzFound]);

  const saved = info?.saved ?? null;
  const state = savedWindow(info);
  const fits = state === "fits";
  const choices = info?.choices ?? [];

  const pick = (value: string) => {
    const choice = choices.find((c) => sizeValue(c.width, c.height) === value);
    if (!choice) return;
    game_window_set(choice.width, choice.height).then(
      () => {
        game_window_info().then(setInfo, () => {});
        setMessage(`Done. DayZ opens at ${sizeText(choice.width, choice.height)} next time.`);
      },
      (err) => setMessage(String(err)),
    );
  };

  let description;
  if (gameRunning) description = CLOSE_DAYZ_FIRST;
  else if (!dayzFound) description = DAYZ_NOT_INSTALLED;
  else if (message !== null) description = message;
  else if (saved && fits) description = "Used when DayZ opens in a window.";
  else if (saved)
    description = (
      <>
        <Icon name="alert" small class="warn" /> Saved by DayZ: <span class="mono">{sizeText(saved.width, saved.height)}</span>.
        {state === "off screen" ? OFF_SCREEN : TOO_BIG}
      </>
    );
  else description = "DayZ hasn't saved a window size yet.";

  return (
    <div class="sp-row">
      <div class="sp-rt">
        <div class="sp-rn">Game window size</div>
        <div class="sp-rd">{description}</div>
      </div>
      <span class="gw-w">
        <select
          class="gw-sel"
          aria-label="Game window size"
          disabled={!saved || gameRunning || !dayzFound}
          title={gameRunning ? CLOSE_DAYZ_FIRST : !dayzFound ? DAYZ_NOT_INSTALLED : undefined}
          value={saved && fits ? sizeValue(saved.width, saved.height) : PICK}
          onChange={(e) => pick((e.target as HTMLSelectElement).value)}
        >
          {saved && fits ? null : (
            <option value={PICK} disabled>
              Pick a size
            </option>
          )}
          {choices.map((c) => (
            <option key={sizeValue(c.width, c.height)} value={sizeValue(c.width, c.height)}>
              {c.label}
            </option>
          ))}
        </select>
        <Icon name="chev" small />
      </span>
    </div>
  );
}
