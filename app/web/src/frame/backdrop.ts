import { useRef } from "preact/hooks";

/**
 * Props for a dialog's dimmed background: it calls `close` only when the press and the release
 * both fall on the background itself. A click alone can't tell: a press inside the dialog (selecting
 * text, dragging a text box's resize grip) that ends out on the background fires its click on the
 * nearest element holding both, the background, and closing then would throw away what was typed.
 * The reverse, a press on the background released over the dialog, clicks the background too.
 */
export function useBackdropClose(close: () => void) {
  const pressed = useRef(false);
  const released = useRef(false);
  return {
    onPointerDown: (e: PointerEvent) => {
      pressed.current = e.target === e.currentTarget;
      released.current = false;
    },
    onPointerUp: (e: PointerEvent) => {
      released.current = e.target === e.currentTarget;
    },
    onClick: (e: MouseEvent) => {
      const both = pressed.current && released.current;
      pressed.current = released.current = false;
      if (both && e.target === e.currentTarget) close();
    },
  };
}
