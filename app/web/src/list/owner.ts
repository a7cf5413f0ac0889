// What the table and the shelf take from a server owner's profile. Colours and picture names
// come from the backend, so they reach styles and addresses only after a check.
import { profileImageUrl, type OwnerProfile } from "../bridge";

const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTION = /^(?:rgba?|hsla?)\(\s*[0-9.,%\s/+-]*(?:deg)?[0-9.,%\s/+-]*\)$/i;
const NAMED = /^[a-z]{3,20}$/i;
const MAX_COLOUR = 64;

/** The text when it is a plain CSS colour (hex, rgb/hsl or a colour name), else null. */
export function safeColour(value: unknown): string | null {
  if (typeof value !== "string" || value.length > MAX_COLOUR) return null;
  const text = value.trim();
  if (!HEX.test(text) && !FUNCTION.test(text) && !NAMED.test(text)) return null;
  if (typeof CSS !== "undefined" && typeof CSS.supports === "function" && !CSS.supports("color", text)) return null;
  return text;
}

export function ownerColour(profile: OwnerProfile | undefined): string | null {
  return profile ? safeColour(profile.color) : null;
}

type PictureField = "logo" | "banner" | "art";

/** The address of one of the profile's pictures, or null when it has none. */
export function ownerPicture(profile: OwnerProfile | undefined, field: PictureField): string | null {
  const name = profile?.[field];
  return typeof name === "string" && name ? profileImageUrl(name) : null;
}
