// @ts-check
// The updater's release manifest. The dev backend never offers a release:
// 204 is the manifest's "no newer version". A test that wants one serves its
// own manifest and payload through its scenario's rules (a `json` answer for
// the manifest, a `base64` answer for the payload).

/** @type {import('./server.mjs').Route[]} */
export const updateRoutes = [
  {
    method: 'GET',
    pattern: /^\/v1\/update\/latest\.json$/,
    handle: () => ({ status: 204 }),
  },
];
