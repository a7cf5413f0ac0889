#!/usr/bin/env python3
"""The demo world of `make run`, made from one description (world.json here):
the dev backend's world file, the fake game servers' scenario, and the fake
home with its simulated Steam (tarnwick-fake-home --world reads the same
file). Every server is listed by the backend with the mods its fake game
server answers with; every mod has one name, size and Workshop version for
the backend's dictionary, its stand-in for the Steam Web API, the simulated
Steam and the fake home; so a download leaves mods the next scan calls
current.

    demo_world.py lay-out OUT [--plan live|documentation] [--world FILE]
                  [--fake-home PROGRAM] [--steam-pid PID] [--home DIR | --no-home]

writes OUT/backend.json (for the dev backend's --world), OUT/fake-servers.json
(for tarnwick-fake-servers), OUT/addresses (one per line), lays out the fake
home (OUT/home unless --home) with OUT/steam-sim.json, and prints the
settings the application runs with, one NAME=VALUE a line.

The live plan puts the servers at public-looking addresses, for a private
network namespace whose loopback carries them; the documentation plan at
documentation addresses, which are never asked.
"""

import argparse
import json
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WORLD = os.path.join(HERE, "world.json")

GAME_VERSION = "1.26.159040"
QUERY_PORT, QUERY_STEP = 27016, 10
GAME_PORT, GAME_STEP = 2302, 100
FLAG_PASSWORD, FLAG_FIRST_PERSON, FLAG_BATTLEYE, FLAG_ONLINE = 1, 2, 4, 128

# A name's tag and the countries its server may stand in, so that the flag a row shows agrees
# with the tag: "[UK]" is Great Britain's code, "[EU]" any European country's.
ANY_COUNTRY = ["DE", "GB", "US", "FR", "PL", "NL", "CA", "AU", "FI", "SE"]
PREFIXES = [("[EU]", ["NL", "FR", "SE", "AT", "CZ"]), ("[US]", ["US"]), ("[DE]", ["DE"]), ("[UK]", ["GB"]),
            ("[PL]", ["PL"]), ("", ANY_COUNTRY), ("", ANY_COUNTRY), ("", ANY_COUNTRY)]
CORES = ["Pine Hollow", "Cold Harbor", "Raven Rock", "Frostbite", "Wolf Pack", "Ashen Coast",
         "Iron Valley", "Survivor Haven", "Red Sky", "Quiet Fields", "Grim North", "Last Light"]
TAGS = ["PvE", "PvP", "Trader", "Hardcore", "Vanilla+", "BaseBuilding", "Loot x2", "No KOS", "Fresh wipe"]
MAPS = ["chernarusplus", "chernarusplus", "chernarusplus", "enoch", "enoch", "sakhal", "namalsk", "deerisle"]
MAX_PLAYERS = [32, 40, 50, 60, 60, 60, 64, 80, 100]
# Between two refreshes of a server list a real server's players change by a
# few: the fake game servers answer around the count the backend lists, which
# stays as near it itself.
DRIFT_PLAYERS, DRIFT_EVERY_MS = 3, 5000
# One clock per server for the backend's list and its fake game server: the
# in-game minute each showed at CLOCK_AT (Unix seconds), run on by both from
# there at DayZ's speeds, so a live answer reads what the list said.
CLOCK_AT = 1767225600  # 2026-01-01 00:00 UTC
DAY_SPEED, NIGHT_FACTOR = 4, 8


def load(path=WORLD):
    with open(path) as f:
        return json.load(f)


def address(world, plan, host, slot):
    """(ip, game port, query port) of a host's slot under an address plan."""
    return world["hosts"][plan][host], GAME_PORT + GAME_STEP * slot, QUERY_PORT + QUERY_STEP * slot


def servers(world, plan="live"):
    """Every server of the world, the hand-written ones first, each a record
    both the backend file and the fake servers' scenario are made from."""
    out, taken = [], set()

    def add(host, slot, record):
        ip, gp, qp = address(world, plan, host, slot)
        taken.add((host, slot))
        out.append({"ip": ip, "gp": gp, "qp": qp, "ver": GAME_VERSION, "password": False, "first_person": False,
                    "silent": False, "delay_ms": 20, **record})

    for s in world["servers"]:
        add(s["host"], s["slot"], {k: v for k, v in s.items() if k not in ("host", "slot")})

    filler = world["filler"]
    rng = random.Random(filler["seed"])
    # Drawn apart from the rest, so that the countries leave every other draw as it was.
    places = random.Random(filler["seed"] + 3)
    ids = [m["id"] for m in world["mods"]]
    for host in range(len(world["hosts"][plan])):
        for slot in range(world["slots"]):
            if (host, slot) in taken:
                continue
            first_person = rng.random() < filler["first_person"]
            mods = []
            if rng.random() < filler["modded"]:
                # Community Framework first, as the mods built on it need it.
                mods = [ids[0]] + rng.sample(ids[1:], rng.randint(0, 2))
            maximum = rng.choice(MAX_PLAYERS)
            prefix, countries = rng.choice(PREFIXES)
            name = " ".join(p for p in [prefix, rng.choice(CORES), "|",
                                         "1PP" if first_person else "3PP", "|", rng.choice(TAGS)] if p)
            add(host, slot, {"name": name, "cc": places.choice(countries), "map": rng.choice(MAPS), "max": maximum,
                             "players": rng.randint(0, maximum), "mods": mods, "first_person": first_person,
                             "password": rng.random() < filler["password"],
                             "silent": rng.random() < filler["silent"], "delay_ms": rng.randint(10, 120)})
    clocks = random.Random(filler["seed"] + 2)
    for s in out:
        s.setdefault("tm", clocks.randint(0, 1439))
    return out


def flags(server):
    f = FLAG_ONLINE | FLAG_BATTLEYE
    if server["password"]:
        f |= FLAG_PASSWORD
    if server["first_person"]:
        f |= FLAG_FIRST_PERSON
    return f


def backend_layout(world, plan="live"):
    """The dev backend's --world file (tools/devserver/README.md)."""
    listed = servers(world, plan)
    return {
        "servers": [{"ip": s["ip"], "gp": s["gp"], "qp": s["qp"], "name": s["name"], "cc": s["cc"], "map": s["map"],
                     "ver": s["ver"], "max": s["max"], "pl": s["players"], "f": flags(s), "mods": s["mods"],
                     "tm": s["tm"], "etm": DAY_SPEED, "entm": NIGHT_FACTOR}
                    for s in listed],
        "tmAt": CLOCK_AT,
        "mods": [{k: m[k] for k in ("id", "name", "size", "updated", "subs") if k in m} for m in world["mods"]],
        "featured": [f"{s['ip']}:{s['qp']}" for s in listed[:len(world["servers"])]],
        "churn": False,
        "drift": DRIFT_PLAYERS,
    }


def fake_servers_scenario(world, plan="live"):
    """The fake game servers' scenario (tools/fakeservers/README.md): each
    answers with the name, map, slots and mods the backend lists for it."""
    names = {m["id"]: m["name"] for m in world["mods"]}
    rng = random.Random(world["filler"]["seed"] + 1)
    out = []
    for s in servers(world, plan):
        keywords = ["battleye"] + (["no3rd"] if s["first_person"] else []) + (["mod"] if s["mods"] else [])
        keywords += [f"lqs{rng.choice([0, 0, 0, 2, 7])}", f"etm{DAY_SPEED:f}", f"entm{NIGHT_FACTOR:f}",
                     f"{s['tm'] // 60:02}:{s['tm'] % 60:02}"]
        out.append({
            "name": f"{s['ip']}:{s['qp']}", "address": s["ip"], "port": s["qp"], "players": s["players"],
            "drift": {"players": DRIFT_PLAYERS, "every_ms": DRIFT_EVERY_MS}, "clock": CLOCK_AT,
            "delay_ms": s["delay_ms"], "silent": s["silent"],
            "info": {"name": s["name"], "map": s["map"], "version": s["ver"], "game_port": s["gp"],
                     "max_players": s["max"], "visibility": s["password"], "keywords": ",".join(keywords)},
            "rules": {"mods": {"mods": [{"id": i, "name": names[i], "hash": n + 1} for n, i in enumerate(s["mods"])],
                               "description": "A demo server of Tarnwick's demo world"}},
        })
    return {"servers": out}


def lay_out(out, plan="live", world_path=WORLD, fake_home=None, steam_pid=0, home=None, with_home=True):
    """Writes the world's files into `out` and lays out the fake home (unless
    `with_home` is false); answers the application's settings (a dict)."""
    world = load(world_path)
    os.makedirs(out, exist_ok=True)
    for name, doc in (("backend.json", backend_layout(world, plan)),
                      ("fake-servers.json", fake_servers_scenario(world, plan))):
        with open(os.path.join(out, name), "w") as f:
            json.dump(doc, f)
    with open(os.path.join(out, "addresses"), "w") as f:
        f.write("".join(ip + "\n" for ip in world["hosts"][plan]))
    if not with_home:
        return {}
    home = home or os.path.join(out, "home")
    sim = os.path.join(out, "steam-sim.json")
    program = fake_home or os.path.join(HERE, "..", "..", "build", "bin", "tarnwick-fake-home")
    subprocess.run([program, home, "--world", world_path, "--steam-sim", sim, "--steam-pid", str(steam_pid),
                    "--active-user", "7"], check=True, stdout=subprocess.DEVNULL)
    return {
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "TARNWICK_STEAM_SIM": sim,
    }


def main(argv):
    parser = argparse.ArgumentParser(prog="demo_world.py")
    sub = parser.add_subparsers(dest="command", required=True)
    lay = sub.add_parser("lay-out", help="write the world's files and lay out the fake home")
    lay.add_argument("out")
    lay.add_argument("--plan", choices=["live", "documentation"], default="live")
    lay.add_argument("--world", default=WORLD)
    lay.add_argument("--fake-home")
    lay.add_argument("--steam-pid", type=int, default=0)
    lay.add_argument("--home")
    lay.add_argument("--no-home", action="store_true", help="only the backend's and the game servers' files")
    args = parser.parse_args(argv)
    env = lay_out(args.out, args.plan, args.world, args.fake_home, args.steam_pid, args.home, not args.no_home)
    for name, value in env.items():
        print(f"{name}={value}")


if __name__ == "__main__":
    main(sys.argv[1:])
