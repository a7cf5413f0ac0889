import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, expect, test, vi } from "vitest";
import { press } from "../../testing/pointer";
import { DirectConnectDialog, type DirectConnectProps } from "../DirectConnectDialog";

afterEach(cleanup);

/** A find that the test settles by hand. */
function pendingFind() {
  let resolve!: (key: string) => void;
  let reject!: (text: string) => void;
  const onFind = vi.fn(
    () =>
      new Promise<string>((res, rej) => {
        resolve = res;
        reject = rej;
      }),
  );
  // Settles it, then lets its handlers run and the dialog redraw.
  const settle = (f: () => void) =>
    act(async () => {
      f();
      await Promise.resolve();
    });
  return { onFind, resolve: (k: string) => settle(() => resolve(k)), reject: (t: string) => settle(() => reject(t)) };
}

function open(props: Partial<DirectConnectProps> = {}) {
  const onConnected = vi.fn();
  const onCancel = vi.fn();
  const find = pendingFind();
  const r = render(
    <DirectConnectDialog recent={[]} onFind={find.onFind} onConnected={onConnected} onCancel={onCancel} {...props} />,
  );
  const input = r.getByLabelText("Server address") as HTMLInputElement;
  const connect = () => r.container.querySelector<HTMLButtonElement>("button[type=submit]")!;
  const type = (text: string) => fireEvent.input(input, { target: { value: text } });
  const submit = () => fireEvent.submit(input.form!);
  const error = () => r.container.querySelector("[role=alert]")?.textContent ?? null;
  return { r, input, connect, type, submit, error, onConnected, onCancel, ...find };
}

test("opens empty and focused, with its texts, the address field's limits and no recent choices", () => {
  const d = open();
  expect(d.r.getByRole("dialog").getAttribute("aria-label")).toBe("Direct connect");
  expect(document.activeElement).toBe(d.input);
  expect(d.input.value).toBe("");
  expect(d.input.maxLength).toBe(100);
  expect(d.input.placeholder).toBe("123.45.67.89:2302");
  expect(d.input.getAttribute("autocomplete")).toBe("off");
  expect(d.r.getByText(/The game port or the query port both work/)).toBeTruthy();
  expect(d.error()).toBeNull();
  expect(d.r.container.querySelector(".dc-recent")).toBeNull();
  expect(d.r.getByRole("checkbox").getAttribute("aria-checked")).toBe("false");
  expect(d.connect().textContent).toBe("Connect");
});

test("an empty or blank address asks for one and sends nothing", () => {
  const d = open();
  d.submit();
  expect(d.error()).toBe("Type the server address first.");
  d.type("   ");
  expect(d.error()).toBeNull();
  d.submit();
  expect(d.error()).toBe("Type the server address first.");
  expect(d.onFind).not.toHaveBeenCalled();
});

test("a find runs once with the trimmed text, shows it is looking, and hands over the key and the tick", async () => {
  const d = open();
  d.type("  45.13.37.20:2302 ");
  fireEvent.click(d.r.getByRole("checkbox"));
  d.submit();
  d.submit(); // Enter again while looking
  expect(d.onFind.mock.calls).toEqual([["45.13.37.20:2302"]]);
  expect(d.connect().disabled).toBe(true);
  expect(d.connect().textContent).toBe("Looking…");
  expect(d.connect().querySelector(".i-spin")).toBeTruthy();
  await d.resolve("45.13.37.20:27016");
  expect(d.onConnected.mock.calls).toEqual([["45.13.37.20:27016", "45.13.37.20:2302", true]]);
});

test("a failed find shows the command's text until the next keystroke, keeping what was typed", async () => {
  const d = open();
  d.type("nowhere.example");
  d.submit();
  await d.reject("Couldn't find nowhere.example. Check the address.");
  expect(d.error()).toBe("Couldn't find nowhere.example. Check the address.");
  expect(d.input.value).toBe("nowhere.example");
  expect(d.connect().disabled).toBe(false);
  expect(d.onConnected).not.toHaveBeenCalled();
  d.type("nowhere.example:2302");
  expect(d.error()).toBeNull();
});

test("a recent choice fills the field and looks it up at once; choices wait while looking", async () => {
  const d = open({ recent: ["1.2.3.4:2302", "dayz.example.net"] });
  const choices = [...d.r.container.querySelectorAll<HTMLButtonElement>(".dc-recent button")];
  expect(choices.map((b) => b.textContent)).toEqual(["1.2.3.4:2302", "dayz.example.net"]);
  fireEvent.click(choices[1]);
  expect(d.input.value).toBe("dayz.example.net");
  expect(d.onFind.mock.calls).toEqual([["dayz.example.net"]]);
  expect(choices.every((b) => b.disabled)).toBe(true);
  await d.resolve("45.13.37.21:27016");
  expect(d.onConnected.mock.calls).toEqual([["45.13.37.21:27016", "dayz.example.net", false]]);
});

test("Escape anywhere, the backdrop, the close button and Cancel each cancel", () => {
  const d = open();
  fireEvent.keyDown(window, { key: "Escape" });
  press(d.r.container.querySelector(".dlg-wrap")!);
  press(d.r.getByRole("dialog")); // inside the dialog: not the backdrop
  fireEvent.click(d.r.getByTitle("Close"));
  fireEvent.click(d.r.getByText("Cancel"));
  expect(d.onCancel).toHaveBeenCalledTimes(4);
});

test("a dialog closed while it looks follows nothing up, success or failure", async () => {
  const ok = open();
  ok.type("45.13.37.20:2302");
  ok.submit();
  ok.r.unmount();
  await ok.resolve("45.13.37.20:27016");
  expect(ok.onConnected).not.toHaveBeenCalled();
  cleanup();

  const failed = open();
  failed.type("45.13.37.20:2302");
  failed.submit();
  failed.r.unmount();
  await failed.reject("No DayZ server answered at 45.13.37.20:2302.");
  expect(failed.onConnected).not.toHaveBeenCalled();
});
