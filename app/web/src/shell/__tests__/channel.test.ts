import { afterEach, beforeEach, expect, test, vi } from "vitest";

// The channel decides once, when it loads, whether it runs inside the shell,
// so every test loads a fresh copy after installing (or not) the handler.
type Reply = unknown | Promise<unknown>;
let answer: (msg: { cmd: string; args: unknown }) => Reply;

beforeEach(() => {
  vi.resetModules();
  (window as unknown as { webkit?: unknown }).webkit = {
    messageHandlers: { tarnwick: { postMessage: (m: { cmd: string; args: unknown }) => Promise.resolve(answer(m)) } },
  };
});
afterEach(() => {
  delete (window as unknown as { webkit?: unknown }).webkit;
});

async function channel() {
  return await import("../channel");
}

test("value answers come back as parsed values, null when empty", async () => {
  const sent: unknown[] = [];
  answer = (m) => {
    sent.push(m);
    return m.cmd === "nothing" ? { v: null } : { v: { ok: true, n: [1, 2] } };
  };
  const c = await channel();
  expect(c.inShell).toBe(true);
  expect(await c.invoke("startup_mark", { name: "js" })).toEqual({ ok: true, n: [1, 2] });
  expect(await c.invoke("nothing")).toBeNull();
  expect(sent).toEqual([{ cmd: "startup_mark", args: { name: "js" } }, { cmd: "nothing", args: {} }]);
});

test("byte answers come back as their text when they are UTF-8, else as the exact bytes", async () => {
  answer = (m) => ({ t: m.cmd === "empty" ? "" : '{"é":1}' });
  let c = await channel();
  expect(await c.invoke("read_cache", { which: "snapshot" })).toBe('{"é":1}');
  expect(await c.invoke("empty")).toBe("");
  vi.resetModules();
  const bytes = [0x7b, 0x22, 0xc3, 0xa9, 0x22, 0x7d, 0x00, 0xff];
  answer = (m) => ({ b64: m.cmd === "empty" ? "" : btoa(String.fromCharCode(...bytes)) });
  c = await channel();
  const got = await c.invoke("read_cache", { which: "snapshot" });
  expect(got).toBeInstanceOf(Uint8Array);
  expect(Array.from(got as Uint8Array)).toEqual(bytes);
  expect(Array.from((await c.invoke("empty")) as Uint8Array)).toEqual([]);
});

test("a saved document is read from the page's own origin, never from the web view's cache; a refusal rejects", async () => {
  const asked: [string, RequestInit | undefined][] = [];
  const fetch = vi.fn(async (path: string, init?: RequestInit) => {
    asked.push([path, init]);
    return path === "/cache/snapshot.json" ? new Response('{"é":1}') : new Response("", { status: 404 });
  });
  vi.stubGlobal("fetch", fetch);
  try {
    const c = await channel();
    expect(await c.resource("/cache/snapshot.json")).toBe('{"é":1}');
    await expect(c.resource("/cache/other.json")).rejects.toBe("/cache/other.json: status 404");
    expect(asked.map(([, init]) => init?.cache)).toEqual(["no-store", "no-store"]);
  } finally {
    vi.unstubAllGlobals();
  }
});

test("a failed command rejects with its error text", async () => {
  answer = () => Promise.reject(new Error("not available yet"));
  const c = await channel();
  await expect(c.invoke("mods_scan")).rejects.toBe("not available yet");
});

test("arguments go as plain JSON data; what JSON can't hold is marked by kind", async () => {
  const sent: { cmd: string; args: unknown }[] = [];
  answer = (m) => {
    sent.push(m);
    return { v: null };
  };
  const c = await channel();
  const mark = (kind: string) => ({ "\u0000not-json": kind });
  await c.invoke("join_target", { ip: "1.2.3.4", gamePort: 1n, since: 0, skip: undefined });
  await c.invoke("fetch_delta", { tick: Number.NaN, base: null });
  await c.invoke("mods_remove", { ids: [1, 2n, Infinity] });
  await c.invoke("open_link", { url: () => "x", other: Symbol("s"), when: new Date(0) });
  expect(sent.map((m) => m.args)).toEqual([
    { ip: "1.2.3.4", gamePort: mark("bigint"), since: 0 },
    { tick: mark("non-finite"), base: null },
    { ids: [1, mark("bigint"), mark("non-finite")] },
    { url: mark("function"), other: mark("symbol"), when: "1970-01-01T00:00:00.000Z" },
  ]);
});

test("arguments with no JSON form refuse the call before it is sent", async () => {
  let sent = 0;
  answer = () => {
    sent++;
    return { v: null };
  };
  const c = await channel();
  const loop: Record<string, unknown> = { a: 1 };
  loop.self = loop;
  await expect(c.invoke("join_dry_run", { loop })).rejects.toBe("command join_dry_run: the arguments are not JSON");
  const list: unknown[] = [1];
  list.push(list);
  await expect(c.invoke("mods_remove", { ids: list })).rejects.toBe("command mods_remove: the arguments are not JSON");
  expect(sent).toBe(0);
});

test("outside the shell calls are refused", async () => {
  delete (window as unknown as { webkit?: unknown }).webkit;
  const c = await channel();
  expect(c.inShell).toBe(false);
  await expect(c.invoke("join_dry_run")).rejects.toBeTypeOf("string");
});

test("events reach their listeners in order until unlistened", async () => {
  const c = await channel();
  const got: unknown[] = [];
  const stop = await c.listen<string>("join-link", (e) => got.push([e.event, e.payload]));
  const other: unknown[] = [];
  await c.listen("game", (e) => other.push(e.payload));
  window.__tarnwickEvent!("join-link", "1.2.3.4:2302");
  window.__tarnwickEvent!("game", true);
  window.__tarnwickEvent!("join-link", "5.6.7.8:2302");
  stop();
  window.__tarnwickEvent!("join-link", "9.9.9.9:2302");
  expect(got).toEqual([
    ["join-link", "1.2.3.4:2302"],
    ["join-link", "5.6.7.8:2302"],
  ]);
  expect(other).toEqual([true]);
});
