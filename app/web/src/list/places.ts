// Fixed tables of maps, scenes and countries that the list views and the frame share.

/** The five map scenes; each has a picture and a thumbnail among the page's assets. */
export const sceneNames = ["chernarus", "livonia", "sakhal", "namalsk", "badlands"] as const;
export type SceneName = (typeof sceneNames)[number];

/** Scene pictures shipped beside the five: deadisle is reachable only as a server theme. */
export const sceneAssets = [...sceneNames, "deadisle"] as const;

/** Display labels of the lower-case map names servers report. */
export const mapLabels: Record<string, string> = {
  chernarusplus: "Chernarus",
  chernarus: "Chernarus",
  enoch: "Livonia",
  livonia: "Livonia",
  sakhal: "Sakhal",
  namalsk: "Namalsk",
  deerisle: "Deer Isle",
  esseker: "Esseker",
  pripyat: "Pripyat",
  banov: "Banov",
  takistanplus: "Takistan",
  takistan: "Takistan",
  rostow: "Rostow",
  alteria: "Alteria",
  iztek: "Iztek",
  nyheim: "Nyheim",
  valning: "Valning",
  badlands: "Badlands",
  nasdara: "Nasdara",
};

/** The scene of each map label. */
export const mapScenes: Record<string, string> = {
  Chernarus: "chernarus",
  Livonia: "livonia",
  Enoch: "livonia",
  Sakhal: "sakhal",
  Namalsk: "namalsk",
  Badlands: "badlands",
  Nasdara: "badlands",
  "Deer Isle": "livonia",
  Esseker: "livonia",
  Banov: "livonia",
  Nyheim: "livonia",
  Valning: "livonia",
  Takistan: "badlands",
  Pripyat: "chernarus",
  Alteria: "chernarus",
  Rostow: "chernarus",
  Iztek: "chernarus",
};

/** Regions and their two-letter country codes; each code is in exactly one region. */
export const regionCountries: Record<string, string> = {
  EU: "AD AL AM AT AX AZ BA BE BG BY CH CY CZ DE DK EE ES FI FO FR GB GE GG GI GR HR HU IE IM IS IT JE LI LT LU LV MC MD ME MK MT NL NO PL PT RO RS RU SE SI SJ SK SM TR UA VA XK",
  NA: "AG AI AW BB BL BM BQ BS BZ CA CR CU CW DM DO GD GL GP GT HN HT JM KN KY LC MF MQ MS MX NI PA PM PR SV SX TC TT UM US VC VG VI",
  SA: "AR BO BR CL CO EC FK GF GS GY PE PY SR UY VE",
  Asia: "AF BD BN BT CN HK ID IN IO JP KG KH KP KR KZ LA LK MM MN MO MV MY NP PH PK SG TH TJ TL TM TW UZ VN",
  OCE: "AS AU CC CK CX FJ FM GU KI MH MP NC NF NR NU NZ PF PG PN PW SB TK TO TV VU WF WS",
  Africa: "AO BF BI BJ BW CD CF CG CI CM CV DJ DZ EH ER ET GA GH GM GN GQ GW KE KM LR LS LY MA MG ML MR MU MW MZ NA NE NG RE RW SC SD SH SL SN SO SS ST SZ TD TG TN TZ UG YT ZA ZM ZW",
  ME: "AE BH EG IL IQ IR JO KW LB OM PS QA SA SY YE",
};

/** Every country code of the regions, lower case. */
export function allCountryCodes(): string[] {
  return Object.values(regionCountries).flatMap((codes) => codes.toLowerCase().split(" "));
}

// ---- lookups ----

/** Country code → region, made once from the region table. */
const regionByCountry: Map<string, string> = new Map(
  Object.entries(regionCountries).flatMap(([region, codes]) => codes.split(" ").map((code) => [code, region] as [string, string])),
);

/** The region choices of the filters, in order; the empty code means any region. */
export const regionList: readonly { code: string; label: string }[] = [
  { code: "", label: "Any" },
  { code: "EU", label: "EU" },
  { code: "NA", label: "NA" },
  { code: "SA", label: "SA" },
  { code: "Asia", label: "Asia" },
  { code: "OCE", label: "OCE" },
  { code: "Africa", label: "Africa" },
  { code: "ME", label: "Middle East" },
];

const regionLabels = new Map(regionList.filter((r) => r.code).map((r) => [r.code, r.label]));

export function isRegionCode(code: string): boolean {
  return regionLabels.has(code);
}

/** English names that read better than the platform's own. */
export const countryNames: Record<string, string> = {
  BA: "Bosnia and Herzegovina",
  CD: "DR Congo",
  CG: "Congo",
  CI: "Côte d'Ivoire",
  CZ: "Czechia",
  GB: "United Kingdom",
  HK: "Hong Kong",
  KN: "Saint Kitts and Nevis",
  KR: "South Korea",
  KP: "North Korea",
  LC: "Saint Lucia",
  MM: "Myanmar",
  MO: "Macau",
  PM: "Saint Pierre and Miquelon",
  PS: "Palestine",
  RU: "Russia",
  SH: "Saint Helena",
  TR: "Turkey",
  TT: "Trinidad and Tobago",
  UM: "US Outlying Islands",
  US: "United States",
  VC: "Saint Vincent and the Grenadines",
  VI: "US Virgin Islands",
};

const TWO_LETTERS = /^[A-Z]{2}$/;

/** The upper-case code of a known country, or null (codes outside the regions have none). */
export function countryCode(text: string | null | undefined): string | null {
  const code = (text ?? "").trim().toUpperCase();
  return TWO_LETTERS.test(code) && regionByCountry.has(code) ? code : null;
}

export function regionOf(text: string | null | undefined): string | null {
  const code = countryCode(text);
  return code ? regionByCountry.get(code)! : null;
}

/** Made on first use; null when the platform has no name service. */
let regionNames: Intl.DisplayNames | null | undefined;

function platformName(code: string): string | null {
  if (regionNames === undefined) {
    try {
      regionNames = new Intl.DisplayNames(["en"], { type: "region" });
    } catch {
      regionNames = null;
    }
  }
  try {
    return regionNames?.of(code) ?? null;
  } catch {
    return null;
  }
}

/** Names asked of the platform, kept: a table row asks for its flag's title at every draw. */
const platformNames = new Map<string, string>();

export function countryName(text: string | null | undefined): string | null {
  const code = countryCode(text);
  if (!code) return null;
  if (Object.hasOwn(countryNames, code)) return countryNames[code];
  let name = platformNames.get(code);
  if (name === undefined) {
    const found = platformName(code);
    name = found && found !== code ? found : code;
    platformNames.set(code, name);
  }
  return name;
}

export function flagPicture(text: string | null | undefined): string | null {
  const code = countryCode(text)?.toLowerCase();
  if (!code) return null;
  return `/flags/${code}.png`;
}

export function flagTitle(text: string | null | undefined): string | null {
  if (!flagPicture(text)) return null;
  return `Server Location: ${countryName(text)}`;
}

/** The drawer's location line: "United Kingdom · EU". */
export function locationLabel(text: string | null | undefined): string | null {
  const name = countryName(text);
  const region = regionOf(text);
  return name && region ? `${name} · ${regionLabels.get(region)}` : null;
}

const UNKNOWN_MAP = "Unknown";

/** Labels already worked out: a list has thousands of rows but few map names. */
const labels = new Map<string, string>();
const MAX_LABELS_KEPT = 4096;

/** The display label of a map name; unlisted maps get their own name, capitalised, without "plus". */
export function labelOfMap(name: string): string {
  let label = labels.get(name);
  if (label !== undefined) return label;
  const lower = name.toLowerCase();
  const base = lower.endsWith("plus") ? lower.slice(0, -4) : lower;
  label = Object.hasOwn(mapLabels, lower) ? mapLabels[lower] : base ? base[0].toUpperCase() + base.slice(1) : UNKNOWN_MAP;
  if (labels.size < MAX_LABELS_KEPT) labels.set(name, label);
  return label;
}
