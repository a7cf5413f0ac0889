"""Runs the program in measurement mode RUNS times and prints the median of
every mark. FIXTURE, when set, is passed on as TARNWICK_FIXTURE.

BASELINE, when set, names a second program (say, a copy built from another
commit). Each round then starts both, the order alternating from round to
round, so both see the same machine load; the baseline's medians follow as
`<mark>.baseline <median ms>`.

A run ends when the program exits after the mark "list"; when the page records
no "list", the run is stopped once no new mark has come for SETTLE seconds."""

import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "harness"))
from tarnwick_e2e import APP, Desktop  # noqa: E402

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


def one_run(desktop, program, n):
    marks_path = os.path.join(desktop.home, f"marks-{n}.json")
    env = {"TARNWICK_MEASURE": marks_path}
    if os.environ.get("FIXTURE"):
        env["TARNWICK_FIXTURE"] = os.environ["FIXTURE"]
    proc = subprocess.Popen([program], env=desktop.env(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        start = time.monotonic()
        seen, changed = 0, start
        while proc.poll() is None and time.monotonic() - start < LIMIT:
            count = len(read_marks(marks_path))
            if count != seen:
                seen, changed = count, time.monotonic()
            elif seen and time.monotonic() - changed > SETTLE:
                break
            time.sleep(0.02)
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)
    return read_marks(marks_path)


def main():
    programs = {"": APP}
    if os.environ.get("BASELINE"):
        programs[".baseline"] = os.path.abspath(os.environ["BASELINE"])
    values = {suffix: {} for suffix in programs}
    with Desktop() as desktop:
        seed_profile(desktop)
        for n in range(RUNS):
            order = list(programs.items())
            if n % 2:
                order.reverse()
            for suffix, program in order:
                for m in one_run(desktop, program, f"{n}{suffix}"):
                    values[suffix].setdefault(m["name"], []).append(m["ms"])
    lines = "".join(f"{name}{suffix} {statistics.median(ms):.1f}\n"
                    for suffix, marks in values.items() for name, ms in marks.items())
    if os.environ.get("BENCH_OUT"):
        with open(os.environ["BENCH_OUT"], "w") as f:
            f.write(lines)
    else:
        sys.stdout.write(lines)


if __name__ == "__main__":
    main()
