import { cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, expect, test, vi } from "vitest";
import { SideRail } from "../SideRail";
import { Icon, iconNames } from "../Icon";

afterEach(cleanup);

test("the rail lists the pages, marks the current one and answers click, Enter and Space", () => {
  const onPage = vi.fn();
  const r = render(<SideRail page="mods" onPage={onPage} notes={{ mods: "3 updates" }} playerName="Wanderer" onNameChip={() => {}} />);
  const items = [...r.container.querySelectorAll(".bignav .nav-i")];
  expect(items.map((i) => i.textContent)).toEqual(["Servers", "Mods3 updates", "Settings"]);
  expect(items[1].className).toBe("nav-i on");
  expect(items[1].getAttribute("aria-current")).toBe("page");
  expect(items[0].querySelector(".nav-l")!.getAttribute("data-t")).toBe("Servers");
  fireEvent.click(items[0]);
  fireEvent.keyDown(items[2], { key: "Enter" });
  fireEvent.keyDown(r.getByText("Promote your server").parentElement!, { key: " " });
  fireEvent.keyDown(items[0], { key: "a" });
  expect(onPage.mock.calls).toEqual([["servers"], ["settings"], ["promote"]]);
  expect(r.getByTitle("Your in-game name. Click to change it.").textContent).toBe("Wanderer");
});

test("every icon draws on the 16-unit grid with its classes and stays hidden from assistive technology", () => {
  for (const name of iconNames) {
    const { container, unmount } = render(<Icon name={name} small class="x" />);
    const svg = container.querySelector("svg")!;
    expect(svg.getAttribute("class")).toBe(`ic sm i-${name} x`);
    expect(svg.getAttribute("width")).toBe("12");
    expect(svg.getAttribute("viewBox")).toBe("0 0 16 16");
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(svg.children.length).toBeGreaterThan(0);
    unmount();
  }
  expect(iconNames).toHaveLength(30);
});
