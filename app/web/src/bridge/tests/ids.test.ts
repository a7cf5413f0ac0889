import { expect, test } from "vitest";
import { workshopId, workshopPageUrl } from "../ids";

test.each([
  [1559212036, 1559212036],
  ["1559212036", 1559212036],
  ["007", 7],
  [Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER],
  [String(Number.MAX_SAFE_INTEGER), Number.MAX_SAFE_INTEGER],
  ["0", null],
  [0, null],
  [-3, null],
  [5.5, null],
  [Number.MAX_SAFE_INTEGER + 1, null],
  ["9007199254740993", null], // 2^53 + 1: a double would round it to a "valid" 2^53
  ["12345678901234567890", null], // 20 digits
  ["", null],
  [" 12", null],
  ["12a", null],
  ["1e3", null],
  [null, null],
  [{}, null],
])("workshopId(%j) → %j", (value, id) => {
  expect(workshopId(value)).toBe(id);
});

test("workshop pages: the Steam client link by default, the web page on request, nothing for a bad id", () => {
  expect(workshopPageUrl("42")).toBe("steam://url/CommunityFilePage/42");
  expect(workshopPageUrl(42, true)).toBe("https://steamcommunity.com/sharedfiles/filedetails/?id=42");
  expect(workshopPageUrl("x", true)).toBeNull();
});
