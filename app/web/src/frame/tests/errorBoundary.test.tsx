import { fireEvent, render } from "@testing-library/preact";
import { expect, test, vi } from "vitest";

const invoked = vi.hoisted(() => [] as [string, unknown][]);
vi.mock("../../shell/channel", () => ({
  inShell: true,
  invoke: async (cmd: string, args: unknown) => {
    invoked.push([cmd, args]);
    throw "no cache folder";
  },
  listen: async () => () => {},
}));

import { AppErrorBoundary, RELOAD_NOTICE } from "../AppErrorBoundary";

function Broken(): never {
  throw new Error("bad snapshot");
}

test("a failed render shows the reload notice and drops the saved snapshot", async () => {
  const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  const reload = vi.fn();
  vi.stubGlobal("location", { ...location, reload });
  const r = render(
    <AppErrorBoundary>
      <Broken />
    </AppErrorBoundary>,
  );
  r.getByText(RELOAD_NOTICE);
  expect(r.container.querySelector(".side .brand")).not.toBeNull();
  expect(r.container.querySelector(".lp.glass.stale")).not.toBeNull();
  expect(invoked).toEqual([["drop_cache", { which: "snapshot" }]]);
  expect(consoleError.mock.calls.some((c) => c[0] === "Tarnwick interface error")).toBe(true);
  fireEvent.click(r.getByRole("button", { name: "Reload" }));
  expect(reload).toHaveBeenCalled();
  vi.unstubAllGlobals();
  consoleError.mockRestore();
});
