import { useEffect, useState } from "preact/hooks";
import { dayz_profiles } from "../bridge";

/**
 * DayZ's own in-game name, which the name chip and an empty in-game name fall back to. Read as the
 * Game tab opens and closes, where a name changed in DayZ meanwhile shows; and whenever DayZ's
 * folder changes: its profiles live in the Documents of DayZ's own Proton prefix, in the library
 * DayZ was found in, so the name goes with a DayZ that went missing and comes back with it.
 */
export function useDayzName(gameTabShown: boolean, dayzPath: string | null): string | null {
  const [name, setName] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    dayz_profiles().then(
      (p) => {
        if (current) setName(p.playerName ?? null);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [gameTabShown, dayzPath]);
  return name;
}
