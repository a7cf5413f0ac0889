// Moving a fake clock on inside `act`, so that the effects and renders it causes are done.
import { act } from "@testing-library/preact";
import { vi } from "vitest";

export function tick(ms: number): Promise<void> {
  return act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
