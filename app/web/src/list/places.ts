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

/** Countries whose flag ships as a PNG picture (their drawings are heavy as vectors); the rest are SVG. */
export const pngFlagCodes = new Set(
  "ad af as bm bn bo bt bz dm do ec es fj fk gs gt hr ht io ir je ky me mp mt mx ni om pn py rs sm sv sx tm va".split(" "),
);

/** Every country code of the regions, lower case. */
export function allCountryCodes(): string[] {
  return Object.values(regionCountries).flatMap((codes) => codes.toLowerCase().split(" "));
}
