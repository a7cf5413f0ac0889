// Countries, regions, flags and map labels.
import { expect, test } from "vitest";
import { sceneForMap } from "../../frame/scenes";
import { allCountryCodes, countryCode, countryName, flagPicture, flagTitle, labelOfMap, locationLabel, regionCountries, regionOf } from "../places";

test("every country code is in exactly one region", () => {
  const codes = allCountryCodes();
  expect(codes).toHaveLength(246);
  expect(new Set(codes).size).toBe(246);
});

test.each([
  [" de ", "DE", "/flags/de.png", "EU"],
  ["es", "ES", "/flags/es.png", "EU"],
  ["NA", "NA", "/flags/na.png", "Africa"],
  ["sa", "SA", "/flags/sa.png", "ME"],
  ["ME", "ME", "/flags/me.png", "EU"],
  ["EU", null, null, null],
  ["XX", null, null, null],
  ["D", null, null, null],
  ["DEU", null, null, null],
  ["", null, null, null],
  [null, null, null, null],
])("%j: code %s, flag %s, region %s", (text, code, flag, region) => {
  expect(countryCode(text)).toBe(code);
  expect(flagPicture(text)).toBe(flag);
  expect(regionOf(text)).toBe(region);
  if (!code) {
    expect(countryName(text)).toBeNull();
    expect(flagTitle(text)).toBeNull();
    expect(locationLabel(text)).toBeNull();
  }
});

test("names: the override table first, else the platform's English name", () => {
  expect(countryName("gb")).toBe("United Kingdom");
  expect(locationLabel("GB")).toBe("United Kingdom · EU");
  expect(flagTitle(" us")).toBe("Server Location: United States");
  expect(countryName("DE")).toBe("Germany");
  expect(locationLabel("ae")).toBe("United Arab Emirates · Middle East");
});

test.each([
  ["ChernarusPlus", "Chernarus", "chernarus"],
  ["enoch", "Livonia", "livonia"],
  ["banovplus", "Banov", "livonia"],
  ["deadisle", "Deadisle", "chernarus"],
  ["plus", "Unknown", "chernarus"],
  ["", "Unknown", "chernarus"],
  ["TAKISTANPLUS", "Takistan", "badlands"],
])("map %j is labelled %s with the scene %s", (name, label, scene) => {
  expect(labelOfMap(name)).toBe(label);
  expect(sceneForMap(label)).toBe(scene);
});

test("the region table has the seven regions of the filter", () => {
  expect(Object.keys(regionCountries)).toEqual(["EU", "NA", "SA", "Asia", "OCE", "Africa", "ME"]);
});
