"""The first-run welcome in the window: its Steam row tells a Steam that only
needs starting (one never started included) from none at all, its Start Steam
says why Steam couldn't start, and after a press it says that Steam is
starting until Steam's process shows."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import (Desktop, FakeFlatpak, FakeLauncher, link_window_programs,  # noqa: E402
                          make_fake_home, wait_until)

ROW_TITLES = ".fr-row .fr-rn"


class WelcomeTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def tools(self):
        """A folder of the test's own for PATH, holding what the window's start needs and
        nothing of the machine's Steam."""
        tools = os.path.join(self.desktop.home, "tools")
        os.makedirs(tools)
        link_window_programs(tools)
        return tools

    def steam_row(self, app):
        return next(t for t in app.texts(ROW_TITLES) if t.startswith("Steam"))

    def steam_line(self, app):
        return app.execute("""const t = [...document.querySelectorAll('.fr-row')]
            .find(r => r.querySelector('.fr-rn')?.textContent.startsWith('Steam'));
            return t?.querySelector('.fr-rd')?.textContent ?? null;""")

    def answered_row(self, app):
        """The Steam row once the local game has answered (until then the row shows the page's
        guess, a Steam that isn't running): the row and that answer. The welcome asks again
        every 3 s while Steam doesn't run."""
        app.record_answers()
        answer = wait_until(lambda: app.answers("local_game"), 30, "an answer of the local game")[-1]
        return self.steam_row(app), answer

    def start_steam(self, app):
        app.click_text(".fr button", "Start Steam")
        wait_until(lambda: self.steam_row(app) == "Steam is starting", 30, "Steam is starting")
        self.assertNotIn("Start Steam", [t.strip() for t in app.texts(".fr button")])

    def test_without_any_steam_the_row_says_to_install_one(self):
        app = self.desktop.app(env={"PATH": self.tools()})
        # The first answer of the local game turns the row from its guess.
        wait_until(lambda: "Steam isn't installed" in app.texts(ROW_TITLES), 30, "Steam isn't installed")
        self.assertEqual([t.strip() for t in app.texts(".fr button")], ["Let's go"])

    def test_a_steam_never_started_is_offered_and_started(self):
        # Installed from the distribution's packages and never started: the
        # steam command, and no Steam folder yet.
        launcher = FakeLauncher(self.desktop)
        self.addCleanup(launcher.end)
        app = self.desktop.app(env=launcher.env())
        row, answer = self.answered_row(app)
        self.assertTrue(answer["steamInstalled"], answer)
        self.assertTrue(answer["steamFirstStart"], answer)
        self.assertFalse(answer["steamRunning"], answer)
        self.assertEqual(row, "Steam isn't running")
        self.assertFalse(os.path.exists(os.path.join(self.desktop.home, ".steam")))

        self.start_steam(app)
        start = launcher.wait_starts(1)[0]
        self.assertEqual(start["args"], ["steam://open/main"])
        self.assertIsInstance(start.get("client_pid"), int, start)
        # Steam set itself up on its first start; its client runs once its update is done.
        self.assertEqual(os.path.realpath(os.path.join(self.desktop.home, ".steam", "root")),
                         os.path.join(self.desktop.home, ".local", "share", "Steam"))
        self.assertEqual(self.steam_row(app), "Steam is starting")
        self.assertEqual(self.steam_line(app), "Its first start can take a few minutes.")
        launcher.finish_update()
        wait_until(lambda: self.steam_row(app) == "Steam is running", 30, "Steam is running")
        self.assertEqual(len(launcher.starts()), 1)

    def test_the_flathub_steam_never_started_is_started_through_flatpak(self):
        make_fake_home(self.desktop, "--flatpak-never-started")
        tools = self.tools()
        flatpak = FakeFlatpak(tools)
        app = self.desktop.app(env={"PATH": tools})
        row, answer = self.answered_row(app)
        self.assertTrue(answer["steamInstalled"], answer)
        self.assertEqual(row, "Steam isn't running")

        self.start_steam(app)
        self.assertEqual(flatpak.wait_calls(1)[0]["args"], ["run", "com.valvesoftware.Steam", "steam://open/main"])
        # Nothing of the Flatpak Steam runs here: the row keeps saying it is starting.
        self.assertEqual(self.steam_row(app), "Steam is starting")

    def test_start_steam_shows_why_steam_did_not_start(self):
        make_fake_home(self.desktop)  # Steam installed and not running
        # A steam command the system can't run: the start itself fails.
        tools = self.tools()
        broken = os.path.join(tools, "steam")
        with open(broken, "w") as f:
            f.write("#!/nonexistent/interpreter\n")
        os.chmod(broken, 0o755)
        app = self.desktop.app(env={"PATH": tools})
        wait_until(lambda: "DayZ found" in app.texts(ROW_TITLES), 30, "the local game's answer")
        self.assertEqual(self.steam_row(app), "Steam isn't running")
        # This Steam has its folder: it ran before, so its start isn't a first one.
        self.assertFalse(app.call("local_game")["steamFirstStart"])
        app.click_text(".fr button", "Start Steam")
        note = wait_until(lambda: app.text(".fr-note span"), 30, "the note under Start Steam")
        self.assertEqual(note, "Couldn't start Steam. Open it from your applications menu.")
        # The refusal ends the claim of a start at once.
        self.assertEqual(self.steam_row(app), "Steam isn't running")
        app.click_text(".fr-note button", "Dismiss")
        wait_until(lambda: app.text(".fr-note") is None, 30, "the note to go")


if __name__ == "__main__":
    unittest.main()
