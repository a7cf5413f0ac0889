"""The first-run welcome in the window: its Steam row tells a Steam that only
needs starting from none at all, and its Start Steam says why Steam couldn't
start."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import Desktop, make_fake_home, wait_until  # noqa: E402

ROW_TITLES = ".fr-row .fr-rn"


class WelcomeTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def steam_row(self, app):
        # Until the local game first answers, the rows show the page's guess.
        rows = wait_until(lambda: (lambda t: t if "DayZ found" in t else None)(app.texts(ROW_TITLES)), 30,
                          "the local game's answer")
        return next(t for t in rows if t.startswith("Steam"))

    def test_without_any_steam_the_row_says_to_install_one(self):
        app = self.desktop.app()
        # The first answer of the local game turns the row from its guess.
        wait_until(lambda: "Steam isn't installed" in app.texts(ROW_TITLES), 30, "Steam isn't installed")
        self.assertEqual([t.strip() for t in app.texts(".fr button")], ["Let's go"])

    def test_start_steam_shows_why_steam_did_not_start(self):
        make_fake_home(self.desktop)  # Steam installed and not running
        # A steam command the system can't run: the start itself fails.
        tools = os.path.join(self.desktop.home, "tools")
        os.makedirs(tools)
        broken = os.path.join(tools, "steam")
        with open(broken, "w") as f:
            f.write("#!/nonexistent/interpreter\n")
        os.chmod(broken, 0o755)
        app = self.desktop.app(env={"PATH": tools + os.pathsep + "/usr/bin:/bin"})
        self.assertEqual(self.steam_row(app), "Steam isn't running")
        app.click_text(".fr button", "Start Steam")
        note = wait_until(lambda: app.text(".fr-note span"), 30, "the note under Start Steam")
        self.assertEqual(note, "Couldn't start Steam. Open it from your applications menu.")
        app.click_text(".fr-note button", "Dismiss")
        wait_until(lambda: app.text(".fr-note") is None, 30, "the note to go")


if __name__ == "__main__":
    unittest.main()
