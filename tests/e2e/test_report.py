"""Problem reports in the real window against the dev backend: after a join
whose game failed on a password, the player writes what went wrong in the
Report a problem dialog and sends it; the backend receives the report with
the login name, the Steam persona, the DayZ player name and the in-game name
taken out, the server password and the sign-in token nowhere, and the dialog
shows the report's id."""

import json
import os
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from dayz_logs import dayz_log_folder  # noqa: E402
from tarnwick_e2e import Desktop, DevServer, FakeLauncher, FakeProcess, make_fake_home, wait_until  # noqa: E402

LOGIN = "ptarmigan"
PERSONA = "Gecko Rider"
PLAYER = "Kestrel"
IN_GAME_NAME = "Kestrel Alvarez"
STEAM_ID = "76561198000000001"
PASSWORD = "hunter2 secret"
TOKEN = "c0ffee" * 10 + "c0ff"
INSTALLED = 1559212036  # Community Framework, installed by the fake home
KEY, IP, GAME_PORT, QUERY_PORT = "203.0.113.7:27016", "203.0.113.7", 2302, 27016


class ReportTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.backend = DevServer("--servers", "20")
        self.addCleanup(self.backend.close)
        self.steam = FakeProcess("steam")  # the running Steam client that registry.vdf names
        self.addCleanup(self.steam.end)
        self.library = make_fake_home(self.desktop, "--steam-pid", str(self.steam.pid), "--active-user", "7",
                                      "--persona", PERSONA, "--player-name", PLAYER)

    def reports(self, scenario):
        with urllib.request.urlopen(f"{self.backend.url}/_control/reports/{scenario}", timeout=10) as r:
            return json.loads(r.read())

    def test_a_report_after_a_failed_join_leaves_the_players_names_and_secrets_out(self):
        base = self.backend.base("report")
        # DayZ writes its head (with the command line it was given), then a
        # line naming the player and their Steam id, then refuses the password.
        launcher = FakeLauncher(self.desktop, {"steps": [
            {"line": f"{{time}} Player {PERSONA.upper()} (id={STEAM_ID}) connecting to {{ip}}:{{gamePort}}"},
            {"line": "{time} Error thrown: 0x0001000b (Wrong password)"},
            {"exit": 0}]})
        self.addCleanup(launcher.end)
        self.desktop.seed_prefs({"welcomed": True})
        app = self.desktop.app(env={**launcher.env(), "USER": LOGIN, "TARNWICK_BACKEND_URL": base})

        # The program's log holds the login name and a sign-in link, as the
        # interface and a second start would leave them.
        app.call("dev_log", {"level": "info", "msg": f"session of {LOGIN}"})
        app.call("dev_log", {"level": "warn", "msg": f"link tarnwick://signed-in/{TOKEN}?app=0011"})
        launch = app.call("join_launch", {"req": {
            "key": KEY, "ip": IP, "gamePort": GAME_PORT, "queryPort": QUERY_PORT, "mods": [INSTALLED],
            "names": ["Community Framework"], "password": PASSWORD,
            "options": {"profile": IN_GAME_NAME, "window": False, "noPause": False, "extra": ""}}})
        self.assertIs(launch["started"], True)
        logs = dayz_log_folder(self.library)

        def game_log_done():
            for name in os.listdir(logs) if os.path.isdir(logs) else []:
                with open(os.path.join(logs, name), errors="replace") as f:
                    if "Wrong password" in f.read():
                        return True
            return False
        wait_until(game_log_done, 20, "the fake DayZ's log")

        # Report it from the side rail.
        app.click_text(".side-foot [role=link]", "Report a problem")
        message = f"{PERSONA} here ({LOGIN}): {PLAYER} can't join, it asks for the password again"
        wait_until(lambda: app.set_value("textarea[aria-label='What went wrong']", message), 10, "the dialog")
        app.click_text("button", "Send")
        shown = wait_until(lambda: app.text(".rp-id"), 40, "the report's id")

        kept = self.reports("report")
        self.assertEqual(len(kept), 1)
        self.assertEqual(shown, kept[0]["id"])
        body = kept[0]["body"]
        report = json.loads(body)
        self.assertEqual(list(report), ["app", "appLog", "dayz", "dayzLog", "join", "lastSession", "message", "os",
                                        "page", "server"])
        self.assertEqual(report["message"], "<steam name> here (<user>): <player> can't join, "
                                            "it asks for the password again")
        self.assertEqual(report["os"], "linux")
        self.assertEqual(report["page"], "servers")
        self.assertEqual(report["dayz"], "1.26.0")
        self.assertIn('"-name=<player>"', report["dayzLog"])
        self.assertIn('"-password=********"', report["dayzLog"])
        self.assertIn("Player <steam name> (id=<steam id>) connecting", report["dayzLog"])
        self.assertEqual(report["lastSession"]["id"], "conn-password")
        self.assertIn("session of <user>", report["appLog"])
        self.assertIn("signed-in/[hidden]", report["appLog"])
        for secret in (LOGIN, PERSONA, PERSONA.upper(), PLAYER, "Alvarez", STEAM_ID, PASSWORD, "hunter2", TOKEN):
            self.assertNotIn(secret, body)
        # The report's secrets stayed out of the program's log too.
        with open(os.path.join(self.desktop.app_folder, "tarnwick.log")) as f:
            log = f.read()
        for secret in (PASSWORD, TOKEN):
            self.assertNotIn(secret, log)

        app.click_text("button", "Done")
        wait_until(lambda: app.text(".rp") is None, 5, "the dialog to close")
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
