"""Play as a player with both Steams has it: DayZ in the Flathub Steam's
library, a native Steam besides whose own library holds the same mods and one
more, and both clients running. The Steam that holds DayZ does the whole join:
the mods are taken from its library only (inside its sandbox the native
library is another folder), a mod only the native library holds counts as
not downloaded, the Steam jobs can't go through the native Steam, and Start
Steam opens the Flatpak one. With only the native client running, a download
is refused at once for the same reason, not for the Flatpak Steam being
closed, and the Steam helper is never started.

The app's PATH holds only the test's own `flatpak`, which records its calls,
and the programs the window needs to start, so no `steam` or `flatpak` of the
machine's is found."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import (CommandError, Desktop, FakeFlatpak, FakeProcess, HelperStandIn,  # noqa: E402
                          link_window_programs, make_fake_home, mod_folder, unused_pid)
from tarnwick_e2e import mod_link_name as link  # noqa: E402

CF = 1559212036           # in both libraries, current in both
CODE_LOCK = 1564026768    # in both libraries, outdated in the Flatpak one's only
NATIVE_ONLY = 3000000002  # only in the native Steam's library
KEY, IP, GAME_PORT, QUERY_PORT = "203.0.113.7:27016", "203.0.113.7", 2302, 27016

FLATPAK_NO_DOWNLOAD = ("Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their "
                       "Workshop pages in the Flatpak Steam, then try again, or install DayZ in the library "
                       "of the Steam from your distribution's packages.")
NOT_DOWNLOADED = "1 of this server's mods isn't downloaded yet."
HELPER_STOPPED = "Tarnwick's connection to Steam stopped. Restart Steam, then try again."



class JoinBothSteamsTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        # Both clients as the host sees them: processes of this user called
        # steam, the native one's pid in its registry.vdf.
        self.native_steam = FakeProcess("steam")
        self.addCleanup(self.native_steam.end)
        self.flatpak_steam = FakeProcess("steam")
        self.addCleanup(self.flatpak_steam.end)
        self.fakes = tempfile.mkdtemp(prefix="tarnwick-fakes.", dir=self.desktop.home)
        link_window_programs(self.fakes)
        self.flatpak = FakeFlatpak(self.fakes)

    def request(self, mods):
        return {"key": KEY, "ip": IP, "gamePort": GAME_PORT, "queryPort": QUERY_PORT, "mods": mods,
                "names": [], "password": None,
                "options": {"profile": None, "window": False, "noPause": False, "extra": ""}}

    def test_the_flatpak_steam_holding_dayz_does_the_whole_join(self):
        library = make_fake_home(self.desktop, "--both", "--steam-pid", str(unused_pid()),
                                 "--native-steam-pid", str(self.native_steam.pid), "--active-user", "7",
                                 "--player-name", "Sam")
        native_library = os.path.join(self.desktop.home, "SteamLibrary")
        for mod in (CF, CODE_LOCK, NATIVE_ONLY):
            self.assertTrue(os.path.isdir(mod_folder(native_library, mod)), mod)
        self.assertFalse(os.path.exists(mod_folder(library, NATIVE_ONLY)))
        dayz = os.path.join(library, "steamapps", "common", "DayZ")
        links = os.path.join(dayz, "!tarnwick")
        app = self.desktop.app(env={"PATH": self.fakes})

        # What the page decides a join still needs comes from the Flatpak library.
        local = app.call("local_game")
        self.assertEqual((local["dayzPath"], local["steamRunning"], local["steamSignedIn"]), (dayz, True, True))
        self.assertEqual((local["installedMods"], local["outdatedMods"]), ([CF, CODE_LOCK], [CODE_LOCK]))

        # Mods ready in the Flatpak library need no Steam job; anything else
        # can't be had through the native Steam that runs beside it.
        self.assertEqual(app.call("join_download", {"mods": [[CF]]}),
                         {"ok": True, "cancelled": False, "failed": [], "dryRun": []})
        for wanted in ([CF, NATIVE_ONLY], [CODE_LOCK]):
            with self.assertRaises(CommandError) as err:
                app.call("join_download", {"mods": [[m] for m in wanted]})
            self.assertEqual(err.exception.text, FLATPAK_NO_DOWNLOAD, wanted)

        # A mod only the native library holds stops Play before anything is
        # linked or flatpak is called.
        with self.assertRaises(CommandError) as err:
            app.call("join_launch", {"req": self.request([CF, NATIVE_ONLY])})
        self.assertEqual(err.exception.text, NOT_DOWNLOADED)
        self.assertFalse(os.path.exists(links))
        self.assertEqual(self.flatpak.calls(), [])

        launch = app.call("join_launch", {"req": self.request([CF])})
        self.assertTrue(launch["started"], launch)
        self.assertTrue(launch["command"].startswith("flatpak run com.valvesoftware.Steam -applaunch 221100 "),
                        launch["command"])
        call = self.flatpak.wait_calls(1)[0]
        self.assertEqual(call["args"][:4], ["run", "com.valvesoftware.Steam", "-applaunch", "221100"])
        self.assertIn(f"-mod=!tarnwick\\{link(CF)}", call["args"])
        # The link leads into the Flatpak Steam's library, not the native one's.
        self.assertEqual(os.path.realpath(os.path.join(links, link(CF))), os.path.realpath(mod_folder(library, CF)))

        self.assertIsNone(app.call("start_steam"))
        calls = self.flatpak.wait_calls(2)
        self.assertEqual(calls[1]["args"], ["run", "com.valvesoftware.Steam", "steam://open/main"])
        self.assertEqual(len(calls), 2)

    def test_with_only_the_native_steam_running_a_download_is_refused_at_once(self):
        # The Flatpak Steam holds DayZ but isn't running; the native one runs.
        library = make_fake_home(self.desktop, "--both", "--native-steam-pid", str(self.native_steam.pid),
                                 "--active-user", "7")
        self.flatpak_steam.end()
        stand_in = HelperStandIn(self.fakes)
        app = self.desktop.app(env={"PATH": self.fakes}, program=stand_in.program)
        # Starting the Flatpak Steam wouldn't help: the download can't go
        # through it, and that is what the player hears, before any Steam's state.
        with self.assertRaises(CommandError) as err:
            app.call("join_download", {"mods": [[NATIVE_ONLY]]})
        self.assertEqual(err.exception.text, FLATPAK_NO_DOWNLOAD)
        self.assertEqual(stand_in.starts(), 0)
        # The stand-in is what a job would start: with DayZ in no library the
        # Mods page's same download goes to the helper (here one that ends at
        # once); a join's fetches nothing for a DayZ that isn't there.
        shutil.rmtree(os.path.join(library, "steamapps", "common", "DayZ"))
        with self.assertRaises(CommandError) as err:
            app.call("join_download", {"mods": [[NATIVE_ONLY]]})
        self.assertEqual(err.exception.text, "DayZ wasn't found in your Steam libraries.")
        self.assertEqual(stand_in.starts(), 0)
        with self.assertRaises(CommandError) as err:
            app.call("mods_download", {"mods": [[NATIVE_ONLY]], "force": False})
        self.assertEqual(err.exception.text, HELPER_STOPPED)
        self.assertEqual(stand_in.starts(), 1)


if __name__ == "__main__":
    unittest.main()
