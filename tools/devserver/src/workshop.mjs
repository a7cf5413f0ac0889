// @ts-check
// Workshop items: the backend's details document for the Browse Workshop
// page, and a local stand-in for the Steam Web API's GetPublishedFileDetails
// (the program's Steam Web API address points here in development and
// tests). Both answer from the world's mod dictionary; ids it doesn't hold
// are left out of the document and answered with result 9 by the Web API,
// as Steam does for an item that isn't there.

const MAX_ITEMS = 60;
const MAX_DETAILS = 100;
const DETAILS_PATH = /^\/ISteamRemoteStorage\/GetPublishedFileDetails\/v1\/?$/;
const TAGS = ['Mod', 'Weapons', 'Vehicles', 'Clothing', 'Map', 'Framework', 'Server'];
const DAY_SECS = 86_400;

/** @param {import('./world.mjs').World} world */
function byId(world) {
  /** @type {Map<number, {mod: any, index: number}>} */
  const found = new Map();
  world.mods.forEach((mod, index) => found.set(mod.id, { mod, index }));
  return found;
}

/**
 * The content manifest id of a mod's current version: 5 * 10^18 plus its
 * update time, the rule by which the simulated Steam (libs/vestrel-steam)
 * names what it installs, so a mod it has just downloaded is current here.
 * @param {any} mod
 */
export function contentManifest(mod) {
  return (5_000_000_000_000_000_000n + BigInt(mod.updated)).toString();
}

/**
 * Two tags of a mod, as a Workshop item carries each of its tags once: the
 * second is the next of the list when the two picks meet.
 * @param {any} mod
 */
export function itemTags(mod) {
  const first = mod.id % TAGS.length;
  let second = Math.floor(mod.id / 8) % TAGS.length;
  if (second === first) second = (second + 1) % TAGS.length;
  return [TAGS[first], TAGS[second]];
}

/** @param {any} mod @param {number} index @param {import('./world.mjs').World} world */
function itemDoc(mod, index, world) {
  return {
    id: mod.id,
    title: mod.name,
    preview: '',
    desc: `${mod.name}: a Workshop mod of the dev backend's world.`,
    tags: itemTags(mod),
    created: mod.updated - 200 * DAY_SECS,
    updated: mod.updated,
    subs: mod.subs,
    size: mod.size,
    gone: world.gone.has(index),
  };
}

/** @param {any} mod */
function detailsDoc(mod) {
  return {
    publishedfileid: String(mod.id),
    result: 1,
    creator: '76561198000000001',
    creator_app_id: 221100,
    consumer_app_id: 221100,
    filename: '',
    file_size: String(mod.size),
    file_url: '',
    hcontent_file: contentManifest(mod),
    preview_url: '',
    hcontent_preview: '0',
    title: mod.name,
    description: '',
    time_created: mod.updated - 200 * DAY_SECS,
    time_updated: mod.updated,
    visibility: 0,
    banned: 0,
    ban_reason: '',
    subscriptions: mod.subs,
    favorited: 0,
    lifetime_subscriptions: mod.subs,
    lifetime_favorited: 0,
    views: 0,
    tags: [{ tag: TAGS[mod.id % TAGS.length] }],
  };
}

/** @type {import('./server.mjs').Route[]} */
export const workshopRoutes = [
  {
    method: 'GET',
    pattern: /^\/v1\/workshop\/items$/,
    handle: ({ world, query }) => {
      const text = query.get('ids') ?? '';
      const ids = text.split(',').map((t) => (/^\d{1,19}$/.test(t) ? Number(t) : NaN));
      if (!text || ids.length > MAX_ITEMS || ids.some((id) => !Number.isSafeInteger(id) || id <= 0)) {
        return { status: 400, doc: { error: `expected 1 to ${MAX_ITEMS} comma-separated Workshop ids` } };
      }
      const found = byId(world);
      const seen = new Set();
      const items = [];
      for (const id of ids) {
        const hit = found.get(id);
        if (!hit || seen.has(id)) continue;
        seen.add(id);
        items.push(itemDoc(hit.mod, hit.index, world));
      }
      return { doc: { items } };
    },
  },
  {
    method: 'POST',
    pattern: DETAILS_PATH,
    handle: ({ world, body }) => {
      const form = new URLSearchParams(body);
      const count = Number(form.get('itemcount'));
      /** @type {string[]} */
      const ids = [];
      for (let i = 0; i < count; i++) ids.push(form.get(`publishedfileids[${i}]`) ?? '');
      if (!Number.isInteger(count) || count < 1 || count > MAX_DETAILS || ids.some((id) => !/^\d{1,20}$/.test(id))) {
        return { status: 400, type: 'text/html', body: '<html><head><title>Bad Request</title></head><body><h1>Bad Request</h1>Please verify that all required parameters are being sent</body></html>' };
      }
      const found = byId(world);
      const details = ids.map((id) => {
        const hit = found.get(Number(id));
        return hit ? detailsDoc(hit.mod) : { publishedfileid: id, result: 9 };
      });
      return { doc: { response: { result: 1, resultcount: details.length, publishedfiledetails: details } } };
    },
  },
];
