"""Runs the program in measurement mode RUNS times and prints the median of
every mark. FIXTURE, when set, is passed on as TARNWICK_FIXTURE.

A run ends when the program exits after the mark "list"; when the page records
no "list", the run is stopped once no new mark has come for SETTLE seconds."""

import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "harness"))
from tarnwick_e2e import Desktop  # noqa: E402

RUNS = int(os.environ.get("RUNS", "5"))
SETTLE = float(os.environ.get("SETTLE", "2"))
LIMIT = 30.0


def read_marks(path):
    try:
        with open(path) as f:
            return json.load(f)["marks"]
    except (OSError, ValueError, KeyError):
        return []


def seed_profile(desktop):
    """The first-run welcome is done: what "Let's go" leaves in local storage."""
    desktop.seed_prefs({"welcomed": True})


def one_run(desktop, n):
    marks_path = os.path.join(desktop.home, f"marks-{n}.json")
    env = {"TARNWICK_MEASURE": marks_path}
    if os.environ.get("FIXTURE"):
        env["TARNWICK_FIXTURE"] = os.environ["FIXTURE"]
    proc = desktop.start(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    seen, changed = 0, start
    while proc.poll() is None and time.monotonic() - start < LIMIT:
        count = len(read_marks(marks_path))
        if count != seen:
            seen, changed = count, time.monotonic()
        elif seen and time.monotonic() - changed > SETTLE:
            break
        time.sleep(0.02)
    if proc.poll() is None:
        proc.terminate()
        proc.wait(10)
    return read_marks(marks_path)


def main():
    with Desktop() as desktop:
        seed_profile(desktop)
        values = {}
        for n in range(RUNS):
            for m in one_run(desktop, n):
                values.setdefault(m["name"], []).append(m["ms"])
    lines = "".join(f"{name} {statistics.median(ms):.1f}\n" for name, ms in values.items())
    if os.environ.get("BENCH_OUT"):
        with open(os.environ["BENCH_OUT"], "w") as f:
            f.write(lines)
    else:
        sys.stdout.write(lines)


if __name__ == "__main__":
    main()
