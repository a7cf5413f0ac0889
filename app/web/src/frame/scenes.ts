import { mapScenes, sceneNames, type SceneName } from "../list/places";

export function isScene(text: unknown): text is SceneName {
  return typeof text === "string" && (sceneNames as readonly string[]).includes(text);
}

/** The scene drawn behind a map; unknown maps get Chernarus. */
export function sceneForMap(mapLabel: string): SceneName {
  const scene = mapScenes[mapLabel];
  return isScene(scene) ? scene : "chernarus";
}

export function scenePicture(scene: string, small = false): string {
  return `/scenes/${scene}${small ? "-thumb" : ""}.jpg`;
}

export function applyReducedEffects(on: boolean, element: Element = document.documentElement): void {
  element.classList.toggle("reduced", on);
}
