import { expect, test } from "vitest";
import {
  NAME_BAD_CHARS,
  NAME_TOO_LONG,
  NAME_TOO_MANY_BYTES,
  nameProblem,
  OPTIONS_DOUBLED_QUOTE,
  OPTIONS_ESCAPED_QUOTE,
  OPTIONS_LONE_QUOTE,
  OPTIONS_ONE_LINE,
  OPTIONS_TOO_LONG,
  optionsProblem,
  optionSetByTarnwick,
  savedWindow,
  type SavedWindow,
} from "../checks";
import type { WindowInfo } from "../../bridge";

test("the name check: empty is DayZ's own name; length, DayZ's byte limit and forbidden characters", () => {
  const cases: [string, string | null][] = [
    ["", null],
    ["   ", null],
    ["Bob=1", null],
    ["[TW] Big Bob (2)", null],
    ["  Wanderer  ", null], // checked trimmed
    ["x".repeat(32), null],
    ["x".repeat(33), NAME_TOO_LONG],
    ["Bob/Alice", NAME_BAD_CHARS],
    ['say "hi"', NAME_BAD_CHARS],
    ["tab\there", NAME_BAD_CHARS],
    ["a\u0085b", NAME_BAD_CHARS], // C1 control
    ["back\\slash", NAME_BAD_CHARS],
    ...[";", ":", "*", "?", "<", ">", "|"].map((c): [string, string] => [`a${c}b`, NAME_BAD_CHARS]),
    // 32 Cyrillic letters are 64 bytes: DayZ takes them.
    ["ж".repeat(32), null],
    // 22 CJK letters fit 32 characters but are 66 bytes, more than DayZ takes.
    ["名".repeat(21), null],
    ["名".repeat(22), NAME_TOO_MANY_BYTES],
    ["😀".repeat(16), null], // 32 UTF-16 units, 64 bytes
    ["😀".repeat(16) + "a", NAME_TOO_LONG],
  ];
  for (const [name, want] of cases) expect([name, nameProblem(name)]).toEqual([name, want]);
});

test("the options check, in its order", () => {
  const cases: [string, string | null][] = [
    ["", null],
    ["-window -nopause", null],
    ["-doLogs  -cpuCount=4 -exThreads=7", null],
    ["-doLogs\t-cpuCount=4", OPTIONS_ONE_LINE], // a tab is a control character
    ["-name=Joe", optionSetByTarnwick("name")],
    ["+CONNECT=1.2.3.4", optionSetByTarnwick("connect")],
    ["-window -Mod=@CF", optionSetByTarnwick("mod")],
    ["-port", optionSetByTarnwick("port")],
    ["-password=x", optionSetByTarnwick("password")],
    ["-exe", optionSetByTarnwick("exe")],
    ["-mods=x -names -connected", null], // only the exact words
    ['-profiles="C:\\My Games -mod"', null], // the blank inside quotes ends no word
    ['"-name"', optionSetByTarnwick("name")], // quotes are not part of the word
    ['-name "a" "b', OPTIONS_LONE_QUOTE], // three quotes: before any word check
    ['-name="a', OPTIONS_LONE_QUOTE],
    ['-path="C:\\x\\" -y', OPTIONS_ESCAPED_QUOTE],
    ['-a="b c""d"', OPTIONS_DOUBLED_QUOTE], // the game reads -a=b c"d
    ['""""', OPTIONS_DOUBLED_QUOTE],
    ['-a="" -b="x" "y"', null], // empty quotes, and quoted parts side by side
    ['"a""', OPTIONS_LONE_QUOTE],
    ["-a\n-b", OPTIONS_ONE_LINE],
    ["-a\u009f", OPTIONS_ONE_LINE],
    ["x".repeat(512), null],
    ["x".repeat(513), OPTIONS_TOO_LONG],
  ];
  for (const [text, want] of cases) expect([text, optionsProblem(text)]).toEqual([text, want]);
  expect(OPTIONS_LONE_QUOTE.endsWith('".')).toBe(true);
});

test("the saved window: none, whole on a screen, a size that fits but a place partly off, a size no screen holds", () => {
  // What the application answers on one 1440 × 900 screen: the sizes it is big enough for.
  const choices = [
    { width: 1280, height: 720, label: "1280 × 720" },
    { width: 1366, height: 768, label: "1366 × 768" },
    { width: 1440, height: 900, label: "1440 × 900 (fills your main screen)" },
  ];
  const at = (x: number, y: number, width: number, height: number, fits: boolean): WindowInfo => ({ saved: { x, y, width, height }, fits, choices });
  const cases: [string, WindowInfo | null, SavedWindow][] = [
    ["no answer", null, "none"],
    ["nothing saved", { saved: null, fits: true, choices }, "none"],
    ["inside the screen", at(80, 90, 1280, 720, true), "fits"],
    ["filling the screen", at(0, 0, 1440, 900, true), "fits"],
    ["the demo's: right and bottom edges off", at(320, 180, 1280, 720, false), "off screen"],
    ["left of the screen", at(-8, 0, 1440, 900, false), "off screen"],
    ["on a screen that was unplugged", at(1440, 0, 1366, 768, false), "off screen"],
    ["wider than the screen", at(0, 0, 1920, 720, false), "too big"],
    ["taller than the screen", at(0, 0, 1280, 1080, false), "too big"],
    ["no screens at all", { saved: { x: 0, y: 0, width: 1280, height: 720 }, fits: false, choices: [] }, "too big"],
  ];
  for (const [what, info, state] of cases) expect(savedWindow(info), what).toBe(state);
});
