// The Promote page's store against a fake channel: signing in, loading, getting the code,
// polling, the pick limit, signing out and leaving the page.
import { afterEach, beforeEach, expect, test, vi } from "vitest";

vi.mock("../../shell/channel", () => import("../../testing/fakeChannel"));

import { calledWith, channel, emit, resetChannel } from "../../testing/fakeChannel";
import type { OwnerServer, OwnerState } from "../ownerState";
import { PICK_LIMIT, PromoteStore, UNREACHABLE } from "../store";

const settle = () => vi.advanceTimersByTimeAsync(0);

const server = (key: string, status: "pending" | "claimed", since = 100, claimedAt: number | null = null): OwnerServer => ({
  key,
  name: `Server ${key}`,
  country: "DE",
  status,
  since,
  claimedAt: status === "claimed" ? (claimedAt ?? since + 30) : null,
  stats: null,
});

const doc = (servers: OwnerServer[], over: Partial<OwnerState> = {}): OwnerState => ({
  code: "TWK-AB12",
  pendingSecs: 172_800,
  checkSecs: 30,
  countsSince: null,
  statsDays: null,
  servers,
  ...over,
});

/** The backend's owner state, answered as the application answers bytes. */
function answerMe(d: OwnerState | (() => OwnerState)) {
  channel.answers.set("owner_me", () => JSON.stringify(typeof d === "function" ? d() : d));
}

function fail(cmd: string, text: string) {
  channel.answers.set(cmd, () => {
    throw text;
  });
}

function open(start?: ConstructorParameters<typeof PromoteStore>[0]["start"]) {
  const store = new PromoteStore({ base: () => "http://ignored", lookup: () => null, start, copy: () => Promise.resolve() });
  store.start();
  return store;
}

const warnings = () => calledWith("dev_log").filter((a) => a.level === "warn").map((a) => a.msg);
const meCalls = () => calledWith("owner_me").length;

beforeEach(() => {
  vi.useFakeTimers();
  resetChannel();
});
afterEach(() => vi.useRealTimers());

test("signed out at first; the sign-in event loads the owner's servers", async () => {
  channel.answers.set("owner_signed_in", () => false);
  const store = open();
  expect(store.get().signedIn).toBe("awaiting");
  await settle();
  expect(store.get().signedIn).toBe("no");
  expect(meCalls()).toBe(0);

  await store.signIn();
  expect(store.get().busy).toBe("signing-in");
  expect(calledWith("owner_sign_in")).toEqual([{ base: "http://ignored" }]);

  answerMe(doc([]));
  emit("owner-signed-in", null);
  await settle();
  expect(store.get()).toMatchObject({ signedIn: "yes", busy: "none", ownerDoc: doc([]), stepError: null });
});

test("a sign-in that can't start shows the application's own text", async () => {
  channel.answers.set("owner_signed_in", () => false);
  fail("owner_sign_in", "Couldn't open your browser.");
  const store = open();
  await settle();
  await store.signIn();
  expect(store.get()).toMatchObject({ busy: "none", stepError: "Couldn't open your browser." });
});

test("signed-out from a load returns to the sign-in quietly; other failures say so and are logged", async () => {
  channel.answers.set("owner_signed_in", () => true);
  answerMe(doc([server("1.1.1.1:1", "pending")]));
  const store = open({ claimedAsBatch: false });
  await settle();
  expect(store.get().ownerDoc?.servers).toHaveLength(1);

  fail("owner_me", "unreachable (Connection Failed)");
  await store.checkNow();
  expect(store.get().stepError).toBe(UNREACHABLE);
  expect(store.get().ownerDoc?.servers).toHaveLength(1); // the last state stays on screen
  expect(warnings()).toEqual(["promote: loading your servers failed: unreachable (Connection Failed)"]);

  channel.answers.set("owner_me", () => "<html>");
  await store.checkNow();
  expect(warnings()).toHaveLength(2);

  fail("owner_me", "signed-out");
  await store.checkNow();
  expect(store.get()).toMatchObject({ signedIn: "no", ownerDoc: null, shownBatch: null });
  expect(warnings()).toHaveLength(2);
});

test("getting the code with exactly the pending servers picked calls neither unclaim nor claim", async () => {
  const pending = doc([server("1.1.1.1:1", "pending"), server("2.2.2.2:2", "pending")]);
  channel.answers.set("owner_signed_in", () => true);
  answerMe(pending);
  const store = open();
  await settle();
  store.change();
  expect(store.get()).toMatchObject({ picking: true, picked: ["1.1.1.1:1", "2.2.2.2:2"] });
  await store.getCode();
  expect(calledWith("owner_unclaim")).toEqual([]);
  expect(calledWith("owner_claim")).toEqual([]);
  expect(meCalls()).toBe(2);
  expect(store.get()).toMatchObject({ picking: false, shownBatch: ["1.1.1.1:1", "2.2.2.2:2"], busy: "none" });
});

test("unticking a waiting server drops its claim before the new ones are claimed", async () => {
  channel.answers.set("owner_signed_in", () => true);
  answerMe(doc([server("1.1.1.1:1", "pending"), server("2.2.2.2:2", "pending"), server("3.3.3.3:3", "claimed")]));
  const order: string[] = [];
  channel.answers.set("owner_unclaim", (a) => {
    order.push(`unclaim ${a.key}`);
    return JSON.stringify(doc([server("2.2.2.2:2", "pending"), server("3.3.3.3:3", "claimed")]));
  });
  const claimedDoc = doc([server("2.2.2.2:2", "pending"), server("3.3.3.3:3", "claimed"), server("4.4.4.4:4", "pending", 200)]);
  channel.answers.set("owner_claim", (a) => {
    order.push(`claim ${(a.servers as string[]).join(" ")}`);
    return JSON.stringify(claimedDoc);
  });
  const store = open();
  await settle();
  store.change();
  store.toggle("1.1.1.1:1");
  store.toggle("3.3.3.3:3"); // already the owner's: not claimed again
  store.toggle("4.4.4.4:4");
  await store.getCode();
  expect(order).toEqual(["unclaim 1.1.1.1:1", "claim 4.4.4.4:4"]);
  expect(calledWith("owner_claim")[0]).toEqual({ base: "http://ignored", servers: ["4.4.4.4:4"] });
  expect(store.get()).toMatchObject({ ownerDoc: claimedDoc, shownBatch: ["2.2.2.2:2", "3.3.3.3:3", "4.4.4.4:4"], picking: false });
});

test("getting the code stops at the first failure and keeps the pick", async () => {
  channel.answers.set("owner_signed_in", () => true);
  answerMe(doc([]));
  fail("owner_claim", "Pick 1 to 50 servers.");
  const store = open();
  await settle();
  store.claimAnother();
  store.toggle("9.9.9.9:9");
  await store.getCode();
  expect(store.get()).toMatchObject({ stepError: UNREACHABLE, picking: true, picked: ["9.9.9.9:9"], shownBatch: null, busy: "none" });
  expect(warnings()).toEqual(["promote: getting the code failed: Pick 1 to 50 servers."]);

  fail("owner_claim", "signed-out");
  await store.getCode();
  expect(store.get().signedIn).toBe("no");
});

test("no more than 50 can be picked: the 51st stays unticked and the step says why", async () => {
  channel.answers.set("owner_signed_in", () => true);
  answerMe(doc([]));
  const store = open();
  await settle();
  for (let i = 1; i <= 51; i++) store.toggle(`10.0.0.${i}:2302`);
  expect(store.get().picked).toHaveLength(50);
  expect(store.get().picked).not.toContain("10.0.0.51:2302");
  expect(store.get().stepError).toBe(PICK_LIMIT);
  store.toggle("10.0.0.7:2302");
  expect(store.get()).toMatchObject({ stepError: null });
  expect(store.get().picked).toHaveLength(49);
  store.toggle("10.0.0.51:2302");
  expect(store.get().picked).toHaveLength(50);
});

test("the limit counts only the new servers the claim call gets, not those already pending or claimed", async () => {
  const pending = Array.from({ length: 30 }, (_, i) => server(`10.1.0.${i + 1}:2302`, "pending"));
  channel.answers.set("owner_signed_in", () => true);
  answerMe(doc([...pending, server("10.2.0.1:2302", "claimed")]));
  const store = open();
  await settle();
  store.change(); // the 30 pending ticked
  store.toggle("10.2.0.1:2302"); // already the owner's: never sent to the claim call
  for (let i = 1; i <= 50; i++) store.toggle(`10.0.0.${i}:2302`);
  expect(store.get().picked).toHaveLength(81);
  expect(store.get().stepError).toBeNull();
  store.toggle("10.0.0.51:2302");
  expect(store.get().picked).not.toContain("10.0.0.51:2302");
  expect(store.get().stepError).toBe(PICK_LIMIT);
  // Unticking a pending server makes no room: it was never counted.
  store.toggle("10.1.0.1:2302");
  store.toggle("10.0.0.51:2302");
  expect(store.get().picked).not.toContain("10.0.0.51:2302");

  channel.answers.set("owner_unclaim", () => JSON.stringify(doc(pending.slice(1))));
  channel.answers.set("owner_claim", () => JSON.stringify(doc(pending.slice(1))));
  await store.getCode();
  expect(calledWith("owner_claim")[0].servers).toHaveLength(50);
});

test("polling: every max(10, checkSecs) s while a batch server waits, stopping once none does", async () => {
  let claimed = false;
  channel.answers.set("owner_signed_in", () => true);
  answerMe(() => doc([server("1.1.1.1:1", claimed ? "claimed" : "pending")], { checkSecs: 5 }));
  const store = open();
  await settle();
  expect(meCalls()).toBe(1);
  await vi.advanceTimersByTimeAsync(9_999);
  expect(meCalls()).toBe(1);
  await vi.advanceTimersByTimeAsync(1);
  expect(meCalls()).toBe(2);

  // A failed load neither stops the timer nor restarts it.
  fail("owner_me", "HTTP 503");
  await vi.advanceTimersByTimeAsync(10_000);
  expect(meCalls()).toBe(3);
  answerMe(() => doc([server("1.1.1.1:1", claimed ? "claimed" : "pending")], { checkSecs: 5 }));
  await vi.advanceTimersByTimeAsync(10_000);
  expect(meCalls()).toBe(4);
  expect(store.get().stepError).toBeNull();

  // A load in between starts the wait afresh.
  await vi.advanceTimersByTimeAsync(6_000);
  await store.checkNow();
  expect(meCalls()).toBe(5);
  await vi.advanceTimersByTimeAsync(9_999);
  expect(meCalls()).toBe(5);
  await vi.advanceTimersByTimeAsync(1);
  expect(meCalls()).toBe(6);

  claimed = true;
  await vi.advanceTimersByTimeAsync(10_000);
  expect(meCalls()).toBe(7);
  expect(store.get().ownerDoc?.servers[0].status).toBe("claimed");
  await vi.advanceTimersByTimeAsync(120_000);
  expect(meCalls()).toBe(7);
});

test("signing out ends the page's sign-in even when the backend call fails", async () => {
  channel.answers.set("owner_signed_in", () => true);
  answerMe(doc([server("1.1.1.1:1", "claimed")]));
  fail("owner_sign_out", "Couldn't remove the sign-in: The keyring is locked. Unlock it and try again.");
  const store = open();
  await settle();
  store.claimAnother();
  store.toggle("2.2.2.2:2");
  await store.signOut();
  expect(store.get()).toMatchObject({ signedIn: "no", ownerDoc: null, shownBatch: null, picking: false, picked: [] });
  expect(warnings()).toEqual(["promote: signing out failed: Couldn't remove the sign-in: The keyring is locked. Unlock it and try again."]);
});

test("copying shows Copied for 1.6 s; a failed copy changes nothing", async () => {
  channel.answers.set("owner_signed_in", () => false);
  let works = true;
  const store = new PromoteStore({ base: () => null, lookup: () => null, copy: () => (works ? Promise.resolve() : Promise.reject(new Error("denied"))) });
  store.copy("TWK-AB12", "code");
  await settle();
  expect(store.get().copied).toBe("code");
  await vi.advanceTimersByTimeAsync(1_599);
  expect(store.get().copied).toBe("code");
  await vi.advanceTimersByTimeAsync(1);
  expect(store.get().copied).toBeNull();
  works = false;
  store.copy("x", "1.1.1.1:1");
  await settle();
  expect(store.get().copied).toBeNull();
});

test("answers that arrive after the page was left are dropped, and the sign-in event no longer reaches it", async () => {
  let answer: (v: unknown) => void = () => {};
  channel.answers.set("owner_signed_in", () => new Promise((resolve) => (answer = resolve)));
  const store = open();
  await settle();
  const seen = vi.fn();
  store.subscribe(seen);
  store.stop();
  answer(true);
  emit("owner-signed-in", null);
  await settle();
  expect(seen).not.toHaveBeenCalled();
  expect(store.get().signedIn).toBe("awaiting");
  expect(meCalls()).toBe(0);
  expect(channel.listeners.get("owner-signed-in")?.size ?? 0).toBe(0);
});
