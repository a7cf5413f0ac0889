import { describe, expect, test } from "vitest";
import { formatAccel, formatAgo, formatClock, formatCount, formatSize } from "../format";

const S = 1000;
const MIN = 60 * S;
const H = 60 * MIN;
const D = 24 * H;
const NOW = Date.UTC(2026, 9, 20, 12);

describe("formatAgo", () => {
  test.each([
    [0, "Just now"],
    [89 * S, "Just now"],
    [90 * S, "2 mins ago"],
    [59 * MIN + 29 * S, "59 mins ago"],
    [59 * MIN + 30 * S, "1 hour ago"],
    [90 * MIN, "2 hours ago"],
    [23 * H + 29 * MIN, "23 hours ago"],
    [23 * H + 30 * MIN, "Yesterday"],
    [2 * D, "2 days ago"],
    [30 * D, "30 days ago"],
    [31 * D, "1 month ago"],
    [349 * D, "11 months ago"],
    [350 * D, "1 year ago"],
    [3 * 365 * D, "3 years ago"],
    [-5 * MIN, "Just now"],
  ])("%i ms ago → %s", (ago, text) => {
    expect(formatAgo(NOW - ago, NOW)).toBe(text);
  });
});

describe("formatSize", () => {
  test.each([
    [0, ""],
    [null, ""],
    [400, "1 KB"],
    [1_499, "1 KB"],
    [999_999, "1000 KB"],
    [1_000_000, "1 MB"],
    [250_400_000, "250 MB"],
    [1_000_000_000, "1.0 GB"],
    [1_500_000_000, "1.5 GB"],
    [9_940_000_000, "9.9 GB"],
    [12_000_000_000, "12 GB"],
  ])("%s bytes → %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

test.each([
  [-1, ""],
  [0, "00:00"],
  [61.9, "01:01"],
  [1439, "23:59"],
  [1440, "00:00"],
  [1500, "01:00"],
])("formatClock(%s) → %s", (m, text) => {
  expect(formatClock(m)).toBe(text);
});

test.each([
  [4, "×4"],
  [2.5, "×2.5"],
  [0.25, "×0.3"],
  [0, ""],
  [null, ""],
])("formatAccel(%s) → %s", (x, text) => {
  expect(formatAccel(x)).toBe(text);
});

test.each([
  [0, "0"],
  [999, "999"],
  [1234567, "1,234,567"],
  [-4500, "-4,500"],
])("formatCount(%s) → %s", (n, text) => {
  expect(formatCount(n)).toBe(text);
});

test("formatCount writes every number as British English's number format does", () => {
  const intl = new Intl.NumberFormat("en-GB");
  const values = [0, -0, 7, 10, 999, 1000, -1000, 12_345, 100_000, 999_999, 1_000_000, -987_654_321, Number.MAX_SAFE_INTEGER];
  values.push(-Number.MAX_SAFE_INTEGER, 2 ** 53, 1e21, 0.5, 1234.5678, -0.0004, NaN, Infinity, -Infinity);
  for (let d = 1; d <= 16; d++) values.push(Number("9".repeat(d)), Number("1" + "0".repeat(d - 1)));
  for (const n of values) expect(formatCount(n), String(n)).toBe(intl.format(n));
});
