// What DayZ's command line can carry as a server password; the launch checks and the saved
// password store apply the same limits, so the prompt catches them before anything starts.

const MAX_BYTES = 256;
const REFUSED = /["\u0000-\u001f\u007f-\u009f]/;
const utf8 = new TextEncoder();

export const PW_EMPTY = "Type the password first.";
export const PW_TOO_LONG = "That password is too long for DayZ.";
export const PW_BAD_CHARACTERS = "DayZ can't take a password with quotes, line breaks or a backslash at the end.";

/** The complaint about a typed password, or null when DayZ can take it. */
export function passwordComplaint(password: string): string | null {
  if (password === "") return PW_EMPTY;
  if (utf8.encode(password).length > MAX_BYTES) return PW_TOO_LONG;
  if (REFUSED.test(password) || password.endsWith("\\")) return PW_BAD_CHARACTERS;
  return null;
}
