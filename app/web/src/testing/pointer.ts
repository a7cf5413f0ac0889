// A mouse press as the browser delivers it: pointerdown where the button went down, pointerup where
// it came up, and the click on the nearest element that holds both (so a drag out of a dialog
// clicks the background behind it).
import { fireEvent } from "@testing-library/preact";

function commonAncestor(a: Element, b: Element): Element {
  let at: Element | null = a;
  while (at && !at.contains(b)) at = at.parentElement;
  return at ?? b.ownerDocument.documentElement;
}

export function press(down: Element, up: Element = down): void {
  fireEvent.pointerDown(down, { button: 0 });
  fireEvent.mouseDown(down, { button: 0 });
  fireEvent.pointerUp(up, { button: 0 });
  fireEvent.mouseUp(up, { button: 0 });
  fireEvent.click(commonAncestor(down, up), { button: 0 });
}
