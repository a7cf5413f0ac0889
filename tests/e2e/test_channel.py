"""The command channel against what a page can send that is not an object of
JSON values, through the real window."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import Desktop  # noqa: E402

# Builds each case's arguments inside the page, where they can be what JSON
# can't write, and posts them straight to the channel.
CALL = """const [cmd, make, done] = arguments;
const cyclic = () => { const o = {a: 1}; o.self = o; return o; };
const makers = {
  "cyclic member": () => ({ip: "1.2.3.4", gamePort: 2302, since: 0, loop: cyclic()}),
  "cyclic, no arguments": () => ({loop: cyclic()}),
  "cyclic list": () => { const l = [1]; l.push(l); return {ids: l}; },
  "lone surrogate": () => ({url: "https://example.com/\\ud800"}),
  "BigInt": () => ({ip: "1.2.3.4", gamePort: 1n, since: 0}),
  "optional BigInt": () => ({tick: 5n}),
  "BigInt in a list": () => ({ids: [1, 2n]}),
  "BigInt not asked for": () => ({other: 1n}),
  "NaN": () => ({ip: "1.2.3.4", gamePort: NaN, since: 0}),
  "optional Infinity": () => ({tick: Infinity}),
  "BigInt as arguments": () => 7n,
  "null": () => null,
  "list": () => [],
  "text": () => "s",
  "number": () => 5,
  "none": () => undefined,
};
const message = make === "none" ? {cmd} : {cmd, args: makers[make]()};
window.webkit.messageHandlers.tarnwick.postMessage(message).then(
  r => done({ok: true, v: r && r.v !== undefined ? r.v : null}),
  e => done({ok: false, error: (e && e.message !== undefined) ? e.message : String(e)}));"""

NOT_JSON = "command {}: the arguments are not JSON"
NOT_OBJECT = "command {}: the arguments must be an object, found {}"
U16 = "expected u16 (a whole number from 0 to 65535)"
U64 = "expected u64 (a whole number from 0 to 18446744073709551615)"


class ChannelTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def test_arguments_without_a_json_form_are_refused_naming_the_problem(self):
        app = self.desktop.app()
        cases = [
            # No JSON form at all: refused whole, whatever the member.
            ("cyclic member", "join_target", NOT_JSON.format("join_target")),
            ("cyclic, no arguments", "join_dry_run", NOT_JSON.format("join_dry_run")),
            ("cyclic list", "mods_remove", NOT_JSON.format("mods_remove")),
            ("lone surrogate", "open_link", NOT_JSON.format("open_link")),
            # A BigInt or a number that isn't finite is a value of the wrong
            # kind. Posted straight to the handler, a BigInt reaches the
            # application as undefined (the page's channel module names it).
            ("BigInt", "join_target", f"invalid argument `gamePort` for command `join_target`: {U16}, found undefined"),
            ("optional BigInt", "fetch_delta", f"invalid argument `tick` for command `fetch_delta`: {U64}, found undefined"),
            ("BigInt in a list", "mods_remove",
             f"invalid argument `ids` for command `mods_remove`: element 1: {U64}, found undefined"),
            ("NaN", "join_target",
             f"invalid argument `gamePort` for command `join_target`: {U16}, found a number that isn't finite"),
            ("optional Infinity", "fetch_delta",
             f"invalid argument `tick` for command `fetch_delta`: {U64}, found a number that isn't finite"),
            # Anything but an object, for commands with arguments and without.
            ("BigInt as arguments", "join_dry_run", NOT_OBJECT.format("join_dry_run", "undefined")),
            ("null", "join_dry_run", NOT_OBJECT.format("join_dry_run", "null")),
            ("list", "join_dry_run", NOT_OBJECT.format("join_dry_run", "a list")),
            ("text", "take_join_link", NOT_OBJECT.format("take_join_link", "a text")),
            ("number", "join_dry_run", NOT_OBJECT.format("join_dry_run", "5")),
            ("null", "join_target", NOT_OBJECT.format("join_target", "null")),
            ("list", "fetch_delta", NOT_OBJECT.format("fetch_delta", "a list")),
        ]
        for make, cmd, text in cases:
            with self.subTest(make=make, cmd=cmd):
                self.assertEqual(app.execute_async(CALL, cmd, make), {"ok": False, "error": text})
        # What JSON can write still works: a member no argument asks for is
        # ignored, BigInt or not, and a call without arguments has none.
        for make, cmd in [("BigInt not asked for", "join_dry_run"), ("none", "join_dry_run")]:
            with self.subTest(make=make, cmd=cmd):
                self.assertEqual(app.execute_async(CALL, cmd, make), {"ok": True, "v": False})
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
