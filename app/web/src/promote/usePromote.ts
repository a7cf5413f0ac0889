// The Promote page's wiring: one store per visit (started on entry, stopped on leaving),
// its state, and what the views derive from it and from the server list.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { ServerRow } from "../list/formats";
import {
  allClaimed,
  batchOf,
  claimedServers,
  pickRows,
  searchServers,
  viewOf,
  type PickRow,
  type PromoteState,
  type PromoteView,
  type RowLookup,
  type SearchResult,
} from "./logic";
import type { OwnerServer } from "./ownerState";
import { PromoteStore } from "./store";

export interface PromoteInputs {
  /** The backend-address preference. */
  base: string | null;
  servers: readonly ServerRow[];
  /** Changes whenever the list's contents change. */
  listVersion: number;
  byKey: RowLookup;
  /** The browser preview's switches: the search text and picks to start with, the claimed servers as the batch. */
  preview?: { query: string | null; picked: string[]; batch: boolean } | null;
}

export interface Promote {
  state: PromoteState;
  view: PromoteView;
  batch: OwnerServer[];
  claimed: OwnerServer[];
  allClaimed: boolean;
  search: SearchResult;
  rows: PickRow[];
  store: PromoteStore;
}

export function usePromote({ base, servers, listVersion, byKey, preview }: PromoteInputs): Promote {
  const latest = useRef({ base, byKey });
  latest.current = { base, byKey };
  const store = useMemo(
    () =>
      new PromoteStore({
        base: () => latest.current.base || null,
        lookup: (key) => {
          const row = latest.current.byKey(key);
          return row ? { name: row.name, country: row.country } : null;
        },
        start: preview ? { searchText: preview.query ?? "", picked: preview.picked, claimedAsBatch: preview.batch } : undefined,
      }),
    [],
  );
  const [state, setState] = useState(store.get());
  useEffect(() => {
    const end = store.subscribe(setState);
    store.start();
    return () => {
      end();
      store.stop();
    };
  }, [store]);

  const claimed = useMemo(() => claimedServers(state.ownerDoc), [state.ownerDoc]);
  const claimedKeys = useMemo(() => new Set(claimed.map((s) => s.key)), [claimed]);
  const search = useMemo(() => searchServers(servers, state.searchText, claimedKeys), [state.searchText, claimedKeys, listVersion, servers]);
  const rows = useMemo(() => pickRows(state.picked, search.rows, state.ownerDoc, byKey), [state.picked, search, state.ownerDoc, listVersion]);
  const batch = batchOf(state);
  return { state, view: viewOf(state), batch, claimed, allClaimed: allClaimed(batch), search, rows, store };
}
