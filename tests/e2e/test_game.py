"""The game commands and the game watch of the real program on a fake home
(tarnwick-fake-home) with a fake Steam and a fake DayZ process."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import CommandError, Desktop, FakeProcess, make_fake_home, wait_until  # noqa: E402


class GameTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def fake_process(self, name):
        p = FakeProcess(name)
        self.addCleanup(p.end)
        return p

    def make_home(self, *args):
        return make_fake_home(self.desktop, *args)

    def test_local_game_steam_profiles_and_window_size_on_a_fake_home(self):
        steam = self.fake_process("steam")
        library = self.make_home("--steam-pid", str(steam.pid), "--active-user", "7",
                                 "--dayz-version", "1.26.0.0", "--persona", "Zed", "--player-name", "Sam")
        app = self.desktop.app()

        local = app.call("local_game")
        self.assertEqual(local, {
            "dayzPath": os.path.join(library, "steamapps", "common", "DayZ"),
            "gameVersion": "1.26.0",
            "installedMods": [1559212036, 1564026768],
            "outdatedMods": [1564026768],
            "damagedMods": [],
            "steamRunning": True,
            "steamSignedIn": True,
            "personaName": "Zed",
            "steamInstalled": True,
            "steamFirstStart": False,
        })
        self.assertEqual(app.call("steam_client"), {"running": True, "signedIn": True})
        profiles = app.call("dayz_profiles")
        self.assertEqual(profiles["playerName"], "Sam")
        self.assertEqual([p["name"] for p in profiles["profiles"]], ["Survivor"])

        # Xvfb has one 1440 x 900 screen; DayZ saved 1280 x 720 at 320,180, which runs off it.
        info = app.call("game_window_info")
        self.assertEqual(info["saved"], {"x": 320, "y": 180, "width": 1280, "height": 720})
        self.assertFalse(info["fits"])
        self.assertEqual([c["label"] for c in info["choices"]],
                         ["1280 × 720", "1366 × 768", "1440 × 900 (fills your main screen)"])
        self.assertEqual(app.call("game_window_set", {"width": 1366, "height": 768}),
                         {"x": 37, "y": 66, "width": 1366, "height": 768})
        docs = os.path.join(library, "steamapps", "compatdata", "221100", "pfx", "drive_c", "users",
                            "steamuser", "Documents", "DayZ")
        with open(os.path.join(docs, "DayZ.cfg")) as f:
            cfg = f.read()
        for line in ("WinX=37;", "WinY=66;", "WindowWidth=1366;", "WindowHeight=768;"):
            self.assertIn(line, cfg)
        self.assertTrue(os.path.exists(os.path.join(docs, "DayZ.cfg.before-tarnwick")))
        self.assertTrue(app.call("game_window_info")["fits"])
        with self.assertRaises(CommandError) as err:
            app.call("game_window_set", {"width": 1600, "height": 900})
        self.assertEqual(err.exception.text, "That size doesn't fit on any of your screens.")

        steam.end()
        self.assertEqual(app.call("steam_client"), {"running": False, "signedIn": False})
        self.assertEqual(app.close(), 0)

    def test_no_steam_gives_nulls_and_empty_lists(self):
        app = self.desktop.app()
        self.assertEqual(app.call("local_game"), {
            "dayzPath": None, "gameVersion": None, "installedMods": [], "outdatedMods": [], "damagedMods": [],
            "steamRunning": False, "steamSignedIn": False, "personaName": None,
            "steamInstalled": False, "steamFirstStart": False,
        })
        with self.assertRaises(CommandError) as err:
            app.call("game_window_set", {"width": 1280, "height": 720})
        self.assertEqual(err.exception.text, "Couldn't find your Documents folder.")

    def test_the_watch_reports_dayz_starting_and_stopping(self):
        self.make_home()
        app = self.desktop.app()
        app.record_events()
        self.assertIs(app.call("game_running"), False)
        game = self.fake_process("DayZ_x64.exe")
        # The watch looks every five seconds.
        self.assertIs(app.wait_event("game", 12), True)
        self.assertIs(app.call("game_running"), True)
        with self.assertRaises(CommandError) as err:
            app.call("game_window_set", {"width": 1280, "height": 720})
        self.assertEqual(err.exception.text, "Close DayZ first: it saves this file when it closes.")
        game.end()
        wait_until(lambda: len(app.events("game")) == 2, 12, 'a second "game" event')
        self.assertEqual(app.events("game"), [True, False])
        self.assertIs(app.call("game_running"), False)


if __name__ == "__main__":
    unittest.main()
