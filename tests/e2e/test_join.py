"""A whole join in the real window, on a fake home: the simulated Steam
downloads the server's two missing mods into the fake library, the launch
links them into the DayZ folder and starts the fake Steam client, whose fake
DayZ the game watch sees and which takes its parameters from the command line
Proton would build. The server password never shows anywhere but in what is
started."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import (CommandError, Desktop, FakeLauncher, FakeProcess, make_fake_home,  # noqa: E402
                          wait_until)
from tarnwick_e2e import mod_link_name as link  # noqa: E402

ALPHA, BRAVO = 3000000001, 3000000002
INSTALLED = 1559212036  # Community Framework, installed by the fake home
PASSWORD = "hunter2 secret"
# As the page names them: Steam's titles, remembered from the download, win.
NAMES = ["Alpha", "Mod 3000000002"]
KEY, IP, GAME_PORT, QUERY_PORT = "203.0.113.7:27016", "203.0.113.7", 2302, 27016


def mod_arg(*mods):
    return "-mod=" + ";".join("!tarnwick\\" + link(m) for m in mods)


class JoinTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.steam = FakeProcess("steam")  # the running Steam client that registry.vdf names
        self.addCleanup(self.steam.end)
        self.scenario = os.path.join(self.desktop.home, "steam-sim.json")
        self.library = make_fake_home(self.desktop, "--steam-pid", str(self.steam.pid), "--active-user", "7",
                                      "--player-name", "Sam", "--steam-sim", self.scenario)
        self.dayz = os.path.join(self.library, "steamapps", "common", "DayZ")
        self.content = os.path.join(self.library, "steamapps", "workshop", "content", "221100")
        with open(self.scenario) as f:
            scenario = json.load(f)
        scenario["items"] += [
            {"id": ALPHA, "title": "Alpha Maps", "download": {"bytes": 30000000, "takes_ms": 4000}},
            {"id": BRAVO, "title": "Bravo: Weapons | Tools", "download": {"bytes": 10000000, "takes_ms": 2000}},
        ]
        with open(self.scenario, "w") as f:
            json.dump(scenario, f)

    def launcher(self, script=None, split=False):
        launcher = FakeLauncher(self.desktop, script, split)
        self.addCleanup(launcher.end)
        return launcher

    def request(self, mods, names, password, profile=None):
        return {"key": KEY, "ip": IP, "gamePort": GAME_PORT, "queryPort": QUERY_PORT, "mods": mods,
                "names": names, "password": password,
                "options": {"profile": profile, "window": True, "noPause": False, "extra": ""}}

    def assert_password_nowhere(self, app, *answers):
        for answer in answers:
            self.assertNotIn(PASSWORD, json.dumps(answer))
        self.assertNotIn(PASSWORD, app.stderr())
        self.assertNotIn(PASSWORD, json.dumps(app.events()))
        try:
            with open(os.path.join(self.desktop.app_folder, "tarnwick.log")) as f:
                self.assertNotIn(PASSWORD, f.read())
        except FileNotFoundError:
            pass

    def test_download_two_missing_mods_link_them_and_start_the_game(self):
        # The game runs long enough for the watch's five-second look, then ends.
        launcher = self.launcher({"steps": [{"sleep_ms": 7000},
                                            {"line": "{time} Connecting to {ip}:{gamePort}"},
                                            {"exit": 0}]})
        app = self.desktop.app(env={**launcher.env(), "TARNWICK_STEAM_SIM": self.scenario})
        app.record_events()

        with self.assertRaises(CommandError) as err:
            app.call("join_launch", {"req": self.request([ALPHA, BRAVO], NAMES, PASSWORD)})
        self.assertEqual(err.exception.text, "2 of this server's mods aren't downloaded yet.")

        result = app.call("join_download", {"mods": [{"id": ALPHA, "size": 30000000}, [BRAVO], [INSTALLED]]})
        self.assertEqual(result, {"ok": True, "cancelled": False, "failed": [], "dryRun": []})
        progress = app.events("join-progress")
        self.assertTrue(progress)
        self.assertTrue(any(item["id"] == ALPHA and item.get("done", 0) > 0
                            for p in progress for item in p["items"]), progress)
        for mod in (ALPHA, BRAVO):
            self.assertTrue(os.path.isfile(os.path.join(self.content, str(mod), "mod.cpp")), mod)
        local = app.call("local_game")
        self.assertLessEqual({ALPHA, BRAVO, INSTALLED}, set(local["installedMods"]))
        self.assertNotIn(ALPHA, local["outdatedMods"])

        launch = app.call("join_launch", {"req": self.request([ALPHA, BRAVO], NAMES, PASSWORD)})
        links = os.path.join(self.dayz, "!tarnwick")
        shown = (f"-nolauncher -name=Sam '{mod_arg(ALPHA, BRAVO)}' '-password=********' -window "
                 f"-connect={IP}:{GAME_PORT}:{QUERY_PORT}")
        self.assertEqual(launch, {"started": True, "dryRun": False, "usesLinks": True,
                                  "command": "steam -applaunch 221100 " + shown})

        # Two links, each to its Workshop folder in the same library, relative to it.
        self.assertEqual(sorted(os.listdir(links)), sorted([link(ALPHA), link(BRAVO)]))
        for mod in (ALPHA, BRAVO):
            at = os.path.join(links, link(mod))
            self.assertEqual(os.readlink(at), os.path.join("..", "..", "..", "workshop", "content", "221100", str(mod)))
            self.assertEqual(os.path.realpath(at), os.path.realpath(os.path.join(self.content, str(mod))))

        # Exactly this reached Steam, the password included, and the game was
        # started in the DayZ folder and took each value whole.
        start = launcher.wait_starts(1)[0]
        self.assertEqual(start["args"], ["-applaunch", "221100", "-nolauncher", "-name=Sam", mod_arg(ALPHA, BRAVO),
                                         f"-password={PASSWORD}", "-window",
                                         f"-connect={IP}:{GAME_PORT}:{QUERY_PORT}"])
        self.assertEqual(start["cwd"], self.dayz)
        self.assertEqual(start["outcome"], "game started")
        game = launcher.wait_games(1)[0]
        self.assertEqual((game["name"], game["password"], game["connect"], game["missingMods"]),
                         ("Sam", PASSWORD, f"{IP}:{GAME_PORT}:{QUERY_PORT}", []))
        self.assertEqual(game["mods"], ["!tarnwick\\" + link(ALPHA), "!tarnwick\\" + link(BRAVO)])

        self.assertIs(app.wait_event("game", 12), True)
        wait_until(lambda: len(app.events("game")) == 2, 15, 'the "game" event of the game ending')
        self.assertEqual(app.events("game"), [True, False])
        self.assert_password_nowhere(app, result, launch)

    def test_a_steam_that_splits_arguments_at_spaces_still_gets_every_built_argument_whole(self):
        launcher = self.launcher({"steps": [{"exit": 0}]}, split=True)
        app = self.desktop.app(env={**launcher.env(), "TARNWICK_STEAM_SIM": self.scenario})
        launch = app.call("join_launch", {"req": self.request([INSTALLED], ["Community Framework"], "open$esame",
                                                              profile="Sam Smith")})
        self.assertIs(launch["started"], True)
        game = launcher.wait_games(1)[0]
        # Nothing Tarnwick builds from the server's data holds a space; a
        # player name with one can't pass such a Steam.
        self.assertEqual((game["mods"], game["missingMods"], game["connect"], game["password"]),
                         (["!tarnwick\\" + link(INSTALLED)], [], f"{IP}:{GAME_PORT}:{QUERY_PORT}", "open$esame"))
        self.assertEqual(game["name"], "Sam")
        self.assertIn("Smith", game["parsed"])

    def test_test_mode_shows_the_masked_command_and_starts_nothing(self):
        launcher = self.launcher()
        app = self.desktop.app(env={**launcher.env(), "TARNWICK_DRY_RUN": "1",
                                    "TARNWICK_STEAM_SIM": self.scenario})
        app.record_events()
        # A saved password is used when the request brings none.
        self.assertIsNone(app.call("password_save", {"key": KEY, "password": PASSWORD}))
        self.assertIs(app.call("password_saved", {"key": KEY}), True)
        launch = app.call("join_launch", {"req": self.request([INSTALLED], ["Community Framework"], None)})
        command = (f"steam -applaunch 221100 -nolauncher -name=Sam '{mod_arg(INSTALLED)}' '-password=********' "
                   f"-window -connect={IP}:{GAME_PORT}:{QUERY_PORT}")
        self.assertEqual(launch, {"started": False, "dryRun": True, "command": command, "usesLinks": True})
        self.assertIn("[test mode] DayZ not started. Command:\n  " + command + "\n", app.stderr())
        self.assertIn(f"  {link(INSTALLED)} -> " + os.path.join(self.content, str(INSTALLED)), app.stderr())
        self.assertFalse(os.path.exists(os.path.join(self.dayz, "!tarnwick")))
        self.assertEqual(launcher.starts(), [])
        self.assertEqual(app.call("passwords_saved"), [KEY])
        self.assertIsNone(app.call("password_forget", {"key": KEY}))
        self.assertEqual(app.call("passwords_saved"), [])
        self.assert_password_nowhere(app, launch)


if __name__ == "__main__":
    unittest.main()
