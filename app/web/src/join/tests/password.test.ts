import { expect, test } from "vitest";
import { passwordComplaint, PW_BAD_CHARACTERS, PW_EMPTY, PW_TOO_LONG } from "../password";

test.each([
  ["", PW_EMPTY],
  ["a".repeat(256), null],
  ["a".repeat(257), PW_TOO_LONG],
  ["é".repeat(128), null],
  ["é".repeat(129), PW_TOO_LONG],
  ["a\"b", PW_BAD_CHARACTERS],
  ["a\tb", PW_BAD_CHARACTERS],
  ["a\nb", PW_BAD_CHARACTERS],
  ["a\u0085b", PW_BAD_CHARACTERS],
  ["a\u007f", PW_BAD_CHARACTERS],
  ["ends\\", PW_BAD_CHARACTERS],
  ["in\\side", null],
  ["hunter2 secret", null],
  ["\"" + "a".repeat(300), PW_TOO_LONG], // too long is told first
])("%j", (password, complaint) => {
  expect(passwordComplaint(password)).toBe(complaint);
});
