// @ts-check
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { World, FLAGS, DOCUMENTATION_NETS, keyOf } from '../src/world.mjs';

const fixedClock = () => {
  let t = 1_800_000_000;
  return () => (t += 10);
};

/** Rows of a snapshot by server id, with map and version as texts. */
function rowsOf(/** @type {any} */ snap) {
  const s = snap.s;
  const rows = new Map();
  s.ip.forEach((/** @type {string} */ ip, /** @type {number} */ r) => {
    rows.set(s.id[r], {
      key: `${ip}:${s.qp[r]}`, gp: s.gp[r], name: s.name[r], map: snap.maps[s.map[r]] ?? '',
      ver: snap.vers[s.ver[r]] ?? '', pl: s.pl[r], max: s.max[r], q: s.q[r], f: s.f[r], cc: s.cc[r], mods: s.mods[r],
    });
  });
  return rows;
}

/** The interface's way of moving rows on by one delta, reduced to what the documents carry. */
function applyDelta(/** @type {Map<number, any>} */ rows, /** @type {any} */ d) {
  for (const id of d.rm ?? []) rows.delete(id);
  const a = d.add;
  if (a) a.id.forEach((/** @type {number} */ id, /** @type {number} */ r) => {
    rows.set(id, { key: `${a.ip[r]}:${a.qp[r]}`, gp: a.gp[r], name: a.name[r], map: a.map[r], ver: a.ver[r], pl: a.pl[r], max: a.max[r], q: a.q[r], f: a.f[r], cc: a.cc[r], mods: a.mods[r] });
  });
  d.i.forEach((/** @type {number} */ id, /** @type {number} */ j) => {
    const row = rows.get(id);
    if (!row) return;
    row.pl = d.pl[j];
    row.q = d.q[j];
    if (d.max[j] > 0) row.max = d.max[j];
    row.f = d.f[j];
  });
}

test('a seed gives the same documents every time', () => {
  const a = new World({ seed: 7, servers: 300, mods: 80, now: fixedClock() });
  const b = new World({ seed: 7, servers: 300, mods: 80, now: fixedClock() });
  for (let k = 0; k < 20; k++) assert.deepEqual(a.step(), b.step());
  assert.deepEqual(a.snapshot(), b.snapshot());
  assert.deepEqual(a.dictionary(), b.dictionary());
  assert.deepEqual(a.ownerProfiles(), b.ownerProfiles());
  const c = new World({ seed: 8, servers: 300, mods: 80, now: fixedClock() });
  assert.notDeepEqual(c.snapshot().s.name, a.snapshot().s.name);
});

test('every delta carries the list from the previous snapshot to the next one', () => {
  const world = new World({ seed: 3, servers: 400, mods: 60, now: fixedClock() });
  let rows = rowsOf(world.snapshot());
  let dict = world.dictionary();
  let sawAdd = false, sawRemove = false, sawMove = false, sawMd = false;
  for (let k = 0; k < 150; k++) {
    const before = world.tick;
    const d = world.step();
    assert.equal(d.tick, before + 1);
    assert.equal(d.v, 3);
    for (const col of ['pl', 'q', 'max', 'f']) assert.equal(d[col].length, d.i.length);
    if (d.ti) assert.equal(d.tm.length, d.ti.length);
    if (d.add) {
      sawAdd = true;
      for (const col of ['ip', 'gp', 'qp', 'name', 'map', 'ver', 'pl', 'max']) assert.equal(d.add[col].length, d.add.id.length);
      for (const mods of d.add.mods) for (const p of mods) assert.ok(p < world.mods.length);
      d.add.id.forEach((/** @type {number} */ id, /** @type {number} */ r) => {
        const old = rows.get(id);
        if (old && old.key !== `${d.add.ip[r]}:${d.add.qp[r]}`) sawMove = true;
      });
    }
    if (d.rm) sawRemove = true;
    applyDelta(rows, d);
    assert.deepEqual(rows, rowsOf(world.snapshot()), `tick ${d.tick}`);
    if (d.md) {
      sawMd = true;
      // Positions are rewritten or appended one after the other, never skipped.
      let n = dict.id.length;
      for (const p of d.md.i) {
        assert.ok(p <= n);
        if (p === n) n++;
      }
      assert.equal(d.modsVer, dict.v + 1);
      dict = world.dictionary();
      assert.equal(n, dict.id.length);
    }
  }
  assert.deepEqual({ sawAdd, sawRemove, sawMove, sawMd }, { sawAdd: true, sawRemove: true, sawMove: true, sawMd: true }, 'the world should come and go, move and grow its dictionary');
});

test('the default world lists only documentation addresses with distinct keys', () => {
  const world = new World({ seed: 1, servers: 3000, mods: 100 });
  for (let k = 0; k < 30; k++) world.step();
  const snap = world.snapshot();
  const keys = new Set();
  snap.s.ip.forEach((/** @type {string} */ ip, /** @type {number} */ r) => {
    assert.ok(DOCUMENTATION_NETS.some((net) => ip.startsWith(`${net}.`)), ip);
    const key = `${ip}:${snap.s.qp[r]}`;
    assert.ok(!keys.has(key), `duplicate ${key}`);
    keys.add(key);
    assert.ok(snap.s.pl[r] <= snap.s.max[r]);
    assert.ok(snap.s.tm[r] >= -1 && snap.s.tm[r] < 1440);
    assert.equal((snap.s.f[r] & FLAGS.live), 0, 'live is the interface\'s own flag');
  });
});

test('the documents exercise every part of the format', () => {
  const world = new World({ seed: 1, servers: 2500, mods: 300 });
  const snap = world.snapshot();
  const flags = snap.s.f.reduce((/** @type {number} */ all, /** @type {number} */ f) => all | f, 0);
  for (const [name, bit] of Object.entries(FLAGS)) if (name !== 'live') assert.ok(flags & bit, `flag ${name}`);
  assert.ok(snap.s.ver.includes(-1), 'a server without a known version');
  assert.ok(snap.s.tm.includes(-1), 'a server without a clock');
  assert.ok(snap.s.name.some((/** @type {string} */ n) => n.length > 200), 'a name longer than the interface keeps');
  assert.ok(snap.maps.includes('ChernarusPlus') && snap.maps.includes(''), 'map names to lower-case and an empty one');
  assert.ok(snap.s.cc.includes('') && snap.s.cc.includes('de'), 'missing and lower-case countries');
  assert.equal(snap.featured.length, 6);
  assert.ok(Object.keys(snap.themes).length > 0);
  const dict = world.dictionary();
  for (const col of ['name', 'size', 'subs', 'updated', 'trend']) assert.equal(dict[col].length, dict.id.length);
  assert.ok(dict.trend.some((/** @type {number} */ t) => t < 0));
  assert.ok(dict.gone.length > 0);
  const profiles = world.ownerProfiles().profiles;
  assert.ok(profiles.some((/** @type {any} */ p) => !Array.isArray(p.servers)), 'a profile the interface drops');
  assert.ok(profiles.some((/** @type {any} */ p) => Array.isArray(p.captions) && p.captions.length < p.showcase.length));
});

test('a supplied world keeps its servers and maps their mods by Workshop id', () => {
  const world = new World({
    layout: {
      servers: [
        { ip: '8.8.4.4', gp: 2302, qp: 27016, name: 'Test One', map: 'enoch', mods: [111, 333] },
        { ip: '1.1.1.1', gp: 2402, qp: 27017, name: 'Test Two', mods: [] },
      ],
      mods: [{ id: 111, name: 'A' }, { id: 222, name: 'B' }, { id: 333, name: 'C' }],
    },
    now: fixedClock(),
  });
  for (let k = 0; k < 40; k++) world.step();
  const snap = world.snapshot();
  assert.deepEqual([...world.servers.values()].map(keyOf), ['8.8.4.4:27016', '1.1.1.1:27017']);
  assert.deepEqual(snap.s.mods, [[0, 2], []]);
  assert.ok(snap.s.f[0] & FLAGS.modded);
  assert.equal(snap.s.f[1] & FLAGS.modded, 0);
});

test('a supplied world lists its player counts; with a drift they stay that close, a few players a tick', () => {
  const listed = [0, 3, 30, 58, 60, 12, 45, 7];
  const servers = listed.map((pl, k) => ({ ip: `8.8.4.${k}`, max: 60, pl, f: FLAGS.online }));
  const world = new World({ layout: { servers, drift: 3 }, now: fixedClock() });
  assert.deepEqual(world.snapshot().s.pl, listed);
  assert.deepEqual(world.snapshot().s.q, listed.map(() => 0));
  let before = listed;
  const farthest = listed.map(() => 0);
  for (let k = 0; k < 400; k++) {
    world.step();
    const { pl, max, f } = world.snapshot().s;
    // Up, with their slots, as the game servers that answer for them are.
    assert.ok(f.every((/** @type {number} */ x) => x & FLAGS.online));
    assert.deepEqual(max, listed.map(() => 60));
    pl.forEach((/** @type {number} */ n, /** @type {number} */ i) => {
      assert.ok(Math.abs(n - before[i]) <= 5, `a jump from ${before[i]} to ${n}`);
      farthest[i] = Math.max(farthest[i], Math.abs(n - listed[i]));
    });
    before = pl;
  }
  assert.ok(farthest.every((d) => d <= 3), `as far as ${farthest} from the listed counts`);
  assert.ok(farthest.some((d) => d > 0), 'the counts move');

  // Without a drift they wander freely.
  const free = new World({ layout: { servers }, now: fixedClock() });
  for (let k = 0; k < 400; k++) free.step();
  assert.ok(free.snapshot().s.pl.some((/** @type {number} */ n, /** @type {number} */ i) => Math.abs(n - listed[i]) > 3));
});

test('a supplied world without churn keeps its dictionary as given, tick after tick', () => {
  const mods = [{ id: 111, name: 'A', size: 5000, updated: 1735000000, subs: 42 }, { id: 222, name: 'B' }];
  const world = new World({ layout: { servers: [{ ip: '8.8.4.4', mods: [111] }], mods }, now: fixedClock() });
  const before = world.dictionary();
  for (let k = 0; k < 80; k++) assert.equal(world.step().md, undefined);
  assert.deepEqual(world.dictionary(), before);
  assert.deepEqual([before.id, before.name, before.size[0], before.updated[0], before.subs[0]],
    [[111, 222], ['A', 'B'], 5000, 1735000000, 42]);
});

test("a supplied world's clocks run as DayZ's do: the day's speed, by night that times the night factor", () => {
  const T = 1_800_000_000;
  let now = T;
  const servers = [
    { ip: '8.8.4.1', tm: 1190, etm: 4, entm: 8, pl: 5, f: FLAGS.online },
    { ip: '8.8.4.2', tm: 350, etm: 4, entm: 8, pl: 5, f: FLAGS.online },
    { ip: '8.8.4.3', tm: 720, etm: 0, entm: 0, pl: 5, f: FLAGS.online },
    { ip: '8.8.4.4', tm: -1, etm: 4, entm: 8, pl: 5, f: FLAGS.online },
  ];
  // The clocks held at T, the world read later.
  const world = new World({ layout: { servers, drift: 3, tmAt: T - 60 }, now: () => now });
  // 60 s: 19:50 runs 4 minutes by day; 05:50 runs its 10 night minutes in 18.75 s, then 2.75 by day.
  assert.deepEqual(world.snapshot().s.tm, [1194, 362, 721, -1]);
  assert.deepEqual(world.snapshot().s.etm, [4, 4, 0, 4]);
  assert.deepEqual(world.snapshot().s.entm, [8, 8, 0, 8]);
  // Two more minutes: 19:54 reaches dusk after 90 s, then 30 s at 32 a minute.
  now = T + 120;
  world.step();
  assert.deepEqual(world.snapshot().s.tm, [1216, 370, 723, -1]);
  // A whole in-game day (14 hours by day at 4, 10 by night at 32) later, the same minutes; a
  // year on, the clock still agrees with a day's worth of the same run.
  const wholeDay = (840 / 4 + 600 / 32) * 60;
  now = T + 120 + wholeDay;
  world.step();
  assert.deepEqual(world.snapshot().s.tm, [1216, 370, 723 + wholeDay / 60, -1].map((m) => (m < 0 ? m : Math.floor(m) % 1440)));
  // Their game servers keep their clocks (no restart brings another time).
  for (let k = 0; k < 400; k++) assert.equal(world.step().ti, undefined);
});

test('each world has boot ids of its own, the same world the same ones on every start', () => {
  const servers = [{ ip: '10.0.0.1', gp: 2302, qp: 27016 }];
  const boots = [
    new World({ seed: 1, servers: 50, mods: 10 }),
    new World({ seed: 2, servers: 50, mods: 10 }),
    new World({ seed: 1, servers: 51, mods: 10 }),
    new World({ seed: 1, servers: 50, mods: 11 }),
    new World({ seed: 1, layout: { servers } }),
    new World({ seed: 1, layout: { servers, churn: true } }),
    new World({ seed: 1, layout: { servers: [{ ...servers[0], name: 'Other' }] } }),
  ].map((w) => w.boot);
  assert.equal(new Set(boots).size, boots.length, boots.join(' '));
  // Both worlds start at the same tick, so without this a client would take
  // the other world's snapshot tag and deltas for its own.
  assert.equal(new World({ seed: 1, servers: 50, mods: 10 }).boot, boots[0]);
  assert.equal(new World({ seed: 1, layout: { servers } }).boot, boots[4]);
  const world = new World({ seed: 1, servers: 50, mods: 10 });
  world.restart();
  assert.ok(!boots.includes(world.boot));
});

test('old ticks are gone, future ones are not there yet, a restart forgets all', () => {
  const world = new World({ seed: 2, servers: 50, mods: 10, history: 5, now: fixedClock() });
  const first = world.tick;
  for (let k = 0; k < 8; k++) world.step();
  assert.ok('gone' in world.delta(first + 2));
  assert.ok('doc' in world.delta(world.tick - 4));
  assert.ok('future' in world.delta(world.tick + 1));
  const boot = world.boot;
  world.restart();
  assert.notEqual(world.boot, boot);
  assert.ok('gone' in world.delta(world.tick - 1));
  assert.deepEqual(/** @type {any} */ (world.delta(world.tick)).doc.i, []);
});
