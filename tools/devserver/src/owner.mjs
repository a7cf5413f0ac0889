// @ts-check
// Owner accounts of the dev backend: the login page that hands the browser a
// sign-in link, the owner's state, claims and their clock, release, logout.
// One owner account per scenario (the requests outside any scenario share
// one), so tests that share a server never see each other's claims, and a
// second sign-in in the same scenario finds the same servers again.
import { randomBytes } from 'node:crypto';
import { randomCode } from './rng.mjs';
import { keyOf } from './world.mjs';

const TOKEN_BYTES = 32;
const CODE_LENGTH = 4;
const MAX_CLAIM = 50;
const DEFAULT_CHECK_SECS = 30;
const DEFAULT_PENDING_SECS = 172_800;
const STATS_DAYS = 7;
const STATS_STARTED_DAYS_AGO = 3;
const DAY_SECS = 86_400;
/** What the login page accepts as the program's nonce: it goes into a header unchanged. */
const NONCE = /^[A-Za-z0-9]{1,128}$/;
/** The server address the claim calls accept: dotted IPv4 without leading zeros, a port 1-65535. */
const ADDRESS = /^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d):(?<port>\d+)$/;

/**
 * @typedef {{ since: number, claimedAt: number | null }} Claim
 * @typedef {{ code: string | null, createdAt: number, claims: Map<string, Claim> }} Account
 * @typedef {{ checkSecs?: number, pendingSecs?: number, now?: () => number }} OwnerOptions
 */

export function isServerAddress(/** @type {unknown} */ key) {
  if (typeof key !== 'string') return false;
  const m = ADDRESS.exec(key);
  if (!m) return false;
  const port = Number(m.groups?.port);
  return port >= 1 && port <= 65_535;
}

export class OwnerDesk {
  /** @param {OwnerOptions} [opts] */
  constructor(opts = {}) {
    this.checkSecs = opts.checkSecs ?? DEFAULT_CHECK_SECS;
    this.pendingSecs = opts.pendingSecs ?? DEFAULT_PENDING_SECS;
    this.wall = opts.now ?? (() => Math.floor(Date.now() / 1000));
    /** Seconds the owner clock runs ahead of the wall clock (moved by tests). */
    this.ahead = 0;
    /** @type {Map<string, string>} token -> scenario of its account */
    this.tokens = new Map();
    /** @type {Map<string, Account>} scenario -> account */
    this.accounts = new Map();
  }

  now() {
    return this.wall() + this.ahead;
  }

  /** A fresh token for the scenario's owner. @param {string} scenario */
  login(scenario) {
    const token = randomBytes(TOKEN_BYTES).toString('hex');
    this.tokens.set(token, scenario);
    if (!this.accounts.has(scenario)) this.accounts.set(scenario, { code: null, createdAt: this.now() - STATS_STARTED_DAYS_AGO * DAY_SECS, claims: new Map() });
    return token;
  }

  /** The account a request's Bearer token opens, or null. @param {Record<string, any>} headers */
  account(headers) {
    const m = /^Bearer ([0-9a-f]{64})$/.exec(String(headers.authorization ?? ''));
    const scenario = m ? this.tokens.get(m[1]) : undefined;
    return scenario === undefined ? null : { token: /** @type {string[]} */ (m)[1], account: /** @type {Account} */ (this.accounts.get(scenario)) };
  }

  /** Pending claims whose check time has come are claimed. @param {Account} a */
  #runClock(a) {
    const now = this.now();
    for (const c of a.claims.values()) {
      if (c.claimedAt === null && now >= c.since + this.checkSecs) c.claimedAt = c.since + this.checkSecs;
    }
  }

  /** The owner state document. @param {Account} a @param {import('./world.mjs').World} world */
  state(a, world) {
    this.#runClock(a);
    const listed = new Map([...world.servers.values()].map((s) => [keyOf(s), s]));
    return {
      code: a.code,
      pendingSecs: this.pendingSecs,
      checkSecs: this.checkSecs,
      countsSince: a.createdAt,
      statsDays: STATS_DAYS,
      servers: [...a.claims].map(([key, c]) => {
        const s = listed.get(key);
        return {
          key,
          name: s?.name ?? '',
          country: s?.cc ?? '',
          status: c.claimedAt === null ? 'pending' : 'claimed',
          since: c.since,
          claimedAt: c.claimedAt,
          stats: c.claimedAt === null ? null : statsFor(key),
        };
      }),
    };
  }

  /** @param {Account} a @param {string[]} keys */
  claim(a, keys) {
    a.code ??= claimCode();
    const now = this.now();
    for (const key of keys) if (!a.claims.has(key)) a.claims.set(key, { since: now, claimedAt: null });
  }
}

/** Seen and joined counts that stay the same for a key. @param {string} key */
function statsFor(key) {
  let h = 7;
  for (const c of key) h = (h * 31 + c.charCodeAt(0)) % 100_003;
  return { saw: 200 + (h % 1800), joined: 20 + (h % 170) };
}

function claimCode() {
  return `TWK-${randomCode(CODE_LENGTH)}`;
}

const unauthorised = () => ({ status: 401, doc: { error: 'not signed in' } });

/**
 * The owner routes, in the shape of the server's route table; each reads the
 * owner desk from its context.
 * @type {import('./server.mjs').Route[]}
 */
export const ownerRoutes = [
  {
    method: 'GET',
    pattern: /^\/v1\/owner\/login$/,
    handle: ({ owner, query, scenario }) => {
      const app = query.get('app') ?? '';
      if (!NONCE.test(app)) return { status: 400, body: '<!doctype html><p>This sign-in link is broken. Start again from Tarnwick.</p>', type: 'text/html' };
      const token = owner.login(scenario);
      return {
        status: 302,
        headers: { Location: `tarnwick://signed-in/${token}?app=${app}` },
        body: '<!doctype html><p>Signed in. You can go back to Tarnwick.</p>',
        type: 'text/html',
      };
    },
  },
  {
    method: 'GET',
    pattern: /^\/v1\/owner\/me$/,
    handle: ({ owner, headers, world }) => {
      const who = owner.account(headers);
      return who ? { doc: owner.state(who.account, world) } : unauthorised();
    },
  },
  {
    method: 'POST',
    pattern: /^\/v1\/owner\/claim$/,
    handle: ({ owner, headers, body, world }) => {
      const who = owner.account(headers);
      if (!who) return unauthorised();
      let servers;
      try {
        servers = JSON.parse(body).servers;
      } catch {
        return { status: 400, doc: { error: 'not JSON' } };
      }
      if (!Array.isArray(servers) || servers.length < 1 || servers.length > MAX_CLAIM || !servers.every(isServerAddress)) {
        return { status: 400, doc: { error: `expected {"servers": [1 to ${MAX_CLAIM} server addresses]}` } };
      }
      owner.claim(who.account, servers);
      return { doc: owner.state(who.account, world) };
    },
  },
  {
    method: 'DELETE',
    pattern: /^\/v1\/owner\/claim\/([^/]+)$/,
    handle: ({ owner, headers, params, world }) => {
      const who = owner.account(headers);
      if (!who) return unauthorised();
      let key = '';
      try {
        key = decodeURIComponent(params[0]);
      } catch {
        // stays empty: not an address
      }
      if (!isServerAddress(key)) return { status: 400, doc: { error: 'not a server address' } };
      who.account.claims.delete(key);
      return { doc: owner.state(who.account, world) };
    },
  },
  {
    method: 'POST',
    pattern: /^\/v1\/owner\/logout$/,
    handle: ({ owner, headers }) => {
      const who = owner.account(headers);
      if (!who) return unauthorised();
      owner.tokens.delete(who.token);
      return { status: 204 };
    },
  },
];

/**
 * The owner's control endpoints under /_control/owner; undefined for any other path.
 * @param {OwnerDesk} owner @param {string} method @param {string} path @param {any} body
 * @returns {{ status?: number, doc?: any } | undefined}
 */
export function ownerControl(owner, method, path, body) {
  if (path === '/_control/owner' && method === 'GET') {
    return {
      doc: {
        checkSecs: owner.checkSecs,
        pendingSecs: owner.pendingSecs,
        now: owner.now(),
        tokens: owner.tokens.size,
        accounts: Object.fromEntries([...owner.accounts].map(([id, a]) => [id, { code: a.code, servers: [...a.claims.keys()] }])),
      },
    };
  }
  if (path === '/_control/owner' && method === 'PUT') {
    const whole = (/** @type {unknown} */ v) => typeof v === 'number' && Number.isInteger(v) && v >= 0;
    if ((body.checkSecs !== undefined && !whole(body.checkSecs)) || (body.pendingSecs !== undefined && !whole(body.pendingSecs))) {
      return { status: 400, doc: { error: 'checkSecs and pendingSecs are whole seconds' } };
    }
    if (body.checkSecs !== undefined) owner.checkSecs = body.checkSecs;
    if (body.pendingSecs !== undefined) owner.pendingSecs = body.pendingSecs;
    return { doc: { checkSecs: owner.checkSecs, pendingSecs: owner.pendingSecs } };
  }
  if (path === '/_control/owner/clock' && method === 'POST') {
    const secs = Number(body.advance ?? 0);
    if (!Number.isFinite(secs) || secs < 0) return { status: 400, doc: { error: 'advance is seconds, at least 0' } };
    owner.ahead += Math.floor(secs);
    return { doc: { now: owner.now() } };
  }
  if (path === '/_control/owner/revoke' && method === 'POST') {
    owner.tokens.clear();
    return { doc: { tokens: 0 } };
  }
  return undefined;
}
