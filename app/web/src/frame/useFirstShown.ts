import { useLayoutEffect, useRef } from "preact/hooks";

/**
 * Calls `tell` once in the view's life, on the frame after the one that first draws it shown: from
 * the commit, the next frame paints it and the one after finds it on screen. An effect would run
 * before or after that paint, depending on whether something else drew the view again first.
 */
export function useFirstShown(shown: boolean, tell: () => void): void {
  const told = useRef(false);
  useLayoutEffect(() => {
    if (told.current || !shown) return;
    told.current = true;
    requestAnimationFrame(() => requestAnimationFrame(tell));
  }, [shown]);
}
