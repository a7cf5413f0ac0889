"""A join in the real window through the Flathub Steam, on a server whose one
mod is installed and current in that Steam's library but has damaged files.
The Steam helper can't reach the Flatpak Steam, so nothing can fetch the mod
again: the drawer says the mod is to download because its files are damaged,
and Play is refused with the sentence Repair gets for the same mod, before
anything says "Downloading"; no Steam job runs and DayZ isn't started.

# e2e: private network
The listed server's address lives in a private network namespace of the
test's own (see in-private-network): the drawer's live queries of it reach
nothing outside. The app's PATH holds only the test's own `flatpak`, which
records its calls, and the programs the window needs to start.
"""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import (CommandError, Desktop, DevServer, FakeFlatpak, FakeProcess,  # noqa: E402
                          in_private_network, link_window_programs, make_fake_home, mod_folder, unused_pid,
                          wait_for_value)

CF = 1559212036  # Community Framework, installed and current in the Flatpak Steam's library
IP, GAME_PORT, QUERY_PORT = "203.0.113.7", 2302, 27016
NAME = "Flat Hill | PvE | Chernarus"
FLATPAK_NO_DOWNLOAD = ("Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their "
                       "Workshop pages in the Flatpak Steam, then try again, or install DayZ in the library "
                       "of the Steam from your distribution's packages.")


class JoinFlatpakWindowTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if not in_private_network():
            self.skipTest("needs a private network namespace (run through in-private-network)")
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        # The Flatpak Steam's client as the host sees it: a process of this user called steam.
        steam = FakeProcess("steam")
        self.addCleanup(steam.end)
        self.fakes = tempfile.mkdtemp(prefix="tarnwick-fakes.", dir=self.desktop.home)
        link_window_programs(self.fakes)
        self.flatpak = FakeFlatpak(self.fakes)
        self.library = make_fake_home(self.desktop, "--flatpak", "--steam-pid", str(unused_pid()),
                                      "--active-user", "7", "--player-name", "Sam")
        work = tempfile.mkdtemp(prefix="tarnwick-world.", dir=self.desktop.home)
        world = os.path.join(work, "world.json")
        with open(world, "w") as f:
            json.dump({"servers": [{"ip": IP, "gp": GAME_PORT, "qp": QUERY_PORT, "name": NAME, "map": "chernarusplus",
                                    "ver": "1.26.159040", "max": 60, "cc": "DE", "f": 64 | 128, "mods": [CF]}],
                       "mods": [{"id": CF, "name": "Community Framework", "size": 5000000}],
                       "featured": [], "churn": False}, f)
        self.backend = DevServer("--world", world)
        self.addCleanup(self.backend.close)
        self.desktop.seed_prefs({"welcomed": True})

    def test_a_damaged_mod_is_refused_as_repair_refuses_it_before_anything_says_downloading(self):
        # Community Framework loses its game file's bytes: the Mods page's scan calls its files damaged.
        os.truncate(os.path.join(mod_folder(self.library, CF), "addons", f"item_{CF}.pbo"), 0)
        app = self.desktop.app(env={"PATH": self.fakes, "TARNWICK_BACKEND_URL": self.backend.base("flatpak")})
        self.assertEqual(app.call("local_game")["damagedMods"], [CF])

        # The drawer: the mod is to download, because its files are damaged.
        app.click(".tr .nm", 30)
        wait_for_value(lambda: app.text(".dr-mhr"), "1 to download · 1 damaged · 5 MB", 20, "the drawer's mods")
        self.assertEqual(app.text(".dr-ml .dr-mod .dr-why"), "Files damaged")
        self.assertEqual(app.texts(".dr-go"), ["Download 1 mod & Join (5 MB)"])

        # Play is refused with Repair's sentence; the download panel never showed, nothing ran.
        app.record_events()
        app.record_answers()
        app.record_shown("download", "return document.querySelector('.jp-dl') ? true : null;")
        app.record_shown("status", "return document.querySelector('.jp-status .jp-big')?.textContent ?? null;")
        app.click(".dr-go:not([disabled])")
        wait_for_value(lambda: app.text(".jp-err .jp-big"), "Couldn't get the mods", 20, "the error panel")
        self.assertEqual(app.texts(".jp-err .jp-lines li"), [FLATPAK_NO_DOWNLOAD])
        self.assertEqual(app.shown("download"), [])
        self.assertEqual(app.shown("status"), ["Checking mods…"])
        self.assertEqual(app.events("join-progress"), [])
        self.assertEqual(app.answers("join_launch"), [])
        self.assertEqual(self.flatpak.calls(), [])

        # Repair on the Mods page asks the same download, forced, and hears the same.
        with self.assertRaises(CommandError) as err:
            app.call("mods_download", {"mods": [[CF]], "force": True})
        self.assertEqual(err.exception.text, FLATPAK_NO_DOWNLOAD)


if __name__ == "__main__":
    unittest.main()
