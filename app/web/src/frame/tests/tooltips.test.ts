// The page's tooltips: where they go, and that they follow their element and its title.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { placeTip, startTooltips } from "../tooltips";

const VIEW = { width: 1100, height: 680 };
const TIP = { width: 80, height: 24 };
const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom });

test.each([
  ["under the element, from the pointer on", box(100, 100, 200, 120), 150, TIP, { left: 150, top: 126 }],
  ["kept off the right edge", box(1000, 100, 1090, 120), 1080, TIP, { left: 1014, top: 126 }],
  ["kept off the left edge", box(0, 100, 40, 120), 2, TIP, { left: 6, top: 126 }],
  ["above an element at the bottom", box(100, 640, 200, 670), 150, TIP, { left: 150, top: 610 }],
  ["under an element at the top even when tall", box(100, 4, 200, 20), 150, { width: 80, height: 700 }, { left: 150, top: 6 }],
])("a tip goes %s", (_, target, pointerX, tip, spot) => {
  expect(placeTip(target, pointerX, tip, VIEW)).toEqual(spot);
});

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = `
    <div id="row"><button id="restore" title="Subscribe again and download it back"><svg id="icon"></svg></button></div>
    <span id="blank" title="  "></span>
    <p id="plain">text</p>`;
  stop = startTooltips(document);
});
afterEach(() => {
  stop();
  vi.useRealTimers();
  document.body.innerHTML = "";
});

const el = (id: string) => document.getElementById(id)!;
const tip = () => document.querySelector<HTMLElement>(".tip")!;
const shown = () => (tip().hidden ? null : tip().textContent);
const point = (type: string, target: Element, related: Element | null = null) =>
  target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: 120, clientY: 40, relatedTarget: related }));
/** The mutation observer answers in a microtask. */
const settle = () => vi.advanceTimersByTimeAsync(0);

test("the title shows after a short rest of the pointer, also over a child, and goes when the pointer leaves", async () => {
  point("pointerover", el("icon"));
  await vi.advanceTimersByTimeAsync(499);
  expect(shown()).toBeNull();
  await vi.advanceTimersByTimeAsync(1);
  expect(shown()).toBe("Subscribe again and download it back");
  point("pointerout", el("icon"), el("restore"));
  expect(shown()).toBe("Subscribe again and download it back");
  point("pointerout", el("restore"), el("plain"));
  expect(shown()).toBeNull();
});

test("a tip goes with its element, shown or still waiting, and the next one waits for the pointer", async () => {
  point("pointerover", el("restore"));
  await vi.advanceTimersByTimeAsync(500);
  el("row").remove();
  await settle();
  expect(shown()).toBeNull();

  document.body.insertAdjacentHTML("afterbegin", '<button id="again" title="Restore">x</button>');
  point("pointerover", el("again"));
  await vi.advanceTimersByTimeAsync(100);
  el("again").remove();
  await vi.advanceTimersByTimeAsync(1000);
  expect(shown()).toBeNull();
});

test("a blank title never shows a box; an emptied one takes the tip away and a new one replaces its text", async () => {
  point("pointerover", el("blank"));
  await vi.advanceTimersByTimeAsync(1000);
  expect(shown()).toBeNull();

  point("pointerover", el("restore"));
  await vi.advanceTimersByTimeAsync(500);
  el("restore").title = "Tarnwick is busy with Steam";
  await settle();
  expect(shown()).toBe("Tarnwick is busy with Steam");
  el("restore").title = "";
  await settle();
  expect(shown()).toBeNull();
});

test.each(["pointerdown", "keydown", "wheel"])("a %s ends the tip", async (type) => {
  point("pointerover", el("restore"));
  await vi.advanceTimersByTimeAsync(500);
  el("restore").dispatchEvent(new Event(type, { bubbles: true }));
  expect(shown()).toBeNull();
});

test("stopping takes the tip away", () => {
  stop();
  expect(tip()).toBeNull();
  stop = () => {};
});
