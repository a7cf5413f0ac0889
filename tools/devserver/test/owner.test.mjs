// @ts-check
// The owner endpoints: the login page's sign-in link, the state document,
// claims and the clock that turns them into owned servers, release, logout,
// 401 for unknown tokens, one account per scenario, and the control switches.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { World, keyOf } from '../src/world.mjs';
import { createDevServer } from '../src/server.mjs';
import { isServerAddress } from '../src/owner.mjs';

let dev;
let port = 0;
/** @type {string[]} */
let listed = [];
const NONCE = '00112233445566778899aabbccddeeff';

before(async () => {
  const world = new World({ seed: 3, servers: 30, mods: 10 });
  listed = [...world.servers.values()].map(keyOf);
  // The owner clock stands still unless a test moves it: a second that passes on a busy machine
  // must not turn a claim into an owned server early.
  const start = Math.floor(Date.now() / 1000);
  dev = createDevServer({ world, owner: { checkSecs: 40, now: () => start } });
  port = await dev.listen(0, '127.0.0.1');
});
after(() => dev.close());

/**
 * @param {string} path @param {{method?: string, token?: string, body?: unknown}} [opts]
 * @returns {Promise<{status: number, headers: http.IncomingHttpHeaders, text: string}>}
 */
function request(path, opts = {}) {
  return new Promise((resolve, reject) => {
    /** @type {Record<string, string>} */
    const headers = {};
    if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
    const req = http.request({ host: '127.0.0.1', port, path, method: opts.method ?? 'GET', headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, headers: res.headers, text: Buffer.concat(chunks).toString('utf8') }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(opts.body === undefined ? undefined : typeof opts.body === 'string' ? opts.body : JSON.stringify(opts.body));
  });
}
const control = (/** @type {string} */ path, /** @type {any} */ body, method = 'POST') => request(`/_control/${path}`, { method, body });

/** Signs in as the browser would and answers the token of the link it is sent to. */
async function signIn(prefix = '') {
  const r = await request(`${prefix}/v1/owner/login?app=${NONCE}`);
  assert.equal(r.status, 302);
  const m = /^tarnwick:\/\/signed-in\/([0-9a-f]{64})\?app=(\w+)$/.exec(String(r.headers.location));
  assert.ok(m, `a sign-in link, got ${r.headers.location}`);
  assert.equal(m[2], NONCE);
  return m[1];
}

test('the login page sends the browser to a sign-in link with a fresh token and the nonce unchanged', async () => {
  const a = await signIn('/_s/login');
  const b = await signIn('/_s/login');
  assert.notEqual(a, b);
  for (const bad of ['', '?app=', '?app=abc%0D%0ASet-Cookie:x', `?app=${'a'.repeat(129)}`, '?app=a-b']) {
    const r = await request(`/v1/owner/login${bad}`);
    assert.equal(r.status, 400, bad);
    assert.equal(r.headers.location, undefined);
  }
});

test('claims wait for the clock, then are owned with counts; released ones are gone', async () => {
  const token = await signIn('/_s/claims');
  const me = await request('/_s/claims/v1/owner/me', { token });
  assert.equal(me.status, 200);
  assert.deepEqual({ ...JSON.parse(me.text), countsSince: 0 }, { code: null, pendingSecs: 172_800, checkSecs: 40, countsSince: 0, statsDays: 7, servers: [] });

  const keys = [listed[0], listed[1], '203.0.113.9:02302'];
  const claimed = await request('/_s/claims/v1/owner/claim', { method: 'POST', token, body: { servers: keys } });
  assert.equal(claimed.status, 200);
  const doc = JSON.parse(claimed.text);
  assert.match(doc.code, /^TWK-[A-Z2-9]{4}$/);
  assert.deepEqual(doc.servers.map((/** @type {any} */ s) => [s.key, s.status, s.stats]), keys.map((k) => [k, 'pending', null]));
  const desk = dev.owner;
  assert.ok(doc.servers[0].name.length > 0, 'a listed server has its name');
  assert.equal(doc.servers[2].name, '');

  await control('owner/clock', { advance: 39 });
  let now = JSON.parse((await request('/_s/claims/v1/owner/me', { token })).text);
  assert.ok(now.servers.every((/** @type {any} */ s) => s.status === 'pending'));
  await control('owner/clock', { advance: 1 });
  now = JSON.parse((await request('/_s/claims/v1/owner/me', { token })).text);
  for (const s of now.servers) {
    assert.equal(s.status, 'claimed');
    assert.equal(s.claimedAt, s.since + 40);
    assert.ok(s.stats.saw > 0 && s.stats.joined > 0);
  }
  assert.equal(now.code, doc.code, 'one code for the owner');
  assert.ok(desk.now() - now.countsSince < 7 * 86_400, 'counting began within the stats window');

  const released = await request(`/_s/claims/v1/owner/claim/${keys[2]}`, { method: 'DELETE', token });
  assert.equal(released.status, 200);
  assert.deepEqual(JSON.parse(released.text).servers.map((/** @type {any} */ s) => s.key), keys.slice(0, 2));

  // Claiming a server again keeps it as it is.
  const again = JSON.parse((await request('/_s/claims/v1/owner/claim', { method: 'POST', token, body: { servers: [keys[0]] } })).text);
  assert.equal(again.servers[0].status, 'claimed');
});

test('claims are checked: 1 to 50 server addresses', async () => {
  const token = await signIn('/_s/checks');
  const fifty = Array.from({ length: 50 }, (_, i) => `198.51.100.${i + 1}:27016`);
  const cases = [
    [{ servers: [] }, 400],
    [{ servers: [...fifty, '198.51.100.99:27016'] }, 400],
    [{ servers: ['1.2.3.4:0'] }, 400],
    [{ servers: ['010.0.0.1:2302'] }, 400],
    [{ servers: 'x' }, 400],
    ['not json', 400],
    [{ servers: fifty }, 200],
  ];
  for (const [body, status] of cases) {
    const r = await request('/_s/checks/v1/owner/claim', { method: 'POST', token, body });
    assert.equal(r.status, status, JSON.stringify(body).slice(0, 60));
  }
  assert.equal((await request('/_s/checks/v1/owner/claim/1.2.3.4', { method: 'DELETE', token })).status, 400);
});

test('each scenario has its own owner, and a new sign-in finds the same servers', async () => {
  const first = await signIn('/_s/alice');
  await request('/_s/alice/v1/owner/claim', { method: 'POST', token: first, body: { servers: [listed[3]] } });
  const second = await signIn('/_s/alice');
  const mine = JSON.parse((await request('/_s/alice/v1/owner/me', { token: second })).text);
  assert.deepEqual(mine.servers.map((/** @type {any} */ s) => s.key), [listed[3]]);
  const other = await signIn('/_s/bob');
  assert.deepEqual(JSON.parse((await request('/_s/bob/v1/owner/me', { token: other })).text).servers, []);
});

test('unknown, missing and logged-out tokens get 401; revoke ends every sign-in', async () => {
  const token = await signIn('/_s/out');
  for (const t of [undefined, 'f'.repeat(64), token.toUpperCase()]) {
    assert.equal((await request('/_s/out/v1/owner/me', { token: t })).status, 401, String(t));
  }
  assert.equal((await request('/_s/out/v1/owner/logout', { method: 'POST', token })).status, 204);
  assert.equal((await request('/_s/out/v1/owner/me', { token })).status, 401);
  assert.equal((await request('/_s/out/v1/owner/logout', { method: 'POST', token })).status, 401);

  const kept = await signIn('/_s/out');
  assert.equal((await request('/_s/out/v1/owner/me', { token: kept })).status, 200);
  await control('owner/revoke', {});
  assert.equal((await request('/_s/out/v1/owner/me', { token: kept })).status, 401);
});

test('faults of a scenario reach the owner endpoints; settings change at run time', async () => {
  const token = await signIn('/_s/faulty');
  await control('scenarios/faulty', { rules: [{ path: '/v1/owner/*', times: 1, respond: { status: 503 } }] }, 'PUT');
  assert.equal((await request('/_s/faulty/v1/owner/me', { token })).status, 503);
  assert.equal((await request('/_s/faulty/v1/owner/me', { token })).status, 200);

  assert.equal((await control('owner', { checkSecs: 5, pendingSecs: 86_400 }, 'PUT')).status, 200);
  const doc = JSON.parse((await request('/_s/faulty/v1/owner/me', { token })).text);
  assert.equal(doc.checkSecs, 5);
  assert.equal(doc.pendingSecs, 86_400);
  assert.equal((await control('owner', { checkSecs: -1 }, 'PUT')).status, 400);
  const seen = JSON.parse((await control('owner', undefined, 'GET')).text);
  assert.ok(seen.accounts.faulty);
  await control('owner', { checkSecs: 40, pendingSecs: 172_800 }, 'PUT');
});

test('server addresses as the claim calls take them', () => {
  const cases = [
    ['1.2.3.4:2302', true],
    ['1.2.3.4:02302', true],
    ['0.0.0.0:65535', true],
    ['010.0.0.1:2302', false],
    ['1.2.3.256:2302', false],
    ['1.2.3.4:65536', false],
    ['host:2302', false],
    ['[::1]:2302', false],
    ['1.2.3.4:2302 ', false],
    [42, false],
  ];
  for (const [key, ok] of cases) assert.equal(isServerAddress(key), ok, String(key));
});
