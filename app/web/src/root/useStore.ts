import { useEffect, useState } from "preact/hooks";

interface Subscribable<S> {
  subscribe(fn: (state: S) => void): () => void;
  get(): S;
}

/** The store's current state record; re-renders whenever the store replaces it. */
export function useStore<S>(store: Subscribable<S>): S {
  const [state, setState] = useState(store.get());
  useEffect(() => {
    setState(store.get());
    return store.subscribe(setState);
  }, [store]);
  return state;
}
