// @ts-check
// Workshop items for the Browse Workshop page and the stand-in for the Steam
// Web API's details request: answers from the world's dictionary, unknown
// ids left out or answered with result 9, malformed requests refused, and a
// fault rule's `after` that lets the first requests pass.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { World } from '../src/world.mjs';
import { createDevServer } from '../src/server.mjs';
import { contentManifest, itemTags } from '../src/workshop.mjs';

let dev;
let port = 0;
/** @type {World} */
let world;
const DETAILS = '/ISteamRemoteStorage/GetPublishedFileDetails/v1/';

before(async () => {
  world = new World({ seed: 5, servers: 10, mods: 12 });
  dev = createDevServer({ world });
  port = await dev.listen(0, '127.0.0.1');
});
after(() => dev.close());

/** @param {string} path @param {{method?: string, body?: string, type?: string}} [opts] */
function request(path, opts = {}) {
  return /** @type {Promise<{status: number, text: string}>} */ (new Promise((resolve, reject) => {
    const headers = opts.type ? { 'Content-Type': opts.type } : {};
    const req = http.request({ host: '127.0.0.1', port, path, method: opts.method ?? 'GET', headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, text: Buffer.concat(chunks).toString('utf8') }));
    });
    req.on('error', reject);
    req.end(opts.body);
  }));
}

/** @param {(string|number)[]} ids */
const form = (ids) => [`itemcount=${ids.length}`, ...ids.map((id, i) => `publishedfileids%5B${i}%5D=${id}`)].join('&');
const details = (/** @type {(string|number)[]} */ ids, prefix = '') =>
  request(prefix + DETAILS, { method: 'POST', body: form(ids), type: 'application/x-www-form-urlencoded' });

test('the items document lists the known ids once each, in the order asked', async () => {
  const [a, b] = world.mods;
  const r = await request(`/v1/workshop/items?ids=${b.id},${a.id},${b.id},7`);
  assert.equal(r.status, 200);
  const doc = JSON.parse(r.text);
  assert.deepEqual(doc.items.map((/** @type {any} */ i) => [i.id, i.title, i.size, i.subs, i.updated]),
    [[b.id, b.name, b.size, b.subs, b.updated], [a.id, a.name, a.size, a.subs, a.updated]]);
  for (const bad of ['', '0', 'x', '1,,2', Array.from({ length: 61 }, (_, i) => i + 1).join(',')]) {
    assert.equal((await request(`/v1/workshop/items?ids=${bad}`)).status, 400, bad);
  }
});

test('an item carries each of its tags once', async () => {
  // Ids whose two picks of the tag list meet, and ids past 2^31, where a
  // 32-bit shift would turn negative.
  const ids = [0, 1, 9, 57, 2_500_000_000, 3_000_000_001, ...world.mods.map((/** @type {any} */ m) => m.id)];
  for (const id of ids) {
    const tags = itemTags({ id });
    assert.equal(tags.length, 2, String(id));
    assert.equal(new Set(tags).size, 2, `${id}: ${tags}`);
    assert.ok(tags.every((t) => typeof t === 'string' && t.length > 0), `${id}: ${tags}`);
  }
  const r = await request(`/v1/workshop/items?ids=${world.mods.map((/** @type {any} */ m) => m.id).join(',')}`);
  for (const item of JSON.parse(r.text).items) assert.equal(new Set(item.tags).size, item.tags.length, String(item.id));
});

test('the Web API stand-in answers every asked id: details for known ones, result 9 for others', async () => {
  const [a] = world.mods;
  const r = await details([a.id, 123]);
  assert.equal(r.status, 200);
  const { response } = JSON.parse(r.text);
  assert.equal(response.result, 1);
  assert.equal(response.resultcount, 2);
  const [first, second] = response.publishedfiledetails;
  assert.equal(first.publishedfileid, String(a.id));
  assert.equal(first.result, 1);
  assert.equal(first.hcontent_file, contentManifest(a));
  // The simulated Steam names an installed version by the same rule.
  assert.equal(first.hcontent_file, String(5_000_000_000_000_000_000n + BigInt(a.updated)));
  assert.equal(first.time_updated, a.updated);
  assert.deepEqual(second, { publishedfileid: '123', result: 9 });
  for (const body of ['', 'itemcount=2&publishedfileids%5B0%5D=1', 'itemcount=1&publishedfileids%5B0%5D=x']) {
    const bad = await request(DETAILS, { method: 'POST', body, type: 'application/x-www-form-urlencoded' });
    assert.equal(bad.status, 400, body);
  }
});

test('a rule with `after` lets that many requests pass, then answers', async () => {
  const rules = [{ path: DETAILS, after: 2, times: 1, respond: { status: 500 } }];
  assert.equal((await request('/_control/scenarios/third', { method: 'PUT', body: JSON.stringify({ rules }) })).status, 200);
  const statuses = [];
  for (let i = 0; i < 4; i++) statuses.push((await details([world.mods[0].id], '/_s/third')).status);
  assert.deepEqual(statuses, [200, 200, 500, 200]);
});
