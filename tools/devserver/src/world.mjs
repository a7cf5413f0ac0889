// @ts-check
// The dev backend's world: a seeded, deterministic population of DayZ
// servers, a Workshop mod dictionary and a few owner profiles that change
// tick by tick (players come and go, servers restart, leave and appear, the
// dictionary grows). It produces the four list documents the interface reads:
// the snapshot (v2), the deltas (v3), the mod dictionary and the profiles.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { makeRng } from './rng.mjs';

export const FLAGS = Object.freeze({
  password: 1,
  firstPerson: 2,
  battleye: 4,
  external: 8,
  privateHive: 16,
  whitelist: 32,
  modded: 64,
  online: 128,
  live: 256,
  modsCut: 512,
  filePatching: 1024,
  dlc: 2048,
  modsUnknown: 4096,
  suspect: 8192,
});

// The default world only ever names documentation addresses (RFC 5737): the
// live-query side refuses them, so a dev world never sends real UDP traffic.
export const DOCUMENTATION_NETS = ['192.0.2', '198.51.100', '203.0.113'];

// Fixed "now" for the dictionary's dates, so a seed gives the same documents
// whatever day the server runs on. Only `at` follows the wall clock.
const DATA_EPOCH = 1767225600; // 2026-01-01T00:00:00Z

/** @type {ReadonlyArray<readonly [string, number]>} */
const MAPS = [
  ['chernarusplus', 40], ['enoch', 14], ['sakhal', 8], ['namalsk', 6], ['deerisle', 5],
  ['ChernarusPlus', 2], ['esseker', 2], ['banov', 2], ['takistanplus', 2], ['pripyat', 2],
  ['rostow', 1], ['alteria', 1], ['iztek', 1], ['nyheim', 1], ['valning', 1], ['badlands', 1],
  ['nasdara', 1], ['banovplus', 1], ['deadisle', 1], ['', 0.3],
];
/** @type {ReadonlyArray<readonly [string, number]>} */
const VERSIONS = [['1.26.159040', 60], ['1.26.159031', 15], ['1.25.158593', 8], ['1.27.160120', 5], ['', 1]];
/** @type {ReadonlyArray<readonly [string, number]>} */
const COUNTRIES = [
  ['DE', 20], ['US', 14], ['GB', 8], ['FR', 6], ['RU', 6], ['PL', 5], ['NL', 4], ['CA', 3], ['AU', 3],
  ['BR', 2], ['FI', 2], ['SE', 2], ['UA', 2], ['CZ', 2], ['JP', 1], ['SG', 1], ['ZA', 1], ['AE', 1],
  ['NA', 0.3], ['ME', 0.3], ['de', 0.5], [' gb ', 0.2], ['EU', 0.3], ['', 0.5],
];
const PREFIXES = ['[EU]', '[US]', '[DE]', '[UK]', '[RU]', '[AU]', '[PL]', '', '', ''];
const CORES = [
  'DayZ Underground', 'Dead Frontier', 'Last Light', 'Pine Hollow', 'Cold Harbor', 'Raven Rock',
  'Frostbite', 'Wolf Pack', "No Man's Land", 'Stalker Zone', 'Green Mountain', 'Ashen Coast',
  'Iron Valley', 'Survivor Haven', 'Black Market', 'Red Sky', 'Quiet Fields', 'Rust & Bone',
  "Hunter's Moon", 'Grim North', 'Сервер Выживание', 'Überleben Ost', '日本サーバー', 'Zona Morta ☠',
  'Brasil Sobrevivência',
];
const TAGS = [
  'PvE', 'PvP', 'Trader', 'Hardcore', 'Vanilla+', 'BaseBuilding', 'Loot x2', 'Loot x3', 'KOTH',
  'Airdrops', 'No KOS', 'RP', 'Helis', 'Cars', 'Raid weekends', 'Discord: dayz.example', 'Fresh wipe',
];
const MOD_NAMES = [
  'CF', 'Community-Online-Tools', 'Dabs Framework', 'DayZ-Expansion-Core', 'DayZ-Expansion-Vehicles',
  'DayZ-Expansion-Map-Assets', 'BuilderItems', 'MuchStuffPack', 'BaseBuildingPlus', 'Code Lock',
  'VPPAdminTools', 'Trader', 'SchanaModParty', 'Unlimited Stamina', 'Banking',
  "MMG - Mightys Military Gear", 'RaG_BaseItems', 'Airdrop-Upgraded', 'Breachingcharge',
  'DayZ Editor Loader', "Morty's Weapons", 'Snafu Weapons', 'GoreZ', 'Zens Sleep', 'TraderPlus',
  'Notes', 'Survivor Animations', 'PvZmoD Customisable Zombies', 'RedFalcon Flight System Heliz',
  'Мод Оружия', 'Winter Chernarus',
];
const MOD_WORDS_A = ['Tactical', 'Rusty', 'Arctic', 'Military', 'Civilian', 'Medical', 'Hunting', 'Soviet', 'Urban', 'Heavy'];
const MOD_WORDS_B = ['Gear', 'Weapons', 'Vehicles', 'Clothing', 'Buildings', 'Loot', 'Animals', 'Zombies', 'Tools', 'Food'];
const MAX_PLAYERS = [10, 20, 32, 40, 50, 60, 60, 60, 64, 80, 100, 127];
const COLORS = ['#e0a030', '#4fa3e0', '#c0392b', '#27ae60', '#8e44ad', '#f1c40f'];

/**
 * @typedef {{
 *   id: number, ip: string, gp: number, qp: number, name: string, map: string, ver: string,
 *   pl: number, max: number, q: number, f: number,
 *   tmBase: number, tmAt: number, etm: number, entm: number, cc: string, mods: number[],
 *   listed?: number,
 * }} Server
 * @typedef {{ id: number, name: string, size: number, subs: number, updated: number, trend: number }} Mod
 * @typedef {{
 *   seed?: number, servers?: number, mods?: number, startTick?: number, history?: number,
 *   now?: () => number, file?: string, layout?: any,
 * }} WorldOptions
 */

export const keyOf = (/** @type {{ip: string, qp: number}} */ s) => `${s.ip}:${s.qp}`;

const DAWN = 6 * 60;
const DUSK = 20 * 60;

/**
 * A DayZ server's clock: the in-game minute of the day (0 to under 1440) `seconds` of real time
 * after `minute`. By day it runs `etm` times real time (serverTimeAcceleration), by night `etm`
 * times `entm` (serverNightTimeAcceleration multiplies the day's speed); 0, the list's "not
 * given", counts as the game's default of 1. Night is before 06:00 and from 20:00.
 * @param {number} minute @param {number} seconds @param {number} etm @param {number} entm
 */
export function dayzClock(minute, seconds, etm, entm) {
  const day = (etm > 0 ? etm : 1) / 60; // in-game minutes per real second
  const night = day * (entm > 0 ? entm : 1);
  // A whole in-game day takes as long from any minute of it, so whole days are skipped.
  let left = seconds % ((DUSK - DAWN) / day + (1440 - DUSK + DAWN) / night);
  let m = ((minute % 1440) + 1440) % 1440;
  for (let stretch = 0; stretch < 4; stretch++) {
    const speed = m < DAWN || m >= DUSK ? night : day;
    const edge = m < DAWN ? DAWN : m < DUSK ? DUSK : 1440;
    if (left < (edge - m) / speed) return m + left * speed;
    left -= (edge - m) / speed;
    m = edge % 1440;
  }
  return m;
}

export class World {
  /** @param {WorldOptions} [opts] */
  constructor(opts = {}) {
    this.seed = opts.seed ?? 1;
    this.rng = makeRng(this.seed);
    this.now = opts.now ?? (() => Math.floor(Date.now() / 1000));
    this.history = opts.history ?? 60;
    this.restarts = 0;
    const layout = opts.layout ?? (opts.file ? JSON.parse(readFileSync(opts.file, 'utf8')) : undefined);
    // A client keeps its list across runs and trusts it while the boot id
    // holds, so another world (another seed, size or file) must never share one.
    this.worldId = createHash('sha256')
      .update(JSON.stringify([this.seed, opts.servers ?? null, opts.mods ?? null, layout ?? null]))
      .digest('hex')
      .slice(0, 8);
    this.boot = this.#bootName();
    this.tick = opts.startTick ?? 1000;
    this.at = this.now();
    /** @type {Mod[]} */
    this.mods = [];
    /** @type {Set<number>} */
    this.gone = new Set();
    this.dictVersion = 1;
    /** @type {Map<number, Server>} servers by id, in list order */
    this.servers = new Map();
    this.nextId = 1;
    this.nextSlot = 0;
    /** @type {Set<string>} */
    this.usedKeys = new Set();
    /** @type {string[]} */
    this.featured = [];
    /** @type {Record<string, string>} */
    this.themes = {};
    /** @type {any[]} */
    this.profiles = [];
    this.churn = true;
    /** @type {number | null} how far players stray from a supplied world's counts (null: no bound) */
    this.drift = null;
    /** @type {Map<number, any>} tick -> delta document */
    this.deltas = new Map();

    if (layout) this.#fromLayout(layout, opts);
    else this.#generate(opts.servers ?? 2500, opts.mods ?? 600);
    this.deltas.set(this.tick, this.#emptyDelta());
  }

  #bootName() {
    return `dev-${this.seed.toString(36)}-${this.worldId}-${this.restarts}`;
  }

  // ---- building the world ------------------------------------------------

  /** @param {number} serverCount @param {number} modCount */
  #generate(serverCount, modCount) {
    for (let k = 0; k < modCount; k++) this.mods.push(this.#newMod(k));
    for (let k = 0; k < modCount; k++) if (this.rng.chance(0.015)) this.gone.add(k);
    // Always some item that left the Workshop, so the interface's gone set has work.
    if (modCount >= 20 && !this.gone.size) this.gone.add(modCount - 1);
    for (let k = 0; k < serverCount; k++) this.#addServer(this.#newServer());
    this.#pickFeaturedAndProfiles();
  }

  /** A world a test supplies: fixed servers (any addresses), optional mods. */
  #fromLayout(/** @type {any} */ layout, /** @type {WorldOptions} */ opts) {
    this.churn = layout.churn === true;
    if (Number.isInteger(layout.drift) && layout.drift >= 0) this.drift = layout.drift;
    const layoutMods = Array.isArray(layout.mods) ? layout.mods : null;
    if (layoutMods) {
      layoutMods.forEach((/** @type {any} */ m, /** @type {number} */ k) => {
        const base = this.#newMod(k);
        this.mods.push({
          ...base,
          id: m.id,
          name: m.name ?? base.name,
          size: m.size ?? base.size,
          updated: m.updated ?? base.updated,
          subs: m.subs ?? base.subs,
        });
      });
    } else {
      for (let k = 0; k < (opts.mods ?? 50); k++) this.mods.push(this.#newMod(k));
    }
    const position = new Map(this.mods.map((m, k) => [m.id, k]));
    for (const s of layout.servers ?? []) {
      const base = this.#newServer();
      const mods = Array.isArray(s.mods)
        ? s.mods.map((/** @type {number} */ id) => position.get(id)).filter((/** @type {any} */ p) => p !== undefined)
        : base.mods;
      let f = s.f ?? base.f;
      f = mods.length ? f | FLAGS.modded : f & ~FLAGS.modded;
      const server = {
        ...base,
        ip: String(s.ip),
        gp: s.gp ?? 2302,
        qp: s.qp ?? 27016,
        name: s.name ?? base.name,
        map: s.map ?? base.map,
        ver: s.ver ?? base.ver,
        max: s.max ?? base.max,
        cc: s.cc ?? base.cc,
        f,
        mods,
        // The clock a supplied world gives: the minute of the day at its `tmAt`, and the speeds.
        tmBase: Number.isInteger(s.tm) && s.tm >= -1 && s.tm < 1440 ? s.tm : base.tmBase,
        tmAt: Number.isFinite(layout.tmAt) ? layout.tmAt : base.tmAt,
        etm: Number.isFinite(s.etm) ? s.etm : base.etm,
        entm: Number.isFinite(s.entm) ? s.entm : base.entm,
      };
      if (Number.isInteger(s.pl) && s.pl >= 0) {
        server.pl = server.listed = Math.min(s.pl, server.max);
        server.q = 0;
      }
      server.pl = Math.min(server.pl, server.max);
      this.#addServer(server);
    }
    if (Array.isArray(layout.featured)) this.featured = layout.featured.map(String);
    else this.#pickFeaturedAndProfiles();
  }

  /** @param {number} k @returns {Mod} */
  #newMod(k) {
    const r = this.rng;
    const name =
      k < MOD_NAMES.length ? MOD_NAMES[k] : `${r.pick(MOD_WORDS_A)} ${r.pick(MOD_WORDS_B)} ${r.pick(['Pack', 'Mod', 'Plus', 'Redux', 'Core'])} ${k}`;
    let id;
    do id = r.int(1_500_000_000, 3_600_000_000);
    while (this.mods.some((m) => m.id === id));
    const popular = 1 / (1 + k / 8);
    return {
      id,
      name,
      size: Math.round(Math.exp(Math.log(50_000) + r.next() * (Math.log(6e9) - Math.log(50_000)))),
      subs: Math.round(10 + popular * r.next() * 2_000_000),
      updated: DATA_EPOCH - r.int(0, 900 * 86400),
      trend: Math.round((r.next() - 0.1) * popular * 3000),
    };
  }

  /** @returns {Server} */
  #newServer() {
    const r = this.rng;
    const { ip, gp, qp } = this.#nextAddress();
    const firstPerson = r.chance(0.15);
    const online = r.chance(0.95);
    const modded = this.mods.length > 0 && r.chance(0.6);
    const mods = modded ? this.#pickMods() : [];
    let f = 0;
    if (r.chance(0.08)) f |= FLAGS.password;
    if (firstPerson) f |= FLAGS.firstPerson;
    if (r.chance(0.9)) f |= FLAGS.battleye;
    if (r.chance(0.02)) f |= FLAGS.external;
    if (r.chance(0.4)) f |= FLAGS.privateHive;
    if (r.chance(0.03)) f |= FLAGS.whitelist;
    if (modded || r.chance(0.02)) f |= FLAGS.modded;
    if (online) f |= FLAGS.online;
    if (mods.length > 40) f |= FLAGS.modsCut;
    if (r.chance(0.01)) f |= FLAGS.filePatching;
    if (r.chance(0.1)) f |= FLAGS.dlc;
    if ((f & FLAGS.modded) && mods.length === 0) f |= FLAGS.modsUnknown;
    if (r.chance(0.02)) f |= FLAGS.suspect;
    const max = r.pick(MAX_PLAYERS);
    const pl = online ? Math.min(max, Math.floor(max * r.next() * r.next() * 1.6)) : 0;
    const tags = [firstPerson ? '1PP' : '3PP', r.pick(TAGS), r.pick(TAGS)];
    let name = [r.pick(PREFIXES), r.pick(CORES), '|', tags.join(' | ')].filter(Boolean).join(' ');
    if (r.chance(0.005)) while (name.length <= 220) name += ` | ${r.pick(TAGS)}`;
    return {
      id: 0,
      ip,
      gp,
      qp,
      name,
      map: r.weighted(MAPS),
      ver: r.weighted(VERSIONS),
      pl,
      max,
      q: online && pl === max ? r.int(0, 12) : 0,
      f,
      tmBase: r.chance(0.03) ? -1 : r.int(0, 1439),
      tmAt: this.at,
      etm: r.pick([0, 1, 1, 2, 4, 4, 6, 8, 12, 1.5]),
      entm: r.pick([0, 1, 4, 8, 16, 24, 32]),
      cc: r.weighted(COUNTRIES),
      mods,
    };
  }

  #pickMods() {
    const r = this.rng;
    const n = this.mods.length;
    const count = Math.min(n, r.weighted([[1, 3], [3, 4], [6, 4], [12, 3], [25, 2], [45, 1]]) + r.int(0, 2));
    /** @type {Set<number>} */
    const chosen = new Set();
    if (r.chance(0.7)) chosen.add(0);
    while (chosen.size < count) chosen.add(Math.floor(r.next() * r.next() * n));
    return [...chosen];
  }

  #nextAddress() {
    const hosts = DOCUMENTATION_NETS.length * 254;
    for (;;) {
      const slot = this.nextSlot++;
      const host = slot % hosts;
      const instance = Math.floor(slot / hosts);
      const ip = `${DOCUMENTATION_NETS[host % DOCUMENTATION_NETS.length]}.${1 + Math.floor(host / DOCUMENTATION_NETS.length)}`;
      const gp = 2302 + 100 * instance;
      const qp = 27016 + 10 * instance;
      if (!this.usedKeys.has(`${ip}:${qp}`)) return { ip, gp, qp };
    }
  }

  /** @param {Server} s */
  #addServer(s) {
    s.id = this.nextId++;
    this.servers.set(s.id, s);
    this.usedKeys.add(keyOf(s));
    return s;
  }

  #pickFeaturedAndProfiles() {
    const r = this.rng;
    const list = [...this.servers.values()].filter((s) => s.f & FLAGS.online);
    if (!list.length) return;
    const featured = new Set();
    while (featured.size < Math.min(6, list.length)) featured.add(r.pick(list));
    this.featured = [...featured].map(keyOf);
    for (const key of this.featured.slice(0, 3)) this.themes[key] = r.pick(['chernarus', 'livonia', 'sakhal', 'namalsk', 'badlands']);
    const owners = Math.min(5, Math.max(1, Math.floor(list.length / 10)));
    for (let k = 0; k < owners; k++) {
      const servers = new Set();
      const want = r.int(1, 3);
      while (servers.size < Math.min(want, list.length)) servers.add(keyOf(r.pick(list)));
      const showcase = Array.from({ length: r.int(0, 8) }, (_, j) => `show-${k + 1}-${j + 1}.svg`);
      this.profiles.push({
        id: `owner-${k + 1}`,
        name: `${r.pick(CORES)} Team`,
        tagline: r.pick(['Fresh wipe every month', 'Friendly admins, active events', 'Hardcore survival since 2019', '']),
        color: COLORS[k % COLORS.length],
        logo: `logo-${k + 1}.svg`,
        banner: `banner-${k + 1}.svg`,
        art: r.chance(0.7) ? `art-${k + 1}.svg` : '',
        showcase,
        // Captions may be shorter than the showcase and hold nulls.
        captions: showcase.slice(0, Math.max(0, showcase.length - 1)).map((_, j) =>
          j % 3 === 2 ? null : { title: `Shot ${j + 1}`, ...(j % 2 ? {} : { text: 'From the last event' }) },
        ),
        links: {
          discord: `https://discord.example/${k + 1}`,
          ...(r.chance(0.6) ? { website: `https://owner${k + 1}.example` } : {}),
          ...(r.chance(0.5) ? { rules: `https://owner${k + 1}.example/rules` } : {}),
        },
        servers: [...servers],
      });
    }
    // An entry without `servers` is dropped by the interface; keep one around.
    this.profiles.push({ id: 'owner-unclaimed', name: 'Nobody yet', color: '#888888' });
  }

  // ---- time ------------------------------------------------------------------

  /** In-game minutes of a server at `at` (Unix seconds), -1 when it gives none. */
  minutesAt(/** @type {Server} */ s, /** @type {number} */ at) {
    if (s.tmBase < 0) return -1;
    return Math.floor(dayzClock(s.tmBase, Math.max(0, at - s.tmAt), s.etm, s.entm)) % 1440;
  }

  /**
   * A server of a supplied world with a drift stays up with its slots, its players within the
   * drift of its listed count, as the game servers that answer for it do (tools/demo_world):
   * its count and the drift then, else null.
   * @param {Server} s @returns {{ listed: number, drift: number } | null}
   */
  #steady(s) {
    return this.drift === null || s.listed === undefined ? null : { listed: s.listed, drift: this.drift };
  }

  /** Moves the world on by one tick and keeps the delta that describes it. */
  step() {
    const r = this.rng;
    const at = Math.max(this.at, this.now());
    /** @type {Map<number, Server>} */ const changed = new Map();
    /** @type {Set<number>} */ const timed = new Set();
    /** @type {number[]} */ const removed = [];
    /** @type {Map<number, Server>} */ const added = new Map();
    /** @type {{i: number[], id: number[], name: string[], size: number[], gone: number[]}} */
    const md = { i: [], id: [], name: [], size: [], gone: [] };

    const all = [...this.servers.values()];
    const n = all.length;
    if (n) {
      const moves = Math.max(1, Math.round(n * 0.08));
      for (let k = 0; k < moves; k++) {
        const s = r.pick(all);
        if (!(s.f & FLAGS.online)) continue;
        let pl = s.pl + r.int(-4, 5);
        const steady = this.#steady(s);
        if (steady) pl = Math.max(steady.listed - steady.drift, Math.min(steady.listed + steady.drift, pl));
        s.pl = Math.max(0, Math.min(s.max, pl));
        s.q = s.pl === s.max ? r.int(0, 12) : 0;
        changed.set(s.id, s);
      }
      for (let k = 0; k < Math.max(1, Math.round(n * 0.003)); k++) {
        const s = r.pick(all);
        if (!r.chance(0.5) || this.#steady(s)) continue;
        s.f ^= FLAGS.online;
        if (!(s.f & FLAGS.online)) s.pl = s.q = 0;
        changed.set(s.id, s);
      }
      for (let k = 0; k < Math.max(1, Math.round(n * 0.005)); k++) {
        const s = r.pick(all);
        // (A steady server's game server keeps its clock, and so does the list.)
        if (!r.chance(0.4) || s.tmBase < 0 || this.#steady(s)) continue;
        s.tmBase = r.int(0, 1439);
        s.tmAt = at;
        timed.add(s.id);
      }
      if (r.chance(0.05)) {
        const s = r.pick(all);
        if (!this.#steady(s)) s.max = r.pick(MAX_PLAYERS);
        s.pl = Math.min(s.pl, s.max);
        changed.set(s.id, s);
      }
    }

    if (this.churn && n) {
      const rate = Math.max(0.3, n / 2000);
      if (r.chance(Math.min(0.9, rate))) {
        const s = r.pick(all);
        this.servers.delete(s.id);
        this.usedKeys.delete(keyOf(s));
        changed.delete(s.id);
        timed.delete(s.id);
        removed.push(s.id);
      }
      if (r.chance(Math.min(0.9, rate))) {
        const s = this.#addServer(this.#newServer());
        s.tmAt = at;
        added.set(s.id, s);
      }
      if (r.chance(0.2) && this.servers.size) {
        const s = r.pick([...this.servers.values()]);
        s.name = `${s.name.replace(/ \| (Fresh wipe|New map)$/, '')} | ${r.pick(['Fresh wipe', 'New map'])}`;
        if (r.chance(0.3)) s.mods = this.#pickMods();
        if (s.mods.length) s.f |= FLAGS.modded;
        added.set(s.id, s);
      }
      if (r.chance(0.04) && this.servers.size) {
        // A server that moved to another machine keeps its id but not its key.
        const s = r.pick([...this.servers.values()]);
        this.usedKeys.delete(keyOf(s));
        Object.assign(s, this.#nextAddress());
        this.usedKeys.add(keyOf(s));
        added.set(s.id, s);
      }
    }

    // A supplied world without churn keeps its dictionary too: its mods are
    // the ones the other fakes of that world install under those names.
    const dictChurn = this.churn && this.mods.length > 0;
    if (dictChurn && this.tick % 6 === 0) {
      for (let k = r.int(1, 2); k > 0; k--) {
        const p = this.mods.length;
        this.mods.push(this.#newMod(p));
        this.#noteMod(md, p);
      }
    }
    if (dictChurn && this.tick % 15 === 0) {
      const p = r.int(0, this.mods.length - 1);
      this.mods[p] = { ...this.mods[p], name: `${this.mods[p].name.replace(/ v\d+$/, '')} v${this.tick}` };
      this.#noteMod(md, p);
    }
    if (dictChurn && this.tick % 25 === 0) {
      const p = r.int(0, this.mods.length - 1);
      if (this.gone.has(p)) this.gone.delete(p);
      else this.gone.add(p);
      this.#noteMod(md, p);
    }
    if (md.i.length) this.dictVersion++;

    this.tick++;
    this.at = at;
    /** @type {any} */
    const delta = {
      v: 3,
      tick: this.tick,
      at,
      boot: this.boot,
      modsVer: this.dictVersion,
      i: [...changed.keys()],
      pl: [...changed.values()].map((s) => s.pl),
      q: [...changed.values()].map((s) => s.q),
      max: [...changed.values()].map((s) => s.max),
      f: [...changed.values()].map((s) => s.f),
    };
    if (timed.size) {
      delta.ti = [...timed];
      delta.tm = [...timed].map((id) => this.minutesAt(/** @type {Server} */ (this.servers.get(id)), at));
    }
    if (removed.length) delta.rm = removed;
    if (added.size) delta.add = this.#columns([...added.values()], at, true);
    if (md.i.length) {
      for (const p of md.i) if (this.gone.has(p)) md.gone.push(p);
      delta.md = md;
    }
    this.deltas.set(this.tick, delta);
    for (const t of this.deltas.keys()) if (t <= this.tick - this.history) this.deltas.delete(t);
    return delta;
  }

  /** @param {{i: number[], id: number[], name: string[], size: number[]}} md @param {number} p */
  #noteMod(md, p) {
    const at = md.i.indexOf(p);
    const m = this.mods[p];
    if (at >= 0) {
      md.id[at] = m.id;
      md.name[at] = m.name;
      md.size[at] = m.size;
      return;
    }
    md.i.push(p);
    md.id.push(m.id);
    md.name.push(m.name);
    md.size.push(m.size);
  }

  /** A restart of the backend: a new `boot`, and the old deltas are gone. */
  restart() {
    this.restarts++;
    this.boot = this.#bootName();
    this.deltas.clear();
    this.deltas.set(this.tick, this.#emptyDelta());
  }

  #emptyDelta() {
    return { v: 3, tick: this.tick, at: this.at, boot: this.boot, modsVer: this.dictVersion, i: [], pl: [], q: [], max: [], f: [] };
  }

  // ---- documents ---------------------------------------------------------------

  /**
   * Server columns. The snapshot names maps and versions by index into its
   * tables; a delta's `add` carries the texts themselves.
   * @param {Server[]} list @param {number} at @param {boolean} texts
   * @param {Map<string, number>} [mapIndex] @param {Map<string, number>} [verIndex]
   */
  #columns(list, at, texts, mapIndex, verIndex) {
    return {
      id: list.map((s) => s.id),
      ip: list.map((s) => s.ip),
      gp: list.map((s) => s.gp),
      qp: list.map((s) => s.qp),
      name: list.map((s) => s.name),
      map: list.map((s) => (texts ? s.map : mapIndex?.get(s.map) ?? -1)),
      ver: list.map((s) => (texts ? s.ver : s.ver === '' ? -1 : verIndex?.get(s.ver) ?? -1)),
      pl: list.map((s) => s.pl),
      max: list.map((s) => s.max),
      q: list.map((s) => s.q),
      f: list.map((s) => s.f),
      tm: list.map((s) => this.minutesAt(s, at)),
      etm: list.map((s) => s.etm),
      entm: list.map((s) => s.entm),
      cc: list.map((s) => s.cc),
      mods: list.map((s) => s.mods),
    };
  }

  snapshot() {
    const list = [...this.servers.values()];
    const maps = [...new Set(list.map((s) => s.map))];
    const vers = [...new Set(list.map((s) => s.ver).filter((v) => v !== ''))];
    return {
      v: 2,
      tick: this.tick,
      at: this.at,
      boot: this.boot,
      maps,
      vers,
      modsVer: this.dictVersion,
      featured: this.featured,
      themes: this.themes,
      s: this.#columns(list, this.at, false, new Map(maps.map((m, k) => [m, k])), new Map(vers.map((v, k) => [v, k]))),
    };
  }

  dictionary() {
    return {
      v: this.dictVersion,
      id: this.mods.map((m) => m.id),
      name: this.mods.map((m) => m.name),
      size: this.mods.map((m) => m.size),
      subs: this.mods.map((m) => m.subs),
      updated: this.mods.map((m) => m.updated),
      trend: this.mods.map((m) => m.trend),
      trendDays: 7,
      gone: [...this.gone].sort((a, b) => a - b),
    };
  }

  /**
   * The delta that brought the list to tick `t`.
   * @returns {{doc: any} | {gone: true} | {future: true}}
   */
  delta(/** @type {number} */ t) {
    const doc = this.deltas.get(t);
    if (doc) return { doc };
    return t > this.tick ? { future: true } : { gone: true };
  }

  ownerProfiles() {
    return { profiles: this.profiles };
  }
}
