// The page's tooltips: the title of the element under the pointer, drawn by the page itself.
// The window's own tooltips follow the pointer's moves only: one stayed on screen after the
// element under a still pointer had gone (a restored mod's row), and they are drawn by the
// system's theme. These go with their element, follow its title, and never show an empty box.

const SHOW_AFTER_MS = 500;
/** Room between the pointer's element and the tip, and kept from the window's edges. */
const GAP = 6;
const EDGE = 6;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * Where a tip of the given size goes: under the element, from the pointer's x on, kept inside
 * the window; above the element when there is no room under it.
 */
export function placeTip(
  target: Box,
  pointerX: number,
  tip: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  const left = Math.max(EDGE, Math.min(pointerX, view.width - EDGE - tip.width));
  const under = target.bottom + GAP;
  const above = target.top - GAP - tip.height;
  const top = under + tip.height <= view.height - EDGE || above < EDGE ? under : above;
  return { left, top: Math.max(EDGE, Math.min(top, view.height - EDGE - tip.height)) };
}

const titleOf = (el: Element) => el.getAttribute("title")?.trim() ?? "";

/** The nearest element at or above the event's target that has a title to show. */
function titled(target: EventTarget | null): Element | null {
  const el = target instanceof Element ? target.closest("[title]") : null;
  return el && titleOf(el) ? el : null;
}

/** Starts drawing the tooltips in `doc`; answers the function that stops it. */
export function startTooltips(doc: Document = document): () => void {
  const view = doc.defaultView!;
  const tip = doc.createElement("div");
  tip.className = "tip";
  tip.hidden = true;
  // The title already gives the element its description; the tip only shows it.
  tip.setAttribute("aria-hidden", "true");
  doc.body.appendChild(tip);

  let current: Element | null = null;
  let pointerX = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const place = () => {
    if (!current) return;
    const spot = placeTip(current.getBoundingClientRect(), pointerX, tip.getBoundingClientRect(), {
      width: view.innerWidth,
      height: view.innerHeight,
    });
    tip.style.left = `${spot.left}px`;
    tip.style.top = `${spot.top}px`;
  };
  const show = () => {
    if (!current) return;
    tip.textContent = titleOf(current);
    tip.hidden = false;
    place();
  };
  // Any change of the page may take the element away or change its title.
  const watch = new MutationObserver(() => {
    if (!current) return;
    if (!current.isConnected || !titleOf(current)) hide();
    else if (!tip.hidden && tip.textContent !== titleOf(current)) show();
  });
  const hide = () => {
    clearTimeout(timer);
    watch.disconnect();
    current = null;
    tip.hidden = true;
  };

  const over = (e: PointerEvent) => {
    const el = titled(e.target);
    if (el === current) return;
    hide();
    if (!el) return;
    current = el;
    pointerX = e.clientX;
    watch.observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["title"] });
    timer = setTimeout(show, SHOW_AFTER_MS);
  };
  const move = (e: PointerEvent) => {
    if (tip.hidden) pointerX = e.clientX;
  };
  const out = (e: PointerEvent) => {
    if (current && !(e.relatedTarget instanceof Node && current.contains(e.relatedTarget))) hide();
  };

  const listeners: [EventTarget, string, EventListener][] = [
    [doc, "pointerover", over as EventListener],
    [doc, "pointermove", move as EventListener],
    [doc, "pointerout", out as EventListener],
    // A press, a key, a wheel turn or a scroll ends the tip, as the window's own did.
    [doc, "pointerdown", hide],
    [doc, "keydown", hide],
    [doc, "wheel", hide],
    [doc, "scroll", hide],
    [view, "blur", hide],
    [view, "resize", hide],
  ];
  for (const [target, name, fn] of listeners) target.addEventListener(name, fn, { capture: true, passive: true });
  return () => {
    hide();
    for (const [target, name, fn] of listeners) target.removeEventListener(name, fn, { capture: true });
    tip.remove();
  };
}
