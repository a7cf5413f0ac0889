"""The window, the command channel, events, single instance, links,
measurement mode and the page's confinement, driven through the real window."""

import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import HANG, CommandError, Desktop, processes_below, wait_until  # noqa: E402

JOIN = "tarnwick://join/203.0.113.5:2302"


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def test_page_calls_commands_and_gets_their_answers(self):
        app = self.desktop.app()
        self.assertEqual(app.execute("return location.href"), "tarnwick-app://localhost/index.html")
        self.assertIs(app.call("join_dry_run"), False)
        self.assertIsNone(app.call("take_join_link"))
        self.assertIsNone(app.call("dev_log", {"level": "warn", "msg": "from the page"}))
        cases = [
            ("no_such_command", {}, "command no_such_command not found"),
            ("join_target", {"ip": "1.2.3.4", "gamePort": 70000, "since": 0},
             "invalid argument `gamePort` for command `join_target`: "
             "expected u16 (a whole number from 0 to 65535), found 70000"),
            ("open_link", {"url": "http://example.com"}, "not a web link"),
        ]
        for cmd, args, text in cases:
            with self.assertRaises(CommandError) as err:
                app.call(cmd, args)
            self.assertEqual(err.exception.text, text)
        with open(os.path.join(self.desktop.app_folder, "tarnwick.log")) as f:
            # A line of its own; the page's own warnings (an unreachable backend) may follow it.
            self.assertRegex(f.read(), r"(?m)Z warn  from the page$")
        self.assertEqual(app.close(), 0)

    def test_second_start_hands_its_link_to_the_running_instance(self):
        app = self.desktop.app()
        app.record_events()
        second = self.desktop.start(["--x", JOIN, "tarnwick://join/198.51.100.7:27016"])
        self.assertEqual(self.desktop.ended(second), 0)
        wait_until(lambda: len(app.events("join-link")) == 2, 10, "two join-link events")
        self.assertEqual(app.events("join-link"), ["203.0.113.5:2302", "198.51.100.7:27016"])
        # The interface takes the pending link as soon as the event reaches it,
        # so the slot ends empty; the slot's own rules are covered by unit tests.
        wait_until(lambda: app.call("take_join_link") is None, 10, "the page to take the link")

    def test_link_given_at_start_waits_for_the_page(self):
        app = self.desktop.app(args=[JOIN + "/"])
        # Whoever asks first gets the link, once: this test or the page's own
        # subscription, which also asks at boot.
        self.assertIn(app.call("take_join_link"), ("203.0.113.5:2302", None))
        self.assertIsNone(app.call("take_join_link"))

    def test_links_reach_the_app_through_the_registered_scheme(self):
        app = self.desktop.app()
        entry = os.path.join(self.desktop.home, ".local", "share", "applications", "com.tarnwick.launcher.desktop")
        with open(entry) as f:
            self.assertIn('Exec="', f.read())
        app.record_events()
        opened = subprocess.run(["gio", "open", "tarnwick://join/192.0.2.44:2402"], env=self.desktop.env(),
                                timeout=HANG, capture_output=True)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        self.assertEqual(app.wait_event("join-link", 15), "192.0.2.44:2402")

    def test_a_scheme_that_cannot_be_registered_is_reported_once(self):
        applications = os.path.join(self.desktop.home, ".local", "share", "applications")
        os.makedirs(os.path.dirname(applications), exist_ok=True)
        with open(applications, "w") as f:
            f.write("a file where the folder should be")
        app = self.desktop.app()
        self.assertIs(app.call("join_dry_run"), False)  # the window opened all the same
        lines = [line for line in app.stderr().splitlines()
                 if line.startswith("couldn't register tarnwick:// links: ")]
        self.assertEqual(len(lines), 1, app.stderr())

    def test_window_paints_the_page(self):
        app = self.desktop.app()
        picture = os.path.join(self.desktop.home, "window.png")

        def painted():
            with open(picture, "wb") as f:
                f.write(app.screenshot())
            info = subprocess.run(["convert", picture, "-format", "%w %h %k", "info:"], capture_output=True,
                                  text=True, check=True).stdout.split()
            width, height, colours = (int(x) for x in info)
            return (width, height) if colours > 2 else None

        # The first frames may still be the bare background.
        width, height = wait_until(painted, 15, "the page to paint", interval=0.25)
        self.assertGreaterEqual((width, height), (1100, 680))

    def test_only_the_web_engine_starts_with_its_allocator_settings(self):
        # A browser that writes down the allocator settings it was started with.
        folder = os.path.join(self.desktop.home, "fake-bin")
        os.makedirs(folder)
        seen = os.path.join(self.desktop.home, "browser-env")
        script = os.path.join(folder, "fake-browser")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n"
                    f"printf '%s|%s' \"${{Malloc-unset}}\" \"${{GLIBC_TUNABLES-unset}}\" > {seen}.part\n"
                    f"mv {seen}.part {seen}\n")
        os.chmod(script, 0o755)
        applications = os.path.join(self.desktop.home, ".local", "share", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "fake-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Fake browser\nExec=fake-browser %u\n"
                    "MimeType=x-scheme-handler/https;\n")
        os.makedirs(os.path.join(self.desktop.home, ".config"), exist_ok=True)
        with open(os.path.join(self.desktop.home, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n")

        app = self.desktop.app(env={"PATH": folder + os.pathsep + os.environ["PATH"]})
        webs = app.processes("WebKitWebProcess")
        self.assertEqual(len(webs), 1)
        with open(f"/proc/{webs[0]}/environ", "rb") as f:
            web_env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        self.assertEqual(web_env.get(b"Malloc"), b"1")
        # The C library rewrites the variable in place as it reads it at start: what a process
        # shows of it afterwards may be cut after its first setting.
        self.assertTrue(web_env.get(b"GLIBC_TUNABLES", b"").startswith(b"glibc.malloc.hugetlb=1"), web_env.get(b"GLIBC_TUNABLES"))

        # A program the app starts afterwards gets the app's environment without them.
        self.assertIsNone(app.call("open_link", {"url": "https://example.com/"}))
        wait_until(lambda: os.path.exists(seen), 15, "the browser to start")
        with open(seen) as f:
            self.assertEqual(f.read(), "unset|unset")

    def test_a_page_whose_process_dies_is_loaded_again_in_a_new_one(self):
        # Without a backend the page writes its warning as it starts: once per page it runs.
        # (A plain start: the driver gives its session up when the page's process ends.)
        proc = self.desktop.start(stderr=subprocess.PIPE, text=True)
        log = lambda: self.desktop.log() or ""  # noqa: E731
        page_started = "can't reach the backend"
        wait_until(lambda: page_started in log(), 20, "the page's start")
        webs = processes_below(proc.pid, "WebKitWebProcess")
        self.assertEqual(len(webs), 1)
        os.kill(webs[0], signal.SIGKILL)

        ended = "error the page's process crashed; the page is loaded again"
        wait_until(lambda: page_started in log().partition(ended)[2], 20, "the page's start after its process ended")
        now = processes_below(proc.pid, "WebKitWebProcess")
        self.assertEqual(len(now), 1)
        self.assertNotEqual(now, webs)
        proc.kill()
        self.assertIn("the page's process crashed; the page is loaded again", proc.communicate()[1])

    def test_window_opens_at_its_size_and_keeps_its_minimum(self):
        app = self.desktop.app()
        self.assertEqual(app.execute("return [innerWidth, innerHeight]"), [1440, 900])
        rect = app.window_rect(800, 500)
        self.assertEqual((rect["width"], rect["height"]), (1100, 680))
        wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [1100, 680], 5, "the page to follow")

    def test_measurement_mode_writes_the_marks_and_exits_after_list(self):
        marks = os.path.join(self.desktop.home, "marks.json")
        app = self.desktop.app(env={"TARNWICK_MEASURE": marks})
        app.call("startup_mark", {"name": "paint"})
        ms = app.call("startup_mark", {"name": "list"})
        self.assertEqual(app.exit_code(10), 0)
        with open(marks) as f:
            doc = json.load(f)
        names = [m["name"] for m in doc["marks"]]
        self.assertEqual(names[:2], ["main", "window"])
        self.assertEqual(names[-1], "list")
        self.assertEqual(doc["marks"][-1]["ms"], ms)
        self.assertLess(doc["marks"][0]["ms"], doc["marks"][1]["ms"])

    def test_bad_backend_address_still_starts_and_closes_cleanly(self):
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": "ftp://not a backend"})
        self.assertIs(app.call("join_dry_run"), False)
        self.assertEqual(app.close(), 0)
        self.assertNotIn("Failed to setup app", app.stderr())

    def test_owner_signed_in_reads_only_a_well_formed_token(self):
        app = self.desktop.app()
        self.assertIs(app.call("owner_signed_in"), False)
        for token, want in [("ab" * 32, True), ("AB" * 32, False), ("a" * 63, False), ("a" * 65, False)]:
            subprocess.run(["secret-tool", "store", "--label=test", "xdg:schema", "com.tarnwick.launcher.Credential",
                            "target", "Tarnwick/owner"], input=token, text=True, check=True, env=self.desktop.env())
            self.assertIs(app.call("owner_signed_in"), want, token)

    def test_page_cannot_leave_its_origin_or_open_connections(self):
        hits = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                hits.append(self.path)
                self.send_response(200)
                self.end_headers()

            def log_message(self, *args):
                pass

        server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        url = f"http://127.0.0.1:{server.server_port}"
        app = self.desktop.app()
        fetched = app.execute_async(
            "const [url, done] = arguments; fetch(url).then(() => done('loaded'), () => done('refused'));",
            url + "/fetch")
        self.assertEqual(fetched, "refused")
        # A popup and a navigation away, then a command from a timer that runs after the navigation
        # has started: the window decides on both before it reads the command, as they reach it in
        # the order they were sent, so by its answer both have been refused.
        answered = app.execute_async(
            """const [url, done] = arguments;
            window.open(url + '/popup');
            location.href = url + '/away';
            setTimeout(() => window.webkit.messageHandlers.tarnwick.postMessage({cmd: 'join_dry_run', args: {}})
              .then((r) => done(r.v), (e) => done(String(e))), 0);""", url)
        self.assertIs(answered, False)
        self.assertEqual(app.execute("return location.href"), "tarnwick-app://localhost/index.html")
        self.assertEqual(hits, [])


if __name__ == "__main__":
    unittest.main()
