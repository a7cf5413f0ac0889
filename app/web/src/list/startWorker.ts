// The start worker: while the page draws its first frame, it parses the saved list (or, in
// measurement mode with nothing usable saved, generates the sample list), turns it into rows,
// filters and sorts them as the page's preferences say and hands the page the first screen
// (`workerAnswers`). One start, then the page ends it.
import { bytesText, prepareSaved, workerAnswers, type FromWorker, type SavedDocs, type StartView, type ToWorker } from "./startDocs";

const scope = self as unknown as {
  onmessage: ((e: MessageEvent<ToWorker>) => void) | null;
  postMessage(message: FromWorker): void;
};

/** undefined until the page has sent it. */
let saved: SavedDocs | null | undefined;
let asked: { count: number | null; featured: boolean } | undefined;
let view: StartView | undefined;

scope.onmessage = (e) => {
  const m = e.data;
  if ("saved" in m) saved = m.saved && prepareSaved(bytesText(m.saved.snapshot), bytesText(m.saved.mods));
  else if ("view" in m) view = m.view;
  else asked = m;
  // Each answer goes as soon as it is made: the texts of a sample list come well after its first screen.
  if (saved !== undefined && asked && view) for (const answer of workerAnswers(saved, asked, view)) scope.postMessage(answer);
};
