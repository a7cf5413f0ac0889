"""The interface inside the real window: its start-up marks reach the
program, a real start in measurement mode ends by itself after "list", the
window takes the toolkit's dark look and leaves the tooltips to the page."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import HANG, Desktop, DevServer, wait_until  # noqa: E402

SIZES = ((1440, 900), (1100, 680))


class InterfaceTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def test_measured_start_records_the_pages_marks_in_order_and_exits(self):
        self.desktop.seed_prefs({"welcomed": True})
        marks = os.path.join(self.desktop.home, "marks.json")
        proc = self.desktop.start(env={"TARNWICK_MEASURE": marks, "TARNWICK_FIXTURE": "300"})
        self.assertEqual(proc.wait(HANG), 0)
        with open(marks) as f:
            doc = json.load(f)
        names = [m["name"] for m in doc["marks"]]
        for name in ("main", "window", "js", "paint", "list"):
            self.assertIn(name, names)
        self.assertEqual(names[:2], ["main", "window"])
        self.assertEqual(names[-1], "list")
        self.assertLess(names.index("js"), names.index("paint"))
        times = [m["ms"] for m in doc["marks"]]
        self.assertEqual(times, sorted(times))

    def test_measured_start_on_the_my_servers_shelf_ends_after_list_too(self):
        self.desktop.seed_prefs({"welcomed": True, "serversView": "shelf"})
        marks = os.path.join(self.desktop.home, "marks.json")
        proc = self.desktop.start(env={"TARNWICK_MEASURE": marks, "TARNWICK_FIXTURE": "300"})
        self.assertEqual(proc.wait(HANG), 0)
        with open(marks) as f:
            names = [m["name"] for m in json.load(f)["marks"]]
        self.assertEqual(names[-1], "list")
        self.assertLess(names.index("data"), names.index("list"))

    def measured_start(self, name, env=None):
        """The marks of one measured start, which ends by itself after "list"."""
        marks = os.path.join(self.desktop.home, f"marks-{name}.json")
        proc = self.desktop.start(env={"TARNWICK_MEASURE": marks, **(env or {})})
        self.assertEqual(proc.wait(HANG), 0)
        with open(marks) as f:
            return [m["name"] for m in json.load(f)["marks"]]

    def test_the_next_start_draws_the_first_screen_kept_from_the_last_without_its_saved_list(self):
        # A first start fetches the list and keeps its first screen in the page's storage. The
        # next start has no backend and no saved list: its first rows ("list") can only be the
        # kept ones. (They give way to an empty list just after; the measured start has ended.)
        self.desktop.seed_prefs({"welcomed": True})
        backend = DevServer("--servers", "400")
        self.addCleanup(backend.close)
        self.assertEqual(self.measured_start("first", {"TARNWICK_BACKEND_URL": backend.url})[-1], "list")
        backend.close()
        os.remove(os.path.join(self.desktop.app_folder, "cache", "snapshot.json"))
        names = self.measured_start("next")
        self.assertEqual(names[-1], "list")
        # Drawn in the interface's first frame: its rows are there before that frame.
        self.assertLess(names.index("js"), names.index("data"))
        self.assertLess(names.index("data"), names.index("paint"))

    def test_the_toolkit_draws_the_windows_parts_in_its_dark_look(self):
        # A dropdown's list is the toolkit's, drawn with the theme variant the window asks for;
        # the same choice reaches the page's engine as its colour scheme.
        app = self.desktop.app()
        self.assertIs(app.execute("return matchMedia('(prefers-color-scheme: dark)').matches"), True)

    def test_the_page_draws_the_tooltips_and_the_window_shows_none_of_its_own(self):
        backend = DevServer("--servers", "40")
        self.addCleanup(backend.close)
        self.desktop.seed_prefs({"welcomed": True})
        app = self.desktop.app({"TARNWICK_BACKEND_URL": backend.url})
        # The list in first: a page still laying itself out can move the button away from
        # the pointer, or end the tip with its own resize, after the pointer has stopped.
        wait_until(lambda: app.execute("return document.querySelectorAll('.tr').length > 0"), 10, "the list")
        tip = "const t = document.querySelector('.tip'); return t && !t.hidden ? t.textContent : null"
        button = """const b = document.querySelector('.lp-hr > .gbtn.ico').getBoundingClientRect();
            return [b.left + b.width / 2, b.top + b.height / 2];"""
        for width, height in SIZES:
            resizes = app.execute("return [innerWidth, innerHeight]") != [width, height]
            app.execute("window.resizedForTest = false;"
                        "addEventListener('resize', () => { window.resizedForTest = true; }, { once: true })")
            rect = app.window_rect(width, height)
            wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [width, height], 5, "the page to follow")
            if resizes:
                wait_until(lambda: app.execute("return window.resizedForTest"), 5, "the page's resize event")

            def settled():
                """The button's centre once it stays put from one frame to the next."""
                before = app.execute(button)
                app.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()))")
                return before if app.execute(button) == before else None

            x, y = wait_until(settled, 5, "the header to settle")
            self.desktop.move_pointer(rect["x"] + x, rect["y"] + y)
            self.assertEqual(wait_until(lambda: app.execute(tip), 10, "the page's tooltip"), "Refresh")
            # The window's own would have shown by now, as long after the pointer stopped.
            self.assertEqual(self.desktop.shown_windows(), [(rect["x"], rect["y"], width, height)])
            self.desktop.move_pointer(rect["x"] + 4, rect["y"] + height - 4)
            wait_until(lambda: app.execute(tip) is None, 10, "the tooltip to go")


if __name__ == "__main__":
    unittest.main()
