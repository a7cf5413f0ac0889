// The checks of the Game tab: its two text fields and the window size DayZ saved. Lengths
// count UTF-16 code units, as the page counts string length.
import type { WindowInfo } from "../bridge";

export const MAX_NAME = 32;
/** DayZ's own limit on a profile name, in UTF-8 bytes. */
export const MAX_NAME_BYTES = 64;
export const MAX_OPTIONS = 512;

export const NAME_TOO_LONG = "Keep it to 32 characters.";
// Written for names that fit 32 characters yet not DayZ's 64 bytes: letters
// beyond Latin take two to four bytes each.
export const NAME_TOO_MANY_BYTES = "Too long for DayZ: some letters count double or more. Use fewer.";
export const NAME_BAD_CHARS = "Letters, numbers, spaces and - _ . [ ] ( ) only.";
export const OPTIONS_TOO_LONG = "That's too long for DayZ's command line.";
export const OPTIONS_ONE_LINE = "Keep the options on one line.";
export const OPTIONS_LONE_QUOTE = 'There\'s a quote with no partner. Add the missing ".';
export const OPTIONS_ESCAPED_QUOTE = "Take out the backslash right before the quote.";
export const OPTIONS_DOUBLED_QUOTE = "Take out one of the two quotes in a row inside the quotes.";
export const optionSetByTarnwick = (name: string) => `-${name} is set by Tarnwick for each server. Take it out.`;

const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
const BAD_NAME = /[\u0000-\u001f\u007f-\u009f"\\;/:*?<>|]/;
const TARNWICK_OPTIONS = new Set(["connect", "port", "password", "mod", "name", "exe"]);

const utf8 = new TextEncoder();

/** The check of an in-game name, on the text trimmed at both ends: an error text, or null. */
export function nameProblem(text: string): string | null {
  const name = text.trim();
  if (name === "") return null; // DayZ's own name is used
  if (name.length > MAX_NAME) return NAME_TOO_LONG;
  // The application passes no name longer than DayZ takes; the page says so
  // here instead of the name being dropped silently at the next join.
  if (utf8.encode(name).length > MAX_NAME_BYTES) return NAME_TOO_MANY_BYTES;
  if (BAD_NAME.test(name)) return NAME_BAD_CHARS;
  return null;
}

/** The check of the extra launch options, on the text as typed: an error text, or null. */
export function optionsProblem(text: string): string | null {
  if (text.length > MAX_OPTIONS) return OPTIONS_TOO_LONG;
  if (CONTROL.test(text)) return OPTIONS_ONE_LINE;
  if ((text.match(/"/g)?.length ?? 0) % 2 === 1) return OPTIONS_LONE_QUOTE;
  if (text.includes('\\"')) return OPTIONS_ESCAPED_QUOTE;
  // Inside quotes the game reads "" as a quote that is part of the option.
  let inside = false;
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== '"') continue;
    if (inside && text[i + 1] === '"') return OPTIONS_DOUBLED_QUOTE;
    inside = !inside;
  }
  let word = "";
  let quoted = false;
  for (const c of text + " ") {
    if (c === '"') {
      quoted = !quoted;
    } else if (!quoted && (c === " " || c === "\t")) {
      const key = word.split("=")[0].toLowerCase();
      if ((key[0] === "-" || key[0] === "+") && TARNWICK_OPTIONS.has(key.slice(1))) return optionSetByTarnwick(key.slice(1));
      word = "";
    } else {
      word += c;
    }
  }
  return null;
}

/**
 * What the window size DayZ saved means here: none saved, one that opens whole on a screen, one
 * whose size fits a screen but whose saved place lies partly off every screen, or one too big for
 * every screen. The application checks the place; a size that fits some screen is among its choices.
 */
export type SavedWindow = "none" | "fits" | "off screen" | "too big";

export function savedWindow(info: WindowInfo | null): SavedWindow {
  const saved = info?.saved;
  if (!info || !saved) return "none";
  if (info.fits) return "fits";
  return info.choices.some((c) => c.width === saved.width && c.height === saved.height) ? "off screen" : "too big";
}
