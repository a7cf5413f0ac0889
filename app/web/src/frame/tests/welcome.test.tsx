// The first-run welcome's Steam row inside the shell: a stopped Steam from a missing one, and
// what Start Steam shows when the application can't start it.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, resetChannel } from "../../testing/fakeChannel";
import { WelcomeScreen } from "../WelcomeScreen";

const NO_FLATPAK =
  "Tarnwick can't find the flatpak command that starts the Flatpak Steam. Make sure Flatpak is installed, then try again.";

function welcome(steam: { running: boolean; installed: boolean }) {
  return render(
    <WelcomeScreen
      dayzPath={null}
      steamRunning={steam.running}
      steamInstalled={steam.installed}
      name=""
      dayzName={null}
      onName={() => {}}
      onRecheck={() => {}}
      onDone={() => {}}
    />,
  );
}

beforeEach(resetChannel);
afterEach(cleanup);

test.each([
  { running: true, installed: true, title: "Steam is running", line: "Mods download through your Steam account.", button: false },
  { running: false, installed: true, title: "Steam isn't running", line: "Needed to get mods and join. You can browse without it.", button: true },
  { running: false, installed: false, title: "Steam isn't installed", line: "Install Steam to get mods and join. You can browse without it.", button: false },
  // A client that runs is what counts, whatever its folders say.
  { running: true, installed: false, title: "Steam is running", line: "Mods download through your Steam account.", button: false },
])("running $running, installed $installed: $title", ({ running, installed, title, line, button }) => {
  const r = welcome({ running, installed });
  const row = r.getByText(title).closest(".fr-row")!;
  expect(row.querySelector(".fr-rd")!.textContent).toBe(line);
  expect(r.queryAllByRole("button", { name: "Start Steam" }).length).toBe(button ? 1 : 0);
});

test("Start Steam shows what the application answered when it couldn't start it; Dismiss and a new press clear it", async () => {
  channel.answers.set("start_steam", () => {
    throw NO_FLATPAK;
  });
  const r = welcome({ running: false, installed: true });
  const press = async () => {
    fireEvent.click(r.getByRole("button", { name: "Start Steam" }));
    await act(async () => {});
  };
  await press();
  expect(calledWith("start_steam")).toHaveLength(1);
  const note = r.getByRole("status");
  expect(note.textContent).toBe(NO_FLATPAK + "Dismiss");
  // It stands in the Steam row, under its button.
  expect(note.closest(".fr-row")!.querySelector(".fr-rn")!.textContent).toBe("Steam isn't running");

  fireEvent.click(r.getByRole("button", { name: "Dismiss" }));
  expect(r.queryByRole("status")).toBeNull();

  await press();
  r.getByRole("status");
  // Started this time: the old answer goes at the press, and nothing takes its place.
  channel.answers.set("start_steam", () => null);
  await press();
  expect(r.queryByRole("status")).toBeNull();
  expect(calledWith("start_steam")).toHaveLength(3);
});
