"""The demo world of `make run` in the real window: a join on a modded demo
server downloads the mods the server names, starts the game with exactly
those, and the Mods page then shows them current, with one count of updates
everywhere; Repair fetches the demo's damaged mod again.

# e2e: private network
As in `make run` run as root, the world's servers live at public-looking
addresses inside a private network namespace of the test's own (see
in-private-network), where fake game servers answer; the dev backend, the
fake home and the simulated Steam are made from the same description
(tools/demo_world), as `scripts/run-dev` makes them.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "demo_world"))
from tarnwick_e2e import (BUILD, FAKE_HOME, Desktop, DevServer, FakeLauncher, FakeProcess,  # noqa: E402
                          in_private_network, wait_until)
import demo_world  # noqa: E402

# The fake DayZ is seen by every other test's game watch.
RESOURCE_LOCK = "dayz_process"

FAKE_SERVERS = os.path.join(BUILD, "bin", "tarnwick-fake-servers")
# The game runs long enough for the watch to see it, then ends well.
GAME = {"steps": [{"sleep_ms": 8000}, {"line": "{time} Connecting to {ip}:{gamePort}"}, {"exit": 0}]}


def from_windows(path):
    """A path as the game saw it (Z:\\…) on this machine."""
    return path[2:].replace("\\", "/") if path.startswith("Z:") else path


class DemoWorldTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if not in_private_network():
            self.skipTest("needs a private network namespace (run through in-private-network)")
        self.world = demo_world.load()
        self.names = {m["id"]: m["name"] for m in self.world["mods"]}
        for ip in self.world["hosts"]["live"]:
            subprocess.run(["ip", "addr", "add", f"{ip}/32", "dev", "lo"], check=True)
            self.addCleanup(subprocess.run, ["ip", "addr", "del", f"{ip}/32", "dev", "lo"], check=False)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        steam = FakeProcess("steam")  # the running Steam client of the fake home's registry
        self.addCleanup(steam.end)
        out = tempfile.mkdtemp(prefix="tarnwick-demo-world.", dir=self.desktop.home)
        self.settings = demo_world.lay_out(out, "live", fake_home=FAKE_HOME, steam_pid=steam.pid,
                                           home=self.desktop.home)
        self.content = os.path.join(self.desktop.home, "SteamLibrary", "steamapps", "workshop", "content", "221100")

        ready = os.path.join(out, "ready.json")
        servers = subprocess.Popen([FAKE_SERVERS, os.path.join(out, "fake-servers.json"), "--ready-file", ready],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (servers.terminate(), servers.wait(10)))
        wait_until(lambda: os.path.exists(ready), 20, "the fake game servers")
        self.backend = DevServer("--world", os.path.join(out, "backend.json"))
        self.addCleanup(self.backend.close)
        self.desktop.seed_prefs({"welcomed": True})

    def start(self, launcher=None, args=()):
        base = self.backend.base("demo")
        app = self.desktop.app(env={**self.settings, **(launcher.env() if launcher else {}),
                                    "TARNWICK_BACKEND_URL": base, "TARNWICK_STEAM_WEB_API_URL": base},
                               args=list(args))
        app.record_events()
        return app

    def server(self, name):
        found = [s for s in self.world["servers"] if s["name"] == name]
        self.assertEqual(len(found), 1, name)
        ip, gp, qp = demo_world.address(self.world, "live", found[0]["host"], found[0]["slot"])
        return ip, gp, qp, found[0]["mods"]

    def open_mods(self, app):
        app.click_text(".nav-l", "Mods")
        wait_until(lambda: app.texts(".md-tr[data-id]"), 20, "the installed mods")

    def states(self, app):
        """Each listed mod's state, by its status chip's class."""
        return {int(k): v for k, v in app.execute("""return Object.fromEntries(
            [...document.querySelectorAll('.md-tr[data-id]')].map(r => [r.dataset.id,
              ['ready', 'update', 'downloading', 'waiting', 'problem'].find(s =>
                r.querySelector('.md-st').classList.contains(s)) || r.querySelector('.md-st').className]))""").items()}

    def update_counts(self, app):
        """The number of updates as the side rail, the Update all button and the Updates chip say it."""
        return app.execute("""const num = t => { const m = /(\\d+)/.exec(t || ''); return m ? Number(m[1]) : 0; };
            const rail = [...document.querySelectorAll('.nav-i')].find(e => e.textContent.includes('Mods'));
            const all = [...document.querySelectorAll('button')].find(b => b.textContent.startsWith('Update all'));
            const chip = [...document.querySelectorAll('.md-chip')].find(c => c.textContent.startsWith('Updates'));
            return [num(rail && rail.querySelector('.nav-note') && rail.querySelector('.nav-note').textContent),
                    num(all && all.textContent), num(chip && chip.textContent.replace('Updates', ''))];""")

    def test_a_join_on_a_modded_server_downloads_starts_with_its_mods_and_leaves_them_current(self):
        ip, gp, qp, mods = self.server("Tarnwick Demo | Modded | Weapons and Buildings")
        missing = [i for i in mods if not os.path.isdir(os.path.join(self.content, str(i)))]
        self.assertTrue(missing and len(missing) < len(mods), "the server needs mods the home has and some it lacks")
        launcher = FakeLauncher(self.desktop, GAME)
        self.addCleanup(launcher.end)
        app = self.start(launcher, [f"tarnwick://join/{ip}:{gp}"])

        # The link opens the server's drawer; Play downloads what is missing.
        app.click(".dr-go:not([disabled])", 30)
        app.wait_element(".jp-dl", 20)
        self.assertEqual(app.texts(".jp-mod .jp-mt"), [self.names[i] for i in missing])
        wait_until(lambda: not app.element(".jp-dl"), 60, "the download to finish", interval=0.2)

        # The game starts with the server's own mods, each linked to its Workshop folder.
        start = launcher.wait_starts(1, 30)[0]
        self.assertIn(f"-connect={ip}:{gp}:{qp}", start["args"])
        mod_args = [a.strip('"')[len("-mod="):] for a in start["args"] if a.strip('"').startswith("-mod=")]
        self.assertEqual(len(mod_args), 1, start["args"])
        linked = [os.path.realpath(from_windows(p)) for p in mod_args[0].split(";")]
        self.assertEqual(linked, [os.path.join(self.content, str(i)) for i in mods])
        wait_until(lambda: "DayZ started" in app.texts(".jp-step"), 20, '"DayZ started"')

        # The next scan calls them current, and the counts of updates agree.
        self.open_mods(app)
        wait_until(lambda: all(self.states(app).get(i) == "ready" for i in mods), 30,
                   "the server's mods shown ready", interval=0.5)
        counts = wait_until(lambda: (c := self.update_counts(app)) and len(set(c)) == 1 and c, 20,
                            "one count of updates everywhere", interval=0.5)
        outdated = [m["id"] for m in self.world["mods"] if "home" in m and m["updated"] > m["home"]["installed"]]
        self.assertEqual(counts, [len(outdated)] * 3)
        self.assertEqual(sorted(i for i, s in self.states(app).items() if s == "update"), sorted(outdated))
        self.assertTrue(app.screenshot().startswith(b"\x89PNG"))

    def test_repair_fetches_the_damaged_mod_again(self):
        damaged = [m for m in self.world["mods"] if m.get("home", {}).get("damaged")]
        self.assertEqual(len(damaged), 1)
        mod = damaged[0]
        app = self.start()
        self.open_mods(app)
        wait_until(lambda: self.states(app).get(mod["id"]) == "problem", 20, "the damaged mod")
        app.execute("document.querySelector(`.md-tr[data-id='${arguments[0]}']`).click()", str(mod["id"]))
        app.click_text(".md-det button", "Repair")
        wait_until(lambda: self.states(app).get(mod["id"]) == "ready", 60, "the repaired mod", interval=0.5)
        self.assertTrue(app.events("mods-progress"))
        self.assertNotIn("still damaged", " ".join(app.texts(".md-note")))


if __name__ == "__main__":
    unittest.main()
