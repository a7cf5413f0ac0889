"""Runs the program in measurement mode RUNS times and prints the median of
every mark, beside the same marks of the floor: a bare GTK window with one web
view (bench/floor), started in the same rounds. FIXTURE, when set, is passed
on as TARNWICK_FIXTURE.

Lines: `<mark> <median ms>` for the program, `<mark>.floor <median ms>` for
the floor, and `<mark>_over_floor <ms>`: the median over the rounds of the
program's mark minus the floor's (`list_over_floor` is the one that counts),
followed by the first and third quartile of those differences
(`<mark>_over_floor_q1`, `<mark>_over_floor_q3`).

PROGRAM, when set, is the program measured instead of the build's.
BASELINE, when set, names a second program (say, a copy built from another
commit), started in the same rounds; its lines carry the suffix `.baseline`
(`list_over_floor.baseline` and so on), and `<mark>_over_baseline` is the
median over the rounds of the program's mark minus the baseline's. FLOOR=0 leaves the floor out. The order
of the programs changes from round to round (every order in turn), so all see the same
machine load and each follows each other one as often.

Two starts can be timed. By default the program generates a list of FIXTURE
servers (its cache is emptied before every run, so each run generates it
again). With SAVED=1 it shows the list saved by an earlier start: the dev
backend (tools/devserver) serves SERVERS servers (20,000 unless set) to one
unmeasured start in measurement mode, which fetches and caches them as a
player's first start would; every measured run then starts with that cache
(and the first screen that start kept in the page's storage) and the backend
unreachable, and FIXTURE is not passed on.

A run ends when the program exits after the mark "list"; when the page records
no "list", the run is stopped once no new mark has come for SETTLE seconds.

CPU=1 adds the time the main threads of the program and of its web process
spent on a CPU up to the mark "list" (`ui_cpu_ms`, `web_cpu_ms`) and the time
the web process's main thread waited for a CPU (`web_wait_cpu_ms`): on a busy
machine a steadier figure of the work a start does than its marks.

MEMORY=1 (`make bench-memory`) also samples the peak resident memory (VmHWM)
of each program and of its web process during every run."""

import itertools
import json
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "harness"))
from tarnwick_e2e import APP, BUILD, Desktop, DevServer  # noqa: E402

FLOOR_PROGRAM = os.path.join(BUILD, "bin", "bench-floor")
RUNS = int(os.environ.get("RUNS", "5"))
SETTLE = float(os.environ.get("SETTLE", "10"))
LIMIT = 30.0
POLL = 0.01
WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of a name
SAVED = os.environ.get("SAVED") == "1"
CPU = os.environ.get("CPU") == "1"
SAVED_SERVERS = os.environ.get("SERVERS", "20000")
CACHE_FILES = ("snapshot.json", "snapshot.json.etag", "mods.json", "mods.json.etag")


def read_marks(path):
    try:
        with open(path) as f:
            return json.load(f)["marks"]
    except (OSError, ValueError, KeyError):
        return []


def seed_profile(desktop):
    """The first-run welcome is done: what "Let's go" leaves in local storage."""
    desktop.seed_prefs({"welcomed": True})


def cache_folder(desktop):
    return os.path.join(desktop.app_folder, "cache")


def empty_cache(desktop):
    for name in CACHE_FILES:
        try:
            os.remove(os.path.join(cache_folder(desktop), name))
        except FileNotFoundError:
            pass


def save_list(desktop):
    """A player's first start: the program fetches the dev backend's list in
    measurement mode and keeps it in its cache, then exits after its first rows."""
    backend = DevServer("--servers", SAVED_SERVERS)
    try:
        env = {"TARNWICK_MEASURE": os.path.join(desktop.home, "marks-first-start.json"),
               "TARNWICK_BACKEND_URL": backend.url}
        proc = subprocess.Popen([programs()[""]], env=desktop.env(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            proc.wait(LIMIT * 2)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise RuntimeError("the first start did not show the backend's list")
    finally:
        backend.close()
    saved = os.path.join(cache_folder(desktop), "snapshot.json")
    if not os.path.exists(saved):
        raise RuntimeError("the first start saved no list")
    print(f"saved list: {os.path.getsize(saved)} bytes", file=sys.stderr)


def peak_kb(pid):
    """VmHWM of a process in KiB, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def children(pid):
    out = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                out += [int(c) for c in f.read().split()]
    except (OSError, ValueError):
        pass
    return out


def web_processes(pid):
    found = []
    for child in children(pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().strip() == WEB_PROCESS:
                    found.append(child)
        except OSError:
            pass
    return found


def main_thread_ms(pid):
    """(time on a CPU, time waiting for one) of a process's main thread so far, in ms, or None."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            run_ns, wait_ns = (int(x) for x in f.read().split()[:2])
        return run_ns / 1e6, wait_ns / 1e6
    except (OSError, ValueError):
        return None


def one_run(desktop, program, n, memory):
    """The marks of one start; with `memory` the peaks {native, web} in KiB, else with CPU
    set the main threads' time on a CPU up to the mark "list" {ui, web, web_wait} in ms."""
    marks_path = os.path.join(desktop.home, f"marks-{n}.json")
    env = {"TARNWICK_MEASURE": marks_path}
    if not SAVED:
        # Each run generates its list: one that an earlier run left in the cache would be read instead.
        empty_cache(desktop)
        if os.environ.get("FIXTURE"):
            env["TARNWICK_FIXTURE"] = os.environ["FIXTURE"]
    proc = subprocess.Popen([program], env=desktop.env(env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peaks = {"native": 0, "web": 0}
    cpu = {}
    webs = []
    try:
        start = time.monotonic()
        seen, changed = 0, start
        while proc.poll() is None and time.monotonic() - start < LIMIT:
            if memory:
                peaks["native"] = max(peaks["native"], peak_kb(proc.pid) or 0)
                for web in web_processes(proc.pid):
                    peaks["web"] = max(peaks["web"], peak_kb(web) or 0)
            elif CPU and not cpu:
                webs = webs or web_processes(proc.pid)
            marks = read_marks(marks_path)
            count = len(marks)
            if CPU and not cpu and webs and any(m["name"] == "list" for m in marks):
                ui, web = main_thread_ms(proc.pid), main_thread_ms(webs[0])
                if ui and web:
                    cpu = {"ui": ui[0], "web": web[0], "web_wait": web[1]}
            if count != seen:
                seen, changed = count, time.monotonic()
            elif seen and time.monotonic() - changed > SETTLE:
                break
            time.sleep(POLL)
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(10)
    return {m["name"]: m["ms"] for m in read_marks(marks_path)}, peaks if memory else cpu


def programs():
    progs = {"": os.path.abspath(os.environ.get("PROGRAM", APP))}
    if os.environ.get("BASELINE"):
        progs[".baseline"] = os.path.abspath(os.environ["BASELINE"])
    if os.environ.get("FLOOR", "1") != "0":
        progs[".floor"] = FLOOR_PROGRAM
    return progs


def quartiles(v):
    if len(v) < 2:
        return v[0], v[0]
    q = statistics.quantiles(v, n=4)
    return q[0], q[2]


def median_lines(values):
    """`name median`; for a difference to the floor also its quartiles over the rounds
    (`name_q1`, `name_q3`), so a reader sees how far the rounds spread."""
    lines = []
    for name, v in values.items():
        if not v:
            continue
        lines.append(f"{name} {statistics.median(v):.1f}\n")
        if "_over_" in name:
            q1, q3 = quartiles(v)
            stem, dot, suffix = name.partition(".")
            lines.append(f"{stem}_q1{dot}{suffix} {q1:.1f}\n{stem}_q3{dot}{suffix} {q3:.1f}\n")
    return "".join(lines)


def main():
    memory = os.environ.get("MEMORY") == "1"
    progs = programs()
    rounds = []  # per round: suffix -> (marks, peaks)
    with Desktop() as desktop:
        seed_profile(desktop)
        if SAVED:
            save_list(desktop)
        # Every order of the programs in turn: each goes first as often, and each follows each
        # other one as often (a program run right after another of ours found its files warm).
        orders = list(itertools.permutations(progs.items()))
        for n in range(RUNS):
            order = orders[n % len(orders)]
            rounds.append({suffix: one_run(desktop, program, f"{n}{suffix}", memory) for suffix, program in order})

    out = {}
    if memory:
        floor = ".floor" in progs
        for suffix in progs:
            if suffix == ".floor":
                continue
            for kind in ("native", "web"):
                out[f"{kind}_mb{suffix}"] = [r[suffix][1][kind] / 1024 for r in rounds if r[suffix][1][kind]]
                if floor:
                    out[f"{kind}_over_floor_mb{suffix}"] = [
                        (r[suffix][1][kind] - r[".floor"][1][kind]) / 1024
                        for r in rounds if r[suffix][1][kind] and r[".floor"][1][kind]]
        if floor:
            for kind in ("native", "web"):
                out[f"{kind}_mb.floor"] = [r[".floor"][1][kind] / 1024 for r in rounds if r[".floor"][1][kind]]
    else:
        for suffix in progs:
            names = []
            for r in rounds:
                names += [m for m in r[suffix][0] if m not in names]
            for name in names:
                out[f"{name}{suffix}"] = [r[suffix][0][name] for r in rounds if name in r[suffix][0]]
        if ".floor" in progs:
            for suffix in progs:
                if suffix == ".floor":
                    continue
                for name in ("main", "window", "js", "paint", "list"):
                    out[f"{name}_over_floor{suffix}"] = [
                        r[suffix][0][name] - r[".floor"][0][name]
                        for r in rounds if name in r[suffix][0] and name in r[".floor"][0]]
        if CPU:
            for suffix in progs:
                for kind in ("ui", "web", "web_wait"):
                    out[f"{kind}_cpu_ms{suffix}"] = [r[suffix][1][kind] for r in rounds if r[suffix][1]]
        if ".baseline" in progs:
            # Round by round, ours against the baseline: on a busy machine the surest comparison.
            for name in ("js", "paint", "list"):
                out[f"{name}_over_baseline"] = [
                    r[""][0][name] - r[".baseline"][0][name]
                    for r in rounds if name in r[""][0] and name in r[".baseline"][0]]
    lines = median_lines(out)
    if os.environ.get("BENCH_OUT"):
        with open(os.environ["BENCH_OUT"], "w") as f:
            f.write(lines)
    else:
        sys.stdout.write(lines)


if __name__ == "__main__":
    main()
