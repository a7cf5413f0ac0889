import { expect, test } from "vitest";
import { versionGap, versionGapText } from "../version";

test.each([
  ["1.28.161464", "1.28.160000", null],
  ["1.27.159586", "1.28.161464", { server: "1.27", game: "1.28", serverNewer: false }],
  ["1.29", "1.28.1", { server: "1.29", game: "1.28", serverNewer: true }],
  ["2.0.1", "1.28", { server: "2.0", game: "1.28", serverNewer: true }],
  ["beta", "1.28", null],
  ["1.28", null, null],
  ["", "1.28", null],
])("server %j against game %j", (server, game, gap) => {
  expect(versionGap(server, game)).toEqual(gap);
});

test("the gap reads as a sentence", () => {
  expect(versionGapText(versionGap("1.27.1", "1.28.2")!)).toBe("This server runs DayZ 1.27; you have 1.28.");
});
