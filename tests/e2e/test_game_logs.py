"""Reading DayZ's logs after a join, in the real window: a log written into
the fake home's DayZ log folder, or by the fake DayZ that a real launch
started, is read back by the join target, refused password and join outcome
checks."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import Desktop, FakeLauncher, FakeProcess, make_fake_home, wait_until  # noqa: E402
from dayz_logs import dayz_log_folder, write_rpt  # noqa: E402

SERVER = {"ip": "203.0.113.9", "gamePort": 2302}
CONN_PASSWORD = {
    "id": "conn-password",
    "title": "Server needs a password",
    "cause": "The server is password protected and the password was empty or wrong.",
    "steps": ["Get the password from the server's Discord or website.", "Enter it in Tarnwick's join dialog."],
    "who": "player",
    "code": "0x0001000B",
    "detail": "Wrong password",
}


class GameLogsTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        steam = FakeProcess("steam")  # a running Steam client, which a launch needs
        self.addCleanup(steam.end)
        library = make_fake_home(self.desktop, "--steam-pid", str(steam.pid), "--active-user", "7")
        self.logs = dayz_log_folder(library)

    def test_a_refused_password_is_read_back_from_the_log(self):
        app = self.desktop.app()
        since = int(time.time() * 1000) - 1000
        args = {**SERVER, "since": since}
        # DayZ hasn't written a log yet: nothing to tell.
        self.assertIsNone(app.call("join_target", args))
        self.assertIs(app.call("password_rejected", args), False)
        self.assertIsNone(app.call("join_outcome", args))

        write_rpt(self.logs, connect="203.0.113.9:2302:2303", mods=[r"Z:\dayz\!tarnwick\@CF"],
                  lines=["Connecting to 203.0.113.9:2302", "Error thrown: 0x0001000B (Wrong password)"])
        self.assertEqual(app.call("join_target", args), {"connect": "203.0.113.9:2302:2303", "matches": True})
        self.assertIs(app.call("password_rejected", args), True)
        self.assertEqual(app.call("join_outcome", args), CONN_PASSWORD)

        # The same log says nothing about another server.
        other = {"ip": "203.0.113.9", "gamePort": 2402, "since": since}
        self.assertEqual(app.call("join_target", other), {"connect": "203.0.113.9:2302:2303", "matches": False})
        self.assertIs(app.call("password_rejected", other), False)
        self.assertIsNone(app.call("join_outcome", other))
        self.assertEqual(app.close(), 0)


    def test_the_game_a_launch_started_connects_and_is_refused_and_the_checks_say_so(self):
        launcher = FakeLauncher(self.desktop, {"steps": [
            {"sleep_ms": 300},
            {"line": "{time} Connecting to {ip}:{gamePort}"},
            {"line": "{time} Error thrown: 0x0001000b (Wrong password)"},
            {"sleep_ms": 1500},
            {"exit": 0}]})
        self.addCleanup(launcher.end)
        app = self.desktop.app(env=launcher.env())
        since = int(time.time() * 1000)
        launch = app.call("join_launch", {"req": {
            "key": "203.0.113.9:2303", "ip": "203.0.113.9", "gamePort": 2302, "queryPort": 2303, "mods": [],
            "names": [], "password": "letmein", "options": {"profile": None, "window": False, "noPause": False,
                                                            "extra": ""}}})
        self.assertIs(launch["started"], True)
        launcher.wait_starts(1)
        args = {**SERVER, "since": since}
        self.assertEqual(wait_until(lambda: app.call("join_target", args), 15, "the game's log head"),
                         {"connect": "203.0.113.9:2302:2303", "matches": True})
        wait_until(lambda: app.call("password_rejected", args), 15, "the refusal in the game's log")
        self.assertEqual(wait_until(lambda: app.call("join_outcome", args), 15, "the diagnosis"), CONN_PASSWORD)


if __name__ == "__main__":
    unittest.main()
