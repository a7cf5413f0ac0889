// Every dialog with a dimmed background closes from it only when the press and the release both
// land there: a drag that starts inside (selecting text, a resize grip) and ends outside keeps it.
import { cleanup, render } from "@testing-library/preact";
import type { ComponentChild } from "preact";
import { afterEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { DirectConnectDialog } from "../../direct/DirectConnectDialog";
import { Gallery } from "../../drawer/Gallery";
import { PasswordPrompt } from "../../join/PasswordPrompt";
import { noGame } from "../../join/playing";
import { RemoveDialog } from "../../mods/Removal";
import { ReportDialog } from "../../report/ReportDialog";
import { press } from "../../testing/pointer";
import { WorkshopDrawer } from "../../workshop/WorkshopDrawer";

afterEach(cleanup);

const none = () => {};

/** Each dialog: how to draw it with `close` as its way out, and its background's selector. */
const DIALOGS: { name: string; backdrop: string; draw: (close: () => void) => ComponentChild; open?: (c: Element) => void }[] = [
  { name: "Report a problem", backdrop: ".dlg-wrap", draw: (close) => <ReportDialog context={{ page: "servers", server: null, join: null }} onClose={close} /> },
  { name: "Direct connect", backdrop: ".dlg-wrap", draw: (close) => <DirectConnectDialog recent={[]} onFind={() => new Promise(none)} onConnected={none} onCancel={close} /> },
  { name: "Password needed", backdrop: ".pw-wrap", draw: (close) => <PasswordPrompt name="A server" note={null} unsaved={null} onJoin={none} onCancel={close} /> },
  {
    name: "Remove 1 mod",
    backdrop: ".dlg-wrap",
    draw: (close) => (
      <RemoveDialog
        items={[{ id: 7, name: "Alpha", size: 1000 }]}
        run={null}
        note={null}
        reasons={new Map()}
        rowOf={() => undefined}
        blocked={null}
        onConfirm={none}
        onStop={none}
        onClose={none}
        onCancel={close}
        onAgain={none}
      />
    ),
  },
  {
    name: "Bravo Mod",
    backdrop: ".ws-wrap",
    draw: (close) => (
      <WorkshopDrawer
        row={{ idx: 0, id: 9, name: "Bravo Mod", size: 0, subs: 0, updated: 0, trend: 0, usedBy: 0, players: 0 }}
        item={undefined}
        missing={false}
        have={null}
        kept={false}
        servers={[]}
        listVersion={0}
        job={null}
        blocked={null}
        onWant={none}
        onSubscribe={none}
        onPlay={none}
        game={noGame}
        onClose={close}
        notify={none}
      />
    ),
  },
  {
    name: "Picture",
    backdrop: ".gl-view",
    draw: () => <Gallery pictures={[{ src: "data:,", title: "One", text: "" }]} />,
    // The viewer opens from the strip; its close is seen as the viewer going away.
    open: (c) => press(c.querySelector(".gl-pic")!),
  },
];

const PRESSES: { press: "background" | "inside"; release: "background" | "inside"; closes: boolean }[] = [
  { press: "background", release: "background", closes: true },
  { press: "inside", release: "background", closes: false },
  { press: "background", release: "inside", closes: false },
  { press: "inside", release: "inside", closes: false },
];

test.each(DIALOGS.flatMap((d) => PRESSES.map((p) => ({ ...d, ...p }))))(
  "$name: press on the $press, release on the $release, closes: $closes",
  ({ name, backdrop, draw, open, press: down, release: up, closes }) => {
    const close = vi.fn();
    const r = render(<>{draw(close)}</>);
    open?.(r.container);
    const wrap = r.container.querySelector<HTMLElement>(backdrop)!;
    const dialog = r.getByRole("dialog", { name });
    // The inside point is something the player can drag from: the dialog's first child.
    const inside = dialog === wrap ? (wrap.firstElementChild as HTMLElement) : (dialog.firstElementChild as HTMLElement);
    press(down === "background" ? wrap : inside, up === "background" ? wrap : inside);
    const closed = open ? !r.container.querySelector(backdrop) : close.mock.calls.length === 1;
    expect(closed).toBe(closes);
    if (!open) expect(close.mock.calls.length).toBe(closes ? 1 : 0);
  },
);

test("presses that cross the edge never add up to a close; a plain one after them still closes", () => {
  const close = vi.fn();
  const r = render(<PasswordPrompt name="A server" note={null} unsaved={null} onJoin={none} onCancel={close} />);
  const wrap = r.container.querySelector<HTMLElement>(".pw-wrap")!;
  press(wrap, r.getByRole("dialog"));
  press(r.getByRole("dialog"), wrap);
  expect(close).not.toHaveBeenCalled();
  press(wrap);
  expect(close).toHaveBeenCalledTimes(1);
});
