import { useEffect } from "preact/hooks";

/** Starts a subscription when the component mounts and ends it when it unmounts (even one still starting). */
export function useSubscription(start: () => Promise<() => void>): void {
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    start().then(
      (end) => (gone ? end() : (stop = end)),
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
}
