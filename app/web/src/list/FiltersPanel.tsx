// The filters in the side rail of the Servers page: search, map, region, ping and tick boxes.
import type { ComponentChildren } from "preact";
import { Icon } from "../frame/Icon";
import { defaultFilters, filtersChanged, filtersSet, filterTicks, pingChoices, searchKeeps, searchSetsAside, searching, type ServerFilters } from "./filters";
import { regionList } from "./places";

interface Props {
  filters: ServerFilters;
  maps: string[];
  gameKnown: boolean;
  onChange: (filters: ServerFilters) => void;
  favouritesFirst: boolean;
  onFavouritesFirst: (on: boolean) => void;
}

function placeholder(f: ServerFilters): string {
  if (f.favouritesOnly) return "Search favourites: name, IP, mod";
  if (f.playedOn) return "Search played on: name, IP, mod";
  return "Search all servers: name, IP, mod";
}

/** The note that says which filters a search turns off; the dimmed ones point to it. */
export const SEARCH_OFF_NOTE = "The dimmed filters are off while you search.";
const SEARCH_OFF_ID = "filters-waiting";

function Dropdown({
  label,
  value,
  set,
  off,
  describedBy,
  children,
  onChange,
}: {
  label: string;
  value: string;
  set: boolean;
  off: boolean;
  /** The note that says why it is off, when there is one. */
  describedBy: string | undefined;
  children: ComponentChildren;
  onChange: (value: string) => void;
}) {
  return (
    <label class={off ? "dd-row waits" : "dd-row"}>
      <span class="dd-l">{label}</span>
      <span class="dd-w">
        <select
          class={set ? "dd set" : "dd"}
          aria-label={label}
          aria-describedby={off ? describedBy : undefined}
          value={value}
          onChange={(e) => onChange((e.currentTarget as HTMLSelectElement).value)}
        >
          {children}
        </select>
        <Icon name="chev" small />
      </span>
    </label>
  );
}

function Tick({
  on,
  label,
  title,
  disabled,
  off,
  describedBy,
  hint,
  onChange,
}: {
  on: boolean;
  label: string;
  title?: string;
  disabled?: boolean;
  off?: boolean;
  describedBy?: string;
  hint?: string;
  onChange: (on: boolean) => void;
}) {
  const cls = ["cb", on && "on", disabled && "dis", off && "waits"].filter(Boolean).join(" ");
  return (
    <label class={cls} title={title}>
      <input
        type="checkbox"
        class="vh"
        checked={on}
        disabled={disabled}
        aria-describedby={off ? describedBy : undefined}
        onChange={(e) => onChange((e.currentTarget as HTMLInputElement).checked)}
      />
      <span class="cb-box">{on ? <Icon name="check" small /> : null}</span>
      <span class="cb-t">{label}</span>
      {hint ? <span class="cb-hint">{hint}</span> : null}
    </label>
  );
}

const TITLES: Partial<Record<keyof ServerFilters, string>> = {
  showHidden: "Servers that look fake, for example with made-up player counts. They're left out of the list unless you tick this.",
};
const NO_GAME_TITLE = "DayZ not found, so servers can't be compared with your version";
const FAVOURITES_FIRST_TITLE = "Your starred servers come first in the list, the rest follow. Sorting and filters still apply.";

export function FiltersPanel({ filters: f, maps, gameKnown, onChange, favouritesFirst, onFavouritesFirst }: Props) {
  const change = <K extends keyof ServerFilters>(field: K, value: ServerFilters[K]) => onChange({ ...f, [field]: value });
  // While a search is on, the filters it turns off show so; their values stay for later. The
  // note is for a search that sets aside what the player chose.
  const off = searching(f);
  const note = searchSetsAside(f);
  const describedBy = note ? SEARCH_OFF_ID : undefined;
  return (
    <div class="filters">
      <div class="f-body">
        <label class={f.search ? "search typed" : "search"}>
          <Icon name="search" small />
          <input
            type="search"
            class="search-t"
            spellcheck={false}
            placeholder={placeholder(f)}
            value={f.search}
            onInput={(e) => change("search", (e.currentTarget as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key === "Escape" && f.search) {
                e.preventDefault();
                change("search", "");
              }
            }}
          />
        </label>
        {note ? (
          <p id={SEARCH_OFF_ID} class="f-waits" role="status">
            {SEARCH_OFF_NOTE}
          </p>
        ) : null}
        <Dropdown label="Map" describedBy={describedBy} value={f.map} set={f.map !== ""} off={off} onChange={(v) => change("map", v)}>
          <option value="">Any</option>
          {maps.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </Dropdown>
        <Dropdown label="Region" describedBy={describedBy} value={f.region} set={f.region !== ""} off={off} onChange={(v) => change("region", v)}>
          {regionList.map((r) => (
            <option key={r.code} value={r.code}>
              {r.label}
            </option>
          ))}
        </Dropdown>
        <Dropdown label="Max ping" describedBy={describedBy} value={String(f.maxPing)} set={f.maxPing !== 0} off={off} onChange={(v) => change("maxPing", Number(v))}>
          {pingChoices.map((ms) => (
            <option key={ms} value={String(ms)}>
              {ms === 0 ? "Any" : `${ms} ms`}
            </option>
          ))}
        </Dropdown>
        <div class="ticks">
          {filterTicks.map(([field, label]) => {
            const tick = (
              <Tick
                key={field}
                on={f[field] as boolean}
                label={label}
                title={field === "sameVersion" && !gameKnown ? NO_GAME_TITLE : TITLES[field]}
                disabled={field === "sameVersion" && !gameKnown}
                off={off && !searchKeeps.has(field)}
                describedBy={describedBy}
                hint={field === "sameVersion" && !gameKnown ? "DayZ not found" : undefined}
                onChange={(on) => change(field, on)}
              />
            );
            if (field !== "favouritesOnly") return tick;
            return [
              tick,
              <Tick key="favouritesFirst" on={favouritesFirst} label="Favourites on top" title={FAVOURITES_FIRST_TITLE} onChange={onFavouritesFirst} />,
            ];
          })}
        </div>
      </div>
      {/* Lit for what the player set; a search alone only enables it (it clears the search too). */}
      <button type="button" class={filtersSet(f) ? "reset act" : "reset"} disabled={!filtersChanged(f)} onClick={() => onChange({ ...defaultFilters })}>
        Reset filters
      </button>
    </div>
  );
}
