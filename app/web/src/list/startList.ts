// The list a start shows first, asked for as the interface module loads. The page reads the saved
// documents (their bytes cross while the script loads, see the page's preload links) and, inside
// the shell, hands them to the start worker, which turns them (or measurement mode's sample list)
// into the first screen's rows while the page draws its first frame. The page itself turns the
// whole list into rows once the first screen is on show. Where no worker runs, or it fails, the
// page does all of it, as it did before there was a worker.
import { read_cache, readSavedDocument } from "../bridge";
import { adoptSampleDictionary } from "../bridge/sample";
import type { Prefs } from "../prefs/prefs";
import { rowsDrawnAtMost } from "./ServerTable";
import {
  bytesText,
  generateSample,
  prepareSaved,
  type FromWorker,
  type SampleDocs,
  type SampleTexts,
  type SavedDocs,
  type StartView,
  type ToWorker,
  type WorkerScreen,
} from "./startDocs";

export interface StartList {
  /** The first screen the worker made, or null when there is none. */
  screen: Promise<WorkerScreen | null>;
  /** The saved documents, parsed when first asked for; rejects when they can't be read. */
  saved: () => Promise<SavedDocs>;
  /** The sample list the worker generated, or null when it made none. */
  sample: Promise<SampleDocs | null>;
}

/** Both saved documents: bytes read as resources of the page's origin, or texts read through the channel. */
type Docs<T> = { snapshot: T | null; mods: T | null };

async function readSavedBytes(): Promise<Docs<ArrayBuffer>> {
  const [snapshot, mods] = await Promise.all([readSavedDocument("snapshot"), readSavedDocument("mods")]);
  return { snapshot, mods };
}

async function readSavedTexts(): Promise<Docs<string>> {
  const [snapshot, mods] = await Promise.all([read_cache("snapshot"), read_cache("mods")]);
  return { snapshot, mods };
}

const asText = (doc: ArrayBuffer | string | null) => (doc instanceof ArrayBuffer ? bytesText(doc) : doc);

/** The sample list made on the page's thread; its texts only when asked for. */
export function makeSampleHere(count: number, featured: boolean): SampleDocs {
  const list = generateSample(count, featured);
  const texts = () => Promise.resolve({ snapshot: JSON.stringify(list.snapshot), mods: JSON.stringify(list.dictionary) });
  return { snapshot: () => Promise.resolve(list.snapshot), dictionary: list.dictionary, texts };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function startWorker(): Worker | null {
  if (typeof Worker !== "function") return null;
  try {
    return new Worker(new URL("./startWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
}

/** The view the server list opens with, from the preferences the page loaded with. */
export function startView(prefs: Prefs): StartView {
  const played = new Map<string, number>();
  for (const h of prefs.history) if (!played.has(h.key)) played.set(h.key, h.at);
  return {
    filters: prefs.filters,
    sort: prefs.sort,
    favourites: prefs.favourites,
    played: [...played],
    favouritesFirst: prefs.favouritesFirst,
    shelf: [...played.keys()],
    rows: rowsDrawnAtMost(typeof window === "undefined" ? 0 : window.innerHeight),
  };
}

/**
 * Asks for the start's list: the saved documents, measurement mode's sample list of `count`
 * servers should nothing usable be saved, and the first screen of whichever the list will show
 * under `view`.
 */
export function readStartList(count: Promise<number | null>, featured: boolean, view: StartView | null, inShell: boolean): StartList {
  const bytes = inShell ? readSavedBytes() : null;
  // Documents that can't be read as resources are read through the channel at once.
  const docs: Promise<Docs<ArrayBuffer | string>> = bytes ? bytes.catch(readSavedTexts) : readSavedTexts();
  docs.catch(() => {});
  // Parsed only when the store asks: the first screen is drawn by then.
  const saved = () => docs.then((d) => prepareSaved(asText(d.snapshot), asText(d.mods)));
  const worker = inShell && view ? startWorker() : null;
  if (!worker || !bytes) return { screen: Promise.resolve(null), saved, sample: Promise.resolve(null) };

  const screen = deferred<WorkerScreen | null>();
  const texts = deferred<SampleTexts | null>();
  const end = () => {
    screen.resolve(null);
    texts.resolve(null);
    worker.terminate();
  };
  worker.onmessage = (e: MessageEvent<FromWorker>) => {
    const m = e.data;
    if ("screen" in m) {
      screen.resolve(m.screen);
      if (!m.screen?.dictionary) end();
    } else {
      texts.resolve(m.texts);
      end();
    }
  };
  worker.onerror = end;
  const post = (m: ToWorker) => worker.postMessage(m);
  post({ view: view! });
  // A copy each: the page parses its own once the first screen is on show.
  bytes.then((b) => post({ saved: b }), () => post({ saved: null }));
  count.then(
    (n) => post({ count: n, featured }),
    () => post({ count: null, featured }),
  );
  const sample = screen.promise.then((s): SampleDocs | null => {
    if (!s?.dictionary) return null;
    adoptSampleDictionary(s.dictionary);
    // The whole list comes as its text, which the cache takes as well.
    const snapshot = () => texts.promise.then((t) => (t ? (JSON.parse(t.snapshot) as unknown) : null));
    return { snapshot, dictionary: s.dictionary, texts: () => texts.promise };
  });
  return { screen: screen.promise, saved, sample };
}
