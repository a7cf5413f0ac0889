// The filters panel in the rail.
import { cleanup, fireEvent, render } from "@testing-library/preact";
import { afterEach, expect, test, vi } from "vitest";
import { defaultFilters, type ServerFilters } from "../filters";
import { FiltersPanel, SEARCH_OFF_NOTE } from "../FiltersPanel";

afterEach(cleanup);

function draw(over: Partial<ServerFilters> = {}, gameKnown = true, favouritesFirst = false) {
  const onChange = vi.fn();
  const onFavouritesFirst = vi.fn();
  const filters = { ...defaultFilters, ...over };
  const r = render(
    <FiltersPanel filters={filters} maps={["Chernarus", "Livonia"]} gameKnown={gameKnown} onChange={onChange} favouritesFirst={favouritesFirst} onFavouritesFirst={onFavouritesFirst} />,
  );
  return { ...r, onChange, onFavouritesFirst, filters };
}

test.each<[Partial<ServerFilters>, string]>([
  [{}, "Search all servers: name, IP, mod"],
  [{ playedOn: true }, "Search played on: name, IP, mod"],
  [{ favouritesOnly: true, playedOn: true }, "Search favourites: name, IP, mod"],
])("placeholder with %j", (over, text) => {
  expect((draw(over).container.querySelector(".search-t") as HTMLInputElement).placeholder).toBe(text);
});

test("typing changes the search; Escape empties it", () => {
  const { container, onChange, filters } = draw({ search: "ab" });
  const input = container.querySelector(".search-t") as HTMLInputElement;
  expect(container.querySelector(".search")!.className).toBe("search typed");
  fireEvent.input(input, { target: { value: "abc" } });
  fireEvent.keyDown(input, { key: "Escape" });
  expect(onChange.mock.calls).toEqual([[{ ...filters, search: "abc" }], [{ ...filters, search: "" }]]);
});

test("dropdowns: map choices after Any, the regions with Middle East, ping as a number", () => {
  const { getByLabelText, onChange, filters } = draw({ region: "EU" });
  const map = getByLabelText("Map") as HTMLSelectElement;
  expect([...map.options].map((o) => o.textContent)).toEqual(["Any", "Chernarus", "Livonia"]);
  const region = getByLabelText("Region") as HTMLSelectElement;
  expect([...region.options].map((o) => o.value)).toEqual(["", "EU", "NA", "SA", "Asia", "OCE", "Africa", "ME"]);
  expect(region.options[7].textContent).toBe("Middle East");
  expect(region.className).toBe("dd set");
  expect((getByLabelText("Map") as HTMLSelectElement).className).toBe("dd");
  const ping = getByLabelText("Max ping") as HTMLSelectElement;
  expect([...ping.options].map((o) => o.textContent)).toEqual(["Any", "50 ms", "80 ms", "120 ms", "200 ms"]);
  fireEvent.change(ping, { target: { value: "80" } });
  expect(onChange).toHaveBeenLastCalledWith({ ...filters, maxPing: 80 });
});

test("tick boxes in order with Favourites on top after Favourites only; same version is disabled without DayZ", () => {
  const { container, getByText, onChange, onFavouritesFirst, filters } = draw({}, false);
  expect([...container.querySelectorAll(".cb-t")].map((e) => e.textContent)).toEqual([
    "Favourites only",
    "Favourites on top",
    "Played on",
    "Has players",
    "Hide password-protected",
    "Modded only",
    "Vanilla only",
    "First person",
    "Third person",
    "Not full",
    "Same version as me",
    "Show likely fake servers",
  ]);
  const same = getByText("Same version as me").closest("label")!;
  expect(same.className).toBe("cb on dis");
  expect(same.title).toBe("DayZ not found, so servers can't be compared with your version");
  expect(same.querySelector(".cb-hint")!.textContent).toBe("DayZ not found");
  fireEvent.click(getByText("Has players"));
  fireEvent.click(getByText("Favourites on top"));
  expect(onChange).toHaveBeenCalledWith({ ...filters, hasPlayers: true });
  expect(onFavouritesFirst).toHaveBeenCalledWith(true);
});

test.each<[string, Partial<ServerFilters>, boolean, boolean]>([
  ["a fresh list, with only the default Same version as me on", { search: "code lock" }, false, false],
  ["blanks only", { search: "   " }, false, false],
  ["Same version as me unticked", { search: "code lock", sameVersion: false }, true, true],
  ["a map chosen", { search: "code lock", map: "Livonia" }, true, true],
  ["Has players ticked", { search: "code lock", hasPlayers: true }, true, true],
  ["only Favourites only, which the search keeps", { search: "code lock", favouritesOnly: true }, false, true],
  ["no search, a filter set", { hasPlayers: true }, false, true],
])("the search note and Reset filters' accent: %s", (_, over, note, lit) => {
  const { container, queryByRole, getByText } = draw(over);
  expect(queryByRole("status")?.textContent ?? null).toBe(note ? SEARCH_OFF_NOTE : null);
  const reset = getByText("Reset filters") as HTMLButtonElement;
  expect(reset.classList.contains("act")).toBe(lit);
  // Anything off its default, the search too, is something Reset filters clears.
  expect(reset.disabled).toBe(false);
  // A dimmed control names the note only while there is one.
  const noteId = queryByRole("status")?.id;
  for (const e of container.querySelectorAll("[aria-describedby]")) expect(e.getAttribute("aria-describedby")).toBe(noteId);
  if (!note) expect(container.querySelectorAll("[aria-describedby]")).toHaveLength(0);
});

test("a search on a fresh list still shows the default filter it sets aside as off", () => {
  const { getByText } = draw({ search: "code lock" });
  expect(getByText("Same version as me").closest("label")!.className).toBe("cb on waits");
  expect(getByText("Show likely fake servers").closest("label")!.className).toBe("cb");
});

test("Reset filters is off at the defaults, even with Favourites on top; otherwise it resets the filters only", () => {
  expect((draw({}, true, true).getByText("Reset filters") as HTMLButtonElement).disabled).toBe(true);
  cleanup();
  const { getByText, onChange, onFavouritesFirst } = draw({ notFull: true, search: "x" });
  const reset = getByText("Reset filters") as HTMLButtonElement;
  expect(reset.className).toBe("reset act");
  fireEvent.click(reset);
  expect(onChange).toHaveBeenCalledWith(defaultFilters);
  expect(onFavouritesFirst).not.toHaveBeenCalled();
});

test("while a search is on, the filters it turns off are dimmed and point to the note; they keep their values and can still be changed", () => {
  const set = { map: "Livonia", region: "EU", hasPlayers: true, favouritesOnly: true };
  const { container, getByLabelText, getByText, getByRole, onChange, filters } = draw({ ...set, search: "chernarus" });
  expect(getByRole("status").textContent).toBe(SEARCH_OFF_NOTE);
  const noteId = getByRole("status").id;
  const waiting = [...container.querySelectorAll(".waits")].map((e) => e.querySelector(".dd-l, .cb-t")!.textContent);
  expect(waiting).toEqual([
    "Map",
    "Region",
    "Max ping",
    "Has players",
    "Hide password-protected",
    "Modded only",
    "Vanilla only",
    "First person",
    "Third person",
    "Not full",
    "Same version as me",
  ]);
  // Each control that waits names the note as its description; the others don't.
  const described = [...container.querySelectorAll("select, input[type=checkbox]")].filter((e) => e.getAttribute("aria-describedby") === noteId);
  expect(described).toHaveLength(waiting.length);
  expect((getByLabelText("Map") as HTMLSelectElement).value).toBe("Livonia");
  expect(getByText("Has players").closest("label")!.className).toBe("cb on waits");
  expect(getByText("Favourites only").closest("label")!.className).toBe("cb on");
  fireEvent.change(getByLabelText("Region"), { target: { value: "NA" } });
  expect(onChange).toHaveBeenLastCalledWith({ ...filters, region: "NA" });
});

test.each(["", "   "])("without a search (%j) no filter waits and there is no note", (search) => {
  const { container, queryByRole } = draw({ map: "Livonia", hasPlayers: true, search });
  expect(queryByRole("status")).toBeNull();
  expect(container.querySelectorAll(".waits, [aria-describedby]")).toHaveLength(0);
});
