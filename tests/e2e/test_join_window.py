"""A whole join as the player makes it in the real window: Play on a live,
password-protected server that needs two mods, the password prompt, the
download panel, DayZ started and its log read back, and the diagnosis once
the game has closed after the server refused the password. And a join whose
every value would trip a careless start (a name and a password with spaces,
a "$", extra options, forty mods with long titles) reaching the game whole.
And a page whose process dies while Steam downloads for its join: the window
loads it again once that Steam job has stopped, and its Play starts at once.
And without DayZ in its library no Play offers a join and nothing is fetched,
until DayZ is back; and a mod damaged after the page last looked at it is
named when the launch finds it, with Repair & join on offer.

# e2e: private network
The server lives at a public-looking address inside a private network
namespace of the test's own (see in-private-network): a fake game server
answers there and the dev backend lists it. Steam is the simulated one, the
game the fake launcher and fake DayZ, all on a fake home.
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import (BUILD, CommandError, Desktop, DevServer, FakeLauncher, FakeProcess,  # noqa: E402
                          in_private_network, make_fake_home, mod_folder, mod_link_name, wait_for_value, wait_until)

FAKE_SERVERS = os.path.join(BUILD, "bin", "tarnwick-fake-servers")
IP, GAME_PORT, QUERY_PORT = "45.13.37.30", 2302, 27016
KEY = f"{IP}:{QUERY_PORT}"
NAME = "Locked Hill | Private | Chernarus"
ALPHA, BRAVO = 3000000001, 3000000002
SLOW = 3000000003  # a download that runs for minutes
# On the fake home: Community Framework current, Code Lock outdated.
CF, CODE_LOCK = 1559212036, 1564026768
PASSWORD = "hunter2 secret"

# What the game does: its log head at once, then the connection and the
# server's refusal, then it runs long enough to be seen and checked.
REFUSED_GAME = {"steps": [
    {"sleep_ms": 2000},
    {"line": "{time} Connecting to {ip}:{gamePort}"},
    {"sleep_ms": 1000},
    {"line": "{time} Error thrown: 0x0001000b (Wrong password)"},
    {"sleep_ms": 9000},
    {"exit": 0}]}
# The same refusal from a game that is gone again at once, between two looks
# of the game watch.
GONE_AT_ONCE = {"steps": [{"line": "{time} Error thrown: 0x0001000b (Wrong password)"}, {"exit": 3}]}

# Selectors of the join's views.
ROW_PLAY = '.tr .play[aria-label="Join"]'
PROMPT = '[role="dialog"][aria-label="Password needed"]'
FIELD = '[aria-label="Server password"]'
PROMPT_JOIN = ".pw .dlg-acts .btn.primary"
DRAWER = '[role="dialog"].dr'
# The download panel, read whole in one look: its percentage and its mods' names.
DOWNLOAD_PANEL = """const p = document.querySelector('.jp-dl');
    return p && {pct: p.querySelector('.jp-big .mono').textContent,
                 names: [...p.querySelectorAll('.jp-mod .jp-mt')].map(e => e.textContent)};"""
# The error panel's title, problem code and what DayZ said.
ERROR_PARTS = (".jp-err .jp-big", ".jp-err .jp-code", ".jp-err .jp-said")


class JoinWindowTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if not in_private_network():
            self.skipTest("needs a private network namespace (run through in-private-network)")
        subprocess.run(["ip", "addr", "add", f"{IP}/32", "dev", "lo"], check=True)
        self.addCleanup(subprocess.run, ["ip", "addr", "del", f"{IP}/32", "dev", "lo"], check=False)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        steam = FakeProcess("steam")  # the running Steam client that registry.vdf names
        self.addCleanup(steam.end)
        self.steam_sim = os.path.join(self.desktop.home, "steam-sim.json")
        make_fake_home(self.desktop, "--steam-pid", str(steam.pid), "--active-user", "7", "--player-name", "Sam",
                       "--steam-sim", self.steam_sim)
        with open(self.steam_sim) as f:
            sim = json.load(f)
        sim["items"] += [
            {"id": ALPHA, "title": "Alpha Maps", "download": {"bytes": 30000000, "takes_ms": 4000}},
            {"id": BRAVO, "title": "Bravo Weapons", "download": {"bytes": 10000000, "takes_ms": 2000}},
        ]
        with open(self.steam_sim, "w") as f:
            json.dump(sim, f)
        self.desktop.seed_prefs({"welcomed": True})

    def serve(self, mods, password=True):
        """The server, listing `mods` ({id: (name, size)}): a fake game server
        answering for it and the dev backend listing it; locked unless
        `password` is false."""
        work = tempfile.mkdtemp(prefix="tarnwick-join-window.", dir=self.desktop.home)
        scenario = os.path.join(work, "servers.json")
        with open(scenario, "w") as f:
            json.dump({"servers": [{
                "name": "locked", "address": IP, "port": QUERY_PORT, "players": 9,
                "info": {"name": NAME, "game_port": GAME_PORT, "visibility": password, "max_players": 60},
                "rules": {"mods": {"mods": [{"id": i, "name": name, "hash": n + 1}
                                            for n, (i, (name, _)) in enumerate(mods.items())]}}}]}, f)
        ready = os.path.join(work, "ready.json")
        servers = subprocess.Popen([FAKE_SERVERS, scenario, "--ready-file", ready],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (servers.terminate(), servers.wait(10)))
        wait_until(lambda: os.path.exists(ready), 10, "the fake game server")

        world = os.path.join(work, "world.json")
        with open(world, "w") as f:
            json.dump({"servers": [{"ip": IP, "gp": GAME_PORT, "qp": QUERY_PORT, "name": NAME, "map": "chernarusplus",
                                    "ver": "1.26.159040", "max": 60, "cc": "DE", "f": (1 if password else 0) | 128,
                                    "mods": list(mods)}],
                       "mods": [{"id": i, "name": name, "size": size} for i, (name, size) in mods.items()],
                       "featured": [], "churn": False}, f)
        self.backend = DevServer("--world", world)
        self.addCleanup(self.backend.close)

    def start(self, launcher, **env):
        app = self.desktop.app(env={**launcher.env(), "TARNWICK_BACKEND_URL": self.backend.base("join"),
                                    "TARNWICK_STEAM_SIM": self.steam_sim, **env})
        app.record_events()
        app.record_shown("download", DOWNLOAD_PANEL)
        return app

    def launcher(self, script=None):
        launcher = FakeLauncher(self.desktop, script)
        self.addCleanup(launcher.end)
        return launcher

    def play_with_password(self, app, password=PASSWORD):
        """Play on the server's row, then the password typed and remembered."""
        app.click(ROW_PLAY, timeout=20)
        wait_for_value(lambda: app.text(".pw-server"), NAME, 10, "the prompt naming the server")
        wait_until(lambda: "This server is locked." in (app.text(PROMPT) or ""), 5, "the prompt's reason")
        app.type(FIELD, password)
        app.click(PROMPT_JOIN)
        wait_until(lambda: not app.element(PROMPT), 5, "the prompt to close")

    def steps(self, app):
        return app.texts(".jp-step")

    def watch_download(self, app):
        """What the download panel showed, from its start to its end. The simulated Steam
        downloads in well under a second, less than one look through the driver may take on a
        loaded machine: the page keeps the panel's states itself (recorded from `start`)."""
        return wait_until(lambda: (shown := app.shown("download")) and not app.element(".jp-dl") and shown, 40,
                          "the download panel to come and go", interval=0.1)

    def error_parts(self, app):
        return [app.text(css) for css in ERROR_PARTS]

    def assert_password_nowhere(self, app, password=PASSWORD):
        self.assertNotIn(password, app.stderr())
        self.assertNotIn(password, json.dumps(app.events()))
        self.assertNotIn(password, app.execute("return document.body.innerText"))
        try:
            with open(os.path.join(self.desktop.app_folder, "tarnwick.log")) as f:
                self.assertNotIn(password, f.read())
        except FileNotFoundError:
            pass

    def test_play_downloads_starts_dayz_and_explains_the_refused_password(self):
        self.serve({ALPHA: ("Alpha Maps", 30000000), BRAVO: ("Bravo Weapons", 10000000)})
        launcher = self.launcher(REFUSED_GAME)
        app = self.start(launcher)
        app.record_answers()
        since = int(time.time() * 1000)
        self.play_with_password(app)

        # The download panel, naming both mods all along, its figures moving.
        shown = self.watch_download(app)
        self.assertEqual({tuple(look["names"]) for look in shown}, {("Alpha Maps", "Bravo Weapons")})
        percents = {int(look["pct"].rstrip("%")) for look in shown}
        self.assertTrue(any(0 < p < 100 for p in percents), percents)

        # DayZ started, with the typed password and both mods.
        start = launcher.wait_starts(1, 20)[0]
        self.assertIn(f"-password={PASSWORD}", start["args"])
        self.assertIn(f"-connect={IP}:{GAME_PORT}:{QUERY_PORT}", start["args"])
        # Both in one look: the game ends by itself a few seconds later, and the panel with it.
        wait_until(lambda: app.execute("""const p = document.querySelector('.jp-status');
            return !!p && p.querySelector('.jp-big').textContent === 'DayZ is running'
              && [...p.querySelectorAll('.jp-step')].some(s => s.textContent.includes('DayZ started'));"""),
                   15, '"DayZ started" and "DayZ is running"')
        # Its log confirms the server: no wrong-target warning after the page's first check.
        first = wait_until(lambda: [a for a in app.answers("join_target") if a], 20,
                           "the page's first look at the game's target in its log")[0]
        self.assertEqual(first, {"connect": f"{IP}:{GAME_PORT}:{QUERY_PORT}", "matches": True})
        if app.element(".jp-status"):
            self.assertIsNone(app.element(".jp-wrong"))
        self.assertEqual(app.call("join_target", {"ip": IP, "gamePort": GAME_PORT, "since": since}),
                         {"connect": f"{IP}:{GAME_PORT}:{QUERY_PORT}", "matches": True})

        # The game closes after the refusal: the diagnosis card.
        app.wait_element(".jp-err.left", 30)
        wait_for_value(lambda: self.error_parts(app),
                       ["Server needs a password", "0x0001000B", "DayZ said: Wrong password"], 10, "the diagnosis")
        self.assertEqual(app.events("game"), [True, False])

        # Try again: the saved password didn't work, so the prompt asks for the new one.
        app.click(".dr-go")
        wait_for_value(lambda: app.text(".pw-note"), "Saved password didn't work — enter the new one.", 10,
                       "the prompt's note")
        wait_until(lambda: app.element(DRAWER), 5, "the drawer under the prompt")
        self.assertEqual(len(launcher.starts()), 1)
        self.assert_password_nowhere(app)

    def test_a_page_loaded_again_after_its_process_died_plays_at_once(self):
        # The page's process dies while Steam downloads a mod for a join. The Steam job can't go
        # on unseen: the page loaded in its place knows nothing of it, and its Play would be
        # refused for it ("already getting mods for another server").
        with open(self.steam_sim) as f:
            sim = json.load(f)
        sim["items"].append({"id": SLOW, "title": "Slow Mod", "download": {"bytes": 500000000, "takes_ms": 600000}})
        with open(self.steam_sim, "w") as f:
            json.dump(sim, f)
        self.serve({SLOW: ("Slow Mod", 500000000)})
        launcher = self.launcher()
        app = self.start(launcher)
        self.play_with_password(app)
        wait_until(lambda: (look := app.execute(DOWNLOAD_PANEL)) and look["pct"] != "0%", 30, "the download under way")
        [page] = app.processes("WebKitWebProcess")
        os.kill(page, signal.SIGKILL)
        # Should the test fail before a session reaches the window again, nothing else ends it.
        self.addCleanup(lambda: [os.kill(pid, signal.SIGKILL) for pid in app.processes("tarnwick")])

        # The window loads the page again once the job has ended: when the new page's process
        # starts, no Steam helper runs for the job any more. (The driver's session went with the
        # old page.)
        def new_page():
            pages = [p for p in app.processes("WebKitWebProcess") if p != page]
            return pages and {"helpers": app.processes("tarnwick-steam")}
        self.assertEqual(wait_until(new_page, 30, "the page's new process"), {"helpers": []},
                         "the page came back while the lost page's Steam job still ran")
        again = self.desktop.attach(app)
        log = self.desktop.log()
        self.assertIn("the page's process crashed; the page is loaded again", log)
        self.assertIn("the lost page's Steam job is stopped", log)

        # Play, with the password saved before: a download starts (its Steam helper, the only
        # one, could not have started under a refusal: neither the lost job's nor a refusal of
        # the new page's calls as the lost page's) and the panel shows it.
        again.record_answers()
        again.click(ROW_PLAY, timeout=20)
        wait_until(lambda: again.processes("tarnwick-steam"), 30, "the Steam helper of the new download")
        wait_for_value(lambda: (look := again.execute(DOWNLOAD_PANEL)) and look["names"], ["Slow Mod"], 10,
                       "the download panel naming the mod")
        self.assertIsNone(again.element(".jp-err"))
        # Its Cancel ends the job.
        again.click_text(".dr-go", "Cancel")
        wait_for_value(lambda: again.answers("join_download"),
                       [{"ok": False, "cancelled": True, "failed": [], "dryRun": []}], 20, "the cancelled download's answer")
        wait_until(lambda: not again.processes("tarnwick-steam"), 20, "the Steam helper to end")
        self.assertEqual(launcher.starts(), [])
        self.assertEqual(again.close(), 0)

    def test_without_dayz_no_play_offers_a_join_and_nothing_is_fetched_until_dayz_is_back(self):
        # DayZ moved out of its library: no button offers a join that could only download mods
        # for a game that isn't there, and the join's download refuses too. Put back, DayZ is
        # found when the window gets the focus back, and the next Play joins: "then press Play
        # again" holds without a restart.
        self.serve({ALPHA: ("Alpha Maps", 30000000)}, password=False)
        dayz = os.path.join(self.desktop.home, "SteamLibrary", "steamapps", "common", "DayZ")
        away = dayz + ".away"
        os.rename(dayz, away)
        launcher = self.launcher()
        app = self.start(launcher)
        app.record_answers()
        row_play = ".tr .c-act .play"
        wait_for_value(lambda: app.execute(f"return document.querySelector('{row_play}')?.getAttribute('aria-label')"),
                       "Can't join: DayZ not found", 30, "the row's Play saying why")
        app.click(row_play)
        wait_until(lambda: app.element(DRAWER), 10, "the drawer")
        go = app.execute("const b = document.querySelector('.dr-go'); return b && [b.disabled, b.textContent, b.title];")
        self.assertEqual(go, [True, "DayZ not found",
                              "DayZ wasn't found in your Steam libraries. Install DayZ in Steam, then press Play again."])
        self.assertEqual(app.text(".dr-game"), go[2])
        # The download itself refuses a join's mods without DayZ: Steam is never asked.
        with self.assertRaises(CommandError) as err:
            app.call("join_download", {"mods": [[ALPHA, 30000000]]})
        self.assertEqual(err.exception.text, "DayZ wasn't found in your Steam libraries.")
        self.assertEqual(app.events("join-progress"), [])
        self.assertFalse(os.path.exists(mod_folder(os.path.join(self.desktop.home, "SteamLibrary"), ALPHA)))

        os.rename(away, dayz)
        app.execute("window.dispatchEvent(new Event('focus'));")
        wait_for_value(lambda: app.text(".dr-go"), "Download 1 mod & Join (30 MB)", 30, "the drawer's Join back")
        app.click(".dr-go:not([disabled])")
        launcher.wait_starts(1, 60)
        self.assertEqual(app.answers("join_download")[-1]["ok"], True)

    def test_a_mod_damaged_after_the_page_last_looked_is_named_and_repair_and_join_mends_it(self):
        # Community Framework is whole when the page looks, then loses its game file's bytes:
        # the page still calls it installed, the download finds nothing to fetch, and the launch
        # finds the damage. The join ends as a download that stopped at it does: the mod named,
        # DayZ not started, Repair & join the way on, and no Try again that would stop there again.
        self.serve({CF: ("Community Framework", 5000000)}, password=False)
        launcher = self.launcher()
        app = self.start(launcher)
        self.assertEqual(app.call("local_game")["damagedMods"], [])
        pbo = os.path.join(mod_folder(os.path.join(self.desktop.home, "SteamLibrary"), CF), "addons", f"item_{CF}.pbo")
        os.truncate(pbo, 0)
        app.click(ROW_PLAY, timeout=20)
        title = "Community Framework has damaged files"
        wait_for_value(lambda: app.text(".jp-err .jp-big"), title, 60, repr(title))
        self.assertEqual(app.texts(".jp-err .jp-lines li"),
                         ["Community Framework: its files were found damaged as DayZ was about to start."])
        self.assertEqual(app.text(".jp-err .jp-h"), "Can't join")
        self.assertEqual(app.texts(".dr-foot button"), ["Close", "Repair & join"])
        self.assertEqual(launcher.starts(), [])

        app.click_text(".dr-foot button", "Repair & join")
        launcher.wait_starts(1, 90)
        self.assertGreater(os.path.getsize(pbo), 0)

    def test_name_password_options_and_forty_mods_reach_the_game_whole(self):
        name, password, extra = "Sam Smith", "open $esame", "-world=empty -dologs"
        forty = {4000000000 + i * 7919: (f"Forty Pack Item {i:02d}: Long Workshop Title With Spaces", 1000)
                 for i in range(40)}
        with open(self.steam_sim) as f:
            sim = json.load(f)
        sim["items"] += [{"id": i, "title": title, "download": {"bytes": 1000, "takes_ms": 100, "queued_ms": 0}}
                         for i, (title, _) in forty.items()]
        with open(self.steam_sim, "w") as f:
            json.dump(sim, f)
        self.desktop.seed_prefs({"welcomed": True, "profile": name, "extraLaunch": extra})
        self.serve(forty)
        launcher = self.launcher({"steps": [{"sleep_ms": 8000}, {"exit": 0}]})
        app = self.start(launcher)
        # The forty mods are installed before Play.
        self.assertEqual(app.call("join_download", {"mods": [[i] for i in forty]}),
                         {"ok": True, "cancelled": False, "failed": [], "dryRun": []})

        self.play_with_password(app, password)
        wait_until(lambda: "DayZ started" in self.steps(app), 40, '"DayZ started"')

        # One call of Steam, under its limit, with exactly what was meant.
        [start] = launcher.starts()
        self.assertEqual(start["outcome"], "game started")
        self.assertLess(len(" ".join(start["args"][2:])), 900)
        # As the game took it from the command line Proton builds.
        [game] = launcher.wait_games(1)
        self.assertEqual((game["name"], game["password"], game["connect"], game["missingMods"]),
                         (name, password, f"{IP}:{GAME_PORT}:{QUERY_PORT}", []))
        self.assertEqual(game["mods"], ["!tarnwick\\" + mod_link_name(i) for i in forty])
        self.assertEqual(game["parsed"][-3:], ["-world=empty", "-dologs", f"-connect={IP}:{GAME_PORT}:{QUERY_PORT}"])
        self.assert_password_nowhere(app, password)

    def test_a_game_gone_at_once_is_explained_from_its_log(self):
        self.serve({CF: ("Community Framework", 5000000)})
        launcher = self.launcher(GONE_AT_ONCE)
        app = self.start(launcher)
        self.play_with_password(app)
        launcher.wait_starts(1, 30)
        # Not "DayZ hasn't started" minutes later: the diagnosis of the log it left.
        app.wait_element(".jp-err.left", 60)
        wait_for_value(lambda: self.error_parts(app)[:2], ["Server needs a password", "0x0001000B"], 10,
                       "the diagnosis")

    def test_test_mode_shows_the_masked_command_and_starts_nothing(self):
        # Test mode downloads nothing, and a launch needs every mod on disk:
        # mods the player has, one of them outdated.
        self.serve({CF: ("Community Framework", 5000000), CODE_LOCK: ("Code Lock", 20000000)})
        launcher = self.launcher()
        app = self.start(launcher, TARNWICK_DRY_RUN="1")
        self.play_with_password(app)
        shown = self.watch_download(app)
        self.assertEqual({tuple(look["names"]) for look in shown}, {("Code Lock",)})
        wait_until(lambda: app.element(".jp-cmd"), 30, "the test-mode command")
        wait_for_value(lambda: app.text(".jp-status .jp-big"), "Test mode", 10, "the test-mode status")
        wait_until(lambda: "Command ready (DayZ not started)" in self.steps(app), 10, "the test-mode step")
        command = app.text(".jp-cmd")
        self.assertIn("'-password=********'", command)
        self.assertIn(f"-connect={IP}:{GAME_PORT}:{QUERY_PORT}", command)
        wait_for_value(lambda: app.text(".dr-go"), "Close", 10, "the drawer's Close")
        self.assertEqual(launcher.starts(), [])
        # The server now heads the play history: the Continue banner offers it.
        wait_until(lambda: "Locked Hill | Private" in (app.text(".cnt") or ""), 10, "the Continue banner")
        self.assert_password_nowhere(app)

    def test_after_a_started_joins_close_the_next_click_on_the_rail_changes_the_page(self):
        # Close under a started join put the join's panel away but left the drawer open, which
        # then drew its backdrop over the whole window again: the player's next click, on the
        # rail's Mods, only closed the drawer. The clicks are the display's own, so they land on
        # whatever the page shows under the pointer, as a player's do. (Test mode starts no
        # DayZ, so the same join runs again at each size.)
        self.serve({}, password=False)
        app = self.start(self.launcher(), TARNWICK_DRY_RUN="1")
        app.execute("""window.clickedForTest = [];
            document.addEventListener('click', (e) => window.clickedForTest.push(
              e.target.closest('[class]') ? e.target.closest('[class]').className : e.target.nodeName), true);""")
        clicks = lambda: app.execute("return window.clickedForTest.length")  # noqa: E731
        page = lambda: app.text(".nav-i.on .nav-l")  # noqa: E731
        for width, height in ((1440, 900), (1100, 680)):
            app.window_rect(width, height)
            wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [width, height], 5, "the page to follow")
            app.click(ROW_PLAY, timeout=20)
            wait_for_value(lambda: app.text(".dr-go"), "Close", 30, "the started join's Close")
            before = clicks()
            self.desktop.click_at(*app.on_screen(".dr-go"))
            wait_until(lambda: clicks() > before, 10, "the page to take the click on Close")
            self.desktop.click_at(*app.on_screen(".bignav .nav-i:nth-child(2)"))
            wait_until(lambda: clicks() > before + 1, 10, "the page to take the click on the rail")
            went_to = app.execute("return window.clickedForTest[window.clickedForTest.length - 1]")
            self.assertEqual(page(), "Mods", f"the rail's click went to {went_to!r} at {width} x {height}")
            self.assertIsNone(app.element(DRAWER))
            app.click_text(".nav-l", "Servers")
            wait_until(lambda: app.element(ROW_PLAY), 20, "the list again")


if __name__ == "__main__":
    unittest.main()
