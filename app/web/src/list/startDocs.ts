// What a start shows first, prepared where it costs the page nothing: the saved documents
// parsed and their servers packed, or in measurement mode a generated sample list. Pure steps,
// run by the start worker and, where no worker can run, on the page's thread.
import { makeSampleList, type SampleDictionary } from "../bridge/sample";
import { emptyDictionary, errorText, isObject, packSnapshot, readModsDictionary, type ModsDictionary, type PackedSnapshot } from "./formats";

/** The saved snapshot as read: its packed list, the error of a document that isn't a list, or the error of text that isn't JSON. */
export type SavedSnapshot = { list: PackedSnapshot; dev: boolean } | { unusable: string; dev: boolean } | { notJson: string };

/** The saved dictionary: read, none saved, or saved text that isn't JSON. */
export type SavedDict = ModsDictionary | "none" | "broken";

export interface SavedDocs {
  /** Null when no snapshot is saved. */
  snapshot: SavedSnapshot | null;
  dict: SavedDict;
}

/** Reads the saved documents' texts (null: nothing saved) as the list store takes them. */
export function prepareSaved(snapshotText: string | null, modsText: string | null): SavedDocs {
  let dict: SavedDict = "none";
  if (modsText) {
    try {
      dict = readModsDictionary(JSON.parse(modsText));
    } catch {
      dict = "broken";
    }
  }
  return { snapshot: snapshotText ? prepareSnapshot(snapshotText) : null, dict };
}

function prepareSnapshot(text: string): SavedSnapshot {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    return { notJson: errorText(e) };
  }
  const dev = isObject(doc) && doc.dev === true;
  try {
    return { list: packSnapshot(doc), dev };
  } catch (e) {
    return { unusable: errorText(e), dev };
  }
}

/** Whether the saved documents hold a list a start can show (a sample list only in measurement mode). */
export function savedListUsable(saved: SavedDocs | null): boolean {
  return !!saved?.snapshot && "list" in saved.snapshot;
}

/** A generated sample list of `count` servers; its featured servers only when asked for. */
export function generateSample(count: number, featured: boolean) {
  const list = makeSampleList(count);
  if (!featured) list.snapshot.featured = [];
  return list;
}

export interface SampleTexts {
  snapshot: string;
  mods: string;
}

/** A generated sample list as the list store applies it. */
export interface SampleDocs {
  snapshot: unknown;
  dictionary: SampleDictionary;
  /** The two documents' JSON texts for the cache, made when first asked for; null when they are lost. */
  texts: () => Promise<SampleTexts | null>;
}

// ---- between the worker and the page ----

/** `emptyDictionary` is told apart by identity, which a copy between threads loses. */
type WireDict = Exclude<SavedDict, ModsDictionary> | "empty" | ModsDictionary;

export interface WireSaved {
  snapshot: SavedSnapshot | null;
  dict: WireDict;
}

export const toWire = (saved: SavedDocs): WireSaved => ({ ...saved, dict: saved.dict === emptyDictionary ? "empty" : saved.dict });
export const fromWire = (saved: WireSaved): SavedDocs => ({ ...saved, dict: saved.dict === "empty" ? emptyDictionary : saved.dict });

/** Messages of the page to the start worker. */
export type ToWorker = { read: { snapshot: string; mods: string } } | { count: number | null; featured: boolean };

/** Messages of the start worker to the page, in this order; `saved` null when the documents couldn't be read. */
export type FromWorker =
  | { saved: WireSaved | null }
  | { sample: { snapshot: PackedSnapshot; dictionary: SampleDictionary } | null }
  | { texts: SampleTexts };
