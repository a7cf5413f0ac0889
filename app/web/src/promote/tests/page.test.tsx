// The Promote page drawn against a fake channel: its four views and what the owner can do in each.
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import type { ServerRow } from "../../list/formats";
import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import { makeRow } from "../../testing/rows";
import { SITE } from "../logic";
import type { OwnerServer, OwnerState } from "../ownerState";
import { PromotePage } from "../PromotePage";

const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
const wait = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

const rows: ServerRow[] = [
  ...Array.from({ length: 60 }, (_, i) => makeRow({ name: `Delta ${i}`, ip: `203.0.113.${i + 1}`, queryPort: 27016 })),
  ...Array.from({ length: 3 }, (_, i) => makeRow({ name: `Echo ${i}`, ip: `198.51.100.${i + 1}`, queryPort: 27016 })),
];
const byKey = (key: string) => rows.find((r) => r.key === key);

const NOW = Date.UTC(2026, 2, 8, 12) / 1000;
const owned = (row: ServerRow, stats: OwnerServer["stats"] = null): OwnerServer => ({
  key: row.key,
  name: "",
  country: "",
  status: "claimed",
  since: NOW - 5 * 86_400,
  claimedAt: NOW - 4 * 86_400,
  stats,
});
const doc = (servers: OwnerServer[], over: Partial<OwnerState> = {}): OwnerState => ({
  code: "TWK-AB12",
  pendingSecs: 172_800,
  checkSecs: 30,
  countsSince: NOW - 3 * 86_400,
  statsDays: 7,
  servers,
  ...over,
});

beforeEach(() => {
  vi.useFakeTimers({ now: NOW * 1000 });
  resetChannel();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function openPage(signedIn: boolean, state?: () => OwnerState) {
  channel.answers.set("owner_signed_in", () => signedIn);
  if (state) channel.answers.set("owner_me", () => JSON.stringify(state()));
  const r = render(<PromotePage base={null} servers={rows} listVersion={1} byKey={byKey} />);
  await settle();
  return r;
}

test("the sign-in steps: the button waits for the first answer, then opens Steam's page", async () => {
  channel.answers.set("owner_signed_in", () => new Promise(() => {}));
  const waiting = render(<PromotePage base={null} servers={rows} listVersion={1} byKey={byKey} />);
  expect((waiting.getByRole("button", { name: /Sign in with Steam/ }) as HTMLButtonElement).disabled).toBe(true);
  cleanup();

  const r = await openPage(false);
  r.getByText("Promote your server");
  r.getByText("Show the servers are yours. One code for all of them.");
  for (const title of ["Sign in with Steam", "Pick your servers", "Put the code in their names", "Restart them, then wait"]) r.getAllByText(title);
  r.getByText(/We never see your password\./);
  r.getByText(/Players never see who owns a server\./);
  fireEvent.click(r.getByRole("button", { name: /Sign in with Steam/ }));
  await settle();
  r.getByText("Finish signing in on Steam’s page in your browser.");
  expect(calledWith("owner_sign_in")).toEqual([{ base: null }]);

  channel.answers.set("owner_me", () => JSON.stringify(doc([], { countsSince: 0 })));
  emit("owner-signed-in", null);
  await settle();
  r.getByPlaceholderText("Your server's name or IP");
  expect(document.activeElement).toBe(r.getByPlaceholderText("Your server's name or IP"));
});

test("the pick step: short queries show nothing, the search stops at 50, a 51st box stays unticked", async () => {
  const r = await openPage(true, () => doc([]));
  const search = r.getByPlaceholderText("Your server's name or IP");
  for (const q of ["d", "   "]) {
    fireEvent.input(search, { target: { value: q } });
    await settle();
    expect(r.queryAllByRole("checkbox")).toHaveLength(0);
    expect(r.queryByText(/No server in the list/)).toBeNull();
  }
  fireEvent.input(search, { target: { value: "delta" } });
  await settle();
  expect(r.getAllByRole("checkbox")).toHaveLength(50);
  r.getByText("Showing the first 50. Type more of the name to narrow it down.");
  fireEvent.click(r.getByText("Delta 3"));
  await settle();
  r.getByText("1 picked. One code works for all of them.");
  fireEvent.keyDown(search, { key: "Escape" });
  await settle();
  expect((search as HTMLInputElement).value).toBe("");
  // The picked server stays listed, still ticked, when the search no longer shows it.
  expect((r.getByText("Delta 3").closest("label")!.querySelector("input") as HTMLInputElement).checked).toBe(true);
});

test("with 50 picked, the box of a 51st stays unticked and the step says why", async () => {
  channel.answers.set("owner_signed_in", () => true);
  channel.answers.set("owner_me", () => JSON.stringify(doc([])));
  const fifty = rows.slice(0, 50).map((r) => r.key);
  const r = render(
    <PromotePage base={null} servers={rows} listVersion={1} byKey={byKey} preview={{ query: "echo", picked: fifty, batch: false }} />,
  );
  await settle();
  r.getByText("50 picked. One code works for all of them.");
  expect(r.getAllByRole("checkbox")).toHaveLength(53);
  const echo = r.getByText("Echo 0").closest("label")!.querySelector("input")!;
  fireEvent.click(echo);
  await settle();
  expect(echo.checked).toBe(false);
  r.getByText("Pick 1 to 50 servers.");
  r.getByText("50 picked. One code works for all of them.");
  // Unticking one makes room again.
  fireEvent.click(r.getByText("Delta 0"));
  await settle();
  expect(r.queryByText("Pick 1 to 50 servers.")).toBeNull();
  fireEvent.click(echo);
  await settle();
  expect(echo.checked).toBe(true);
});

test("no match offers the check page, with the typed address", async () => {
  const r = await openPage(true, () => doc([]));
  fireEvent.input(r.getByPlaceholderText("Your server's name or IP"), { target: { value: " 192.0.2.77:2302 " } });
  await settle();
  r.getByText(/No server in the list has that name or IP\. New server\?/);
  fireEvent.click(r.getByText("Check your server"));
  await settle();
  expect(calledWith("open_link")).toEqual([{ url: `${SITE}/check?addr=192.0.2.77%3A2302` }]);
});

test("code steps: the code, the waiting servers, then all claimed and on to the overview", async () => {
  let servers: OwnerServer[] = [];
  const r = await openPage(true, () => doc(servers));
  channel.answers.set("owner_claim", (a) => {
    servers = (a.servers as string[]).map((key) => ({ key, name: "", country: "", status: "pending", since: NOW, claimedAt: null, stats: null }));
    return JSON.stringify(doc(servers));
  });
  fireEvent.input(r.getByPlaceholderText("Your server's name or IP"), { target: { value: "delta 1" } });
  await settle();
  fireEvent.click(r.getByText("Delta 1"));
  fireEvent.click(r.getByText("Delta 10"));
  fireEvent.click(r.getByRole("button", { name: "Get the code" }));
  await settle();
  expect(calledWith("owner_claim")).toEqual([{ base: null, servers: [rows[1].key, rows[10].key] }]);

  r.getByText("TWK-AB12", { selector: ".pm-code-t" });
  r.getByText(/^2 servers/);
  r.getByText("0 of 2 claimed");
  r.getByText("Each server is claimed as soon as its name shows the code. Checked every 30 s. The code works for 2 days.");
  expect(r.getAllByText("Waiting for the code")).toHaveLength(2);
  expect(r.container.querySelector(".pm-eg")!.textContent).toBe("Delta 1 TWK-AB12");

  fireEvent.click(r.getByRole("button", { name: "Copy" }));
  await settle();
  r.getByRole("button", { name: "Copied" });

  servers = servers.map((s, n) => ({ ...s, status: "claimed", claimedAt: NOW + 30, stats: { saw: 1500 + n, joined: 20 } }));
  await wait(30_000);
  r.getByText("All 2 servers are yours");
  r.getByText("You can take the code out of the names at the next restart.");
  expect(r.getAllByText("Claimed")).toHaveLength(2);

  fireEvent.click(r.getByRole("button", { name: "Open your servers" }));
  await settle();
  r.getByText("Your servers");
  r.getByText("Last 7 days");
  r.getByText(/^Counting started Mar \d+$/);
  expect(r.getByText("Saw it in the list").getAttribute("title")).toBe(
    "Players who had the server on screen in the server list. Each player counts once a day.",
  );
  r.getByText("Joined from Tarnwick");
  r.getByText("All 2 servers");
  r.getByText("3,001");
  r.getByText("1,501");

  const copy = r.getAllByRole("button", { name: "Copy link" })[0];
  expect(copy.getAttribute("title")).toBe(`${SITE}/join/${rows[1].key}`);
  fireEvent.click(r.getByText("Claim another server"));
  await settle();
  r.getByPlaceholderText("Your server's name or IP");
  expect(r.queryAllByRole("checkbox", { checked: true })).toHaveLength(0);
});

test("the overview without counts has only the names and the links, and no total", async () => {
  const r = await openPage(true, () => doc([owned(rows[0], null), owned(rows[1], null)], { countsSince: 0 }));
  r.getByText("Your servers");
  expect(r.container.querySelectorAll("th")).toHaveLength(3);
  expect(r.queryByText("Saw it in the list")).toBeNull();
  expect(r.queryByText(/^All \d+ servers$/)).toBeNull();
  r.getByText("Delta 0");
  expect(r.getAllByRole("button", { name: "Copy link" })).toHaveLength(2);

  fireEvent.keyDown(r.getByText("Sign out"), { key: "Enter" });
  await settle();
  expect(calledWith("owner_sign_out")).toHaveLength(1);
  r.getByRole("button", { name: /Sign in with Steam/ });
});
