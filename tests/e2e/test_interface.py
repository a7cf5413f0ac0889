"""The interface inside the real window: its start-up marks reach the
program, a real start in measurement mode ends by itself after "list", the
window takes the toolkit's dark look and leaves the tooltips to the page, the
list's scrollbar stays behind the server drawer, and the filters panel keeps
Reset filters in view while a search is on."""

import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import Desktop, DevServer, wait_for_value, wait_until  # noqa: E402

SIZES = ((1440, 900), (1100, 680))


class InterfaceTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def test_measured_start_records_the_pages_marks_in_order_and_exits(self):
        self.desktop.seed_prefs({"welcomed": True})
        marks = os.path.join(self.desktop.home, "marks.json")
        proc = self.desktop.start(env={"TARNWICK_MEASURE": marks, "TARNWICK_FIXTURE": "300"})
        self.assertEqual(self.desktop.ended(proc, marks), 0)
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
        self.assertEqual(self.desktop.ended(proc, marks), 0)
        with open(marks) as f:
            names = [m["name"] for m in json.load(f)["marks"]]
        self.assertEqual(names[-1], "list")
        self.assertLess(names.index("data"), names.index("list"))

    def measured_start(self, name, env=None):
        """The marks of one measured start, which ends by itself after "list"."""
        marks = os.path.join(self.desktop.home, f"marks-{name}.json")
        proc = self.desktop.start(env={"TARNWICK_MEASURE": marks, **(env or {})})
        self.assertEqual(self.desktop.ended(proc, marks), 0)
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

    def test_the_lists_scrollbar_stays_behind_the_server_drawer(self):
        # A player's window draws without compositing, and WebKit then paints overlay scrollbars
        # in a last pass over everything else. An automated start keeps compositing unless told
        # not to; the picture is the display's own.
        backend = DevServer("--servers", "400")
        self.addCleanup(backend.close)
        self.desktop.seed_prefs({"welcomed": True})
        app = self.desktop.app({"TARNWICK_BACKEND_URL": backend.url, "WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
        wait_until(lambda: app.execute("return document.querySelectorAll('.tbody .tr').length > 5"), 10, "the list")
        box = "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];"

        def bar_rows(pixel, right, top, bottom):
            """The rows where something lighter than beside it is drawn in the lane the list's
            overlay scrollbar takes: a few pixels in from its right edge (the edge itself holds
            the outline of a featured row), against the pixel just left of the lane."""
            rows = []
            for y in range(int(top), int(bottom)):
                beside = pixel(int(right) - 9, y)
                if any(max(abs(a - b) for a, b in zip(pixel(x, y), beside)) > 24
                       for x in range(int(right) - 7, int(right) - 2)):
                    rows.append(y)
            return rows

        for width, height in SIZES:
            rect = app.window_rect(width, height)
            wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [width, height], 5, "the page to follow")
            left, top, right, bottom = app.execute(box, ".tbody")
            # Scrolled with the wheel, the list shows its scrollbar.
            self.desktop.move_pointer(rect["x"] + left + 300, rect["y"] + bottom - 60)
            app.execute("window.scrolledForTest = false; document.querySelector('.tbody')"
                        ".addEventListener('scroll', () => { window.scrolledForTest = true; }, { once: true })")
            self.desktop.turn_wheel(6)
            wait_until(lambda: app.execute("return window.scrolledForTest"), 5, "the list to scroll")
            lane = lambda: self.desktop.grab(rect["x"] + right - 12, rect["y"] + top, 12, bottom - top)  # noqa: E731
            wait_until(lambda: bar_rows(lane(), rect["x"] + right, rect["y"] + top, rect["y"] + bottom), 5,
                       f"the list's scrollbar drawn at {width} x {height}")

            # The drawer opens over it: where the bar was, the drawer is drawn.
            app.execute("document.querySelectorAll('.tbody .tr')[3].click()")
            wait_until(lambda: app.execute("return !!document.querySelector('.dr-foot')"), 5, "the drawer")
            app.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()))")
            foot = app.execute(box, ".dr-foot")
            self.assertGreater(app.execute(box, ".dr")[2], right)  # it covers the lane
            self.assertEqual(bar_rows(lane(), rect["x"] + right, rect["y"] + top, rect["y"] + min(bottom, foot[1])), [],
                             f"the list's scrollbar shows through the drawer at {width} x {height}")
            app.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))")
            wait_until(lambda: app.execute("return !document.querySelector('.dr')"), 5, "the drawer to close")

    def test_while_a_search_is_on_reset_filters_stays_in_view_and_lights_only_for_what_the_player_set(self):
        # The search's note pushed Reset filters out of the panel's view at the window's first
        # size, and a search on a fresh list lit it and showed the note, with only the default
        # "Same version as me" on. DayZ isn't found here: its hint makes the panel taller still.
        backend = DevServer("--servers", "40")
        self.addCleanup(backend.close)
        self.desktop.seed_prefs({"welcomed": True})
        app = self.desktop.app({"TARNWICK_BACKEND_URL": backend.url})
        wait_until(lambda: app.execute("return document.querySelectorAll('.tbody .tr').length > 0"), 10, "the list")
        look = """const reset = document.querySelector('.filters .reset'), b = reset.getBoundingClientRect();
            const note = document.querySelector('.filters .f-waits');
            return {note: note && note.textContent, lit: reset.classList.contains('act'), enabled: !reset.disabled,
                    inView: b.top >= 0 && b.bottom <= innerHeight
                            && document.elementFromPoint(b.left + b.width / 2, b.bottom - 2) === reset};"""
        tick = """const [label] = arguments;
            [...document.querySelectorAll('.filters .cb')].find(c => c.querySelector('.cb-t').textContent === label)
              .querySelector('input').click();"""
        for width, height in SIZES:
            app.window_rect(width, height)
            wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [width, height], 5, "the page to follow")
            app.set_value(".search-t", "code lock")
            wait_for_value(lambda: app.execute(look), {"note": None, "lit": False, "enabled": True, "inView": True}, 10,
                           f"a search on a fresh list at {width} x {height}")
            app.execute(tick, "Has players")
            wait_for_value(lambda: app.execute(look),
                           {"note": "The dimmed filters are off while you search.", "lit": True, "enabled": True,
                            "inView": True}, 10, f"a search that sets a ticked filter aside at {width} x {height}")
            app.execute(tick, "Has players")
            app.set_value(".search-t", "")
            wait_for_value(lambda: app.execute(look), {"note": None, "lit": False, "enabled": False, "inView": True}, 10,
                           f"the filters at their defaults at {width} x {height}")


if __name__ == "__main__":
    unittest.main()
