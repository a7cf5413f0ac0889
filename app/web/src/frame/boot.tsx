import { render } from "preact";
import { startup_mark } from "../bridge";
import { App } from "../root/App";
import { AppErrorBoundary } from "./AppErrorBoundary";

/** The longest the first render waits for the heading font. */
const FONT_WAIT_MS = 150;
/** Faces the server list draws with at once; asked for early, not waited for. */
const LIST_FACES = ["400 13px 'DM Mono'", "500 13px 'DM Mono'", "700 15px 'Big Shoulders Display'", "800 28px 'Big Shoulders Display'"];

/** Starts the interface: colour scheme, the "js" mark, a short wait for the font, the first render. */
export async function bootInterface(): Promise<void> {
  document.documentElement.dataset.scheme = "black";
  startup_mark("js").catch(() => {});
  for (const face of LIST_FACES) document.fonts?.load(face).catch(() => {});
  await Promise.race([
    document.fonts?.load("700 18px Archivo").catch(() => {}),
    new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS)),
  ]);
  render(
    <AppErrorBoundary>
      <App />
    </AppErrorBoundary>,
    document.getElementById("root")!,
  );
}
