import { expect, test } from "vitest";
import { applyReducedEffects, isScene, sceneForMap, scenePicture } from "../scenes";

test.each([
  ["Chernarus", "chernarus"],
  ["Deer Isle", "livonia"],
  ["Enoch", "livonia"],
  ["Takistan", "badlands"],
  ["Nasdara", "badlands"],
  ["Iztek", "chernarus"],
  ["Deadisle", "chernarus"],
  ["", "chernarus"],
  ["deer isle", "chernarus"],
])("the scene of %j is %s", (label, scene) => {
  expect(sceneForMap(label)).toBe(scene);
});

test("scene pictures and names", () => {
  expect(scenePicture("sakhal")).toBe("/scenes/sakhal.jpg");
  expect(scenePicture("sakhal", true)).toBe("/scenes/sakhal-thumb.jpg");
  expect(isScene("namalsk")).toBe(true);
  expect(isScene("deadisle")).toBe(false);
  expect(isScene(undefined)).toBe(false);
});

test("reduced effects toggle the class on the given element", () => {
  const el = document.createElement("div");
  applyReducedEffects(true, el);
  expect(el.className).toBe("reduced");
  applyReducedEffects(false, el);
  expect(el.classList.contains("reduced")).toBe(false);
});
