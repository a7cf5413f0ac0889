"""The list sorted by players follows the counts its rows show: four servers
that the backend lists in one order answer live in the other, and the rows
turn to the order of the counts they show as those come in; a click on the
Players header turns them the other way at once.

# e2e: private network
Everything runs inside a private network namespace of the test's own (see
in-private-network): the addresses below exist only on that namespace's
loopback, so nothing the app sends can leave it.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "harness"))
from tarnwick_e2e import (HANG, Desktop, DevServer, FakeGameServers, in_private_network,  # noqa: E402
                          wait_for_value, wait_until)

NAMES = ["Amber", "Birch", "Cedar", "Dune"]
ADDRESSES = ["45.13.37.30", "45.13.37.31", "45.13.37.32", "45.13.37.33"]
# The list's counts put Amber first; the servers' own answers put Dune first.
LISTED = [40, 30, 20, 10]
LIVE = [5, 15, 25, 35]

SCENARIO = {"servers": [
    {"name": name.lower(), "address": ip, "port": 27016, "players": live,
     "info": {"name": name, "game_port": 2302, "max_players": 60}}
    for name, ip, live in zip(NAMES, ADDRESSES, LIVE)]}

WORLD = {
    "servers": [{"ip": ip, "gp": 2302, "qp": 27016, "name": name, "map": "chernarusplus", "max": 60, "pl": listed,
                 "f": 128, "mods": []} for name, ip, listed in zip(NAMES, ADDRESSES, LISTED)],
    "mods": [],
    "featured": [],
    "churn": False,
}

# The table's rows top to bottom (by where they are drawn), each as its name and the count it shows.
SHOWN_ROWS = """return [...document.querySelectorAll('.tbody .tr')]
    .map(r => [new DOMMatrix(getComputedStyle(r).transform).m42, r.querySelector('.nm').textContent,
               r.querySelector('.c-pl .mono').firstChild.textContent])
    .sort((a, b) => a[0] - b[0])
    .map(([, name, count]) => [name, Number(count)]);"""


class ListOrderTest(unittest.TestCase):
    def setUp(self):
        if not in_private_network():
            self.skipTest("needs a private network namespace (run through in-private-network)")
        for address in ADDRESSES:
            subprocess.run(["ip", "addr", "add", f"{address}/32", "dev", "lo"], check=True)
            self.addCleanup(subprocess.run, ["ip", "addr", "del", f"{address}/32", "dev", "lo"], check=False)
        work = tempfile.mkdtemp(prefix="tarnwick-list-order.")
        self.fakes = FakeGameServers(work, SCENARIO)
        self.addCleanup(self.fakes.close)
        world = os.path.join(work, "world.json")
        with open(world, "w") as f:
            json.dump(WORLD, f)
        self.backend = DevServer("--world", world)
        self.addCleanup(self.backend.close)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def test_rows_sorted_by_players_read_in_the_order_of_the_counts_they_show(self):
        base = self.backend.base("order")
        with urllib.request.urlopen(f"{base}/v1/snapshot", timeout=HANG) as resp:
            listed = json.loads(resp.read())["s"]
        self.assertEqual(dict(zip(listed["name"], listed["pl"])), dict(zip(NAMES, LISTED)))

        self.desktop.seed_prefs({"welcomed": True})
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        rows = lambda: app.execute(SHOWN_ROWS)  # noqa: E731
        header = lambda: app.execute(  # noqa: E731
            "return document.querySelector('.th .c-pl').getAttribute('aria-sort')")
        self.assertEqual(wait_until(header, 30, "the Players column sorted"), "descending")

        # Every row comes to show its server's own count; a moment after the last of them the
        # rows read downwards by those counts (the pace itself is the unit tests').
        wait_until(lambda: sorted(count for _, count in rows()) == sorted(LIVE), 60, "every row's live count")
        by_shown = sorted(zip(NAMES, LIVE), key=lambda row: -row[1])
        wait_for_value(lambda: [tuple(row) for row in rows()], by_shown, 10, "the rows in the order of their counts")

        # A click on the header sorts by what the rows show right then.
        app.click(".th .c-pl")
        wait_for_value(header, "ascending", 5, "the Players column turned")
        wait_for_value(lambda: [tuple(row) for row in rows()], by_shown[::-1], 5, "the rows turned by their counts")


if __name__ == "__main__":
    unittest.main()
