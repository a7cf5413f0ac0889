"""The Mods page's Steam jobs as a player with both Steams has them: DayZ and
its mods in the native Steam's library, the Flathub Steam beside it with the
same mods in its own library and one more, both clients running. The Steam
helper reaches only the native client (here the simulated Steam, which knows
the native library's mods), so the jobs touch the native Steam's libraries
alone: a mod the Flatpak Steam still holds keeps its files there."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import (CommandError, Desktop, FakeProcess, flatpak_library, make_fake_home, mod_folder,  # noqa: E402
                          unused_pid)

CF = 1559212036            # in both libraries
FLATPAK_ONLY = 3000000003  # only in the Flatpak Steam's library; the simulated (native) Steam doesn't have it
LEFTOVER = 3000000004      # a folder left in the native library, of a mod that Steam no longer has

ONLY_FLATPAK_HAS_ONE = ("1 of these mods is only in the Flatpak Steam's library, and Tarnwick can't remove mods "
                        "through that Steam: unsubscribe from it on its Workshop page in the Flatpak Steam, or leave "
                        "it out of the selection.")



def bytes_below(folder):
    return sum(os.lstat(os.path.join(root, name)).st_size for root, _, files in os.walk(folder) for name in files)


class ModsBothSteamsTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        # Both clients as the host sees them: processes of this user called
        # steam, the native one's pid in its registry.vdf, the Flatpak one's
        # registry naming a pid of its sandbox's own.
        self.native_steam = FakeProcess("steam")
        self.addCleanup(self.native_steam.end)
        self.flatpak_steam = FakeProcess("steam")
        self.addCleanup(self.flatpak_steam.end)
        self.scenario = os.path.join(self.desktop.home, "steam-sim.json")
        self.library = make_fake_home(self.desktop, "--both", "--dayz-in-native",
                                      "--native-steam-pid", str(self.native_steam.pid),
                                      "--steam-pid", str(unused_pid()), "--active-user", "7",
                                      "--steam-sim", self.scenario)
        self.flatpak_library = flatpak_library(self.desktop)

    def test_freeing_a_removed_mod_leaves_the_flatpak_steams_copy(self):
        kept = mod_folder(self.flatpak_library, FLATPAK_ONLY)
        size = bytes_below(kept)
        self.assertGreater(size, 0)
        app = self.desktop.app(env={"TARNWICK_STEAM_SIM": self.scenario})
        # The native Steam doesn't have it; the Flatpak Steam still does, and
        # would only download it again.
        self.assertEqual(app.call("mods_free_removed", {"ids": [FLATPAK_ONLY]}), {"freed": 0, "subscribed": []})
        self.assertEqual(bytes_below(kept), size)
        # A leftover in the native Steam's own library is still freed.
        leftover = mod_folder(self.library, LEFTOVER)
        os.makedirs(os.path.join(leftover, "addons"))
        with open(os.path.join(leftover, "addons", "a.pbo"), "wb") as f:
            f.write(b"x" * 700)
        self.assertEqual(app.call("mods_free_removed", {"ids": [FLATPAK_ONLY, LEFTOVER]}), {"freed": 700, "subscribed": []})
        self.assertFalse(os.path.lexists(leftover))
        self.assertEqual(bytes_below(kept), size)
        self.assertEqual(app.close(), 0)

    def test_removing_a_mod_only_the_flatpak_steam_has_is_refused_and_deletes_nothing(self):
        app = self.desktop.app(env={"TARNWICK_STEAM_SIM": self.scenario})
        app.record_events()
        folders = [mod_folder(self.flatpak_library, FLATPAK_ONLY), mod_folder(self.flatpak_library, CF),
                   mod_folder(self.library, CF)]
        sizes = [bytes_below(f) for f in folders]
        # Through the native Steam, which never had it, the removal would
        # report it removed while the Flatpak Steam keeps it.
        with self.assertRaises(CommandError) as err:
            app.call("mods_remove", {"ids": [CF, FLATPAK_ONLY]})
        self.assertEqual(err.exception.text, ONLY_FLATPAK_HAS_ONE)
        self.assertEqual([bytes_below(f) for f in folders], sizes)
        self.assertEqual(app.events("mods-remove-progress"), [])
        # Nothing was unsubscribed either: CF is still the native Steam's, so
        # freeing leaves it.
        self.assertEqual(app.call("mods_free_removed", {"ids": [CF]}), {"freed": 0, "subscribed": [CF]})
        self.assertEqual([bytes_below(f) for f in folders], sizes)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
