// @ts-check
// Scenarios: a test claims a scenario id and talks to the server under the
// base address http://host:port/_s/{id}. Requests under that prefix are
// recorded in the scenario's own log and matched against its own fault rules
// first, so tests that share one dev server never see each other's faults.
import zlib from 'node:zlib';

/**
 * @typedef {{ method: string, path: string, query: string, headers: Record<string, string | string[] | undefined>, body: string, at: number }} RecordedRequest
 * @typedef {{ path: string, method?: string, times?: number, after?: number, respond: any }} FaultRule
 * @typedef {{ rules: FaultRule[], log: RecordedRequest[] }} Scenario
 */

const LOG_LIMIT = 2000;

export class Scenarios {
  constructor() {
    /** @type {Map<string, Scenario>} */
    this.byId = new Map([['', { rules: [], log: [] }]]);
  }

  /** @param {string} id */
  get(id) {
    let s = this.byId.get(id);
    if (!s) {
      s = { rules: [], log: [] };
      this.byId.set(id, s);
    }
    return s;
  }

  /** @param {string} id @param {FaultRule[]} rules */
  set(id, rules) {
    const s = this.get(id);
    s.rules = rules.map((r) => ({ ...r }));
    s.log = [];
  }

  /** @param {string} id */
  remove(id) {
    if (id) this.byId.delete(id);
  }

  /** @param {string} id @param {RecordedRequest} request */
  record(id, request) {
    const log = this.get(id).log;
    log.push(request);
    if (log.length > LOG_LIMIT) log.shift();
  }

  /**
   * The first rule that matches and has uses left; using it counts down its `times`.
   * A rule with `after` first lets that many matching requests pass.
   * @param {string} id @param {string} method @param {string} path
   */
  take(id, method, path) {
    const s = this.byId.get(id);
    if (!s) return undefined;
    for (const rule of s.rules) {
      if (rule.times !== undefined && rule.times <= 0) continue;
      if (rule.method && rule.method.toUpperCase() !== method) continue;
      const hit = rule.path.endsWith('*') ? path.startsWith(rule.path.slice(0, -1)) : path === rule.path;
      if (!hit) continue;
      if (rule.after !== undefined && rule.after > 0) {
        rule.after--;
        continue;
      }
      if (rule.times !== undefined) rule.times--;
      return rule;
    }
    return undefined;
  }
}

/** @type {Map<string, Buffer>} */
const bodyCache = new Map();

/**
 * One valid JSON document of exactly `size` bytes ("[" + blanks + "]"),
 * optionally compressed: blanks compress to almost nothing, which is how a
 * small download can decode past the client's size cap.
 * @param {number} size @param {string} encoding
 */
export function sizedBody(size, encoding) {
  const key = `${size}/${encoding}`;
  let buf = bodyCache.get(key);
  if (buf) return buf;
  const plain = size <= 0 ? Buffer.alloc(0) : size === 1 ? Buffer.from('0') : Buffer.concat([Buffer.from('['), Buffer.alloc(size - 2, 0x20), Buffer.from(']')]);
  if (encoding === 'gzip') buf = zlib.gzipSync(plain);
  else if (encoding === 'br') buf = zlib.brotliCompressSync(plain, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 5 } });
  else buf = plain;
  if (bodyCache.size > 8) bodyCache.clear();
  bodyCache.set(key, buf);
  return buf;
}

const HTML_PAGE = '<!doctype html><html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1><p>The upstream is down.</p></body></html>\n';

/**
 * Answers a request with the fault a rule describes. `prefix` is the
 * scenario's part of the path ("/_s/{id}" or ""), `origin` the server's own
 * "http://host:port", `cors` the headers every answer carries.
 * @param {import('node:http').IncomingMessage} req
 * @param {import('node:http').ServerResponse} res
 * @param {any} respond
 * @param {{ prefix: string, port: number, cors: Record<string, string> }} ctx
 */
export function answerFault(req, res, respond, ctx) {
  const socket = req.socket;
  const headers = { ...ctx.cors, ...(respond.headers ?? {}) };

  if (respond.blackhole) return; // never answer; the socket stays open
  if (respond.close) {
    socket.destroy();
    return;
  }
  if (typeof respond.raw === 'string') {
    socket.end(Buffer.from(respond.raw, 'latin1'));
    return;
  }
  if (respond.redirect) {
    const r = respond.redirect;
    const count = Math.max(1, r.count ?? 1);
    res.writeHead(r.status ?? 302, { ...headers, Location: redirectLocation(r, count - 1, ctx) });
    res.end();
    return;
  }
  if (respond.truncate) {
    const { declared, send } = respond.truncate;
    res.writeHead(respond.status ?? 200, { ...headers, 'Content-Type': 'application/json', 'Content-Length': String(declared) });
    res.write(sizedBody(declared, 'identity').subarray(0, send), () => socket.destroy());
    return;
  }
  if (respond.stall) {
    const { declared, after } = respond.stall;
    res.writeHead(respond.status ?? 200, { ...headers, 'Content-Type': 'application/json', 'Content-Length': String(declared) });
    res.write(sizedBody(declared, 'identity').subarray(0, after));
    return; // and nothing more
  }
  if (respond.trickle) {
    const { total, chunk = 1, everyMs = 100 } = respond.trickle;
    const body = sizedBody(total, 'identity');
    res.writeHead(respond.status ?? 200, { ...headers, 'Content-Type': 'application/json', 'Content-Length': String(total) });
    let sent = 0;
    const timer = setInterval(() => {
      if (socket.destroyed || sent >= total) {
        clearInterval(timer);
        if (!socket.destroyed) res.end();
        return;
      }
      res.write(body.subarray(sent, sent + chunk));
      sent += chunk;
    }, everyMs);
    socket.once('close', () => clearInterval(timer));
    return;
  }
  if (respond.bytes !== undefined) {
    const encoding = respond.encoding ?? 'identity';
    const body = sizedBody(respond.bytes, encoding);
    /** @type {Record<string, string>} */
    const extra = { 'Content-Type': 'application/json', 'Content-Length': String(body.length) };
    if (encoding !== 'identity') extra['Content-Encoding'] = encoding;
    res.writeHead(respond.status ?? 200, { ...headers, ...extra });
    res.end(body);
    return;
  }
  if (typeof respond.base64 === 'string') {
    const body = Buffer.from(respond.base64, 'base64');
    res.writeHead(respond.status ?? 200, { 'Content-Type': 'application/octet-stream', ...headers, 'Content-Length': String(body.length) });
    res.end(body);
    return;
  }
  if (respond.html) {
    res.writeHead(respond.status ?? 200, { ...headers, 'Content-Type': 'text/html; charset=utf-8' });
    res.end(HTML_PAGE);
    return;
  }
  const body =
    respond.json !== undefined ? JSON.stringify(respond.json) : respond.body !== undefined ? String(respond.body) : '';
  if (respond.json !== undefined && !Object.keys(headers).some((h) => h.toLowerCase() === 'content-type')) {
    headers['Content-Type'] = 'application/json';
  }
  res.writeHead(respond.status ?? 200, headers);
  res.end(body);
}

/**
 * Where hop `left` of a redirect chain points: the built-in hop endpoint while
 * hops are left, then the chain's target.
 * @param {any} r @param {number} left @param {{ prefix: string, port: number }} ctx
 */
export function redirectLocation(r, left, ctx) {
  const scheme = r.scheme ?? 'http';
  const host = r.host ? `${scheme}://${r.host}:${ctx.port}` : scheme === 'http' ? '' : `${scheme}://127.0.0.1:${ctx.port}`;
  if (left > 0) {
    const q = new URLSearchParams({ to: r.to ?? '/_echo', status: String(r.status ?? 302) });
    if (r.host) q.set('host', r.host);
    if (r.scheme) q.set('scheme', r.scheme);
    return `${host}${ctx.prefix}/_redirect/${left}?${q}`;
  }
  return `${host}${ctx.prefix}${r.to ?? '/_echo'}`;
}
