"""The interface inside the real window: its start-up marks reach the
program, a real start in measurement mode ends by itself after "list",
and the window takes the toolkit's dark look."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import HANG, Desktop, DevServer  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
