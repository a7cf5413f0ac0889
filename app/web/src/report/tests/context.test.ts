import { expect, test } from "vitest";
import { joinContext, reportContext, type JoinContextView } from "../context";

test("the join's description: nothing while idle, else the phase with the error's title and its game's code", () => {
  const cases: [JoinContextView | null, string | null][] = [
    [null, null],
    [{ phase: "idle", error: null }, null],
    [{ phase: "idle", error: { title: "Left over" } }, null],
    [{ phase: "downloading", error: null }, "downloading"],
    [{ phase: "error", error: { title: "Steam isn't running" } }, "error: Steam isn't running"],
    [{ phase: "error", error: { title: "Kicked", left: { code: null } } }, "error: Kicked"],
    [{ phase: "error", error: { title: "Server needs a password", left: { code: "0x0001000B" } } }, "error: Server needs a password (0x0001000B)"],
    [{ phase: "started", error: null }, "started"],
  ];
  for (const [view, want] of cases) expect(joinContext(view)).toBe(want);
});

test("the server is the drawer's only when it is open on the servers page and its server is listed", () => {
  const listed = (key: string) => key === "1.2.3.4:2303";
  const base = { listed, join: null };
  expect(reportContext({ ...base, page: "servers", drawerKey: "1.2.3.4:2303" })).toEqual({ page: "servers", server: "1.2.3.4:2303", join: null });
  expect(reportContext({ ...base, page: "servers", drawerKey: null }).server).toBeNull();
  expect(reportContext({ ...base, page: "servers", drawerKey: "5.6.7.8:2303" }).server).toBeNull(); // found by its address
  expect(reportContext({ ...base, page: "mods", drawerKey: "1.2.3.4:2303" })).toEqual({ page: "mods", server: null, join: null });
  expect(reportContext({ ...base, page: "settings", drawerKey: null, join: { phase: "launching", error: null } }).join).toBe("launching");
});
