// @ts-check
// The report endpoint: the body kept exactly as sent, a fresh id per report,
// reports apart per scenario, 400 for what isn't a report, the 429 gap switch
// and scenario faults in front of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { World } from '../src/world.mjs';
import { createDevServer } from '../src/server.mjs';

let dev;
let port = 0;

before(async () => {
  dev = createDevServer({ world: new World({ seed: 3, servers: 10, mods: 5 }) });
  port = await dev.listen(0, '127.0.0.1');
});
after(() => dev.close());

/**
 * @param {string} path @param {{method?: string, body?: string}} [opts]
 * @returns {Promise<{status: number, headers: http.IncomingHttpHeaders, text: string}>}
 */
function request(path, opts = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, method: opts.method ?? 'GET' }, (res) => {
      /** @type {Buffer[]} */
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, text: Buffer.concat(chunks).toString('utf8') }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(opts.body);
  });
}
const post = (/** @type {string} */ path, /** @type {string} */ body) => request(path, { method: 'POST', body });
const reportsOf = async (/** @type {string} */ scenario) => JSON.parse((await request(`/_control/reports/${scenario}`)).text);

const BODY = '{"app":"0.1.64","appLog":null,"dayz":null,"dayzLog":null,"join":null,"lastSession":null,"message":"It froze \u2026","os":"linux","page":"servers","server":null}';

test('a report is kept exactly as sent and answered with a fresh id', async () => {
  await request('/_control/scenarios/rep1', { method: 'PUT', body: '{"rules":[]}' });
  const a = await post('/_s/rep1/v1/report', BODY);
  const b = await post('/_s/rep1/v1/report', BODY);
  assert.equal(a.status, 200);
  const idA = JSON.parse(a.text).id;
  const idB = JSON.parse(b.text).id;
  assert.match(idA, /^[A-Z2-9]{8}$/);
  assert.notEqual(idA, idB);
  const kept = await reportsOf('rep1');
  assert.deepEqual(kept.map((/** @type {any} */ r) => [r.id, r.body]), [[idA, BODY], [idB, BODY]]);
  assert.deepEqual(await reportsOf('other'), []);
});

test('what is not a report object is refused with 400 and not kept', async () => {
  for (const body of ['nope', '[]', '{"message":"x"}', '{"app":"1","message":7}']) {
    const r = await post('/_s/rep2/v1/report', body);
    assert.equal(r.status, 400, body);
  }
  assert.deepEqual(await reportsOf('rep2'), []);
  assert.equal((await request('/v1/report')).status, 405);
});

test('with a gap set, a report too soon after the last is refused with 429 and Retry-After', async () => {
  assert.equal((await request('/_control/reports', { method: 'PUT', body: '{"minGapMs":"soon"}' })).status, 400);
  await request('/_control/reports', { method: 'PUT', body: '{"minGapMs":60000}' });
  try {
    assert.equal((await post('/_s/rep3/v1/report', BODY)).status, 200);
    const again = await post('/_s/rep3/v1/report', BODY);
    assert.equal(again.status, 429);
    assert.equal(again.headers['retry-after'], '60');
    // Another scenario has its own gap.
    assert.equal((await post('/_s/rep4/v1/report', BODY)).status, 200);
    assert.equal((await reportsOf('rep3')).length, 1);
  } finally {
    await request('/_control/reports', { method: 'PUT', body: '{"minGapMs":0}' });
  }
});

test('scenario rules answer in its place, and the request log still holds the body', async () => {
  const rules = [{ path: '/v1/report', times: 1, respond: { json: { id: 42 } } }];
  await request('/_control/scenarios/rep5', { method: 'PUT', body: JSON.stringify({ rules }) });
  assert.equal((await post('/_s/rep5/v1/report', BODY)).text, '{"id":42}');
  assert.deepEqual(await reportsOf('rep5'), []);
  const log = JSON.parse((await request('/_control/scenarios/rep5/requests')).text);
  assert.equal(log[0].body, BODY);
});
