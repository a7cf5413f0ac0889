#!/usr/bin/env python3
"""The fake launcher records its starts and starts the fake DayZ, which is
seen by its process name and writes a DayZ log with its command line and its
script's lines.  program_test.py <fake-game folder> <tarnwick-fake-home>"""

import glob
import json
import os
import subprocess
import sys
import tempfile
import time

fake_game, fake_home = sys.argv[1], sys.argv[2]


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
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


with tempfile.TemporaryDirectory() as tmp:
    home = os.path.join(tmp, "home")
    subprocess.run([fake_home, home], check=True, stdout=subprocess.DEVNULL)
    log = os.path.join(tmp, "steam.log")
    script = os.path.join(tmp, "script.json")
    with open(script, "w") as f:
        json.dump({"steps": [{"line": "{time} Connecting to {ip}:{gamePort} (query {queryPort})"},
                             {"sleep_ms": 1500},
                             {"line": "Error thrown: 0x0001000b (Wrong password)"},
                             {"exit": 3}]}, f)
    env = {**os.environ, "HOME": home, "PATH": fake_game + os.pathsep + os.environ["PATH"],
           "TARNWICK_FAKE_STEAM_LOG": log, "TARNWICK_FAKE_DAYZ_SCRIPT": script}
    env.pop("LOCALAPPDATA", None)
    args = ['"-name=Sam"', '"-mod=Z:\\x\\!tarnwick\\@A B"', "-connect=203.0.113.7:2302:27016"]
    subprocess.run(["steam", "-applaunch", "221100", *args], env=env, check=True, cwd=tmp)
    subprocess.run(["steam", "steam://open/main"], env=env, check=True, cwd=tmp)

    starts = [json.loads(line) for line in read(log).splitlines()]
    assert [s["args"] for s in starts] == [["-applaunch", "221100", *args], ["steam://open/main"]], starts
    assert starts[1]["dayz_pid"] is None
    pid = starts[0]["dayz_pid"]
    assert isinstance(pid, int), starts[0]
    with open(f"/proc/{pid}/comm") as f:
        comm = f.read().strip()
    assert comm == "DayZ_x64.exe", comm
    dayz = os.path.join(home, "SteamLibrary", "steamapps", "common", "DayZ")
    assert os.readlink(f"/proc/{pid}/cwd") == dayz

    def ended():
        stat = read(f"/proc/{pid}/stat")  # an ended process may wait a while to be reaped
        return stat is None or stat[stat.rindex(")") + 2] in "ZX"
    wait_until(ended, 10, "the fake DayZ to end")
    folder = os.path.join(home, "SteamLibrary", "steamapps", "compatdata", "221100", "pfx", "drive_c", "users",
                          "steamuser", "AppData", "Local", "DayZ")
    logs = glob.glob(os.path.join(folder, "DayZ_x64_*.rpt"))
    assert len(logs) == 1, logs
    lines = read(logs[0]).split("\r\n")
    exe = "Z:" + dayz.replace("/", "\\") + "\\DayZ_x64.exe"
    assert lines[1] == "== " + exe, lines[:4]
    assert lines[2] == f'== "{exe}" ' + " ".join(args), lines[:4]
    assert lines[8].endswith(" Connecting to 203.0.113.7:2302 (query 27016)"), lines[8]
    assert lines[9] == "Error thrown: 0x0001000b (Wrong password)", lines

    # With LOCALAPPDATA/DayZ in place the log goes there.
    local = os.path.join(tmp, "local")
    os.makedirs(os.path.join(local, "DayZ"))
    with open(script, "w") as f:
        json.dump({"steps": [{"exit": 0}]}, f)
    subprocess.run(["steam", "-applaunch", "221100", "-connect=1.2.3.4:1:2"], env={**env, "LOCALAPPDATA": local},
                   check=True)
    wait_until(lambda: glob.glob(os.path.join(local, "DayZ", "*.rpt")), 10, "a log in LOCALAPPDATA")
print("ok")
