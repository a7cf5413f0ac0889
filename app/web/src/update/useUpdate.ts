// The frame's update wiring: the version of a downloaded update and the Restart action, for the
// server list view's banner.
import { useCallback, useState } from "preact/hooks";
import { listenUpdate, logLine, update_install } from "../bridge";
import { useSubscription } from "../frame/useSubscription";

export interface UpdateWiring {
  /** The downloaded update's version; null until one is ready, never cleared afterwards. */
  version: string | null;
  /** Installs it; the program restarts. A failure is only logged: the banner stays. */
  restart: () => void;
}

export function useUpdate(): UpdateWiring {
  const [version, setVersion] = useState<string | null>(null);
  // Subscribes first and then asks `update_ready`, so an update downloaded in between is not missed.
  useSubscription(() => listenUpdate(setVersion));
  const restart = useCallback(() => {
    update_install().catch((e) => logLine("error", `update install failed: ${e}`));
  }, []);
  return { version, restart };
}
