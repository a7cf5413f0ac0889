import { render } from "preact";
import { startup_mark } from "../bridge";
import { App } from "../root/App";
import { listStore } from "../root/wiring";
import { AppErrorBoundary } from "./AppErrorBoundary";
import { startTooltips } from "./tooltips";

/** The longest the first render waits for the heading font (and the list's, when it draws rows). */
const FONT_WAIT_MS = 150;
/** Faces the server list draws with at once; asked for early, not waited for. */
const LIST_FACES = ["400 13px 'DM Mono'", "500 13px 'DM Mono'", "700 15px 'Big Shoulders Display'", "800 28px 'Big Shoulders Display'"];

/**
 * Starts the interface: colour scheme, the "js" mark, the tooltips, the first screen kept from
 * the last start, a short wait for the fonts, the first render.
 */
export async function bootInterface(): Promise<void> {
  document.documentElement.dataset.scheme = "black";
  startup_mark("js").catch(() => {});
  startTooltips();
  const listFaces = LIST_FACES.map((face) => document.fonts?.load(face).catch(() => {}));
  // Rows drawn in the first frame wait for their faces too: they are drawn with them or not at all.
  const rows = listStore.showKeptFirstScreen() !== null;
  await Promise.race([
    Promise.all([document.fonts?.load("700 18px Archivo").catch(() => {}), ...(rows ? listFaces : [])]),
    new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS)),
  ]);
  render(
    <AppErrorBoundary>
      <App />
    </AppErrorBoundary>,
    document.getElementById("root")!,
  );
}
