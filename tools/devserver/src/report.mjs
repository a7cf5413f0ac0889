// @ts-check
// Problem reports of the dev backend: "/v1/report" keeps each report's body
// exactly as it arrived (per scenario, so tests read only their own) and
// answers a fresh report id like the real service. Reports that come too
// fast are refused with 429 once a test sets a gap; other answers (a 500, a
// numeric id, a page that isn't JSON, a closed connection) are scenario rules
// on "/v1/report".
import { randomCode } from './rng.mjs';

const ID_LENGTH = 8;

/** @typedef {{ id: string, body: string, at: number }} Report */

export class ReportDesk {
  /** @param {{ now?: () => number }} [opts] */
  constructor(opts = {}) {
    this.now = opts.now ?? (() => Date.now());
    /** Reports of one scenario closer together than this are refused (0: never). */
    this.minGapMs = 0;
    /** @type {Map<string, Report[]>} scenario -> its reports, oldest first */
    this.reports = new Map();
  }

  /** @param {string} scenario @param {string} body @returns {import('./server.mjs').Answer} */
  receive(scenario, body) {
    let doc;
    try {
      doc = JSON.parse(body);
    } catch {
      return { status: 400, doc: { error: 'not JSON' } };
    }
    if (!doc || typeof doc !== 'object' || Array.isArray(doc) || typeof doc.message !== 'string' || typeof doc.app !== 'string') {
      return { status: 400, doc: { error: 'expected a report object with "app" and "message"' } };
    }
    const list = this.reports.get(scenario) ?? [];
    const now = this.now();
    const last = list.at(-1);
    if (this.minGapMs > 0 && last && now - last.at < this.minGapMs) {
      const wait = Math.ceil((this.minGapMs - (now - last.at)) / 1000);
      return { status: 429, headers: { 'Retry-After': String(wait) }, doc: { error: 'too many reports' } };
    }
    const id = randomCode(ID_LENGTH);
    list.push({ id, body, at: now });
    this.reports.set(scenario, list);
    return { doc: { id } };
  }
}

/** @type {import('./server.mjs').Route[]} */
export const reportRoutes = [
  {
    method: 'POST',
    pattern: /^\/v1\/report$/,
    handle: ({ reports, scenario, body }) => reports.receive(scenario, body),
  },
];

/**
 * The switches under /_control/reports; nothing for other paths.
 * @param {ReportDesk} desk @param {string} method @param {string} path @param {any} body
 * @returns {import('./server.mjs').Answer | undefined}
 */
export function reportControl(desk, method, path, body) {
  const m = /^\/_control\/reports(?:\/([\w.-]+))?$/.exec(path);
  if (!m) return undefined;
  if (method === 'GET') return { doc: desk.reports.get(m[1] ?? '') ?? [] };
  if (method === 'PUT' && !m[1]) {
    const gap = body.minGapMs;
    if (gap !== undefined && !(typeof gap === 'number' && Number.isInteger(gap) && gap >= 0)) {
      return { status: 400, doc: { error: 'minGapMs is whole milliseconds' } };
    }
    if (gap !== undefined) desk.minGapMs = gap;
    return { doc: { minGapMs: desk.minGapMs } };
  }
  return undefined;
}
