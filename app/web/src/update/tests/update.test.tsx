// The update banner and the frame's update wiring, against a fake channel.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { UpdateBanner } from "../UpdateBanner";
import { useUpdate, type UpdateWiring } from "../useUpdate";

const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

let wiring: UpdateWiring;
function Probe() {
  wiring = useUpdate();
  return wiring.version ? <UpdateBanner version={wiring.version} onUpdate={wiring.restart} /> : null;
}

beforeEach(resetChannel);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test("the banner: one status line with the version and a button that acts on click, Enter and Space", () => {
  const onUpdate = vi.fn();
  const r = render(<UpdateBanner version="0.1.65" onUpdate={onUpdate} />);
  expect(r.getByRole("status").textContent).toBe("Tarnwick 0.1.65 is readyRestart to update");
  expect(r.getByText("0.1.65").classList.contains("mono")).toBe(true);
  const button = r.getByRole("button", { name: "Restart to update" });
  fireEvent.click(button);
  fireEvent.keyDown(button, { key: "Enter" });
  fireEvent.keyDown(button, { key: " " });
  fireEvent.keyDown(button, { key: "a" });
  expect(onUpdate).toHaveBeenCalledTimes(3);
});

test("subscribes before asking, so an update ready before the page opened shows at once", async () => {
  let listening = 0;
  channel.answers.set("update_ready", () => {
    listening = channel.listeners.get("update")?.size ?? 0;
    return "0.1.65";
  });
  const r = render(<Probe />);
  await flush();
  expect(listening).toBe(1);
  expect(calledWith("update_ready")).toHaveLength(1);
  expect(r.getByText("0.1.65")).toBeTruthy();
});

test("nothing ready: no banner until the event; a later event replaces the version", async () => {
  const r = render(<Probe />);
  await flush();
  expect(r.queryByRole("status")).toBeNull();
  await act(async () => emit("update", "0.1.65"));
  expect(r.getByText("0.1.65")).toBeTruthy();
  await act(async () => emit("update", "0.1.66"));
  expect(r.getByText("0.1.66")).toBeTruthy();
});

test("a failed install is logged and the banner stays", async () => {
  channel.answers.set("update_ready", () => "0.1.65");
  channel.answers.set("update_install", () => Promise.reject("no update downloaded"));
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const r = render(<Probe />);
  await flush();
  fireEvent.keyDown(r.getByRole("button", { name: "Restart to update" }), { key: "Enter" });
  await flush();
  expect(calledWith("update_install")).toEqual([{}]);
  expect(calledWith("dev_log")).toContainEqual({ level: "error", msg: "update install failed: no update downloaded" });
  expect(error).toHaveBeenCalled();
  expect(r.getByText("0.1.65")).toBeTruthy();
});

test("the subscription ends with the component", async () => {
  const r = render(<Probe />);
  await flush();
  expect(channel.listeners.get("update")?.size).toBe(1);
  act(() => r.unmount());
  expect(channel.listeners.get("update")?.size).toBe(0);
});
