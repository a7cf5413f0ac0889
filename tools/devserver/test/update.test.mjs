// @ts-check
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { World } from '../src/world.mjs';
import { createDevServer } from '../src/server.mjs';

/** @type {ReturnType<typeof createDevServer>} */
let dev;
let origin = '';

before(async () => {
  dev = createDevServer({ world: new World({ seed: 5, servers: 10, mods: 5 }) });
  origin = `http://127.0.0.1:${await dev.listen(0, '127.0.0.1')}`;
});
after(() => dev.close());

test('the release manifest answers "no newer version" unless a scenario serves a release', async () => {
  const plain = await fetch(`${origin}/v1/update/latest.json`);
  assert.equal(plain.status, 204);
  assert.equal((await plain.arrayBuffer()).byteLength, 0);

  const payload = Buffer.from([0, 1, 2, 255, 128, 10]);
  const manifest = { version: '9.0.0', platforms: { 'linux-x86_64': { url: `${origin}/_s/rel/v1/update/files/r.tar`, signature: 'c2ln' } } };
  await fetch(`${origin}/_control/scenarios/rel`, {
    method: 'PUT',
    body: JSON.stringify({ rules: [
      { path: '/v1/update/latest.json', respond: { json: manifest } },
      { path: '/v1/update/files/r.tar', respond: { base64: payload.toString('base64') } },
    ] }),
  });
  const offered = await fetch(`${origin}/_s/rel/v1/update/latest.json`);
  assert.equal(offered.status, 200);
  assert.deepEqual(await offered.json(), manifest);
  const file = await fetch(manifest.platforms['linux-x86_64'].url);
  assert.equal(file.headers.get('content-type'), 'application/octet-stream');
  assert.deepEqual(Buffer.from(await file.arrayBuffer()), payload);
});
