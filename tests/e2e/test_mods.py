"""The installed mods in the real window, on a fake home with mods in every
state: the scan lists them with their states and sizes, the check reports its
progress and asks the Steam Web API stand-in of the dev backend, a removal in
test mode reports each mod, freeing deletes only folders Steam no longer has
(through the simulated Steam), and the play history reads DayZ's logs."""

import datetime
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import CommandError, Desktop, DevServer, FakeProcess, make_fake_home  # noqa: E402
from dayz_logs import dayz_log_folder, write_rpt  # noqa: E402

CF, CODE_LOCK = 1559212036, 1564026768
READY, EMPTY_PBO, NO_PBOS, LINKED, INCOMPLETE = 3100000001, 3100000002, 3100000003, 3100000004, 3100000005
STAGING_ACTIVE, STAGING_QUIET, MANIFEST_ONLY, DETAILS_ONLY = 3100000006, 3100000007, 3100000008, 3100000009
BOTH_LIBRARIES, PENDING, NO_RECORD, NAMED_BY_MOD_CPP = 3100000010, 3100000011, 3100000012, 3100000013
DETAILS_PATH = "/ISteamRemoteStorage/GetPublishedFileDetails/v1/"


def bytes_below(folder):
    """What a walk that never follows a link finds."""
    total = 0
    for root, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            if not os.path.islink(path):
                total += os.lstat(path).st_size
    return total


def windows(path):
    return "Z:" + path.replace("/", "\\")


class ModsTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.scenario = os.path.join(self.desktop.home, "steam-sim.json")
        self.steam = FakeProcess("steam")
        self.addCleanup(self.steam.end)
        self.library = make_fake_home(self.desktop, "--mods-fixture", "--steam-pid", str(self.steam.pid),
                                      "--active-user", "7", "--steam-sim", self.scenario)
        self.content = os.path.join(self.library, "steamapps", "workshop", "content", "221100")

    def folder(self, mod):
        return os.path.join(self.content, str(mod))

    def test_the_scan_and_the_check_list_every_mod_with_its_state_and_size(self):
        server = DevServer()
        self.addCleanup(server.close)
        base = server.base("mods-details")
        # The Web API knows a newer version of the linked mod than Steam's manifest.
        reply = {"response": {"result": 1, "resultcount": 1, "publishedfiledetails": [
            {"publishedfileid": str(LINKED), "result": 1, "hcontent_file": "5000000000000000002",
             "time_updated": 1700000500}]}}
        server.rules("mods-details", [{"path": DETAILS_PATH, "respond": {"json": reply}}])
        app = self.desktop.app(env={"TARNWICK_STEAM_WEB_API_URL": base, "TARNWICK_STEAM_SIM": self.scenario})
        app.record_events()

        check = app.call("mods_check")
        self.assertIs(check["cancelled"], False)
        progress = app.events("mods-check")
        self.assertEqual(progress, [{"done": i, "total": 15} for i in range(1, 16)])
        asked = server.requests("mods-details")
        self.assertEqual(len(asked), 1)
        self.assertIn(f"={LINKED}", asked[0]["body"])

        scan = app.call("mods_scan")
        # The two staged mods and the pending one, and the four damaged ones (a
        # repair under the same manifest record shows only in their files).
        self.assertEqual(scan["walked"], 7)
        self.assertIs(scan["inFlight"], True)
        self.assertTrue(scan["drive"]["name"].startswith("/"))
        self.assertLessEqual(scan["drive"]["free"], scan["drive"]["total"])
        mods = {m["id"]: m for m in scan["mods"]}
        self.assertEqual(len(mods), 15)
        states = {mod: m["state"] for mod, m in mods.items()}
        self.assertEqual(states[CF], {"kind": "ready"})
        self.assertEqual(states[CODE_LOCK], {"kind": "update", "size": None})
        self.assertEqual(states[READY], {"kind": "ready"})
        self.assertEqual(states[LINKED], {"kind": "update", "size": None})
        self.assertEqual(states[EMPTY_PBO], {"kind": "problem", "message": "1 game file is empty."})
        self.assertEqual(states[NO_PBOS], {"kind": "problem", "message": "No game files (PBOs) in its folder."})
        self.assertEqual(states[INCOMPLETE], {"kind": "problem",
                                              "message": "Files missing or incomplete: 3.2 GB of 4.8 GB on disk."})
        self.assertEqual(states[STAGING_ACTIVE], {"kind": "downloading", "done": 2000, "total": None})
        self.assertEqual(states[STAGING_QUIET], {"kind": "downloading", "done": 1500, "total": None})
        self.assertEqual(states[PENDING], {"kind": "downloading", "done": 10, "total": 100})
        self.assertEqual(states[MANIFEST_ONLY], {"kind": "problem",
                                                 "message": "Steam lists this mod, but its folder is empty."})
        self.assertEqual(states[DETAILS_ONLY], {"kind": "waiting", "reason": "notStarted"})
        self.assertEqual(states[NO_RECORD], {"kind": "ready"})

        ready = mods[READY]
        self.assertEqual((ready["name"], ready["folder"]), ("Ready Mod", self.folder(READY)))
        self.assertEqual(ready["size"], bytes_below(self.folder(READY)))
        self.assertEqual(ready["expected"], ready["size"])
        self.assertEqual(ready["updated"], 1700000000)
        # The link to a 5 GB folder elsewhere counts nothing.
        self.assertEqual(mods[LINKED]["size"], bytes_below(self.folder(LINKED)))
        self.assertLess(mods[LINKED]["size"], 10000)
        self.assertEqual(mods[INCOMPLETE]["size"], 3200000000)
        self.assertEqual(mods[INCOMPLETE]["expected"], 4760000000)
        self.assertEqual((mods[MANIFEST_ONLY]["size"], mods[MANIFEST_ONLY]["folder"]), (0, None))
        # The first library (Steam's own folder) wins for an id both hold.
        root_copy = os.path.join(self.desktop.home, ".local", "share", "Steam", "steamapps", "workshop", "content",
                                 "221100", str(BOTH_LIBRARIES))
        self.assertEqual((mods[BOTH_LIBRARIES]["name"], mods[BOTH_LIBRARIES]["folder"]), ("Root Copy", root_copy))
        self.assertEqual(mods[NAMED_BY_MOD_CPP]["name"], "From Mod Cpp")
        self.assertEqual((mods[NO_RECORD]["expected"], mods[NO_RECORD]["updated"]), (0, 0))
        self.assertEqual(app.close(), 0)

    def test_a_removal_in_test_mode_reports_each_mod_and_removes_nothing(self):
        app = self.desktop.app(env={"TARNWICK_DRY_RUN": "1", "TARNWICK_TEST_REMOVE_FAIL": f" {NO_PBOS}, x "})
        app.record_events()
        result = app.call("mods_remove", {"ids": [READY, NO_PBOS, READY]})
        self.assertEqual(result, {"removed": [READY], "freed": 0, "failed": [NO_PBOS], "skipped": [],
                                  "dryRun": [f"unsubscribe {READY}", f"unsubscribe {NO_PBOS}"]})
        self.assertEqual(app.events("mods-remove-progress"),
                         [{"id": READY, "ok": True, "done": 1, "total": 2},
                          {"id": NO_PBOS, "ok": False, "done": 2, "total": 2}])
        self.assertIn(f"[test mode] Steam operations that would run:\n  unsubscribe {READY}\n  unsubscribe {NO_PBOS}\n",
                      app.stderr())
        self.assertTrue(os.path.isdir(self.folder(READY)))
        self.assertEqual(app.call("mods_free_removed", {"ids": [READY]}), {"freed": 0, "subscribed": []})
        with self.assertRaises(CommandError) as err:
            app.call("mods_remove", {"ids": []})
        self.assertEqual(err.exception.text, "no Workshop ids")
        self.assertEqual(app.close(), 0)

    def test_freeing_deletes_only_folders_steam_no_longer_has(self):
        app = self.desktop.app(env={"TARNWICK_STEAM_SIM": self.scenario})
        outside = os.path.join(self.desktop.home, "outside-big", "huge.bin")
        linked = bytes_below(self.folder(LINKED))
        no_pbos = bytes_below(self.folder(NO_PBOS))
        cf = bytes_below(self.folder(CF))
        # A mod whose folder is a link to another mod's folder, one Steam still has.
        link_to_cf = 2000000002
        os.symlink(self.folder(CF), self.folder(link_to_cf))
        # The simulated Steam has CF subscribed and installed, and says so; the others it doesn't know.
        freed = app.call("mods_free_removed", {"ids": [LINKED, NO_PBOS, CF, link_to_cf, 0]})
        self.assertEqual(freed, {"freed": linked + no_pbos, "subscribed": [CF]})
        self.assertFalse(os.path.lexists(self.folder(LINKED)))
        self.assertFalse(os.path.lexists(self.folder(NO_PBOS)))
        self.assertFalse(os.path.lexists(self.folder(link_to_cf)), "the link itself goes")
        self.assertTrue(os.path.isdir(self.folder(CF)))
        self.assertEqual(bytes_below(self.folder(CF)), cf)
        self.assertEqual(os.path.getsize(outside), 5000000000)  # behind the link: untouched
        self.assertEqual(app.close(), 0)

    def test_the_history_reads_the_game_logs(self):
        dayz = os.path.join(self.library, "steamapps", "common", "DayZ")
        links = os.path.join(dayz, "!tarnwick")
        os.makedirs(links)
        os.symlink(self.folder(READY), os.path.join(links, "@Ready Mod"))
        logs = dayz_log_folder(self.library)
        old = datetime.datetime(2026, 3, 1, 20, 15, 0)
        new = datetime.datetime(2026, 3, 2, 21, 0, 0)
        first = write_rpt(logs, connect="203.0.113.7:2302:27016",
                          mods=[windows(os.path.join(links, "@Ready Mod")), "@Community Framework"], started=old)
        second = write_rpt(logs, connect="203.0.113.7:2302:27016", mods=["@Community Framework", f"@{NO_PBOS}"],
                           started=new)
        earlier = new - datetime.timedelta(hours=1)
        third = write_rpt(logs, connect="198.51.100.4", started=earlier)
        at = {}
        for path, when in ((first, old), (second, new), (third, earlier)):
            os.utime(path, (when.timestamp(), when.timestamp()))
            at[path] = int(when.timestamp()) * 1000
        app = self.desktop.app()
        history = app.call("mods_history")
        self.assertEqual(history["sessions"], 3)
        self.assertEqual(history["since"], at[first])
        self.assertEqual(history["mods"], [{"id": CF, "at": at[second]}, {"id": NO_PBOS, "at": at[second]},
                                           {"id": READY, "at": at[first]}])
        self.assertEqual(history["servers"][0], {"addr": "203.0.113.7:2302", "at": at[second], "mods": [CF, NO_PBOS]})
        self.assertEqual(history["servers"][1], {"addr": "198.51.100.4:2302", "at": at[third], "mods": []})
        cache = os.path.join(self.desktop.app_folder, "cache", "rpt-history.json")
        with open(cache) as f:
            self.assertEqual(len(json.load(f)), 3)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
