// Query parameters of the browser preview that adjust the stored preferences and tell the
// root which page, row or sample state to show. Inside the shell all are off.
import { inDesktopShell } from "../bridge";
import { SAMPLE_SERVER_KEYS, SAMPLE_SERVER_NAMES, sampleDictionary, makeSampleList } from "../bridge/sample";
import { defaultPrefs, loadPrefs, repairModSort, writePrefs, type Prefs, type RemovedMod } from "./prefs";

export interface PreviewSwitches {
  open: number | null;
  site: boolean;
  offline: boolean;
  firstRun: boolean;
  page: "settings" | "mods" | "promote" | null;
  promote: { query: string | null; picked: string[]; batch: boolean } | null;
  join: string | null;
  section: string | null;
  modsOpen: string | null;
  modsAction: string | null;
  modsQuery: string | null;
  bulk: string | null;
  modsTab: "removed" | "workshop" | null;
  workshop: { sort: string | null; map: string | null; open: string | null };
  modsView: string | null;
  modsFilter: string | null;
}

export const switchesOff: Readonly<PreviewSwitches> = Object.freeze({
  open: null,
  site: false,
  offline: false,
  firstRun: false,
  page: null,
  promote: null,
  join: null,
  section: null,
  modsOpen: null,
  modsAction: null,
  modsQuery: null,
  bulk: null,
  modsTab: null,
  workshop: Object.freeze({ sort: null, map: null, open: null }),
  modsView: null,
  modsFilter: null,
});

const INSTALLED_FILTERS = ["all", "unused", "never", "updates", "problems"];
const PAGES = ["settings", "mods", "promote"] as const;
const HOUR = 3_600_000;
const DAY = 24 * HOUR;
/** A port where nothing answers, for trying the offline states. */
const NO_BACKEND = "http://127.0.0.1:9";

function sampleHistory(count: number, now: number) {
  return SAMPLE_SERVER_KEYS.slice(0, count).map((key, n) => ({ key, name: SAMPLE_SERVER_NAMES[n], at: now - (n * 30 + 3) * HOUR }));
}

function sampleRemoved(now: number): RemovedMod[] {
  const d = sampleDictionary() ?? makeSampleList().dictionary;
  return [5, 9, 11].map((k, n) => ({ id: d.id[k], name: d.name[k], size: d.size[k], at: now - (n * 4 + 1) * DAY }));
}

/** Applies the page address's preview switches to the stored record and returns them. */
export function readPreviewSwitches(search: string = location.search, now: number = Date.now()): PreviewSwitches {
  const q = new URLSearchParams(search);
  if (inDesktopShell || !q.has("fixture")) return switchesOff;
  const get = (name: string) => q.get(name);
  const p: Prefs = { ...defaultPrefs(), ...loadPrefs() };

  if (q.has("site")) {
    p.welcomed = true;
    if (get("site") === "shelf") {
      p.serversView = "shelf";
      p.favourites = SAMPLE_SERVER_KEYS.slice(0, 4);
      p.history = sampleHistory(3, now);
    }
  }
  if (q.has("scene")) p.scene = get("scene") as Prefs["scene"];
  if (q.has("profile")) p.profile = get("profile")!;
  p.reduceEffects = q.has("reduced");
  if (q.has("nobackend")) p.backendUrl = NO_BACKEND;
  if (q.has("q")) p.filters = { ...p.filters, search: get("q")! };
  if (q.has("allvers")) p.filters = { ...p.filters, sameVersion: false };

  const page = get("page");
  if (q.has("mods") || page === "mods") {
    p.history = sampleHistory(3, now);
    p.favourites = SAMPLE_SERVER_KEYS.slice(0, 3);
    if (q.has("nohist")) {
      p.history = [];
      p.favourites = [];
    }
    if (q.has("modsnote")) p.modsNoteSeen = false;
    const msort = get("msort");
    if (msort) {
      const [key, rev] = msort.split("-");
      p.modSort = { ...repairModSort({ key, rev: rev === "rev" }) };
    }
    if (get("mt") === "removed") p.removed = sampleRemoved(now);
  }
  if (get("demo") === "continue") {
    p.history = sampleHistory(3, now);
    p.favourites = SAMPLE_SERVER_KEYS.slice(0, 3);
    p.continueHidden = "";
  }
  writePrefs(p);

  const mt = get("mt") ?? get("modsTab");
  const pageSwitch = (PAGES as readonly string[]).includes(page ?? "") ? (page as PreviewSwitches["page"]) : null;
  const open = get("open");
  const mf = get("mf");
  return {
    open: open !== null && open !== "" && Number.isFinite(Number(open)) ? Number(open) : null,
    site: q.has("site"),
    offline: q.has("offline"),
    firstRun: q.has("firstrun"),
    page: pageSwitch,
    promote:
      pageSwitch === "promote"
        ? { query: get("pq"), picked: (get("pick") ?? "").split(",").filter(Boolean), batch: get("promo") === "claimed" }
        : null,
    join: get("join"),
    section: get("section"),
    modsOpen: get("modopen"),
    modsAction: get("mods"),
    modsQuery: get("mq"),
    bulk: get("bulk"),
    modsTab: mt === "removed" || mt === "workshop" ? mt : null,
    workshop: { sort: get("wsort"), map: get("wmap"), open: get("wopen") },
    modsView: get("mv"),
    modsFilter: mf !== null && INSTALLED_FILTERS.includes(mf) ? mf : null,
  };
}
