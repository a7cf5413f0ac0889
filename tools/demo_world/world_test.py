#!/usr/bin/env python3
"""The tools of the demo world agree with each other: the dev backend lists
each server with the mods its fake game server answers with, the fake home
and the simulated Steam hold the world's mods under one name, size and
version, and a download by the simulated Steam leaves a mod whose folder is
whole and whose version the backend's stand-in for the Steam Web API calls
current.

    world_test.py FAKE_HOME TARNWICK_STEAM DEVSERVER_START
"""

import http.client
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_world  # noqa: E402

FAKE_HOME, STEAM_HELPER, DEVSERVER = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)
DOCUMENTATION_NETS = ("192.0.2.", "198.51.100.", "203.0.113.")
WORKSHOP = os.path.join("steamapps", "workshop")


def manifest_id(time_updated):
    return str(5_000_000_000_000_000_000 + time_updated)


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(folder) for f in files)


def acf_records(library):
    """{id: {key: value}} of the manifest's WorkshopItemsInstalled and
    WorkshopItemDetails blocks, merged (enough of Steam's format for this)."""
    records, current = {}, None
    with open(os.path.join(library, WORKSHOP, "appworkshop_221100.acf")) as f:
        for line in f:
            parts = [p for p in line.strip().split('"') if p.strip()]
            if len(parts) == 1 and parts[0].isdigit():
                current = records.setdefault(int(parts[0]), {})
            elif len(parts) == 2 and current is not None:
                current[parts[0]] = parts[1]
            elif line.strip() == "}":
                current = None
    return records


class WorldFilesTest(unittest.TestCase):
    """The backend's file and the fake game servers' scenario, under both address plans."""

    def setUp(self):
        self.world = demo_world.load()
        self.mods = {m["id"]: m for m in self.world["mods"]}

    def test_every_server_answers_with_what_the_backend_lists(self):
        for plan in ("live", "documentation"):
            with self.subTest(plan=plan):
                layout = demo_world.backend_layout(self.world, plan)
                fakes = demo_world.fake_servers_scenario(self.world, plan)["servers"]
                listed = {f"{s['ip']}:{s['qp']}": s for s in layout["servers"]}
                answering = {f"{f['address']}:{f['port']}": f for f in fakes}
                self.assertEqual(set(listed), set(answering))
                self.assertEqual(len(listed), len(layout["servers"]), "a key listed twice")
                for key, s in listed.items():
                    f = answering[key]
                    info = f["info"]
                    self.assertEqual((info["name"], info["map"], info["version"], info["game_port"],
                                      info["max_players"]), (s["name"], s["map"], s["ver"], s["gp"], s["max"]), key)
                    # Both answer around the same count, neither straying farther than the other allows.
                    self.assertEqual(f["players"], s["pl"], key)
                    self.assertEqual(f["drift"]["players"], layout["drift"], key)
                    self.assertLessEqual(f["drift"]["players"], 5, key)
                    # One clock: the time the backend lists for a moment is the one the game server
                    # held then, and both run it on at the same speeds.
                    words = info["keywords"].split(",")
                    self.assertEqual(f["clock"], layout["tmAt"], key)
                    self.assertIn(f"{s['tm'] // 60:02}:{s['tm'] % 60:02}", words, key)
                    self.assertIn(f"etm{s['etm']:f}", words, key)
                    self.assertIn(f"entm{s['entm']:f}", words, key)
                    self.assertEqual(info["visibility"], bool(s["f"] & 1), key)
                    self.assertEqual("no3rd" in info["keywords"].split(","), bool(s["f"] & 2), key)
                    answered = [(m["id"], m["name"]) for m in f["rules"]["mods"]["mods"]]
                    self.assertEqual(answered, [(i, self.mods[i]["name"]) for i in s["mods"]], key)
                self.assertEqual(layout["featured"], list(listed)[:len(self.world["servers"])])
                self.assertTrue(any(s["mods"] for s in layout["servers"][len(self.world["servers"]):]))
                self.assertTrue(any(not s["mods"] for s in layout["servers"][len(self.world["servers"]):]))
                if plan == "documentation":
                    self.assertTrue(all(k.startswith(DOCUMENTATION_NETS) for k in listed), "an address that is asked")

    def test_a_servers_country_agrees_with_the_tag_its_name_begins_with(self):
        europe = set("AD AL AM AT AX AZ BA BE BG BY CH CY CZ DE DK EE ES FI FO FR GB GE GG GI GR HR HU IE IM IS IT "
                     "JE LI LT LU LV MC MD ME MK MT NL NO PL PT RO RS RU SE SI SJ SK SM TR UA VA XK".split())
        # What a player reads a tag as; Great Britain's code is GB.
        tags = {"UK": {"GB"}, "US": {"US"}, "DE": {"DE"}, "PL": {"PL"}, "EU": europe}
        layout = demo_world.backend_layout(self.world)
        tagged = 0
        for s in layout["servers"]:
            with self.subTest(name=s["name"]):
                # Every row has a flag: a country code as the list documents carry one.
                self.assertRegex(s["cc"], r"^[A-Z]{2}$")
                self.assertNotEqual(s["cc"], "EU")
                match = re.match(r"\[(\w+)\]", s["name"])
                if match:
                    tagged += 1
                    self.assertIn(match.group(1), tags)
                    self.assertIn(s["cc"], tags[match.group(1)])
        self.assertGreater(tagged, 0)

    def test_the_dictionary_is_the_worlds_mods(self):
        layout = demo_world.backend_layout(self.world)
        self.assertEqual([(m["id"], m["name"], m["size"], m["updated"]) for m in layout["mods"]],
                         [(m["id"], m["name"], m["size"], m["updated"]) for m in self.world["mods"]])
        self.assertFalse(layout["churn"])


@unittest.skipUnless(FAKE_HOME, "needs the built programs (run through CTest)")
class WorldHomeTest(unittest.TestCase):
    """The fake home and the simulated Steam, laid out from the world, and one download."""

    def setUp(self):
        self.world = demo_world.load()
        self.mods = {m["id"]: m for m in self.world["mods"]}
        self.dir = tempfile.mkdtemp(prefix="tarnwick-demo-world.")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.env = demo_world.lay_out(os.path.join(self.dir, "out"), fake_home=FAKE_HOME, steam_pid=4242)
        self.library = os.path.join(self.env["HOME"], "SteamLibrary")
        self.content = os.path.join(self.library, WORKSHOP, "content", "221100")
        with open(self.env["TARNWICK_STEAM_SIM"]) as f:
            self.scenario = json.load(f)

    def test_the_home_and_the_simulated_steam_hold_the_worlds_mods(self):
        records = acf_records(self.library)
        home = {i: m["home"] for i, m in self.mods.items() if "home" in m}
        self.assertEqual(set(records), set(home))
        for i, h in home.items():
            mod, record = self.mods[i], records[i]
            self.assertEqual((record["manifest"], record["size"]), (manifest_id(h["installed"]), str(mod["size"])), i)
            outdated = mod["updated"] > h["installed"]
            self.assertEqual(record.get("latest_manifest", record["manifest"]),
                             manifest_id(mod["updated"] if outdated else h["installed"]), i)
            whole = folder_bytes(os.path.join(self.content, str(i))) >= mod["size"]
            self.assertEqual(whole, not (h.get("damaged") or h.get("unfinished")), i)
        items = {item["id"]: item for item in self.scenario["items"]}
        self.assertEqual(set(items), set(self.mods))
        for i, mod in self.mods.items():
            item = items[i]
            self.assertEqual((item["title"], item["time_updated"], item["download"]["bytes"]),
                             (mod["name"], mod["updated"], mod["size"]), i)
            self.assertEqual(item.get("installed", False), i in home, i)
            # Damage done after the install is nothing Steam knows of; an unfinished download is.
            self.assertEqual(item.get("needs_update", False), home.get(i, {}).get("unfinished", False), i)
        self.assertEqual(self.scenario["library"], self.library)

    def test_a_download_leaves_mods_the_web_api_calls_current(self):
        # A missing mod, an outdated one and one whose download Steam knows is unfinished.
        wanted = [i for i, m in self.mods.items()
                  if "home" not in m or m["updated"] > m["home"]["installed"] or m["home"].get("unfinished")]
        self.assertGreaterEqual(len(wanted), 3)
        self.download(wanted)
        records = acf_records(self.library)
        current = self.web_api_versions(wanted)
        for i in wanted:
            self.assertEqual(records[i]["manifest"], current[i], i)
            self.assertEqual(records[i].get("latest_manifest"), current[i], i)
            self.assertEqual(folder_bytes(os.path.join(self.content, str(i))), self.mods[i]["size"], i)

    def download(self, ids):
        env = {**os.environ, "TARNWICK_STEAM_SIM": self.env["TARNWICK_STEAM_SIM"]}
        helper = subprocess.Popen([STEAM_HELPER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env, text=True)
        self.addCleanup(lambda: (helper.kill(), helper.wait(), helper.stdin.close(), helper.stdout.close()))
        helper.stdin.write(json.dumps({"op": "download", "ids": ids}) + "\n")
        helper.stdin.flush()
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            ready, _, _ = select.select([helper.stdout], [], [], deadline - time.monotonic())
            line = helper.stdout.readline() if ready else ""
            if not line:
                break
            event = json.loads(line)
            if event["ev"] == "done":
                self.assertEqual(event["failed"], [])
                helper.stdin.write('{"op":"quit"}\n')
                helper.stdin.flush()
                helper.wait(10)
                return
            self.assertNotIn(event["ev"], ("error", "item_failed"), event)
        self.fail("the simulated Steam's download did not finish")

    def web_api_versions(self, ids):
        """hcontent_file per id from the dev backend's stand-in, on the world's backend file."""
        server = subprocess.Popen([DEVSERVER, "--port", "0", "--tick-ms", "0", "--world",
                                   os.path.join(self.dir, "out", "backend.json")],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                  start_new_session=True)
        self.addCleanup(lambda: (server.poll() is None and os.killpg(server.pid, 15), server.wait(10),
                                 server.stdout.close()))
        line = server.stdout.readline()
        port = int(line.split("http://127.0.0.1:", 1)[1].split()[0])
        form = {"itemcount": len(ids), **{f"publishedfileids[{n}]": i for n, i in enumerate(ids)}}
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        conn.request("POST", "/ISteamRemoteStorage/GetPublishedFileDetails/v1/", urllib.parse.urlencode(form),
                     {"Content-Type": "application/x-www-form-urlencoded"})
        details = json.loads(conn.getresponse().read())["response"]["publishedfiledetails"]
        conn.close()
        return {int(d["publishedfileid"]): d["hcontent_file"] for d in details if d["result"] == 1}


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
