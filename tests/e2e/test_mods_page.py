"""The Mods page in the real window on a fake home: the Installed tab lists the
fake library's two mods with their states and sizes, the storage map draws
them, a test-mode removal of both runs with its progress events and removes
nothing, Recently removed restores a mod through a test-mode download, and
Browse Workshop shows the dev backend's mods with their details."""

import json
import os
import re
import sys
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import HANG, Desktop, DevServer, FakeProcess, make_fake_home, wait_for_value, wait_until  # noqa: E402

FRAMEWORK, CODE_LOCK = 1559212036, 1564026768
GONE = {"id": 3000000001, "name": "Gone Mod", "size": 20000000}


def js_click(selector, text=None):
    """A script that clicks the first element matching the selector (and text)."""
    return ("const [sel, text] = arguments;"
            "const el = [...document.querySelectorAll(sel)].find(e => text === null || e.textContent.includes(text));"
            "if (!el) return false; el.click(); return true;"), selector, text


class ModsPageTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.steam = FakeProcess("steam")
        self.addCleanup(self.steam.end)
        self.scenario = os.path.join(self.desktop.home, "steam-sim.json")
        make_fake_home(self.desktop, "--steam-pid", str(self.steam.pid), "--active-user", "7",
                       "--steam-sim", self.scenario)
        self.backend = DevServer("--servers", "120", "--mods", "80")
        self.addCleanup(self.backend.close)

    # ---- helpers ----

    def start(self, prefs, scenario="mods"):
        base = self.backend.base(scenario)
        with urllib.request.urlopen(base + "/v1/mods/dict", timeout=HANG) as resp:
            self.dict = json.load(resp)
        items = [{"id": i, "title": n, "desc": f"About {n}.", "tags": ["Mod", "Vehicles"]}
                 for i, n in zip(self.dict["id"], self.dict["name"])]
        self.backend.rules(scenario, [{"path": "/v1/workshop/items", "respond": {"json": {"items": items}}}])
        self.desktop.seed_prefs({"welcomed": True, **prefs})
        app = self.desktop.app(env={"TARNWICK_DRY_RUN": "1", "TARNWICK_STEAM_SIM": self.scenario,
                                    "TARNWICK_BACKEND_URL": base})
        app.record_events()
        return app

    def click(self, app, selector, text=None):
        wait_until(lambda: app.execute(*js_click(selector, text)), 10, f"{selector} {text or ''}")

    def count(self, app, selector):
        return app.execute("return document.querySelectorAll(arguments[0]).length", selector)

    def open_mods(self, app):
        self.click(app, ".nav-i", "Mods")
        wait_until(lambda: self.count(app, ".md-tr[data-id]") == 2, 20, "the two installed mods")

    # ---- tests ----

    def test_installed_mods_the_map_and_a_test_mode_removal(self):
        app = self.start({})
        self.open_mods(app)
        wait_for_value(lambda: app.execute("return document.querySelector('.md-n').textContent"), "2", 10,
                       "the count of installed mods")

        def read_rows():
            return app.execute("""return [...document.querySelectorAll('.md-tr[data-id]')].map(r => ({
                id: Number(r.dataset.id), name: r.querySelector('.md-nmt').textContent,
                size: r.querySelector('.md-c-size').textContent,
                state: r.querySelector('.md-st').className}))""")

        def states_and_sizes(rows):
            """Each row's id, whether its state chip is ready or update, and whether its size is
            written in KB."""
            return sorted((r["id"], "ready" in r["state"], "update" in r["state"],
                           bool(re.fullmatch(r"\d+ KB", r["size"]))) for r in rows)
        want = sorted([(FRAMEWORK, True, False, True), (CODE_LOCK, False, True, True)])
        wait_for_value(lambda: states_and_sizes(read_rows()), want, 10, "both rows' states and sizes")
        rows = read_rows()

        self.click(app, ".md-view button", "Map")
        wait_until(lambda: self.count(app, ".md-tile") == 2, 10, "two tiles")
        labels = app.execute("return [...document.querySelectorAll('.md-tile')].map(t => t.getAttribute('aria-label'))")
        self.assertEqual(sorted(label.split(",")[0] for label in labels), sorted(r["name"] for r in rows))
        self.click(app, ".md-view button", "List")

        app.execute("document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', ctrlKey: true, bubbles: true}))")
        wait_until(lambda: "2 selected" in "".join(app.texts(".md-selbar")), 5, "both mods selected")
        self.click(app, ".md-selbar .md-selrm")
        wait_until(lambda: self.count(app, ".md-dlg") == 1, 5, "the removal dialog")
        self.click(app, ".md-dlg .btn.bad", "Remove 2 mods")
        progress = wait_until(lambda: len(app.events("mods-remove-progress")) == 2 and app.events("mods-remove-progress"),
                              10, "two progress events")
        self.assertEqual([(p["ok"], p["done"], p["total"]) for p in progress], [(True, 1, 2), (True, 2, 2)])
        self.assertEqual(sorted(p["id"] for p in progress), [FRAMEWORK, CODE_LOCK])
        wait_until(lambda: self.count(app, ".md-dlg") == 0, 10, "the dialog to close itself")
        wait_until(lambda: "Test mode: Steam was not asked to remove anything." in "".join(app.texts(".md-note")),
                   5, "the test-mode note")
        # Nothing was removed: both mods are still listed and nothing is remembered as removed.
        wait_for_value(lambda: self.count(app, ".md-tr[data-id]"), 2, 10, "both mods listed again")
        self.assertEqual(json.loads(app.execute("return localStorage.getItem('tarnwick.prefs.v1')")).get("removed", []), [])
        self.assertIn("[test mode] Steam operations that would run:", app.stderr())
        self.assertIn(f"  unsubscribe {FRAMEWORK}", app.stderr())

    def test_recently_removed_restores_and_browse_workshop_shows_the_backend_mods(self):
        removed = [{**GONE, "at": int(time.time() * 1000) - 86_400_000}]
        app = self.start({"removed": removed}, scenario="restore")
        self.open_mods(app)

        self.click(app, ".vtab", "Recently removed")
        wait_until(lambda: app.texts(".md-rn") == ["Gone Mod"], 10, "the removed mod")
        self.assertEqual(app.texts(".md-rw"), ["Yesterday · 29 days left"])
        self.click(app, ".md-rr button", "Restore")
        wait_until(lambda: "Nothing to restore." in "".join(app.texts(".md-removed")), 30, "the restore")
        self.assertTrue(app.events("mods-progress"))
        wait_until(lambda: json.loads(app.execute("return localStorage.getItem('tarnwick.prefs.v1')"))["removed"] == [],
                   5, "the preference to drop it")

        self.click(app, ".vtab", "Browse Workshop")
        names = set(wait_until(lambda: app.texts(".ws-card .ws-name"), 15, "Workshop cards"))
        self.assertTrue(names <= {n or f"Mod {i}" for i, n in zip(self.dict["id"], self.dict["name"])})
        # The cards are sorted again as the Workshop's figures come in: the card is named and
        # opened in one look.
        first = app.execute("const c = document.querySelector('.ws-card'); c.click();"
                            "return c.querySelector('.ws-name').textContent;")
        wait_until(lambda: f"About {first}." in "".join(app.texts(".ws-drawer")), 15, "the drawer's description")
        asked = [r for r in self.backend.requests("restore") if r["path"] == "/v1/workshop/items"]
        self.assertTrue(asked)


if __name__ == "__main__":
    unittest.main()
