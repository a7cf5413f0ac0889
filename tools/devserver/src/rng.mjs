// @ts-check
// A small seeded generator (mulberry32): the same seed gives the same world
// on every machine, which is what makes the dev world reproducible in tests.
// Codes a person reads and types (claim codes, report ids) come from the
// system's random source instead: they must not repeat from run to run.
import { randomBytes } from 'node:crypto';

const CODE_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

/** `length` letters and digits that can't be taken for one another (no I, O, 0 or 1). @param {number} length */
export function randomCode(length) {
  return [...randomBytes(length)].map((b) => CODE_LETTERS[b % CODE_LETTERS.length]).join('');
}

/** @param {number} seed */
export function makeRng(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    /** whole number from lo to hi, both included */
    int: (/** @type {number} */ lo, /** @type {number} */ hi) => lo + Math.floor(next() * (hi - lo + 1)),
    /** @template T @param {readonly T[]} list @returns {T} */
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (/** @type {number} */ p) => next() < p,
    /**
     * Picks from [value, weight] pairs.
     * @template T @param {ReadonlyArray<readonly [T, number]>} pairs @returns {T}
     */
    weighted(pairs) {
      const total = pairs.reduce((s, [, w]) => s + w, 0);
      let r = next() * total;
      for (const [value, w] of pairs) {
        r -= w;
        if (r < 0) return value;
      }
      return pairs[pairs.length - 1][0];
    },
  };
}
