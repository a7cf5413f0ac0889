"""Reading DayZ's logs after a join, in the real window: a log written into
the fake home's DayZ log folder is read back by the join target, refused
password and join outcome checks."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import BUILD, Desktop  # noqa: E402
from dayz_logs import dayz_log_folder, write_rpt  # noqa: E402

FAKE_HOME = os.path.join(BUILD, "bin", "tarnwick-fake-home")
SERVER = {"ip": "203.0.113.9", "gamePort": 2302}


class GameLogsTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        subprocess.run([FAKE_HOME, self.desktop.home], check=True, capture_output=True)
        self.logs = dayz_log_folder(os.path.join(self.desktop.home, "SteamLibrary"))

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
        self.assertEqual(app.call("join_outcome", args), {
            "id": "conn-password",
            "title": "Server needs a password",
            "cause": "The server is password protected and the password was empty or wrong.",
            "steps": ["Get the password from the server's Discord or website.", "Enter it in Tarnwick's join dialog."],
            "who": "player",
            "code": "0x0001000B",
            "detail": "Wrong password",
        })

        # The same log says nothing about another server.
        other = {"ip": "203.0.113.9", "gamePort": 2402, "since": since}
        self.assertEqual(app.call("join_target", other), {"connect": "203.0.113.9:2302:2303", "matches": False})
        self.assertIs(app.call("password_rejected", other), False)
        self.assertIsNone(app.call("join_outcome", other))
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
