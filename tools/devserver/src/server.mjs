// @ts-check
// The dev backend's HTTP side: the public endpoints (a route table, so later
// endpoints are one entry each), entity tags with 304, gzip/brotli, CORS for
// the browser preview, the per-test scenarios with their fault rules and
// request logs, and the control endpoints under /_control.
import http from 'node:http';
import zlib from 'node:zlib';
import { Scenarios, answerFault, redirectLocation } from './faults.mjs';
import { OwnerDesk, ownerControl, ownerRoutes } from './owner.mjs';
import { updateRoutes } from './update.mjs';
import { ReportDesk, reportControl, reportRoutes } from './report.mjs';
import { workshopRoutes } from './workshop.mjs';

const CORS = Object.freeze({
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Expose-Headers': 'ETag, Retry-After',
});
const PREFLIGHT = Object.freeze({
  ...CORS,
  'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, OPTIONS',
  'Access-Control-Allow-Headers': 'Accept, Authorization, Content-Type, If-None-Match',
  'Access-Control-Max-Age': '600',
});
const BODY_LIMIT = 4 * 1024 * 1024;
const COMPRESS_FROM = 1024;
const MAX_COUNTS_BATCH = 500;

/**
 * A route answers { status, doc | body, etag?, type? } or nothing (not found).
 * @typedef {{ status?: number, doc?: any, body?: string | Buffer, etag?: string, type?: string, headers?: Record<string, string> }} Answer
 * @typedef {{ world: import('./world.mjs').World, params: string[], body: string, query: URLSearchParams, stats: any,
 *   headers: import('node:http').IncomingHttpHeaders, scenario: string, owner: OwnerDesk, reports: ReportDesk }} RouteContext
 * @typedef {{ method: string, pattern: RegExp, handle: (ctx: RouteContext) => Answer | undefined }} Route
 */

/** @type {Route[]} */
export const routes = [
  {
    method: 'GET',
    pattern: /^\/v1\/snapshot$/,
    handle: ({ world }) => ({ doc: () => world.snapshot(), etag: `"s-${world.boot}-${world.tick}"` }),
  },
  {
    method: 'GET',
    pattern: /^\/v1\/mods\/dict$/,
    handle: ({ world }) => ({ doc: () => world.dictionary(), etag: `"m-${world.boot}-${world.dictVersion}-${world.mods.length}"` }),
  },
  {
    method: 'GET',
    pattern: /^\/v1\/delta\/(latest|\d+)$/,
    handle: ({ world, params }) => {
      const t = params[0] === 'latest' ? world.tick : Number(params[0]);
      const found = world.delta(t);
      if ('gone' in found) return { status: 410, doc: { error: `tick ${t} is no longer held` } };
      if ('future' in found) return { status: 404, doc: { error: `tick ${t} has not happened yet` } };
      return { doc: found.doc, etag: `"d-${world.boot}-${t}"` };
    },
  },
  {
    method: 'GET',
    pattern: /^\/v1\/profiles$/,
    handle: ({ world }) => ({ doc: world.ownerProfiles() }),
  },
  {
    method: 'GET',
    pattern: /^\/v1\/profiles\/img\/([\w.-]+)$/,
    handle: ({ params }) => ({ body: pictureFor(params[0]), type: 'image/svg+xml' }),
  },
  {
    method: 'POST',
    pattern: /^\/v1\/counts$/,
    handle: ({ body, stats }) => {
      let doc;
      try {
        doc = JSON.parse(body);
      } catch {
        return { status: 400, doc: { error: 'not JSON' } };
      }
      const listOfKeys = (/** @type {any} */ v) => Array.isArray(v) && v.every((k) => typeof k === 'string');
      if (!doc || !listOfKeys(doc.saw) || !listOfKeys(doc.joined) || doc.saw.length > MAX_COUNTS_BATCH || doc.joined.length > MAX_COUNTS_BATCH) {
        return { status: 400, doc: { error: 'expected {"joined":[keys],"saw":[keys]}' } };
      }
      stats.counts.batches++;
      stats.counts.saw += doc.saw.length;
      stats.counts.joined += doc.joined.length;
      return { status: 204 };
    },
  },
  ...ownerRoutes,
  ...updateRoutes,
  ...reportRoutes,
  ...workshopRoutes,
];

/** A small picture for an owner profile's file name, tinted by the name. */
function pictureFor(/** @type {string} */ name) {
  let h = 0;
  for (const c of name) h = (h * 31 + c.charCodeAt(0)) % 360;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360" viewBox="0 0 640 360"><rect width="640" height="360" fill="hsl(${h},45%,30%)"/><text x="320" y="190" font-family="sans-serif" font-size="36" fill="#fff" text-anchor="middle">${name.replace(/[<&]/g, '')}</text></svg>`;
}

/**
 * @param {{ world: import('./world.mjs').World, log?: (line: string) => void, owner?: import('./owner.mjs').OwnerOptions }} opts
 */
export function createDevServer({ world, log = () => {}, owner: ownerOptions = {} }) {
  const scenarios = new Scenarios();
  const owner = new OwnerDesk(ownerOptions);
  const reports = new ReportDesk();
  const stats = { counts: { batches: 0, saw: 0, joined: 0 } };
  /** @type {Map<string, {bytes: Buffer, encoding: string}>} serialised documents by entity tag and wanted encoding */
  const encoded = new Map();
  let port = 0;

  const server = http.createServer((req, res) => {
    /** @type {Buffer[]} */
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= BODY_LIMIT) chunks.push(c);
    });
    req.on('end', () => {
      try {
        handle(req, res, Buffer.concat(chunks).toString('utf8'));
      } catch (err) {
        log(`error: ${err instanceof Error ? err.stack : err}`);
        if (!res.headersSent) send(req, res, { status: 500, doc: { error: String(err) } });
      }
    });
  });
  server.keepAliveTimeout = 5000;

  /** @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res @param {string} body */
  function handle(req, res, body) {
    const url = new URL(req.url ?? '/', 'http://dev.invalid');
    const method = req.method ?? 'GET';
    let path = url.pathname;
    let scenario = '';
    let prefix = '';
    const m = /^\/_s\/([\w.-]+)(\/.*)?$/.exec(path);
    if (m) {
      scenario = m[1];
      prefix = `/_s/${scenario}`;
      path = m[2] ?? '/';
    }

    if (method === 'OPTIONS') {
      res.writeHead(204, PREFLIGHT);
      res.end();
      return;
    }
    if (path.startsWith('/_control/')) return control(req, res, method, path, body);

    scenarios.record(scenario, { method, path, query: url.search, headers: { ...req.headers }, body, at: Date.now() });
    const rule = scenarios.take(scenario, method, path);
    if (rule) return answerFault(req, res, rule.respond, { prefix, port, cors: CORS });

    const hop = /^\/_redirect\/(\d+)$/.exec(path);
    if (hop) {
      const q = url.searchParams;
      const r = { to: q.get('to') ?? '/_echo', status: Number(q.get('status') ?? 302), host: q.get('host') ?? undefined, scheme: q.get('scheme') ?? undefined };
      res.writeHead(r.status, { ...CORS, Location: redirectLocation(r, Number(hop[1]) - 1, { prefix, port }) });
      res.end();
      return;
    }
    if (path === '/_echo') {
      return send(req, res, { doc: { method, path, headers: req.headers, body } });
    }

    for (const route of routes) {
      const hit = route.pattern.exec(path);
      if (!hit) continue;
      if (route.method !== method) return send(req, res, { status: 405, doc: { error: 'method not allowed' } });
      const answer = route.handle({ world, params: hit.slice(1), body, query: url.searchParams, stats, headers: req.headers, scenario, owner, reports });
      if (answer) return send(req, res, answer);
    }
    send(req, res, { status: 404, doc: { error: `no such endpoint: ${path}` } });
  }

  /**
   * Sends an answer with its entity tag (304 when the request's
   * If-None-Match names it) and compressed when the client accepts it.
   * @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res @param {Answer} a
   */
  function send(req, res, a) {
    const status = a.status ?? 200;
    /** @type {Record<string, string>} */
    const headers = { ...CORS, ...(a.headers ?? {}) };
    if (a.etag) {
      headers.ETag = a.etag;
      const wanted = (req.headers['if-none-match'] ?? '').split(',').map((t) => t.trim());
      if (wanted.includes(a.etag) || wanted.includes('*')) {
        res.writeHead(304, headers);
        res.end();
        return;
      }
    }
    if (status === 204) {
      res.writeHead(204, headers);
      res.end();
      return;
    }
    const accept = String(req.headers['accept-encoding'] ?? '');
    const wanted = /\bbr\b/.test(accept) ? 'br' : /\bgzip\b/.test(accept) ? 'gzip' : 'identity';
    const cacheKey = a.etag ? `${a.etag}/${wanted}` : '';
    let body = cacheKey ? encoded.get(cacheKey) : undefined;
    if (!body) {
      const doc = typeof a.doc === 'function' ? a.doc() : a.doc;
      const plain = a.body !== undefined ? Buffer.from(a.body) : Buffer.from(JSON.stringify(doc));
      body = compress(plain, plain.length >= COMPRESS_FROM ? wanted : 'identity');
      if (cacheKey) {
        if (encoded.size > 32) encoded.clear();
        encoded.set(cacheKey, body);
      }
    }
    headers['Content-Type'] = a.type ?? 'application/json';
    headers['Content-Length'] = String(body.bytes.length);
    headers.Vary = 'Accept-Encoding';
    if (body.encoding !== 'identity') headers['Content-Encoding'] = body.encoding;
    res.writeHead(status, headers);
    res.end(body.bytes);
  }

  /** @param {import('node:http').IncomingMessage} req @param {import('node:http').ServerResponse} res @param {string} method @param {string} path @param {string} body */
  function control(req, res, method, path, body) {
    let parsed = {};
    if (body) {
      try {
        parsed = JSON.parse(body);
      } catch {
        return send(req, res, { status: 400, doc: { error: 'control bodies are JSON' } });
      }
    }
    const sc = /^\/_control\/scenarios\/([\w.-]+)(\/requests)?$/.exec(path);
    if (path === '/_control/health' && method === 'GET') {
      return send(req, res, { doc: { ok: true, tick: world.tick, boot: world.boot, servers: world.servers.size, mods: world.mods.length, counts: stats.counts } });
    }
    if (path === '/_control/tick' && method === 'POST') {
      const count = Math.max(1, Math.min(10_000, Number(/** @type {any} */ (parsed).count ?? 1) || 1));
      for (let k = 0; k < count; k++) world.step();
      return send(req, res, { doc: { tick: world.tick } });
    }
    if (path === '/_control/restart' && method === 'POST') {
      world.restart();
      return send(req, res, { doc: { boot: world.boot, tick: world.tick } });
    }
    if (path === '/_control/requests' && method === 'GET') {
      return send(req, res, { doc: scenarios.get('').log });
    }
    if (sc && !sc[2] && method === 'PUT') {
      const rules = /** @type {any} */ (parsed).rules;
      if (!Array.isArray(rules) || !rules.every((r) => r && typeof r.path === 'string' && r.respond && typeof r.respond === 'object')) {
        return send(req, res, { status: 400, doc: { error: 'expected {"rules":[{"path","respond",...}]}' } });
      }
      scenarios.set(sc[1], rules);
      return send(req, res, { doc: { base: `/_s/${sc[1]}` } });
    }
    if (sc && !sc[2] && method === 'DELETE') {
      scenarios.remove(sc[1]);
      return send(req, res, { status: 204 });
    }
    if (sc && sc[2] && method === 'GET') {
      return send(req, res, { doc: scenarios.get(sc[1]).log });
    }
    const owned = ownerControl(owner, method, path, parsed) ?? reportControl(reports, method, path, parsed);
    if (owned) return send(req, res, owned);
    send(req, res, { status: 404, doc: { error: `no such control endpoint: ${method} ${path}` } });
  }

  return {
    server,
    scenarios,
    stats,
    owner,
    reports,
    /** @param {number} wanted @param {string} host @returns {Promise<number>} */
    listen(wanted, host) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(wanted, host, () => {
          const addr = server.address();
          port = typeof addr === 'object' && addr ? addr.port : wanted;
          resolve(port);
        });
      });
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve(undefined)));
    },
  };
}

/** @param {Buffer} plain @param {string} encoding */
function compress(plain, encoding) {
  if (encoding === 'br') {
    const params = { [zlib.constants.BROTLI_PARAM_QUALITY]: 5, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: plain.length };
    return { bytes: zlib.brotliCompressSync(plain, { params }), encoding };
  }
  if (encoding === 'gzip') return { bytes: zlib.gzipSync(plain, { level: 6 }), encoding };
  return { bytes: plain, encoding: 'identity' };
}
