// The start worker: reads the saved documents from the page's own origin, parses them and packs
// their servers while the page draws its first frame; in measurement mode with nothing usable
// saved it generates the sample list instead. One start, then it is ended.
import { packedBuffers, packSnapshot } from "./formats";
import { generateSample, prepareSaved, savedListUsable, toWire, type FromWorker, type SavedDocs, type ToWorker } from "./startDocs";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ToWorker>) => void) | null;
  postMessage(message: FromWorker, transfer?: Transferable[]): void;
};

/** undefined until known. */
let saved: SavedDocs | null | undefined;
let asked: { count: number | null; featured: boolean } | undefined;

async function text(url: string): Promise<string | null> {
  const res = await fetch(url, { cache: "no-store" });
  if (!res.ok) throw new Error(`HTTP ${res.status}`);
  const body = await res.text();
  return body.length ? body : null;
}

async function read(urls: { snapshot: string; mods: string }): Promise<void> {
  try {
    const [snapshot, mods] = await Promise.all([text(urls.snapshot), text(urls.mods)]);
    saved = prepareSaved(snapshot, mods);
  } catch {
    saved = null;
  }
  const list = saved?.snapshot && "list" in saved.snapshot ? saved.snapshot.list : null;
  scope.postMessage({ saved: saved && toWire(saved) }, list ? packedBuffers(list) : []);
  sampleWhenDue();
}

/** The sample list, once both the saved documents and the fixture count are known and it is wanted. */
function sampleWhenDue(): void {
  if (saved === undefined || asked === undefined) return;
  const count = asked.count;
  if (savedListUsable(saved) || count === null || count <= 0) {
    scope.postMessage({ sample: null });
    return;
  }
  const list = generateSample(count, asked.featured);
  const snapshot = packSnapshot(list.snapshot);
  scope.postMessage({ sample: { snapshot, dictionary: list.dictionary } }, packedBuffers(snapshot));
  // Only the cache needs the texts, after the first rows; they follow in a message of their own.
  scope.postMessage({ texts: { snapshot: JSON.stringify(list.snapshot), mods: JSON.stringify(list.dictionary) } });
}

scope.onmessage = (e) => {
  const m = e.data;
  if ("read" in m) void read(m.read);
  else {
    asked = m;
    sampleWhenDue();
  }
};
