// A stand-in for the desktop shell's channel in unit tests. Use it with
//   vi.mock("<path to>/shell/channel", () => import("<path to>/testing/fakeChannel"))
// Its state lives on the global object so that it survives `vi.resetModules`.
type Listener = (e: { event: string; payload: unknown }) => void;

interface FakeChannel {
  calls: [string, Record<string, unknown>][];
  answers: Map<string, (args: Record<string, unknown>) => unknown>;
  listeners: Map<string, Set<Listener>>;
}

const holder = globalThis as { __tarnwickFakeChannel?: FakeChannel };
export const channel: FakeChannel = (holder.__tarnwickFakeChannel ??= { calls: [], answers: new Map(), listeners: new Map() });

export const inShell = true;

export async function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  channel.calls.push([cmd, args]);
  const answer = channel.answers.get(cmd);
  return answer ? answer(args) : null;
}

/**
 * A document the application serves on the page's origin: the saved list's at "/cache/{which}.json",
 * answered as the command `read_cache` is scripted to answer for that `which`; recorded as that call.
 */
export async function resource(path: string): Promise<string> {
  const which = /^\/cache\/(\w+)\.json$/.exec(path)?.[1];
  if (!which) throw `${path}: status 404`;
  const answer = await invoke("read_cache", { which });
  return typeof answer === "string" ? answer : "";
}

export async function listen(name: string, fn: Listener): Promise<() => void> {
  if (!channel.listeners.has(name)) channel.listeners.set(name, new Set());
  const set = channel.listeners.get(name)!;
  set.add(fn);
  return () => set.delete(fn);
}

/** Delivers an event as the application would. */
export function emit(name: string, payload: unknown): void {
  for (const fn of [...(channel.listeners.get(name) ?? [])]) fn({ event: name, payload });
}

/** The arguments of every call of one command, in order. */
export function calledWith(cmd: string): Record<string, unknown>[] {
  return channel.calls.filter(([c]) => c === cmd).map(([, a]) => a);
}

export function resetChannel(): void {
  channel.calls.length = 0;
  channel.answers.clear();
  channel.listeners.clear();
}
