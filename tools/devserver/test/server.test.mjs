// @ts-check
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import zlib from 'node:zlib';
import { World } from '../src/world.mjs';
import { createDevServer } from '../src/server.mjs';

let dev;
let origin = '';
let port = 0;

before(async () => {
  dev = createDevServer({ world: new World({ seed: 5, servers: 120, mods: 40 }) });
  port = await dev.listen(0, '127.0.0.1');
  origin = `http://127.0.0.1:${port}`;
});
after(() => dev.close());

/**
 * A plain request without any automatic decoding or redirects.
 * @param {string} path @param {{method?: string, headers?: Record<string,string>, body?: string, host?: string}} [opts]
 * @returns {Promise<{status: number, headers: http.IncomingHttpHeaders, body: Buffer}>}
 */
function request(path, opts = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: opts.host ?? '127.0.0.1', port, path, method: opts.method ?? 'GET', headers: opts.headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(opts.body);
  });
}
const json = (/** @type {{body: Buffer}} */ r) => JSON.parse(r.body.toString('utf8'));
const control = (/** @type {string} */ path, /** @type {any} */ body, method = 'POST') =>
  request(`/_control/${path}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });

test('the snapshot and dictionary carry entity tags and answer 304 to a matching one', async () => {
  for (const path of ['/v1/snapshot', '/v1/mods/dict']) {
    const first = await request(path);
    assert.equal(first.status, 200);
    const tag = /** @type {string} */ (first.headers.etag);
    assert.match(tag, /^".+"$/);
    const again = await request(path, { headers: { 'If-None-Match': tag } });
    assert.equal(again.status, 304);
    assert.equal(again.headers.etag, tag);
    assert.equal(again.body.length, 0);
    assert.equal((await request(path, { headers: { 'If-None-Match': '"other"' } })).status, 200);
  }
  const tag = (await request('/v1/snapshot')).headers.etag;
  await control('tick', { count: 1 });
  const moved = await request('/v1/snapshot', { headers: { 'If-None-Match': String(tag) } });
  assert.equal(moved.status, 200);
  assert.notEqual(moved.headers.etag, tag);
});

test('documents are compressed as the client asks', async () => {
  const plain = await request('/v1/snapshot');
  const gz = await request('/v1/snapshot', { headers: { 'Accept-Encoding': 'gzip' } });
  const br = await request('/v1/snapshot', { headers: { 'Accept-Encoding': 'gzip, br' } });
  assert.equal(gz.headers['content-encoding'], 'gzip');
  assert.equal(br.headers['content-encoding'], 'br');
  assert.deepEqual(zlib.gunzipSync(gz.body), plain.body);
  assert.deepEqual(zlib.brotliDecompressSync(br.body), plain.body);
});

test('deltas: latest, a held tick, a forgotten tick and one still to come', async () => {
  await control('tick', { count: 3 });
  const health = json(await request('/_control/health'));
  const latest = json(await request('/v1/delta/latest'));
  assert.equal(latest.tick, health.tick);
  assert.equal(json(await request(`/v1/delta/${health.tick - 1}`)).tick, health.tick - 1);
  await control('tick', { count: 70 });
  assert.equal((await request(`/v1/delta/${health.tick}`)).status, 410);
  assert.equal((await request(`/v1/delta/${health.tick + 1000}`)).status, 404);
});

test('counts take a batch of keys and refuse anything else with 400', async () => {
  const ok = await request('/v1/counts', { method: 'POST', body: '{"joined":[],"saw":["192.0.2.1:27016"]}' });
  assert.equal(ok.status, 204);
  for (const body of ['nope', '{"saw":[]}', '{"joined":[1],"saw":[]}']) {
    assert.equal((await request('/v1/counts', { method: 'POST', body })).status, 400, body);
  }
});

test('the browser preview gets CORS answers', async () => {
  const pre = await request('/v1/snapshot', { method: 'OPTIONS', headers: { Origin: 'http://localhost:1420', 'Access-Control-Request-Headers': 'if-none-match' } });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers['access-control-allow-origin'], '*');
  assert.match(String(pre.headers['access-control-allow-headers']), /If-None-Match/);
  const get = await request('/v1/snapshot');
  assert.match(String(get.headers['access-control-expose-headers']), /ETag/);
});

test('a scenario\'s faults and log stay its own', async () => {
  await control('scenarios/a', { rules: [{ path: '/v1/snapshot', times: 1, respond: { status: 503, headers: { 'Retry-After': '120' } } }] }, 'PUT');
  await control('scenarios/b', { rules: [] }, 'PUT');
  assert.equal((await request('/_s/b/v1/snapshot')).status, 200);
  const hit = await request('/_s/a/v1/snapshot', { headers: { 'X-Probe': 'yes' } });
  assert.equal(hit.status, 503);
  assert.equal(hit.headers['retry-after'], '120');
  assert.equal((await request('/_s/a/v1/snapshot')).status, 200, 'the rule was for one request');
  const log = json(await request('/_control/scenarios/a/requests'));
  assert.deepEqual(log.map((/** @type {any} */ r) => r.path), ['/v1/snapshot', '/v1/snapshot']);
  assert.equal(log[0].headers['x-probe'], 'yes');
  assert.equal(json(await request('/_control/scenarios/b/requests')).length, 1);
});

test('a redirect chain has exactly the hops asked for and can leave the host', async () => {
  await control('scenarios/r', { rules: [{ path: '/start', respond: { redirect: { count: 3, to: '/_echo' } } }, { path: '/away', respond: { redirect: { count: 2, to: '/_echo', host: 'localhost' } } }] }, 'PUT');
  for (const [start, hops, lastHost] of [['/_s/r/start', 3, '127.0.0.1'], ['/_s/r/away', 2, 'localhost']]) {
    let path = String(start);
    let host = '127.0.0.1';
    let count = 0;
    for (;;) {
      const r = await request(path, { host });
      if (r.status !== 302) {
        assert.equal(r.status, 200);
        break;
      }
      count++;
      const next = new URL(String(r.headers.location), `http://${host}:${port}`);
      host = next.hostname;
      path = next.pathname + next.search;
    }
    assert.equal(count, hops);
    assert.equal(host, lastHost);
  }
});

test('sized bodies decode to exactly the size asked for', async () => {
  await control('scenarios/z', { rules: [{ path: '/v1/snapshot', respond: { bytes: 1 << 20, encoding: 'gzip' } }] }, 'PUT');
  const r = await request('/_s/z/v1/snapshot');
  assert.ok(r.body.length < 10_000);
  const plain = zlib.gunzipSync(r.body);
  assert.equal(plain.length, 1 << 20);
  assert.deepEqual(JSON.parse(plain.toString()), []);
});

test('a bad scenario is refused', async () => {
  assert.equal((await control('scenarios/x', { rules: [{ respond: {} }] }, 'PUT')).status, 400);
  assert.equal((await control('scenarios/x', 'not rules', 'PUT')).status, 400);
});
