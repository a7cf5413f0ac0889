// The Mods page's views load the first time the page is opened: most starts never show it,
// and the window's first paint doesn't wait for them.
import { useEffect, useState } from "preact/hooks";
import type { ModsFrameProps } from "./useModsPage";

type Page = (props: ModsFrameProps) => preact.JSX.Element;
let loaded: Page | null = null;

export function LazyModsPage(props: ModsFrameProps) {
  const [Page, setPage] = useState<Page | null>(() => loaded);
  useEffect(() => {
    if (Page) return;
    let gone = false;
    import("./ModsPage").then((m) => {
      loaded = m.ModsPage;
      if (!gone) setPage(() => m.ModsPage);
    });
    return () => {
      gone = true;
    };
  }, []);
  return Page ? <Page {...props} /> : <section class="list mods" />;
}
