// The first list of a start, asked for as the interface module loads. Inside the shell a worker
// reads the saved documents from the page's own origin, parses them and packs their servers
// (or generates measurement mode's sample list) while the page draws its first frame, so the
// page's thread only turns packed columns into rows. Where no worker runs, or it fails, the
// same steps run on the page's thread with the documents read through the command channel.
import { read_cache, savedDocumentUrl } from "../bridge";
import { adoptSampleDictionary } from "../bridge/sample";
import {
  fromWire,
  generateSample,
  prepareSaved,
  type FromWorker,
  type SampleDocs,
  type SampleTexts,
  type SavedDocs,
  type ToWorker,
} from "./startDocs";

export interface StartList {
  /** The saved documents; rejects when they can't be read. */
  saved: Promise<SavedDocs>;
  /** The sample list made while the page drew, or null when none was made. */
  sample: Promise<SampleDocs | null>;
}

/** The saved documents read through the channel and prepared here. The reads are asked for at once. */
function readSavedHere(): Promise<SavedDocs> {
  const texts = Promise.all([read_cache("snapshot"), read_cache("mods")]);
  return texts.then(([snapshot, mods]) => prepareSaved(snapshot, mods));
}

/** The sample list made on the page's thread; its texts only when asked for. */
export function makeSampleHere(count: number, featured: boolean): SampleDocs {
  const list = generateSample(count, featured);
  const texts = () => Promise.resolve({ snapshot: JSON.stringify(list.snapshot), mods: JSON.stringify(list.dictionary) });
  return { snapshot: list.snapshot, dictionary: list.dictionary, texts };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function startWorker(): Worker | null {
  if (typeof Worker !== "function" || !savedDocumentUrl("snapshot")) return null;
  try {
    return new Worker(new URL("./startWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return null;
  }
}

/**
 * Asks for the start's list: the saved documents, and the sample list of `count` servers
 * (measurement mode) should nothing usable be saved.
 */
export function readStartList(count: Promise<number | null>, featured: boolean): StartList {
  const worker = startWorker();
  if (!worker) return { saved: readSavedHere(), sample: Promise.resolve(null) };

  const saved = deferred<SavedDocs | null>();
  const sample = deferred<SampleDocs | null>();
  const texts = deferred<SampleTexts | null>();
  const end = () => {
    saved.resolve(null);
    sample.resolve(null);
    texts.resolve(null);
    worker.terminate();
  };
  worker.onmessage = (e: MessageEvent<FromWorker>) => {
    const m = e.data;
    if ("saved" in m) saved.resolve(m.saved && fromWire(m.saved));
    else if ("sample" in m) {
      if (!m.sample) return end();
      adoptSampleDictionary(m.sample.dictionary);
      const { snapshot, dictionary } = m.sample;
      sample.resolve({ snapshot, dictionary, texts: () => texts.promise });
    } else {
      texts.resolve(m.texts);
      end();
    }
  };
  worker.onerror = end;
  const post = (m: ToWorker) => worker.postMessage(m);
  post({ read: { snapshot: savedDocumentUrl("snapshot")!, mods: savedDocumentUrl("mods")! } });
  count.then(
    (n) => post({ count: n, featured }),
    () => post({ count: null, featured }),
  );
  return {
    // A worker that couldn't read them leaves the reading to the channel.
    saved: saved.promise.then((s) => s ?? readSavedHere()),
    sample: sample.promise,
  };
}
