import { useEffect } from "preact/hooks";

/** Click, Enter or Space: the one way rail entries, tabs and link-like controls act. */
export function activate(action: () => void) {
  return {
    tabIndex: 0,
    onClick: () => action(),
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        action();
      }
    },
  };
}

/**
 * Escape anywhere calls `action`: taken before the page's own handlers, which see it already
 * handled, so that it closes only the dialog that asked.
 */
export function useEscape(action: () => void): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      action();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [action]);
}
