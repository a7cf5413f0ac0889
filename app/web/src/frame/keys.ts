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
