"""Live values from game servers at public-looking addresses: the dev backend
lists them, fake game servers answer, and the app asks them at its pace.

# e2e: private network
Everything runs inside a private network namespace of the test's own (see
in-private-network): the addresses below exist only on that namespace's
loopback, so nothing the app sends can leave it.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "harness"))
from tarnwick_e2e import (CommandError, Desktop, DevServer, FakeGameServers, WireCapture,  # noqa: E402
                          in_private_network, wait_for_value, wait_until)

CF, VPP = 1559212036, 1828439124
ADDRESSES = ["45.13.37.10", "45.13.37.11", "45.13.37.12", "45.13.37.20"]
ALPHA, BRAVO, CHARLIE = "45.13.37.10:27016", "45.13.37.11:27016", "45.13.37.12:27026"
UNLISTED = "45.13.37.20:27016"
DOCUMENTATION = "192.0.2.10:27016"  # listed, never asked

SCENARIO = {"servers": [
    {"name": "alpha", "address": "45.13.37.10", "port": 27016, "players": 7,
     "info": {"name": "Alpha", "game_port": 2302,
              "keywords": "battleye,no3rd,lqs2,etm4.000000,entm8.000000,7:05"},
     "rules": {"mods": {"mods": [{"id": CF, "name": "CF", "hash": 1},
                                 {"id": VPP, "name": "VPPAdminTools", "hash": 2}],
                        "description": "Alpha welcomes you"}, "chunk_size": 96}},
    {"name": "bravo", "address": "45.13.37.11", "port": 27016, "players": 23, "challenge": "required",
     "info": {"name": "Bravo", "game_port": 2302}},
    {"name": "charlie", "address": "45.13.37.12", "port": 27026, "silent": True},
    # Not in the list: found by its game port.
    {"name": "unlisted", "address": "45.13.37.20", "port": 27016, "players": 3,
     "info": {"name": "Unlisted", "game_port": 2302}},
]}

WORLD = {
    "servers": [
        {"ip": "45.13.37.10", "gp": 2302, "qp": 27016, "name": "Alpha", "map": "chernarusplus", "mods": [CF, VPP]},
        {"ip": "45.13.37.11", "gp": 2302, "qp": 27016, "name": "Bravo", "map": "enoch", "mods": []},
        {"ip": "45.13.37.12", "gp": 2402, "qp": 27026, "name": "Charlie", "map": "chernarusplus", "mods": []},
        {"ip": "192.0.2.10", "gp": 2302, "qp": 27016, "name": "Documentation", "map": "enoch", "mods": []},
    ],
    "mods": [{"id": CF, "name": "CF", "size": 12345}, {"id": VPP, "name": "VPPAdminTools", "size": 6789}],
    "featured": [ALPHA],
    "churn": False,
}


def address_of(key):
    ip, port = key.rsplit(":", 1)
    return ip, int(port)


class LiveTest(unittest.TestCase):
    def setUp(self):
        if not in_private_network():
            self.skipTest("needs a private network namespace (run through in-private-network)")
        for address in ADDRESSES:
            subprocess.run(["ip", "addr", "add", f"{address}/32", "dev", "lo"], check=True)
        self.work = tempfile.mkdtemp(prefix="tarnwick-live.")
        self.fakes = FakeGameServers(self.work, SCENARIO)
        world = os.path.join(self.work, "world.json")
        with open(world, "w") as f:
            json.dump(WORLD, f)
        self.backend = DevServer("--world", world)
        self.desktop = Desktop()
        self._app = None

    @property
    def app(self):
        if self._app is None:
            self._app = self.desktop.app(env={"TARNWICK_BACKEND_URL": self.backend.base("live")})
        return self._app

    def start_past_the_welcome(self):
        self.desktop.seed_prefs({"welcomed": True})
        return self.app

    def tearDown(self):
        self.desktop.close()
        self.backend.close()
        self.fakes.close()
        for address in ADDRESSES:
            subprocess.run(["ip", "addr", "del", f"{address}/32", "dev", "lo"], check=False)

    def live_events(self, key):
        return [e for e in self.app.events("live") if e["key"] == key]

    def test_visible_servers_are_asked_at_the_pace_and_answer_as_live_events(self):
        wire = WireCapture()
        self.addCleanup(wire.close)
        self.app.record_events()
        keys = [ALPHA, BRAVO, CHARLIE, DOCUMENTATION]
        self.assertIsNone(self.app.call("live_visible", {"keys": keys, "forced": False}))
        # The silent one answers only after the pool's time-out and resend.
        wait_until(lambda: all(self.live_events(k) for k in (ALPHA, BRAVO, CHARLIE)), 15, "three live events")
        alpha, bravo, charlie = (self.live_events(k)[0] for k in (ALPHA, BRAVO, CHARLIE))
        # (WebDriver does not keep the members' order; the native tests check it.)
        self.assertEqual(sorted(alpha), sorted(["key", "ok", "error", "ping", "players", "maxPlayers", "queue", "time",
                                       "dayAccel", "nightAccel", "version", "name", "map", "firstPerson", "password"]))
        self.assertTrue(alpha["ok"])
        self.assertEqual((alpha["players"], alpha["queue"], alpha["time"], alpha["dayAccel"], alpha["nightAccel"],
                          alpha["firstPerson"], alpha["name"]), (7, 2, "07:05", 4.0, 8.0, True, "Alpha"))
        self.assertIsInstance(alpha["ping"], int)
        self.assertTrue(bravo["ok"])
        self.assertEqual(bravo["players"], 23)
        self.assertEqual((charlie["ok"], charlie["error"], charlie["ping"]), (False, "timeout", None))
        self.assertEqual(self.live_events(DOCUMENTATION), [])

        # Each server's first request starts a query: the starts leave at
        # least 200 ms apart, as the wire saw them leave, however late the
        # machine let one of them go.
        listed = [address_of(k) for k in (ALPHA, BRAVO, CHARLIE, DOCUMENTATION)]
        firsts = {}
        for datagram in wire.sent_to(listed):
            firsts.setdefault(datagram["dst"], datagram["at"])
        self.assertEqual(set(firsts), {address_of(k) for k in (ALPHA, BRAVO, CHARLIE)})
        starts = sorted(firsts.values())
        gaps = [b - a for a, b in zip(starts, starts[1:])]
        self.assertTrue(all(g >= 0.2 - 1e-6 for g in gaps), gaps)

        # Asked again within 30 s: nothing is due. A server never asked, last
        # in the list, is: the round asks in list order, so once it has
        # answered, anything due before it would have been sent.
        before = len(wire.sent_to(listed))
        self.app.call("live_visible", {"keys": keys + [UNLISTED], "forced": False})
        wait_until(lambda: self.live_events(UNLISTED), 15, "the unlisted server's live event")
        self.assertEqual(len(wire.sent_to(listed)), before)
        self.assertTrue(wire.sent_to([address_of(UNLISTED)]))

    def test_details_read_the_description_and_mods_from_the_rules(self):
        details = self.app.call("server_details", {"key": ALPHA, "fresh": False})
        self.assertEqual(details, {"key": ALPHA, "description": "Alpha welcomes you",
                                   "mods": [{"id": CF, "name": "CF"}, {"id": VPP, "name": "VPPAdminTools"}],
                                   "complete": True})
        with self.assertRaises(CommandError) as err:
            self.app.call("server_details", {"key": DOCUMENTATION, "fresh": False})
        self.assertEqual(err.exception.text, "not a public server address")

    def test_a_typed_game_port_finds_the_server_on_its_query_port(self):
        found = self.app.call("direct_find", {"text": " 45.13.37.20:2302 "})
        self.assertEqual((found["key"], found["ip"], found["gamePort"], found["queryPort"]),
                         ("45.13.37.20:27016", "45.13.37.20", 2302, 27016))
        self.assertEqual((found["info"]["name"], found["info"]["players"]), ("Unlisted", 3))
        refreshed = self.app.call("live_refresh", {"key": found["key"]})
        self.assertTrue(refreshed["ok"])
        with self.assertRaises(CommandError) as err:
            self.app.call("direct_find", {"text": "45.13.37.12:2402"})
        self.assertEqual(err.exception.text, "No DayZ server answered at 45.13.37.12:2402. Check the address. "
                                             "If the server is on, try its query port.")


    # ---- the interface ----

    def cell(self, name, column):
        """The text of a list row's cell, by server name; None while the row isn't drawn."""
        return self.app.execute(
            """const row = [...document.querySelectorAll('.tr')].find(r => r.querySelector('.nm')?.textContent === arguments[0]);
            return row ? row.querySelector(arguments[1]).textContent : null;""", name, column)

    def dialog_text(self, label):
        return self.app.execute(
            "const d = document.querySelector(`[role=dialog][aria-label=\"${arguments[0]}\"]`); return d ? d.textContent : null;",
            label)

    def test_the_rows_fill_with_live_values_and_the_drawer_shows_the_mods(self):
        self.start_past_the_welcome()
        # The page pushes the rows on screen by itself; the listed documentation
        # address is never asked and its ping stays blank.
        wait_until(lambda: (self.cell("Alpha", ".c-ping") or "").isdigit(), 30, "Alpha's ping in its row")
        wait_until(lambda: (self.cell("Bravo", ".c-ping") or "").isdigit(), 30, "Bravo's ping in its row")
        wait_until(lambda: self.cell("Charlie", ".c-ping") == "\u2014", 30, "Charlie's ping to read as unknown")
        wait_for_value(lambda: self.cell("Alpha", ".c-pl .fresh, .c-pl .mono"), "7/60", 10, "Alpha's players")
        wait_for_value(lambda: (self.cell("Alpha", ".c-pl .queue") or "").strip(), "(2)", 10, "Alpha's queue")
        wait_for_value(lambda: self.cell("Bravo", ".c-pl .mono"), "23/60", 10, "Bravo's players")
        wait_for_value(lambda: self.cell("Documentation", ".c-ping"), "", 10, "the documentation row's blank ping")
        self.assertNotIn("documentation", {server for _, server, _ in self.fakes.arrivals()})

        self.app.execute("""[...document.querySelectorAll('.tr')]
            .find(r => r.querySelector('.nm')?.textContent === 'Alpha').click();""")
        shown = ("Alpha welcomes you", "CF", "VPPAdminTools", "7/60")
        wait_until(lambda: all(part in (self.dialog_text("Alpha") or "") for part in shown), 15,
                   "the drawer with the server's description, mods and players")
        # The drawer's server is asked again at once: a Rules exchange and Info ones.
        kinds = [kind for _, server, kind in self.fakes.arrivals() if server == "alpha"]
        self.assertIn("V", kinds)

    def test_direct_connect_finds_an_unlisted_server_from_its_game_port(self):
        self.start_past_the_welcome()
        self.app.execute("document.querySelector('button[title=\"Join a server by its IP address\"]').click()")
        wait_until(lambda: self.dialog_text("Direct connect"), 10, "the Direct connect dialog")
        self.app.execute("""const input = document.querySelector('input[aria-label="Server address"]');
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '45.13.37.20:2302');
            input.dispatchEvent(new Event('input', {bubbles: true}));
            document.querySelector('.dc button[type=submit]').click();""")
        wait_until(lambda: "3/60" in (self.dialog_text("Unlisted") or ""), 20, "the found server's drawer with its players")
        wait_until(lambda: self.dialog_text("Direct connect") is None, 10, "the Direct connect dialog to close")
        wait_until(lambda: json.loads(self.app.execute("return localStorage.getItem('tarnwick.prefs.v1')") or "{}")
                   .get("directRecent") == ["45.13.37.20:2302"], 5, "the typed text among the recent ones")
        prefs = json.loads(self.app.execute("return localStorage.getItem('tarnwick.prefs.v1')"))
        self.assertEqual(prefs["directServers"], {"45.13.37.20:27016": {"name": "Unlisted", "gamePort": 2302}})


if __name__ == "__main__":
    unittest.main()
