// The Report a problem dialog against a fake channel whose report_send the test settles by hand.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, resetChannel } from "../../testing/fakeChannel";
import { press } from "../../testing/pointer";
import type { ReportContext } from "../context";
import { ReportLink } from "../FrameReport";
import { ReportDialog } from "../ReportDialog";

const CONTEXT: ReportContext = { page: "servers", server: "1.2.3.4:2303", join: "downloading" };

/** A report_send that the test resolves or rejects. */
function pendingSend() {
  let resolve!: (id: string) => void;
  let reject!: (text: string) => void;
  channel.answers.set(
    "report_send",
    () =>
      new Promise((res, rej) => {
        resolve = res;
        reject = rej;
      }),
  );
  const settle = (f: () => void) =>
    act(async () => {
      f();
      await new Promise((done) => setTimeout(done, 0));
    });
  return { resolve: (id: string) => settle(() => resolve(id)), reject: (t: string) => settle(() => reject(t)) };
}

function open(context: ReportContext = CONTEXT) {
  const onClose = vi.fn();
  const r = render(<ReportDialog context={context} onClose={onClose} />);
  const area = () => r.getByLabelText("What went wrong") as HTMLTextAreaElement;
  const type = (text: string) => fireEvent.input(area(), { target: { value: text } });
  const submit = () => fireEvent.submit(area().form!);
  const send = () => r.container.querySelector<HTMLButtonElement>("button[type=submit]")!;
  const cancel = () => r.getByText("Cancel") as HTMLButtonElement;
  const error = () => r.container.querySelector("[role=alert]")?.textContent ?? null;
  const backdrop = () => r.container.querySelector(".dlg-wrap")!;
  return { r, area, type, submit, send, cancel, error, backdrop, onClose };
}

const escape = () =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));
  });

beforeEach(resetChannel);
afterEach(cleanup);

test("opens empty and focused, with its texts and the text area's limits", () => {
  const d = open();
  expect(d.r.getByRole("dialog").getAttribute("aria-label")).toBe("Report a problem");
  expect(d.r.getByRole("dialog").getAttribute("aria-modal")).toBe("true");
  expect(document.activeElement).toBe(d.area());
  expect(d.area().value).toBe("");
  expect(d.area().maxLength).toBe(4000);
  expect(d.area().getAttribute("rows")).toBe("5");
  expect(d.area().placeholder).toBe("e.g. I pressed Play on a server, mods downloaded, then nothing happened.");
  d.r.getByText("What happened, and what did you expect? One or two sentences is plenty.");
  d.r.getByText(
    "Also sent: your Tarnwick and DayZ versions, the page you're on, Tarnwick's log and the end of your newest DayZ log. Your user name, player name and Steam name are taken out first.",
  );
  expect(d.r.container.querySelector(".i-alert")).toBeTruthy();
  expect(d.r.getByTitle("Close")).toBeTruthy();
  expect(d.send().textContent).toBe("Send");
  expect(d.error()).toBeNull();
});

test("a blank text asks for one and sends nothing; typing takes the reason away at once", () => {
  const d = open();
  d.submit();
  expect(d.error()).toBe("Write what went wrong first.");
  d.type(" \n\t ");
  expect(d.error()).toBeNull();
  d.submit();
  expect(d.error()).toBe("Write what went wrong first.");
  expect(calledWith("report_send")).toEqual([]);
});

test("Send sends the trimmed text with the context once, shows it is sending, then the report's id", async () => {
  const s = pendingSend();
  const d = open();
  d.type("  It froze on the loading screen \n");
  d.submit();
  d.submit(); // Enter again while sending
  expect(calledWith("report_send")).toEqual([
    { req: { message: "It froze on the loading screen", page: "servers", server: "1.2.3.4:2303", join: "downloading" }, base: null },
  ]);
  expect(d.send().disabled).toBe(true);
  expect(d.send().textContent).toBe("Sending…");
  expect(d.send().querySelector(".i-spin")).toBeTruthy();
  expect(d.area().disabled).toBe(true);
  expect(d.cancel().disabled).toBe(true);
  // The backdrop does nothing while sending.
  press(d.backdrop());
  expect(d.onClose).not.toHaveBeenCalled();

  await s.resolve("K7Q2M9XA");
  d.r.getByText("Thanks, it's sent");
  expect(d.r.container.querySelector(".sub")!.textContent).toBe("If you talk to us about it, mention report K7Q2M9XA.");
  expect(d.r.container.querySelector(".mono")!.textContent).toBe("K7Q2M9XA");
  expect(d.r.queryByLabelText("What went wrong")).toBeNull();
  fireEvent.click(d.r.getByText("Done"));
  expect(d.onClose).toHaveBeenCalledTimes(1);
});

test("a failure shows its text and keeps what was written; Send sends again", async () => {
  const s = pendingSend();
  const d = open({ page: "mods", server: null, join: null });
  d.type("Mods page is empty");
  d.submit();
  await s.reject("You just sent one. Wait a few seconds and try again.");
  expect(d.error()).toBe("You just sent one. Wait a few seconds and try again.");
  expect(d.area().value).toBe("Mods page is empty");
  expect(d.area().disabled).toBe(false);
  expect(d.send().textContent).toBe("Send");
  d.submit();
  expect(calledWith("report_send").map((a) => a.req)).toEqual([
    { message: "Mods page is empty", page: "mods", server: null, join: null },
    { message: "Mods page is empty", page: "mods", server: null, join: null },
  ]);
  expect(d.error()).toBeNull();
});

test("the context given last is the one sent", () => {
  pendingSend();
  const onClose = vi.fn();
  const r = render(<ReportDialog context={CONTEXT} onClose={onClose} />);
  r.rerender(<ReportDialog context={{ page: "promote", server: null, join: "error: Kicked (0x00040001)" }} onClose={onClose} />);
  fireEvent.input(r.getByLabelText("What went wrong"), { target: { value: "x" } });
  fireEvent.submit(r.getByLabelText("What went wrong").closest("form")!);
  expect(calledWith("report_send")[0].req).toEqual({ message: "x", page: "promote", server: null, join: "error: Kicked (0x00040001)" });
});

test("Escape while sending closes the dialog; the report still goes and its late answer is dropped", async () => {
  const s = pendingSend();
  const d = open();
  d.type("It crashed");
  d.submit();
  await escape();
  expect(d.onClose).toHaveBeenCalledTimes(1);
  d.r.unmount();
  await s.resolve("LATE0001");
  expect(calledWith("report_send")).toHaveLength(1);
});

test("closing: the close button and Escape at any time; the backdrop and Cancel while editing", async () => {
  const d = open();
  fireEvent.click(d.r.getByTitle("Close"));
  fireEvent.click(d.cancel());
  press(d.backdrop());
  press(d.r.getByRole("dialog")); // inside the dialog: nothing
  await escape();
  expect(d.onClose).toHaveBeenCalledTimes(4);
});

test("more than 4000 characters pasted keep the first 4000", () => {
  const d = open();
  d.type("ab".repeat(2600));
  expect(d.area().value).toBe("ab".repeat(2000));
});

test("the rail's link opens on a click, Enter or Space", () => {
  const onOpen = vi.fn();
  const r = render(<ReportLink onOpen={onOpen} />);
  const link = r.getByRole("link", { name: "Report a problem" });
  fireEvent.click(link);
  fireEvent.keyDown(link, { key: "Enter" });
  fireEvent.keyDown(link, { key: " " });
  fireEvent.keyDown(link, { key: "a" });
  expect(onOpen).toHaveBeenCalledTimes(3);
});
