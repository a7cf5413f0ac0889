"""`make run` as a new user meets it: scripts/run-dev with its demo world
(tools/demo_world), driven in the real window. A join on a modded demo server
downloads the mods the server names, starts the game with exactly those, and
the Mods page then shows them current, with one count of updates everywhere;
a join never starts the game with the demo's mod damaged behind Steam's back
(Steam, asked again, fetches only the download it knows is unfinished), and
Repair & join, or Repair on the Mods page (a favourite's mod too), has Steam
install it afresh. Mods removed on the Mods page whose files are
still there, and which a join needs, are subscribed again (a current one as
it is, an outdated one updated) and installed again wherever the page counts
them, and while the game runs removing and restoring wait, saying why.

# e2e: private network
As when `make run` runs as root, the demo lives in a private network
namespace, here the test's own (see in-private-network): the world's servers
at public-looking addresses on its loopback, where fake game servers answer.
"""

import json
import os
import re
import signal
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "harness"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "demo_world"))
from tarnwick_e2e import (BUILD, ROOT, Desktop, FakeLauncher, FakeProcess, in_private_network, wait_for_value,  # noqa: E402
                          wait_until)
import demo_world  # noqa: E402

# The demo's fake DayZ is seen by every other test's game watch.
RESOURCE_LOCK = "dayz_process"

RUN_DEV = os.path.join(ROOT, "scripts", "run-dev")

VANILLA = "Tarnwick Demo | Vanilla"
LOCKED = "Tarnwick Demo | Locked | Any password works"
SIZES = ((1440, 900), (1100, 680))

# Every enabled button that offers a join, a resume or a join tried again.
ENABLED_JOINS = """return [...document.querySelectorAll('button:not([disabled])')]
    .map(b => `${b.textContent} ${b.getAttribute('aria-label') || ''}`.trim())
    .filter(t => /\\b(join|resume|try again)\\b/i.test(t) && !/can't join|direct connect/i.test(t));"""
# A row's action button, by the server's name.
ROW_PLAY = """const row = [...document.querySelectorAll('.tr')].find(r => r.querySelector('.nm')?.textContent === arguments[0]);
    return row?.querySelector('.c-act .play') || null;"""
# Whatever of an element's text its box cuts off, across and down, and how far it reaches past
# the box it stands in.
CUT = """const e = document.querySelector(arguments[0]);
    if (!e) return null;
    const r = e.getBoundingClientRect(), b = e.closest(arguments[1]).getBoundingClientRect();
    return {cut: [e.scrollWidth - e.clientWidth, e.scrollHeight - e.clientHeight],
            past: Math.max(0, r.right - b.right, b.left - r.left), text: e.textContent};"""
QUESTION = "Close DayZ? Anything not saved in-game is lost."
# Every enabled control of the Mods pages that asks Steam for something (Start Steam starts it).
ENABLED_STEAM_ACTIONS = """return [...document.querySelectorAll('.mods button:not([disabled]), .ws-drawer button:not([disabled])')]
    .map(b => `${b.textContent.trim()} ${b.getAttribute('aria-label') || ''}`.trim())
    .filter(t => /^(update|nudge|repair|restore|undo|remove|subscribe|check & repair)\\b|for updates/i.test(t));"""
START_STEAM_FOR_MODS = "Steam isn't running. Start it to download, update, repair or remove mods."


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
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def start(self, args=(), game=None):
        """make run's script, the application it starts driven for the test;
        through the welcome a first start shows. The fake launcher's starts
        are recorded where the test reads them; `game` is the fake DayZ's
        script (tools/fake_game/README.md)."""
        self.launcher = FakeLauncher(self.desktop, game)
        self.addCleanup(self.launcher.end)
        env = {"TARNWICK_PRIVATE_NETWORK": "1", "BUILD": BUILD,
               "TARNWICK_FAKE_STEAM_LOG": self.launcher.log, "TARNWICK_FAKE_DAYZ_RECORD": self.launcher.record}
        if self.launcher.script:
            env["TARNWICK_FAKE_DAYZ_SCRIPT"] = self.launcher.script
        app = self.desktop.app(env=env, args=list(args), program=RUN_DEV)
        app.record_events()
        home = wait_until(lambda: re.search(r"run-dev: a fake home with a simulated Steam in (\S+)", app.stderr()),
                          30, "the demo's home")[1]
        self.home = home
        self.content = os.path.join(home, "SteamLibrary", "steamapps", "workshop", "content", "221100")
        # What the simulated Steam keeps between its runs (tools/demo_world).
        self.steam_state = os.path.join(os.path.dirname(home), "steam-sim-state.json")
        self.dayz = os.path.join(home, "SteamLibrary", "steamapps", "common", "DayZ")
        app.click_text("button", "Let's go", 30)
        return app

    def server(self, name):
        found = [s for s in self.world["servers"] if s["name"] == name]
        self.assertEqual(len(found), 1, name)
        ip, gp, qp = demo_world.address(self.world, "live", found[0]["host"], found[0]["slot"])
        return ip, gp, qp, found[0]["mods"]

    def has(self, app, css):
        return app.execute("return !!document.querySelector(arguments[0])", css)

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
            const note = [...document.querySelectorAll('.nav-i')].find(e => e.textContent.includes('Mods'))
              ?.querySelector('.nav-note');
            const all = [...document.querySelectorAll('button')].find(b => b.textContent.startsWith('Update all'));
            const chip = [...document.querySelectorAll('.md-chip')].find(c => c.textContent.startsWith('Updates'));
            return [num(note?.textContent), num(all?.textContent), num(chip?.textContent)];""")

    def test_a_join_on_a_modded_server_downloads_starts_with_its_mods_and_leaves_them_current(self):
        ip, gp, qp, mods = self.server("Tarnwick Demo | Modded | Weapons and Buildings")
        app = self.start([f"tarnwick://join/{ip}:{gp}"])
        missing = [i for i in mods if not os.path.isdir(os.path.join(self.content, str(i)))]
        self.assertTrue(missing and len(missing) < len(mods), "the server needs mods the home has and some it lacks")

        # The link opened the server's drawer; Play downloads what is missing. The panel may be
        # gone again before a look through the driver comes: the page keeps what it showed.
        app.record_shown("download", """const p = document.querySelector('.jp-dl');
            return p && [...p.querySelectorAll('.jp-mod .jp-mt')].map(e => e.textContent);""")
        app.click(".dr-go:not([disabled])", 30)
        shown = wait_until(lambda: app.shown("download"), 20, "the download panel")
        self.assertEqual(shown[0], [self.names[i] for i in missing])
        wait_until(lambda: not self.has(app, ".jp-dl"), 60, "the download to finish", interval=0.2)

        # The game starts with the server's own mods, each linked to its Workshop folder.
        self.launcher.wait_starts(1, 30)
        # As the game itself took its command line: the connect target, and
        # every -mod= entry found from its own folder, leading to the mod.
        game = self.launcher.wait_games(1, 30)[0]
        self.assertEqual((game["connect"], game["missingMods"]), (f"{ip}:{gp}:{qp}", []))
        linked = [os.path.realpath(os.path.join(self.dayz, from_windows(p).replace("\\", "/"))) for p in game["mods"]]
        self.assertEqual(linked, [os.path.realpath(os.path.join(self.content, str(i))) for i in mods])
        wait_until(lambda: "DayZ started" in " ".join(app.texts(".jp-step")), 20, '"DayZ started"')

        # The next scan calls them current, and every count of updates agrees.
        self.open_mods(app)
        wait_until(lambda: all(self.states(app).get(i) == "ready" for i in mods), 30,
                   "the server's mods shown ready", interval=0.5)
        outdated = sorted(m["id"] for m in self.world["mods"] if "home" in m and m["updated"] > m["home"]["installed"])
        self.assertTrue(outdated)
        wait_until(lambda: self.update_counts(app) == [len(outdated)] * 3, 20, "one count of updates everywhere",
                   interval=0.5)
        self.assertEqual(sorted(i for i, s in self.states(app).items() if s == "update"), outdated)

    def folder_bytes(self, mod_id):
        folder = os.path.join(self.content, str(mod_id))
        return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(folder) for f in files)

    def test_a_join_never_starts_dayz_with_a_mod_damaged_behind_steams_back_and_repair_and_join_mends_it(self):
        ip, gp, qp, mods = self.server("Tarnwick Demo | Modded | Vehicles")
        by_id = {m["id"]: m for m in self.world["mods"]}
        damaged = [i for i in mods if by_id[i].get("home", {}).get("damaged")]
        unfinished = [i for i in mods if by_id[i].get("home", {}).get("unfinished")]
        self.assertTrue(len(damaged) == 1 and unfinished,
                        "the server needs a mod damaged behind Steam's back and one whose download Steam knows is unfinished")
        fetched = [i for i in mods if i in damaged or i in unfinished]
        app = self.start([f"tarnwick://join/{ip}:{gp}"])
        self.assertTrue(all(self.folder_bytes(i) < by_id[i]["size"] for i in fetched))

        # The drawer counts and sizes both, as the join asks Steam for both.
        size = sum(by_id[i]["size"] for i in fetched) / 1e9
        offer = f"Download {len(fetched)} mods & Join ({size:.1f} GB)"
        wait_until(lambda: app.texts(".dr-go") == [offer], 30, repr(offer))
        # The panel may be gone again before a look through the driver comes: the page keeps
        # what it showed.
        app.record_shown("download", """const p = document.querySelector('.jp-dl');
            return p && [[...p.querySelectorAll('.jp-mod .jp-mt')].map(e => e.textContent),
                         p.querySelector('.jp-big')?.textContent ?? '',
                         [...p.querySelectorAll('.jp-mod')].map(e => e.classList.contains('done'))];""")
        app.click(".dr-go:not([disabled])", 30)
        wait_until(lambda: app.shown("download"), 20, "the download panel")

        # Steam fetches the one it knows is unfinished; of the other it knows nothing, and the join
        # stops before DayZ with a way on.
        title = f"{self.names[damaged[0]]} has damaged files"
        wait_until(lambda: app.text(".jp-err .jp-big") == title, 90, repr(title), interval=0.2)
        downloading = [d for d in app.shown("download") if d[1].startswith("Downloading")]
        self.assertTrue(downloading, app.shown("download"))
        self.assertEqual(downloading[0][0], [self.names[i] for i in fetched])
        # Steam fetches them side by side: the line counts each one it is fetching.
        self.assertRegex(downloading[0][1], rf"^Downloading \d(–\d)? of {len(fetched)}\d+%$")
        # Steam answers "ready" for the damaged one at once, having fetched nothing of it: the
        # panel never ticks it off.
        at = fetched.index(damaged[0])
        self.assertFalse([look for look in app.shown("download") if look[2][at]], app.shown("download"))
        # Steam would fetch nothing again: no Try again, Repair & join is the way on.
        self.assertEqual(app.texts(".dr-foot button"), ["Close", "Repair & join"])
        self.assertEqual(self.launcher.starts(), [])
        self.assertGreaterEqual(self.folder_bytes(unfinished[0]), by_id[unfinished[0]]["size"])
        self.assertLess(self.folder_bytes(damaged[0]), by_id[damaged[0]]["size"])

        # Repair & join has Steam install it afresh; DayZ then starts with every file whole.
        app.click_text(".dr-foot button", "Repair & join")
        game = self.launcher.wait_games(1, 90)[0]
        self.assertEqual((game["connect"], game["missingMods"]), (f"{ip}:{gp}:{qp}", []))
        for i in mods:
            self.assertGreaterEqual(self.folder_bytes(i), by_id[i]["size"], self.names[i])
        wait_until(lambda: "DayZ started" in " ".join(app.texts(".jp-step")), 20, '"DayZ started"')

    def test_repair_of_a_favourites_mod_damaged_behind_steams_back_leaves_it_whole(self):
        damaged = [m for m in self.world["mods"] if m.get("home", {}).get("damaged")]
        self.assertEqual(len(damaged), 1)
        mod = damaged[0]
        ip, gp, _, mods = self.server("Tarnwick Demo | Modded | Vehicles")
        self.assertIn(mod["id"], mods)
        # A favourite needs it, so the page won't remove it; Repair is its way.
        app = self.start([f"tarnwick://join/{ip}:{gp}"])
        app.click(".dr .dr-star", 30)
        wait_until(lambda: app.execute("return document.querySelector('.dr .dr-star')?.getAttribute('aria-pressed')") == "true",
                   10, "the server starred")
        app.click(".dr-hbar .gbtn.ico[title='Close']")
        self.open_mods(app)
        wait_until(lambda: self.states(app).get(mod["id"]) == "problem", 20, "the damaged mod")
        app.execute("document.querySelector(`.md-tr[data-id='${arguments[0]}'] .md-nmt`).click()", str(mod["id"]))
        wait_until(lambda: "Can't remove: your favourite" in (app.text(".md-det .md-cant") or ""), 10, "the favourite's hold")
        app.click_text(".md-det button", "Repair")
        wait_until(lambda: self.states(app).get(mod["id"]) == "ready", 90, "the repaired mod", interval=0.5)
        wait_until(lambda: app.text(".md-det .md-repn") == "Repaired: its files are whole again.", 20,
                   "the Repair's word where it was pressed")
        self.assertGreaterEqual(self.folder_bytes(mod["id"]), mod["size"])
        self.assertTrue(app.events("mods-progress"))

    def installed_everywhere(self, app):
        """The mods the Mods page counts as installed, wherever it counts them: the listed rows,
        the header's count, the Installed tab's count, and the number of checked mods that Check
        all mods reports (the check's note dismissed after)."""
        listed = sorted(int(i) for i in app.execute(
            "return [...document.querySelectorAll('.md-tr[data-id]')].map(r => r.dataset.id)"))
        header = app.text(".md-n")
        tab = app.execute("""const t = [...document.querySelectorAll('.md-top .vtab')].find(e => e.textContent.startsWith('Installed'));
            return t.querySelector('.vtabs-n')?.textContent ?? null;""")
        app.click_text(".md-acts button", "Check all mods", 20)
        note = wait_until(lambda: re.search(r"(\d+) checked", " ".join(app.texts(".md-note"))), 60, "the check's note")
        app.click_text(".md-note .linkbtn", "Dismiss")
        return listed, [len(listed), int(header), int(tab), int(note[1])]

    def tab(self, app, name):
        """Chooses a tab of the Mods page (its label may be followed by a count)."""
        wait_until(lambda: app.execute("""const t = [...document.querySelectorAll('.md-top .vtab')]
            .find(e => e.textContent.startsWith(arguments[0]));
            if (!t) return false; t.click(); return true;""", name), 10, f"the tab {name}")

    def remove_on_the_mods_page(self, app, mod_id):
        """Removes one mod from its row's details, as the player does."""
        app.execute("document.querySelector(`.md-tr[data-id='${arguments[0]}'] .md-nmt`).click()", str(mod_id))
        app.click(".md-det .md-rm:not([disabled])")
        app.click(".md-ask-q .gbtn.bad:not([disabled])")
        wait_until(lambda: not self.has(app, f".md-tr[data-id='{mod_id}']"), 30, f"{self.names[mod_id]} to leave the list")
        wait_until(lambda: app.text(".md-undo"), 30, "the removal to end")

    def workshop_card(self, app, name):
        """What the Browse Workshop card of the mod offers: its Installed mark, or its button."""
        self.tab(app, "Browse Workshop")
        card = f".ws-card[aria-label='{name}: details'] .ws-foot > :last-child"
        text = wait_until(lambda: app.text(card), 20, f"the Workshop card of {name}")
        self.tab(app, "Installed")
        wait_until(lambda: app.texts(".md-tr[data-id]"), 20, "the installed mods")
        return text

    def subscribed(self):
        """The mods the simulated Steam has the account subscribed to."""
        with open(self.steam_state) as f:
            return sorted(i["id"] for i in json.load(f)["items"] if i["subscribed"])

    def test_removed_mods_a_join_needs_are_subscribed_again_installed_again_and_removing_waits_while_the_game_runs(self):
        by_id = {m["id"]: m for m in self.world["mods"]}
        locked = "Tarnwick Demo | Locked | Any password works"
        mods = self.server(locked)[3]
        outdated = [i for i in mods if by_id[i].get("home") and by_id[i]["updated"] > by_id[i]["home"]["installed"]]
        current = [i for i in mods if by_id[i].get("home") and i not in outdated]
        self.assertEqual(len(outdated), 1, "the locked server needs one mod the home has in an older version")
        self.assertEqual(len(current), 1, "and one it has current")
        code_lock, framework = outdated[0], current[0]
        home = sorted(m["id"] for m in self.world["mods"] if "home" in m)
        # The home's other mods (a damaged one, one whose download Steam knows is unfinished).
        others = [i for i in home if i not in (code_lock, framework)]
        self.assertTrue(others)
        # The game stays until the test ends, so that what waits for it can be seen.
        app = self.start(game={"steps": [{"sleep_ms": 600_000}]})
        self.open_mods(app)
        wait_until(lambda: self.update_counts(app) == [1, 1, 1], 30, "one update, everywhere", interval=0.5)

        # Removed: Steam (the simulated one) keeps its files a while, and nothing counts it,
        # the side rail's update note included.
        self.remove_on_the_mods_page(app, code_lock)
        self.assertTrue(os.path.isdir(os.path.join(self.content, str(code_lock))))
        wait_until(lambda: self.update_counts(app) == [0, 0, 0], 20, "no update left to count", interval=0.5)
        self.assertEqual(app.text(".md-acts .btn"), "All up to date")
        rest = [i for i in home if i != code_lock]
        self.assertEqual(self.installed_everywhere(app), (rest, [len(rest)] * 4))
        self.assertEqual(self.workshop_card(app, self.names[code_lock]), "Subscribe")
        # The other mods removed, to be offered back while the game runs; then the server's current
        # mod, its files left as they are (removed first, it would take the others along: the
        # servers' lists make each of them look like a mod that needs it).
        for other in others:
            self.remove_on_the_mods_page(app, other)
        framework_file = os.path.join(self.content, str(framework), "mod.cpp")
        written = os.stat(framework_file).st_mtime_ns
        self.remove_on_the_mods_page(app, framework)
        self.tab(app, "Recently removed")
        removed = [code_lock, framework, *others]
        wait_until(lambda: sorted(app.texts(".md-rn")) == sorted(self.names[i] for i in removed), 10,
                   "all of them on Recently removed")
        self.assertEqual(self.subscribed(), [i for i in home if i not in removed])
        self.assertTrue(all(os.path.isdir(os.path.join(self.content, str(i))) for i in removed))

        # The join on the locked server, found by a search on the Servers page, fetches it again.
        app.click_text(".nav-l", "Servers")
        wait_until(lambda: app.set_value(".filters .search-t", "Any password works"), 10, "the search field")
        wait_until(lambda: app.execute("""const row = [...document.querySelectorAll('.tr')]
            .find(r => r.textContent.includes(arguments[0]));
            const play = row?.querySelector('.play[aria-label="Join"]');
            if (!play) return false; play.click(); return true;""", locked), 20, "the locked server's Play")
        app.wait_element('[role="dialog"][aria-label="Password needed"]', 20)
        app.type('[aria-label="Server password"]', "anything")
        app.click(".pw .dlg-acts .btn.primary")
        game = self.launcher.wait_games(1, 60)[0]
        self.assertEqual(game["missingMods"], [])
        wait_until(lambda: "DayZ started" in " ".join(app.texts(".jp-step")), 30, '"DayZ started"')
        wait_until(lambda: "Pings paused while DayZ is running" in (app.text(".list") or ""), 30, "the game seen running")

        # Subscribed again, the files of both still there, so Steam keeps them.
        self.assertEqual(self.subscribed(), [i for i in home if i not in others])
        self.assertEqual(os.stat(framework_file).st_mtime_ns, written, "the current mod's files were kept as they were")
        self.assertTrue(os.path.isdir(os.path.join(self.content, str(code_lock))))

        # Installed again, and counted so everywhere; only the other mods are still removed.
        app.click_text(".nav-l", "Mods")
        self.tab(app, "Installed")
        wait_until(lambda: self.states(app).get(code_lock) == "ready" and self.states(app).get(framework) == "ready",
                   30, "both listed again, current", interval=0.5)
        back = sorted(i for i in [*rest, code_lock] if i not in others)
        self.assertEqual(self.installed_everywhere(app), (back, [len(back)] * 4))
        # Said as what happened, under the check's note just dismissed: subscribed again, though
        # Code Lock came back in a newer version than the one removed.
        said = wait_until(lambda: " ".join(app.texts(".md-note:not(.md-wait) span")), 10, "the note under the check's")
        self.assertTrue(said.startswith("Subscribed again: "), said)
        self.assertIn(self.names[code_lock], said)
        self.assertNotIn("Updated", said)
        self.assertEqual(self.workshop_card(app, self.names[code_lock]), "Installed")
        wait_until(lambda: self.update_counts(app) == [0, 0, 0], 20, "no update", interval=0.5)

        # While the game runs, whatever asks Steam waits, each control saying why, and the tab
        # saying it once.
        app.execute("document.querySelector(`.md-tr[data-id='${arguments[0]}'] .md-nmt`).click()", str(code_lock))
        remove = wait_until(lambda: app.execute("""const b = document.querySelector('.md-det .md-rm');
            return b && [b.disabled, b.title, document.querySelector('.md-det .md-cant')?.textContent ?? null];"""),
            10, "the row's Remove")
        waits = "Close DayZ first: Steam can't download, update, repair or remove mods while it runs."
        self.assertEqual(remove, [True, "Close DayZ first: Steam can't remove mods while it runs.", waits])
        self.assertEqual(app.text(".md-wait"), waits)
        checks = app.execute("""return [...document.querySelectorAll('.md-c-status button[aria-label^="Check "]')]
            .map(b => [b.disabled, b.title]);""")
        self.assertTrue(checks)
        self.assertEqual({tuple(c) for c in checks}, {(True, "Close DayZ first: Steam can't download mods while it runs.")})
        self.tab(app, "Recently removed")
        wait_until(lambda: sorted(app.texts(".md-rn")) == sorted(self.names[i] for i in others), 10,
                   "only the other mods still removed")
        restore = app.execute("const b = document.querySelector('.md-rr button'); return [b.disabled, b.title];")
        self.assertEqual(restore, [True, "Close DayZ first: Steam can't download mods while it runs."])
        self.assertNotIn("press Play", app.execute("return document.body.innerText"))

    def locked_row(self, app, name, want):
        """On the Servers page, found by a search: waits for the server's row's mod count and its
        mark ("All installed", "{n} to download" or "{n} to subscribe again") to read `want`."""
        app.click_text(".nav-l", "Servers")
        wait_until(lambda: app.set_value(".filters .search-t", "Any password works"), 10, "the search field")
        return wait_for_value(lambda: app.execute("""const row = [...document.querySelectorAll('.tbody .tr')]
            .find(r => r.textContent.includes(arguments[0]));
            const cell = row?.querySelector('.c-mods'), mark = cell?.querySelector('.got, .need');
            return mark ? [cell.querySelector('.mono').textContent, mark.title] : null;""", name), want, 20,
                              f"the row of {name}")

    def drawer_mods(self, app, name):
        """The drawer of the server's row: its mods heading, each mod to get with its note, and
        its Join button."""
        app.execute("""[...document.querySelectorAll('.tbody .tr')].find(r => r.textContent.includes(arguments[0]))
            .querySelector('.nm').click();""", name)
        note = wait_until(lambda: app.text(".dr-mhr"), 20, "the drawer's mods")
        lines = app.execute("""return [...document.querySelectorAll('.dr-ml .dr-mod')].map(e =>
            [e.querySelector('.dr-mname').textContent, e.querySelector('.dr-why')?.textContent ?? null]);""")
        join = app.text(".dr-go")
        app.click(".dr-hbar .gbtn[title='Close']")
        return note, lines, join

    def test_a_removed_mod_still_on_disk_reads_as_removed_on_both_pages_and_a_scan_that_misses_it_changes_nothing(self):
        by_id = {m["id"]: m for m in self.world["mods"]}
        locked = "Tarnwick Demo | Locked | Any password works"
        mods = self.server(locked)[3]
        outdated = [i for i in mods if by_id[i].get("home") and by_id[i]["updated"] > by_id[i]["home"]["installed"]]
        self.assertEqual(len(outdated), 1, "the locked server needs one mod the home has in an older version")
        code_lock = outdated[0]
        app = self.start()
        app.record_answers()
        self.open_mods(app)
        wait_until(lambda: self.update_counts(app) == [1, 1, 1], 30, "its update known", interval=0.5)
        self.locked_row(app, locked, ["2", "1 to download"])

        # Removed, then undone: Steam subscribes to it again and fetches its update.
        self.open_mods(app)
        self.remove_on_the_mods_page(app, code_lock)
        app.click_text(".md-undo button", "Undo")
        wait_until(lambda: self.states(app).get(code_lock) == "ready", 60, "the mod back and current", interval=0.5)
        self.locked_row(app, locked, ["2", "All installed"])

        # Removed again, its current files still on disk (Steam deletes them once the game has
        # quit): the Mods page and the Servers page alike count it as not installed, and the
        # drawer says a join subscribes to it again, with nothing to download.
        self.open_mods(app)
        self.remove_on_the_mods_page(app, code_lock)
        self.assertTrue(os.path.isdir(os.path.join(self.content, str(code_lock))))
        self.assertEqual(self.workshop_card(app, self.names[code_lock]), "Subscribe")
        self.tab(app, "Recently removed")
        wait_until(lambda: app.texts(".md-rn") == [self.names[code_lock]], 10, "the mod on Recently removed")
        self.locked_row(app, locked, ["2", "1 to subscribe again"])
        note, lines, join = self.drawer_mods(app, locked)
        self.assertEqual(note, "1 to subscribe again")
        self.assertEqual(lines, [[self.names[code_lock], "You removed it"]])
        self.assertEqual(join, "Subscribe to 1 mod & Join")

        # The library goes away for one scan (its drive unplugged) and comes back with the same
        # files: the mod is still removed.
        def scanned():
            return [[m["id"] for m in a["mods"]] for a in app.answers("mods_scan") if a]

        def scan_again(finds):
            seen = len(scanned())
            app.click_text(".nav-l", "Mods")
            self.tab(app, "Recently removed")
            self.tab(app, "Installed")
            wait_until(lambda: any(finds(ids) for ids in scanned()[seen:]), 20, "the next scan", interval=0.2)

        workshop = os.path.dirname(os.path.dirname(self.content))
        os.rename(workshop, workshop + ".unplugged")
        try:
            scan_again(lambda ids: code_lock not in ids)
        finally:
            os.rename(workshop + ".unplugged", workshop)
        scan_again(lambda ids: code_lock in ids)
        wait_until(lambda: app.texts(".md-tr[data-id]"), 20, "the installed mods back")
        self.assertNotIn(code_lock, self.states(app))
        self.tab(app, "Recently removed")
        wait_until(lambda: app.texts(".md-rn") == [self.names[code_lock]], 10, "the mod still on Recently removed")
        self.locked_row(app, locked, ["2", "1 to subscribe again"])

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


    def row_button(self, app, name):
        """The server's row (found by a search), its action button's class, text and title."""
        wait_until(lambda: app.set_value(".filters .search-t", name), 10, "the search field")
        return wait_until(lambda: app.execute(f"const b = (() => {{ {ROW_PLAY} }})(); "
                                              "return b && [b.className, b.textContent, b.title];", name),
                          20, f"the row of {name}")

    def press_row(self, app, name):
        self.row_button(app, name)
        app.execute(f"(() => {{ {ROW_PLAY} }})().click()", name)

    def panel(self, app):
        """The running game's panel as the drawer shows it: its big line, steps and header."""
        return app.execute("""const p = document.querySelector('.dr .jp-status');
            return p && [p.querySelector('.jp-big').textContent, p.querySelector('.jp-ht').textContent,
                         [...p.querySelectorAll('.jp-step')].map(s => s.textContent)];""")

    def assert_question_whole(self, app, where, within):
        """Close DayZ's question, asked under `where`, shown whole inside `within`."""
        app.click_text(f"{where} .cg .gbtn", "Close DayZ")
        cut = wait_until(lambda: app.execute(CUT, f"{where} .cg-q", within), 5, "the question")
        self.assertEqual(cut, {"cut": [0, 0], "past": 0, "text": QUESTION}, f"under {where}")
        app.click_text(f"{where} .cg .gbtn", "Cancel")

    def steam_client(self, pid):
        """Writes the Steam client's pid into the home's registry.vdf, as Steam does when it starts."""
        registry = os.path.join(self.home, ".steam", "registry.vdf")
        with open(registry) as f:
            text = f.read()
        with open(registry, "w") as f:
            f.write(re.sub(r'("pid"\s+")\d+(")', lambda m: f"{m[1]}{pid}{m[2]}", text))

    def stop_steam(self):
        """Ends the demo's Steam client, the process its registry.vdf names."""
        with open(os.path.join(self.home, ".steam", "registry.vdf")) as f:
            pid = int(re.search(r'"pid"\s+"(\d+)"', f.read())[1])
        with open(f"/proc/{pid}/comm") as f:
            self.assertEqual(f.read().strip(), "steam")
        os.kill(pid, signal.SIGKILL)

    def test_with_steam_stopped_no_mods_action_is_offered_and_a_steam_started_again_lets_them_work(self):
        code_lock = next(m["id"] for m in self.world["mods"] if m["name"] == "Code Lock")
        app = self.start()
        self.open_mods(app)
        wait_until(lambda: self.states(app).get(code_lock) == "update", 20, "Code Lock's update")
        self.stop_steam()
        # The player comes back to the window after quitting Steam: the page looks again.
        app.execute("window.dispatchEvent(new Event('focus'))")
        wait_until(lambda: app.text(".md-wait span") == START_STEAM_FOR_MODS, 20, "the tab's wait line")
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"):
                app.window_rect(width, height)
                wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [width, height], 5,
                           "the page to follow")
                self.tab(app, "Installed")
                self.assertEqual(app.text(".md-wait span"), START_STEAM_FOR_MODS)
                self.assertEqual(app.texts(".md-wait button"), ["Start Steam"])
                # Every row's details too, Remove's question never offered.
                for mod in app.execute("return [...document.querySelectorAll('.md-tr[data-id]')].map(r => r.dataset.id)"):
                    app.execute("document.querySelector(`.md-tr[data-id='${arguments[0]}'] .md-nmt`).click()", mod)
                    wait_until(lambda: app.element(f".md-tr[data-id='{mod}'].open"), 5, "the row's details")
                    self.assertEqual(app.execute(ENABLED_STEAM_ACTIONS), [], f"the details of {mod}")
                check = app.execute("""const b = document.querySelector(`[aria-label="Check Code Lock for updates"]`);
                    return [b.disabled, b.title];""")
                self.assertEqual(check, [True, "Start Steam first: mods download through it."])

                self.tab(app, "Browse Workshop")
                wait_until(lambda: app.texts(".ws-card"), 20, "the Workshop cards")
                self.assertEqual(app.text(".md-wait span"), START_STEAM_FOR_MODS)
                self.assertEqual(app.execute(ENABLED_STEAM_ACTIONS), [])
                app.click(".ws-card:has(.ws-sub)")
                wait_until(lambda: app.element(".ws-drawer"), 5, "a drawer")
                self.assertEqual(app.execute(ENABLED_STEAM_ACTIONS), [])
                self.assertEqual(app.text(".ws-why"), "Start Steam first: mods download through it.")
                app.click(".ws-dh .gbtn")

        # Steam starts again (outside Tarnwick): within seconds, with no focus change, the actions
        # work; an update goes through the simulated Steam.
        steam = FakeProcess("steam")
        self.addCleanup(steam.end)
        self.steam_client(steam.pid)
        self.tab(app, "Installed")
        wait_until(lambda: not app.element(".md-wait"), 15, "the wait line to go")
        app.click(f".md-tr[data-id='{code_lock}'] .md-st.update:not([disabled])")
        wait_until(lambda: self.states(app).get(code_lock) == "ready", 60, "Code Lock updated", interval=0.5)

    def test_at_1100x680_the_remove_question_of_a_lower_row_stands_whole_in_the_window(self):
        app = self.start()
        app.window_rect(1100, 680)
        wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [1100, 680], 5, "the page to follow")
        self.open_mods(app)
        framework = next(m["id"] for m in self.world["mods"] if m["name"] == "Community Framework")
        app.execute("document.querySelector(`.md-tr[data-id='${arguments[0]}'] .md-nmt`).click()", str(framework))
        app.click(".md-det .md-rm:not([disabled])")
        # Each button of the question inside the window, and the one a click there reaches.
        def reached():
            return app.execute("""return [...document.querySelectorAll('.md-ask-b button')].map(b => {
                const r = b.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;
                return [b.textContent, r.top >= 0 && r.bottom <= innerHeight,
                        document.elementFromPoint(x, y)?.closest('button') === b]; });""")
        wait_for_value(reached, [["Remove 4 mods", True, True], ["Cancel", True, True]], 5, "the question's buttons in the window")
        app.click_text(".md-ask-b button", "Cancel")
        wait_until(lambda: not app.element(".md-ask-q"), 5, "the question to go")

    def test_play_while_dayz_runs_leaves_its_panel_and_nothing_offers_a_join_that_can_only_fail(self):
        # The game stays until the test ends.
        app = self.start(game={"steps": [{"sleep_ms": 600_000}]})
        self.press_row(app, VANILLA)
        self.launcher.wait_starts(1, 30)
        wait_until(lambda: (p := self.panel(app)) and p[0] == "DayZ is running", 30, '"DayZ is running"')
        wait_until(lambda: "Pings paused while DayZ is running" in (app.text(".list") or ""), 30, "the list's note")
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"):
                app.window_rect(width, height)
                wait_until(lambda: app.execute("return [innerWidth, innerHeight]") == [width, height], 5,
                           "the page to follow")
                shown = self.panel(app)
                self.assertIsNotNone(shown, "the running game's panel")
                # The join is over: its pill says the player is playing there.
                self.assertEqual(app.text(".dr .jp-status .jp-pill"), "Playing")
                # The card's players are the tile's above it.
                tile = app.text(".dr-tile .mono").split(" ")[0]
                self.assertIn(f" · {tile} · ", shown[1])

                # The played server's row says so; Play on it shows its drawer, the panel as it was.
                self.assertEqual(self.row_button(app, VANILLA)[:2], ["play now", "Playing"])
                self.press_row(app, VANILLA)
                self.assertEqual(self.panel(app), shown)
                # Another server's row says why not; Play on it shows that drawer, which offers to
                # close DayZ first.
                self.assertEqual(self.row_button(app, LOCKED), ["play off", "", "DayZ is running. Close it first, then join."])
                self.press_row(app, LOCKED)
                wait_until(lambda: app.element(f'[role="dialog"][aria-label="{LOCKED}"] .dr-game'), 10,
                           "the other server's drawer")
                self.assertEqual(app.text(".dr-go"), "DayZ is running")
                self.assertEqual(app.execute(ENABLED_JOINS), [])
                self.assert_question_whole(app, ".dr-game", ".dr")
                # Back on the played server: its panel, as it was, and its own offer to close DayZ.
                self.press_row(app, VANILLA)
                wait_until(lambda: self.panel(app) == shown, 10, "the running game's panel again")
                self.assertEqual(app.execute(ENABLED_JOINS), [])
                self.assert_question_whole(app, ".jp-status", ".dr")
                # The Continue banner names the server played.
                self.assertEqual(app.text(".cnt-go"), "Playing")
                # The list header's offer, beside the tabs, with the drawer put away.
                app.click('.dr-hbar .gbtn[title="Close"]')
                wait_until(lambda: not app.element(".dr"), 5, "the drawer to close")
                self.assert_question_whole(app, ".lp-hr", ".lp-h")
                self.press_row(app, VANILLA)
        self.assertEqual(len(self.launcher.starts()), 1)



if __name__ == "__main__":
    unittest.main()
