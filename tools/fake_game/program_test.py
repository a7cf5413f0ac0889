#!/usr/bin/env python3
"""The fake Steam client and the fake DayZ behave as the public record says
the real ones do: DayZ's launcher opens without -nolauncher, a call past 930
characters leaves the client deaf until it is reset, the split setting splits
arguments at spaces, and the game takes its parameters from the Windows
command line that Proton builds, so a stray quote shows as a wrong
parameter; mods that don't resolve are logged as missing.
program_test.py <fake-game folder> <tarnwick-fake-home>"""

import glob
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

fake_game, fake_home = sys.argv[1], sys.argv[2]


# Seconds after which a wait counts as a hang, as in the project's other tests.
HANG = 120


def wait_until(predicate, what):
    deadline = time.monotonic() + HANG
    while not (value := predicate()):
        if time.monotonic() > deadline:
            sys.exit(f"timed out waiting for {what}")
        time.sleep(0.05)
    return value


def read(path):
    try:
        with open(path, newline="") as f:
            return f.read()
    except OSError:
        return None


def lines_of(path):
    text = read(path)
    return [json.loads(line) for line in text.splitlines()] if text else []


def check(condition, what):
    if not condition:
        sys.exit(f"failed: {what}")


with tempfile.TemporaryDirectory() as tmp:
    home = os.path.join(tmp, "home")
    subprocess.run([fake_home, home], check=True, stdout=subprocess.DEVNULL)
    dayz = os.path.join(home, "SteamLibrary", "steamapps", "common", "DayZ")
    os.makedirs(os.path.join(dayz, "!tarnwick", "@a"))
    log = os.path.join(tmp, "steam.log")
    record = os.path.join(tmp, "dayz.log")
    script = os.path.join(tmp, "script.json")
    with open(script, "w") as f:
        json.dump({"steps": [{"line": "{time} Connecting to {ip}:{gamePort} (query {queryPort})"},
                             {"sleep_ms": 1500},
                             {"line": "Error thrown: 0x0001000b (Wrong password)"},
                             {"exit": 3}]}, f)
    env = {**os.environ, "HOME": home, "PATH": fake_game + os.pathsep + os.environ["PATH"],
           "TARNWICK_FAKE_STEAM_LOG": log, "TARNWICK_FAKE_DAYZ_RECORD": record,
           "TARNWICK_FAKE_DAYZ_SCRIPT": script}
    env.pop("LOCALAPPDATA", None)
    env.pop("TARNWICK_FAKE_STEAM_SPLIT", None)

    def steam(*args, extra_env=None):
        before = len(lines_of(log))
        subprocess.run(["steam", *args], env={**env, **(extra_env or {})}, check=True, cwd=tmp)
        calls = lines_of(log)
        check(len(calls) == before + 1, f"one record per call: {calls}")
        return calls[-1]

    def game_of(call):
        pid = call["dayz_pid"]
        check(isinstance(pid, int), f"a game was started: {call}")
        return wait_until(lambda: next((g for g in lines_of(record) if g["pid"] == pid), None),
                          f"the record of game {pid}")

    def ended(pid):
        stat = read(f"/proc/{pid}/stat")  # an ended process may wait a while to be reaped
        return stat is None or stat[stat.rindex(")") + 2] in "ZX"

    # Without -nolauncher DayZ's Steam entry opens its own launcher.
    call = steam("-applaunch", "221100", "-name=Sam", "-connect=203.0.113.7:2302:27016")
    check(call["outcome"] == "launcher opened" and call["dayz_pid"] is None, call)
    check(steam("steam://open/main")["outcome"] == "no game", "a call that starts no game")

    # A start as it should be: every value whole, as the game takes it from
    # the command line Proton builds.
    args = ["-nolauncher", "-name=Sam Smith", "-mod=!tarnwick\\@a;Z:" + dayz.replace("/", "\\") + ";@gone",
            "-password=open $esame", "", "-world=empty", '-say=a "b" c\\', "-connect=203.0.113.7:2302:27016"]
    call = steam("-applaunch", "221100", *args)
    check(call["outcome"] == "game started" and call["args"] == ["-applaunch", "221100", *args], call)
    game = game_of(call)
    pid = call["dayz_pid"]
    with open(f"/proc/{pid}/comm") as f:
        check(f.read().strip() == "DayZ_x64.exe", "the process name")
    check(os.readlink(f"/proc/{pid}/cwd") == dayz, "the game runs in the DayZ folder")
    exe = "Z:" + dayz.replace("/", "\\") + "\\DayZ_x64.exe"
    line = (f'{exe} -nolauncher "-name=Sam Smith" -mod=!tarnwick\\@a;Z:{dayz.replace("/", chr(92))};@gone '
            f'"-password=open $esame" "" -world=empty "-say=a \\"b\\" c\\\\" -connect=203.0.113.7:2302:27016')
    check(game["commandLine"] == line, game["commandLine"])
    check(game["parsed"] == args, game["parsed"])
    check(game["argv"] == args, game["argv"])
    check((game["name"], game["password"], game["connect"]) == ("Sam Smith", "open $esame",
                                                                "203.0.113.7:2302:27016"), game)
    check(game["mods"] == ["!tarnwick\\@a", "Z:" + dayz.replace("/", "\\"), "@gone"], game["mods"])
    check(game["missingMods"] == ["@gone"], game["missingMods"])

    wait_until(lambda: ended(pid), "the fake DayZ to end")
    folder = os.path.join(home, "SteamLibrary", "steamapps", "compatdata", "221100", "pfx", "drive_c", "users",
                          "steamuser", "AppData", "Local", "DayZ")
    logs = glob.glob(os.path.join(folder, "DayZ_x64_*.rpt"))
    check(len(logs) == 1, logs)
    rpt = read(logs[0]).split("\r\n")
    check(rpt[1] == "== " + exe and rpt[2] == "== " + line, rpt[:4])
    check(rpt[8].endswith(" Missing mod @gone: no such folder"), rpt[8])
    check(rpt[9].endswith(" Connecting to 203.0.113.7:2302 (query 27016)"), rpt[9])
    check(rpt[10] == "Error thrown: 0x0001000b (Wrong password)", rpt)

    # Quote characters meant as syntax reach the game inside the value: the
    # option isn't seen.
    with open(script, "w") as f:
        json.dump({"steps": [{"exit": 0}]}, f)
    game = game_of(steam("-applaunch", "221100", "-nolauncher", '"-name=Sam"', "-connect=203.0.113.7:1:2"))
    check(game["name"] is None and '"-name=Sam"' in game["parsed"], game)

    # Some Steam versions split every argument at its spaces.
    game = game_of(steam("-applaunch", "221100", "-nolauncher", "-name=Sam Smith", "-connect=1.2.3.4:1:2",
                         extra_env={"TARNWICK_FAKE_STEAM_SPLIT": "1"}))
    check(game["name"] == "Sam" and "Smith" in game["parsed"], game)

    # A call past 930 characters is swallowed and the client turns deaf until
    # it is reset; one of exactly 930 is heard.
    fill = "-x=" + "a" * (930 - len("-applaunch 221100 -nolauncher -connect=1.2.3.4:1:2 -x="))
    check(steam("-applaunch", "221100", "-nolauncher", "-connect=1.2.3.4:1:2", fill)["outcome"] == "game started",
          "a call of 930 characters")
    call = steam("-applaunch", "221100", "-nolauncher", "-connect=1.2.3.4:1:2", fill + "a")
    check(call["outcome"] == "ignored" and call["dayz_pid"] is None, call)
    check(steam("-applaunch", "221100", "-nolauncher")["outcome"] == "ignored", "deaf after a long call")
    check(steam("-shutdown")["outcome"] == "ignored", "deaf to -shutdown too")
    os.remove(log + ".deaf")
    check(steam("-applaunch", "221100", "-nolauncher", "-connect=1.2.3.4:1:2")["outcome"] == "game started",
          "heard again after a reset")

    # With LOCALAPPDATA/DayZ in place the log goes there.
    local = os.path.join(tmp, "local")
    os.makedirs(os.path.join(local, "DayZ"))
    steam("-applaunch", "221100", "-nolauncher", "-connect=1.2.3.4:1:2", extra_env={"LOCALAPPDATA": local})
    wait_until(lambda: glob.glob(os.path.join(local, "DayZ", "*.rpt")), "a log in LOCALAPPDATA")
    for call in lines_of(log):
        if call["dayz_pid"]:
            wait_until(lambda: ended(call["dayz_pid"]), "every fake DayZ to end")

    # On a home where Steam never started, a call first sets Steam up (its
    # folder and the two links to it) and starts the client, which records
    # its pid once its update is done; a later call starts no second one.
    fresh = os.path.join(tmp, "fresh")
    os.makedirs(fresh)
    updated = os.path.join(tmp, "updated")
    first = {"HOME": fresh, "TARNWICK_FAKE_STEAM_UPDATED": updated}
    call = steam("steam://open/main", extra_env=first)
    client = call.get("client_pid")
    check(isinstance(client, int) and call["outcome"] == "no game", call)
    try:
        steam_folder = os.path.join(fresh, ".local", "share", "Steam")
        for link in ("root", "steam"):
            check(os.path.realpath(os.path.join(fresh, ".steam", link)) == steam_folder, f"~/.steam/{link}")
        registry = os.path.join(fresh, ".steam", "registry.vdf")
        check(read(registry) is None, "the client recorded before its update was done")
        with open(f"/proc/{client}/comm") as f:
            check(f.read().strip() == "steam", "the client's process name")
        with open(updated, "w"):
            pass
        recorded = wait_until(lambda: re.search(r'"pid"\s+"(\d+)"', read(registry) or ""), "the client's pid")
        check(int(recorded.group(1)) == client, read(registry))
        check("ActiveUser" not in read(registry), "no account signed in on a first start")
        again = steam("steam://open/main", extra_env=first)
        check("client_pid" not in again, again)
    finally:
        os.kill(client, signal.SIGKILL)
print("ok")
