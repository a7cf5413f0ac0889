"""End-to-end harness for the Tarnwick window.

Run tests inside `tests/e2e/in-private-processes` (a private view of the
processes: no other test's fake game is seen). The harness then gives each
test:

- `Desktop`: a fresh home (XDG folders inside it), a private X display
  (Xvfb, 1440x900x24) and a private session bus with an unlocked, empty
  keyring (Secret Service), plus the environment to start the app in.
- `Desktop.app(...)`: the app started for automation through WebKitWebDriver
  (never handed over to another instance; `program=` starts another build of
  it, e.g. a copy in a folder of the test's own). `call(cmd, args)` calls a
  command through the page's channel, `record_events()` / `wait_event(name)` watch the
  events that reach the page, `screenshot()` takes the window's picture and
  `close()` ends the session and answers the app's exit code; `click(css)`,
  `type(css, text)` and `text(css)` use the page as the player does;
  `record_shown(key, look)` / `shown(key)` keep what the page showed only briefly.
- `Desktop.attach(app)`: a new session with the page that start shows now, when the page's
  process has ended and taken the first session with it.
- `Desktop.start(args, env)`: a plain start of the program (a second start,
  measurement mode); a `subprocess.Popen`.
- `Desktop.move_pointer(x, y)` moves the display's pointer as a mouse does,
  `Desktop.click_at(x, y)` clicks there with its first button and
  `Desktop.turn_wheel(notches)` turns its wheel (`AutomatedApp.on_screen(css)` is
  where an element's middle lies on the screen); `Desktop.grab(x, y, w, h)` is
  the display's own picture of part of the screen (what the player sees, for a
  window that draws without compositing); `Desktop.shown_windows()` lists the
  top-level windows the display shows (the program's, and any tooltip or
  dropdown list the toolkit opens).
- `wait_until(predicate, ...)` waits for what a test checks; `wait_for_value(read, want,
  ...)` waits for one read to answer `want` and tells, on a hang, what it answered last.
- `FakeGameServers(work, scenario)`: tools/fakeservers' game servers answering
  A2S as the scenario says (inside a private network namespace for public-looking
  addresses), with the log of what reached them;
- `make_fake_home(desktop, *args)`: the fake Steam and DayZ installation of
  tools/fake_home in the desktop's home; `FakeProcess(name)`: a process the
  process list shows under that name (a running Steam client, a DayZ);
  `FakeLauncher(desktop, script)`: the fake `steam` launcher of
  tools/fake_game first on PATH, which starts a fake DayZ that writes a
  DayZ log as `script` says; `FakeFlatpak(folder)`: a `flatpak` in that
  folder that records its calls; `unused_pid()`: a process id no process
  has here, as the Flatpak sandbox's own ids; `link_window_programs(folder)`:
  what the window's start needs, so that a PATH can hold only a test's fakes.

Traffic stays on loopback: the driver listens on 127.0.0.1 only.

Waits end when what they wait for happens; their limits only catch a hang
(never below HANG seconds), since a loaded machine may take many seconds for
what takes a fraction of one alone.
"""

import base64
import ctypes
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
BUILD = os.environ.get("TARNWICK_BUILD", os.path.join(ROOT, "build"))
APP = os.path.join(BUILD, "bin", "tarnwick")
RUN_APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run-app")
AUTOMATION_FLAG = "--automation"
NO_BACKEND = "http://127.0.0.1:9"
FAKE_HOME = os.path.join(BUILD, "bin", "tarnwick-fake-home")
FAKE_SERVERS = os.path.join(BUILD, "bin", "tarnwick-fake-servers")
FAKE_GAME = os.path.join(BUILD, "fake-game")
# WebDriver's key for an element reference.
ELEMENT_KEY = "element-6066-11e4-a52f-4a6f6d1f48d4"
# Seconds after which a wait counts as a hang. Below the test's own limit in
# tests/e2e/CMakeLists.txt, so that a hang is reported with what it waited for.
HANG = 120
# A start takes seconds even on a loaded machine; a new session that gets no answer in this
# time never will (WebKitWebDriver waits on the browser without a limit of its own).
NEW_SESSION_WAIT = 60


class CommandError(Exception):
    """A command answered with an error text (the exception's `text`)."""

    def __init__(self, text):
        super().__init__(text)
        self.text = text


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it answers something true and answers that.
    Gives up after `timeout` seconds, but never sooner than HANG: only a
    hang, never a slow machine, should end a wait."""
    timeout = max(timeout, HANG)
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def wait_for_value(read, want, timeout, what, interval=0.05):
    """Polls `read` until it answers `want`, as `wait_until` does. What a page shows can come a
    render or a command's answer after what a test waited for first, the more so on a loaded
    machine: a test waits for the value it checks instead of reading it once. A hang fails
    the test with the last answer seen."""
    seen = [None]

    def settled():
        seen[0] = read()
        return seen[0] == want
    try:
        wait_until(settled, timeout, what, interval)
    except TimeoutError as err:
        raise AssertionError(f"{err}: last saw {seen[0]!r}, not {want!r}") from None
    return seen[0]


def in_private_network():
    """True only inside a namespace whose one device is the loopback."""
    if os.environ.get("TARNWICK_PRIVATE_NETWORK") != "1":
        return False
    links = subprocess.run(["ip", "-o", "link"], capture_output=True, text=True, check=True).stdout.splitlines()
    return len(links) == 1 and ": lo:" in links[0]


class WireCapture:
    """The UDP datagrams sent on the loopback of the test's private network
    namespace, each with the moment the kernel took it from its sender: when
    the program sent it, however late a busy receiver reads it. Needs the
    namespace's root (see in-private-network); open it before the traffic."""

    SO_ATTACH_FILTER = 26
    SO_TIMESTAMPNS = 35
    ETH_P_IP = 0x0800

    def __init__(self):
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(self.ETH_P_IP))
        # Only UDP is queued (the IP header's protocol byte is 17): the
        # driver's and the backend's TCP traffic would fill the buffer.
        program = [(0x30, 0, 0, 9), (0x15, 0, 1, 17), (0x06, 0, 0, 0xFFFF), (0x06, 0, 0, 0)]
        self._filter = ctypes.create_string_buffer(b"".join(struct.pack("HBBI", *op) for op in program))
        self.sock.setsockopt(socket.SOL_SOCKET, self.SO_ATTACH_FILTER,
                             struct.pack("HL", len(program), ctypes.addressof(self._filter)))
        self.sock.bind(("lo", 0))
        self.sock.setsockopt(socket.SOL_SOCKET, self.SO_TIMESTAMPNS, 1)
        self.sock.setblocking(False)
        self._datagrams = []
        # The kernel turns its stamping on a moment after it is asked to; until
        # then a datagram is stamped when it is read. A datagram of the test's
        # own, read a while after it was sent, shows when the stamps are the
        # sender's.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as prober:
            prober.bind(("127.0.0.1", 0))

            def stamped_when_sent():
                sent = time.time()
                prober.sendto(b"probe", ("127.0.0.1", 9))
                time.sleep(0.2)
                mine = [d for d in self._read() if d["src"] == prober.getsockname()]
                return bool(mine) and mine[-1]["at"] - sent < 0.1

            wait_until(stamped_when_sent, HANG, "the kernel to stamp datagrams when they are sent", interval=0)
        self._datagrams = []

    def _read(self):
        out = []
        while True:
            try:
                data, ancillary, _, _ = self.sock.recvmsg(65535, 64)
            except BlockingIOError:
                break
            at = None
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == self.SO_TIMESTAMPNS:
                    seconds, nanos = struct.unpack("qq", value[:16])
                    at = seconds + nanos / 1e9
            header = (data[0] & 0x0F) * 4
            out.append({
                "at": at,
                "src": (socket.inet_ntoa(data[12:16]), struct.unpack("!H", data[header:header + 2])[0]),
                "dst": (socket.inet_ntoa(data[16:20]), struct.unpack("!H", data[header + 2:header + 4])[0]),
                "payload": data[header + 8:],
            })
        self._datagrams += out
        return out

    def sent_to(self, addresses):
        """The datagrams so far whose destination is one of `addresses`
        ((ip, port) pairs), in the order they were sent: dicts with "at"
        (seconds), "src", "dst" and "payload"."""
        self._read()
        wanted = set(addresses)
        return sorted((d for d in self._datagrams if d["dst"] in wanted), key=lambda d: d["at"])

    def close(self):
        self.sock.close()


def listening_port(pid):
    """The TCP port process `pid` listens on, once it does; else None. Lets a
    server bind port 0 itself, so no other run can take the port between a
    pick and the bind."""
    try:
        sockets = set()
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                link = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if link.startswith("socket:["):
                sockets.add(link[len("socket:["):-1])
        with open(f"/proc/{pid}/net/tcp") as f:
            rows = [line.split() for line in f.readlines()[1:]]
    except OSError:
        return None
    for row in rows:
        local, state, inode = row[1], row[3], row[9]
        if state == "0A" and inode in sockets:  # 0A: listening
            return int(local.split(":")[1], 16)
    return None


def descendants(pid):
    """The (pid, state) of every process below `pid`, children before their own children."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append((int(entry), fields[0]))
    found, queue = [], [pid]
    while queue:
        for child, state in children.get(queue.pop(), []):
            found.append((child, state))
            queue.append(child)
    return found


def processes_below(pid, name):
    """The pids of the processes of that name (as the process list shows it, its first 15
    bytes) below `pid`."""
    found = []
    for child, _ in descendants(pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().strip() == name[:15]:
                    found.append(child)
        except OSError:
            pass
    return found


def keep_report(report):
    """Keeps a stuck start's report beside the run's results, where the test run counts them."""
    results = os.environ.get("TEST_RESULTS")
    if not results:
        return
    folder = os.path.join(results, "e2e-stuck-starts")
    os.makedirs(folder, exist_ok=True)
    name = f"{os.environ.get('TARNWICK_E2E_TEST', 'test')}-{time.time_ns()}.txt"
    with open(os.path.join(folder, name), "w") as f:
        f.write(report)


def command_and_wait(pid):
    """A process's command line and the kernel call it waits in, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        with open(f"/proc/{pid}/wchan") as f:
            return cmd, f.read() or "-"
    except OSError:
        return None


def threads_of(pid):
    """Where each thread of a process waits: its name and kernel wait channel, then, when gdb
    is at hand, every thread's stack."""
    out = []
    try:
        tids = sorted(os.listdir(f"/proc/{pid}/task"), key=int)
    except OSError:
        return "    (gone)\n"
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/wchan") as f:
                wchan = f.read().strip()
        except OSError:
            continue
        out.append(f"    thread {tid} {name}: waits in {wchan or '-'}")
    if shutil.which("gdb"):
        try:
            stacks = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 40"],
                                    capture_output=True, text=True, timeout=120).stdout
            out.append(stacks[-20000:])
        except (OSError, subprocess.TimeoutExpired):
            pass
    return "\n".join(out) + "\n"


class Desktop:
    def __init__(self):
        if not os.environ.get("TARNWICK_PRIVATE_PROCESSES"):
            raise RuntimeError("run end-to-end tests inside tests/e2e/in-private-processes")
        self.home = tempfile.mkdtemp(prefix="tarnwick-home.")
        self.xvfb = None
        self.bus = None
        self._apps = []
        self._started = []
        self._start_session()
        # An Xvfb that finds no display it can serve ends without a number;
        # a new start tries again. Without -noreset the server starts over
        # each time its last client leaves, and refuses a client that connects
        # meanwhile: a start right after another one has closed (seeding the
        # preferences, then the test's own start) then failed with "cannot
        # open display" now and then.
        for attempt in range(5):
            read_fd, write_fd = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
                 "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            with os.fdopen(read_fd) as r:
                number = r.readline().strip()
            if number:
                break
            self.xvfb.wait()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def _start_session(self):
        """A session bus of the desktop's own with an unlocked, empty keyring
        on it: what one test saves, no other test sees, even in one process."""
        self.runtime = os.path.join(self.home, ".run")
        os.mkdir(self.runtime, 0o700)
        # The services the bus starts on demand (the accessibility bus's launcher, which the web
        # engine asks for) get the desktop's folders too: with the test process's own, every
        # test's launcher put its socket at one path in the real home, each replacing the last,
        # and one test's window reached another test's accessibility bus.
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
             f"--address=unix:dir={self.runtime}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=self._folders())
        self.bus_address = self.bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError("the session bus did not start")
        # The keyring lives in the session's folder, never in a real home. A
        # lone newline unlocks a new keyring with an empty password; a truly
        # empty input creates none.
        keyring_home = os.path.join(self.runtime, "keyring-home")
        os.mkdir(keyring_home)
        subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="\n", text=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": keyring_home,
                            "XDG_DATA_HOME": os.path.join(keyring_home, "data"), "XDG_RUNTIME_DIR": self.runtime,
                            "DBUS_SESSION_BUS_ADDRESS": self.bus_address})
        wait_until(self._keyring_on_bus, HANG, "the keyring on the session bus")

    def _keyring_on_bus(self):
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
            env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}, capture_output=True, text=True)
        return "boolean true" in answer.stdout

    @property
    def app_folder(self):
        return os.path.join(self.home, ".local", "share", "com.tarnwick.launcher")

    def log(self):
        """The program's log as written so far, or None before its first line."""
        try:
            with open(os.path.join(self.app_folder, "tarnwick.log"), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def _folders(self):
        """The environment with the desktop's home and folders in place of the real ones."""
        # FLATPAK_USER_DIR would move the user's Flatpak installation out of the desktop's home.
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("TARNWICK_", "VESTREL_")) and k != "FLATPAK_USER_DIR"}
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            # Flatpak's system-wide installation, which the app looks into for
            # a Flathub Steam never started: the desktop's own, not the
            # machine's.
            "FLATPAK_SYSTEM_DIR": os.path.join(self.home, ".system-flatpak"),
        })
        return env

    def env(self, extra=None):
        env = self._folders()
        env.update({
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "DISPLAY": self.display,
            "NO_AT_BRIDGE": "1",
            # Never the built-in production addresses: a test that names no
            # backend gets a closed loopback port, which refuses at once; the
            # same for the update check 20 s after start.
            "TARNWICK_BACKEND_URL": NO_BACKEND,
            "TARNWICK_UPDATE_URL": NO_BACKEND + "/v1/update/latest.json",
            # Nor the public Steam Web API: the mods scan asks it about
            # installed mods; a test that wants answers points it at the dev
            # backend's stand-in.
            "TARNWICK_STEAM_WEB_API_URL": NO_BACKEND,
        })
        env.update(extra or {})
        return env

    def app(self, env=None, args=(), program=APP):
        app = AutomatedApp(self, env or {}, list(args), program)
        self._apps.append(app)
        return app

    def attach(self, app):
        """A new session with the page that `app`'s start shows now, for when the page's process
        has ended and taken `app`'s session with it (the window loads the page again in a new
        one). Closing it closes the window."""
        again = AutomatedApp(self, {}, [], app.program, attach_to=app)
        self._apps.insert(0, again)
        return again

    def seed_prefs(self, prefs):
        """Leaves `prefs` in the interface's local storage, as if the player had
        set them (e.g. {"welcomed": True}: the first-run welcome is done)."""
        app = self.app()
        app.execute("localStorage.setItem('tarnwick.prefs.v1', arguments[0]);", json.dumps(prefs))
        # A start that outlived its window would answer the next one in its place (the next
        # hands it its arguments and ends): the test would run against the wrong start.
        code = app.close()
        if code != 0:
            raise RuntimeError(f"the start that left the preferences ended with {code}" if code is not None
                               else "the start that left the preferences was still running after its window closed")

    def start(self, args=(), env=None, **popen):
        proc = subprocess.Popen([APP, *args], env=self.env(env), **popen)
        self._started.append(proc)
        return proc

    def ended(self, proc, marks=None):
        """The exit code of a start (from `start`) that ends by itself. One still running after
        HANG leaves a report of where it stands (the start-up marks it reached, when `marks`
        names its measure file; the end of the program's log; every process of the test; the
        threads of this start's processes and of any other start of the program), and the test
        fails on it."""
        try:
            return proc.wait(HANG)
        except subprocess.TimeoutExpired:
            pass
        out = [f"A start that should have ended by itself still ran after {HANG} s "
               f"({os.environ.get('TARNWICK_E2E_TEST', 'a test')}): {' '.join(map(str, proc.args))}"]
        if marks:
            try:
                with open(marks) as f:
                    out.append(f"  its marks: {f.read()}")
            except OSError:
                out.append("  its marks: none written")
        log = self.log()
        out.append("  the program's log: none written" if log is None else "  the end of the program's log:\n" + log[-4000:])
        # The test has a process namespace of its own: every process in it is the test's, an
        # earlier start of the same test (one that seeded the preferences, say) included.
        ours = {proc.pid, *(pid for pid, _ in descendants(proc.pid))}
        for pid in sorted(int(entry) for entry in os.listdir("/proc") if entry.isdigit()):
            seen = command_and_wait(pid)
            if seen is None:
                continue
            cmd, wchan = seen
            line = f"  process {pid}{' (this start)' if pid in ours else ''}, waits in {wchan}: {cmd[:200]}"
            program = os.path.basename(cmd.split(" ")[0])
            if pid in ours or program == os.path.basename(APP):
                line += "\n" + threads_of(pid)
            out.append(line)
        report = "\n".join(out) + "\n"
        keep_report(report)
        sys.stderr.write(report)
        raise AssertionError(f"the start still ran after {HANG} s; its report is above")

    def _x(self, work):
        """Runs `work(display)` on a connection of the test's own to the desktop's X display."""
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XFlush.argtypes = xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = xlib.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError(f"can't open the X display {self.display}")
        try:
            work(display)
            xlib.XFlush(display)
        finally:
            xlib.XCloseDisplay(display)

    def move_pointer(self, x, y):
        """Moves the display's pointer to (x, y) of the screen as a mouse does: the window
        gets the motion from the X server, as a player's would reach it."""
        xtst = ctypes.CDLL("libXtst.so.6")
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self._x(lambda display: xtst.XTestFakeMotionEvent(display, -1, int(x), int(y), 0))

    def click_at(self, x, y):
        """Moves the pointer to (x, y) of the screen and clicks its first button there. The X
        server hands the press to whatever window, and the page whatever element, is under the
        pointer at that moment, as a player's click reaches them: a driver's click goes to the
        element it names, whatever covers it."""
        xtst = ctypes.CDLL("libXtst.so.6")
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

        def work(display):
            xtst.XTestFakeMotionEvent(display, -1, int(x), int(y), 0)
            xtst.XTestFakeButtonEvent(display, 1, 1, 0)
            xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        self._x(work)

    def turn_wheel(self, notches):
        """Turns the mouse wheel where the pointer is, down by `notches` (up when negative)."""
        xtst = ctypes.CDLL("libXtst.so.6")
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        button = 5 if notches > 0 else 4  # X's wheel buttons

        def work(display):
            for _ in range(abs(notches)):
                xtst.XTestFakeButtonEvent(display, button, 1, 0)
                xtst.XTestFakeButtonEvent(display, button, 0, 0)
        self._x(work)

    def grab(self, x, y, width, height):
        """The display's picture of a rectangle of the screen: a function (x, y) -> (r, g, b)
        in screen coordinates. A window drawn with compositing may show black here; WebDriver's
        screenshot covers that case."""
        x, y, width, height = (int(v) for v in (x, y, width, height))
        ppm = subprocess.run(["import", "-display", self.display, "-window", "root",
                              "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "ppm:-"],
                             capture_output=True, check=True, timeout=HANG).stdout
        # P6, width, height and the largest value, each followed by one white space, then the bytes.
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            end = at
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[at:end])
            at = end
        data = ppm[at + 1:]
        w = int(fields[1])

        def pixel(px, py):
            i = ((py - y) * w + (px - x)) * 3
            return tuple(data[i:i + 3])
        return pixel

    def shown_windows(self):
        """The top-level windows the display shows (the program's window, a toolkit tooltip or
        a dropdown's list), each as (x, y, width, height)."""
        tree = subprocess.run(["xwininfo", "-display", self.display, "-root", "-children"], capture_output=True,
                              text=True, check=True).stdout
        shown = []
        for line in tree.splitlines():
            words = line.split()
            if not words or not words[0].startswith("0x"):
                continue
            stats = subprocess.run(["xwininfo", "-display", self.display, "-id", words[0], "-stats"],
                                   capture_output=True, text=True).stdout
            if "Map State: IsViewable" not in stats:
                continue
            field = {k.strip(): v.strip() for k, v in (row.split(":", 1) for row in stats.splitlines() if ":" in row)}
            shown.append((int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
                          int(field["Width"]), int(field["Height"])))
        return shown

    def close(self):
        for app in self._apps:
            app.close()
        for proc in self._started:  # a start the test left running
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        if self.bus:  # the keyring ends with its bus
            self.bus.terminate()
            self.bus.wait()
            self.bus.stdout.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class AutomatedApp:
    def __init__(self, desktop, env, args, program=APP, attach_to=None):
        self.desktop = desktop
        self.program = program
        # With `attach_to`, the driver reaches that start's program through the inspector server
        # the first driver started it with, and starts nothing.
        self.attached = attach_to is not None
        self.work = attach_to.work if attach_to else tempfile.mkdtemp(prefix="tarnwick-run.", dir=desktop.home)
        self.exit_file = os.path.join(self.work, "exit")
        self.stderr_file = os.path.join(self.work, "stderr")
        driver_env = desktop.env({
            **env,
            "TARNWICK_E2E_APP": program,
            "TARNWICK_E2E_EXIT": self.exit_file,
            "TARNWICK_E2E_STDERR": self.stderr_file,
        })
        driver = ["WebKitWebDriver", "--port=0", "--host=127.0.0.1"]
        if attach_to:
            driver.append(f"--target={attach_to.inspector_address()}")
        self.driver = subprocess.Popen(
            driver, env=driver_env, stdout=subprocess.DEVNULL,
            stderr=None if os.environ.get("TARNWICK_E2E_VERBOSE") else subprocess.DEVNULL)
        # The processes of the start hang below the driver that started it.
        self.started_below = attach_to.started_below if attach_to else self.driver.pid
        self.session = None
        self._closed = False
        self.port = wait_until(self._driver_port, 10, "WebKitWebDriver to listen")
        wait_until(self._driver_ready, 10, "WebKitWebDriver")
        # A script (a command call) may take as long as any other wait.
        caps = {"capabilities": {"alwaysMatch": {"timeouts": {"script": HANG * 1000}}}}
        if not attach_to:
            caps["capabilities"]["alwaysMatch"]["webkitgtk:browserOptions"] = {
                "binary": RUN_APP, "args": [AUTOMATION_FLAG, *args]}
        try:
            self.session = self._request("POST", "/session", caps, timeout=NEW_SESSION_WAIT)["sessionId"]
        except TimeoutError:
            # WebKitWebDriver waits for the program without a limit of its own, and never answers
            # once the program has ended before it connected: the wait ends here, with what the
            # start left, and the test fails on it.
            report = self._stuck_start_report()
            keep_report(report)
            self._end_driver_and_its_start()
            sys.stderr.write(report)
            raise
        wait_until(lambda: self.execute("return document.readyState") == "complete", 20, "the page to load")

    def processes(self, name):
        """The pids of the processes of that name (as the process list shows it) that the start made."""
        return processes_below(self.started_below, name)

    def inspector_address(self):
        """Where the started program's inspector server, through which a driver reaches it,
        listens ("host:port")."""
        for pid, _ in descendants(self.started_below):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    argv0 = f.read().split(b"\0")[0].decode(errors="replace")
                if os.path.basename(argv0) != os.path.basename(self.program):
                    continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
            except OSError:
                continue
            if b"WEBKIT_INSPECTOR_SERVER" in env:
                return env[b"WEBKIT_INSPECTOR_SERVER"].decode()
        raise RuntimeError("the started program has no inspector server")

    def _end_driver_and_its_start(self):
        for pid, _ in descendants(self.driver.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.driver.kill()
        self.driver.wait()

    def _stuck_start_report(self):
        """What a start that WebKitWebDriver never answered left behind: the processes it started,
        the app's exit code and errors, who holds the inspector port the driver waits on, and the
        app's threads."""
        out = [f"WebKitWebDriver never answered the new session within {NEW_SESSION_WAIT} s "
               f"({os.environ.get('TARNWICK_E2E_TEST', 'a test')}). What the start left:"]
        started = descendants(self.driver.pid)
        app_pid, inspector = None, None
        for pid, state in started:
            seen = command_and_wait(pid)
            if seen is None:
                continue
            cmd, wchan = seen
            out.append(f"  process {pid} ({state}, waits in {wchan}): {cmd[:200]}")
            if os.path.basename(cmd.split(" ")[0]) == os.path.basename(APP) and app_pid is None:
                try:
                    with open(f"/proc/{pid}/environ", "rb") as f:
                        env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
                except OSError:
                    continue
                app_pid = pid
                inspector = env.get(b"WEBKIT_INSPECTOR_SERVER", b"").decode()
        for name, path in (("exit code", self.exit_file), ("standard error", self.stderr_file)):
            try:
                with open(path, errors="replace") as f:
                    out.append(f"  {name}: {f.read()[-2000:]!r}")
            except OSError:
                out.append(f"  {name}: none")
        if inspector:
            port = int(inspector.rsplit(":", 1)[1])
            holders = [pid for pid, _ in started if listening_port(pid) == port]
            out.append(f"  inspector {inspector}, listened on by {holders or 'none of them'}")
        if app_pid:
            out.append("  the app's threads:\n" + threads_of(app_pid))
        return "\n".join(out) + "\n"

    # ---- WebDriver plumbing ----
    def _driver_port(self):
        if self.driver.poll() is not None:
            raise RuntimeError(f"WebKitWebDriver ended with {self.driver.returncode}")
        return listening_port(self.driver.pid)

    def _driver_ready(self):
        try:
            return self._request("GET", "/status", timeout=1).get("ready") is not None
        except (OSError, urllib.error.URLError):
            return False

    def _request(self, method, path, body=None, timeout=HANG + 30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=min(timeout, float(os.environ.get("E2E_T", timeout)))) as resp:
                return json.loads(resp.read() or b"{}").get("value")
        except urllib.error.HTTPError as err:
            raise RuntimeError(f"WebDriver {method} {path}: {err.read().decode(errors='replace')}") from None

    def execute(self, script, *args):
        return self._request("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self._request("POST", f"/session/{self.session}/execute/async", {"script": script, "args": list(args)})

    # ---- the application ----
    def call(self, cmd, args=None):
        """Calls a command; answers its JSON value, or `bytes` for a byte answer.
        Raises CommandError with the error text."""
        result = self.execute_async(
            """const [cmd, args, done] = arguments;
            window.webkit.messageHandlers.tarnwick.postMessage({cmd, args}).then(
              r => done({ok: true, v: r && r.v !== undefined ? r.v : null,
                         t: r && typeof r.t === 'string' ? r.t : null,
                         b: r && typeof r.b64 === 'string' ? r.b64 : null}),
              e => done({ok: false, error: (e && e.message !== undefined) ? e.message : String(e)}));""",
            cmd, args if args is not None else {})
        if not result["ok"]:
            raise CommandError(result["error"])
        if result["t"] is not None:
            return result["t"].encode()
        if result["b"] is not None:
            return base64.b64decode(result["b"])
        return result["v"]

    # ---- the page, as the player uses it ----
    def element(self, css):
        """The first element matching `css`, or None."""
        # WebKitWebDriver finds the elements first and makes their references
        # after: an element the page removes in between fails the whole find
        # as "stale element reference". The page changed under the find, so
        # it is asked again.
        for attempt in range(20):
            try:
                found = self._request("POST", f"/session/{self.session}/elements",
                                      {"using": "css selector", "value": css})
                break
            except RuntimeError as err:
                if "stale element reference" not in str(err) or attempt == 19:
                    raise
        if not found:
            return None
        # The reference's key is WebDriver's constant; some drivers keep an older one.
        return found[0].get(ELEMENT_KEY) or next(iter(found[0].values()))

    def wait_element(self, css, timeout=10):
        return wait_until(lambda: self.element(css), timeout, f"an element {css!r}")

    def click(self, css, timeout=10):
        """Clicks the first element matching `css` once there is one."""
        self._request("POST", f"/session/{self.session}/element/{self.wait_element(css, timeout)}/click", {})

    def type(self, css, text, timeout=10):
        """Types `text` into the first element matching `css`, key by key."""
        self._request("POST", f"/session/{self.session}/element/{self.wait_element(css, timeout)}/value", {"text": text})

    def click_text(self, css, text, timeout=15):
        """Clicks the first enabled element matching `css` whose trimmed text
        is exactly `text`, once there is one (a button that a request keeps
        disabled for a moment is waited for, not clicked)."""
        wait_until(lambda: self.execute(
            """const [css, text] = arguments;
            const el = [...document.querySelectorAll(css)].find(e => e.textContent.trim() === text && !e.disabled);
            if (!el) return false;
            el.click();
            return true;""", css, text), timeout, f'"{text}" to click')

    def set_value(self, css, value):
        """Puts `value` into the first input matching `css` at once, with the
        input event typing would send; False when there is no such element."""
        return self.execute(
            """const [css, value] = arguments;
            const el = document.querySelector(css);
            if (!el) return false;
            el.value = value;
            el.dispatchEvent(new Event('input', {bubbles: true}));
            return true;""", css, value)

    def text(self, css):
        """The text of the first element matching `css`, or None."""
        return self.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def texts(self, css):
        return self.execute("return [...document.querySelectorAll(arguments[0])].map(e => e.textContent);", css)

    def record_events(self):
        """From now on, keeps every event that reaches the page."""
        self.execute("""if (!window.__e2eEvents) {
            window.__e2eEvents = [];
            const original = window.__tarnwickEvent;
            window.__tarnwickEvent = (name, payload) => {
              window.__e2eEvents.push({name, payload});
              if (original) original(name, payload);
            };
          }""")

    def record_answers(self):
        """From now on, keeps the name and answer of every command the page calls. The window
        may hand the page new handler objects, so the wrapping is on their common prototype."""
        self.execute("""if (!window.__e2eAnswers) {
            window.__e2eAnswers = [];
            const proto = Object.getPrototypeOf(window.webkit.messageHandlers.tarnwick);
            const post = proto.postMessage;
            proto.postMessage = function (message) {
              const answer = post.call(this, message);
              answer.then((r) => window.__e2eAnswers.push({cmd: message.cmd, v: r && r.v !== undefined ? r.v : null}),
                          () => {});
              return answer;
            };
          }""")

    def answers(self, cmd):
        """The answers so far to the page's calls of `cmd`, in the order they came."""
        got = self.execute("return window.__e2eAnswers || []")
        return [a["v"] for a in got if a["cmd"] == cmd]

    def events(self, name=None):
        got = self.execute("return window.__e2eEvents || []")
        return [e["payload"] for e in got if name is None or e["name"] == name]

    def record_shown(self, key, look):
        """From now on, the page itself keeps what `look` sees each time the page changes:
        `look` is a script's body over the page that returns a JSON value, or null while there
        is nothing to see; each answer that differs from the one before is kept, and
        `shown(key)` answers them in order. For what the page shows only briefly (a download
        panel that a fast download takes away again): a look through the driver, which may take
        seconds on a loaded machine, can come after it has gone."""
        self.execute("""const [key] = arguments;
            const look = () => { %s };
            const kept = (window.__e2eShown = window.__e2eShown || {})[key] = [];
            const keep = () => {
              const now = look();
              if (now === null || now === undefined) return;
              const text = JSON.stringify(now);
              if (kept.length && JSON.stringify(kept[kept.length - 1]) === text) return;
              kept.push(JSON.parse(text));
            };
            keep();
            new MutationObserver(keep).observe(document.documentElement,
              {subtree: true, childList: true, characterData: true, attributes: true});""" % look, key)

    def shown(self, key):
        return self.execute("return (window.__e2eShown || {})[arguments[0]] || []", key)

    def wait_event(self, name, timeout=10):
        return wait_until(lambda: self.events(name), timeout, f'the event "{name}"')[0]

    def window_rect(self, width=None, height=None):
        """The window's rectangle; with a size, asks for that size first."""
        path = f"/session/{self.session}/window/rect"
        if width is not None:
            return self._request("POST", path, {"width": width, "height": height})
        return self._request("GET", path)

    def on_screen(self, css):
        """The screen's (x, y) of the middle of the first element matching `css` (the window
        is undecorated: its page starts at its top left corner)."""
        rect = self.window_rect()
        x, y = self.execute("""const r = document.querySelector(arguments[0]).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];""", css)
        return rect["x"] + x, rect["y"] + y

    def screenshot(self):
        return base64.b64decode(self._request("GET", f"/session/{self.session}/screenshot"))

    def stderr(self):
        try:
            with open(self.stderr_file, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def exit_code(self, timeout=10):
        """Waits for the app to end and answers its exit code."""
        def read():
            try:
                with open(self.exit_file) as f:
                    text = f.read().strip()
                return text or None
            except FileNotFoundError:
                return None
        return int(wait_until(read, timeout, "the app to exit"))

    def close(self):
        """Ends the session (the window closes) and answers the exit code."""
        if self._closed:
            return None
        self._closed = True
        code = None
        try:
            if self.session:
                if self.attached:
                    # A session with a program it didn't start leaves its window open when it ends.
                    try:
                        self._request("DELETE", f"/session/{self.session}/window", timeout=HANG)
                    except (OSError, RuntimeError):
                        pass
                try:
                    self._request("DELETE", f"/session/{self.session}", timeout=HANG)
                except (OSError, RuntimeError):
                    pass
                try:
                    code = self.exit_code(15)
                except TimeoutError:
                    code = None
        finally:
            self.driver.terminate()
            try:
                self.driver.wait(5)
            except subprocess.TimeoutExpired:
                self.driver.kill()
        return code


DEVSERVER = os.path.join(ROOT, "tools", "devserver", "start")


class DevServer:
    """The dev backend on a free loopback port, for one test.

    `base(scenario)` is a base address of the test's own (its faults and its
    request log apart from other tests); `rules(scenario, [...])` sets its
    fault rules, `requests(scenario)` reads its log.
    """

    def __init__(self, *args):
        self.proc = subprocess.Popen([DEVSERVER, "--port", "0", "--tick-ms", "0", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     start_new_session=True)
        line = self.proc.stdout.readline()
        if "listening on " not in line:
            self.close()
            raise RuntimeError(f"the dev backend did not start: {line!r}")
        self.url = line.split("listening on ", 1)[1].split()[0]

    def _control(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=HANG) as resp:
            raw = resp.read()
            return json.loads(raw) if raw else None

    def base(self, scenario):
        self._control("PUT", f"/_control/scenarios/{scenario}", {"rules": []})
        return f"{self.url}/_s/{scenario}"

    def rules(self, scenario, rules):
        self._control("PUT", f"/_control/scenarios/{scenario}", {"rules": rules})

    def requests(self, scenario):
        return self._control("GET", f"/_control/scenarios/{scenario}/requests")

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            self.proc.wait(10)
        self.proc.stdout.close()


class FakeGameServers:
    """tarnwick-fake-servers with the scenario, logging every datagram."""

    def __init__(self, work, scenario):
        path = os.path.join(work, "scenario.json")
        with open(path, "w") as f:
            json.dump(scenario, f)
        self.ready = os.path.join(work, "ready.json")
        self.log = os.path.join(work, "arrivals.log")
        self.proc = subprocess.Popen([FAKE_SERVERS, path, "--ready-file", self.ready, "--log", self.log],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists(self.ready), 10, "the fake game servers")

    def arrivals(self):
        """(seconds since start, server name, request kind letter) per datagram."""
        out = []
        with open(self.log) as f:
            for line in f:
                micros, server, _, hex_bytes = line.split()
                out.append((int(micros) / 1e6, server, chr(bytes.fromhex(hex_bytes)[4])))
        return out

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def make_fake_home(desktop, *args):
    """Lays out the fake Steam and DayZ installation in the desktop's home
    (tarnwick-fake-home with `args`); answers the library holding DayZ (with
    `--flatpak` or `--both`, below the Flatpak Steam's data folder; with
    `--both` the native Steam's own library is ~/SteamLibrary; with `--both
    --dayz-in-native` the other way round)."""
    out = subprocess.run([FAKE_HOME, desktop.home, *args], check=True, capture_output=True, text=True)
    if out.stdout.strip() != f"HOME={desktop.home}":
        raise RuntimeError(f"unexpected output of the fake home builder: {out.stdout!r}")
    if "--flatpak" in args or ("--both" in args and "--dayz-in-native" not in args):
        return flatpak_library(desktop)
    return os.path.join(desktop.home, "SteamLibrary")


def flatpak_library(desktop):
    """The Flatpak Steam's library of a fake home, below its data folder."""
    return os.path.join(desktop.home, ".var", "app", "com.valvesoftware.Steam", "SteamLibrary")


def mod_folder(library, workshop_id):
    """A Workshop mod's folder of DayZ in a Steam library."""
    return os.path.join(library, "steamapps", "workshop", "content", "221100", str(workshop_id))


class FakeProcess:
    """A copy of sleep under another name, as the process list shows it."""

    def __init__(self, name):
        self.dir = tempfile.mkdtemp(prefix="tarnwick-fake-proc.")
        path = os.path.join(self.dir, name)
        shutil.copy("/bin/sleep", path)
        self.proc = subprocess.Popen([path, "300"])
        # The name changes at exec, a moment after the fork.
        wait_until(lambda: self._comm() == name[:15], 5, f"the process name {name}")

    def _comm(self):
        try:
            with open(f"/proc/{self.proc.pid}/comm") as f:
                return f.read().strip()
        except OSError:
            return None

    @property
    def pid(self):
        return self.proc.pid

    def end(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


# What WebKitWebDriver needs to start the window (run-app is a bash script).
WINDOW_PROGRAMS = ("WebKitWebDriver", "bash")


def link_window_programs(folder):
    """Links the programs the window's start needs into `folder`, so that a
    test's PATH can be that folder alone: its own fakes, nothing of the
    machine's."""
    for name in WINDOW_PROGRAMS:
        found = shutil.which(name)
        if found is None:
            raise RuntimeError(f"{name} isn't installed")
        os.symlink(found, os.path.join(folder, name))


def unused_pid():
    """A process id that names no process here, as the Flatpak sandbox's own
    ids don't."""
    pid = 999_999
    while os.path.exists(f"/proc/{pid}"):
        pid -= 1
    return pid


# `flatpak run APP ARGS...` runs the app's entry point with ARGS. Public
# threads of Linux DayZ launchers report `flatpak run com.valvesoftware.Steam
# -applaunch 221100 ...` starting DayZ through a running Flatpak Steam; others
# report a second client opening when Steam is started again from the desktop
# icon or the tray (flathub/com.valvesoftware.Steam #1298, #1300).
# flathub/com.valvesoftware.Steam #641 shows the command working and the
# maintainers advising against `--command=steam`, not the hand-off to a
# running client. None of it can be checked here: the stand-in records the
# call and returns; it starts nothing, so a test shows the call Tarnwick
# makes, not what the Flatpak Steam does with it.
FAKE_FLATPAK = """#!{python}
import json, os, sys
with open({record!r}, "a") as f:
    f.write(json.dumps({{"args": sys.argv[1:], "cwd": os.getcwd()}}) + "\\n")
"""


class FakeFlatpak:
    """A `flatpak` program in `folder` (put that folder on the app's PATH);
    `calls()` are its recorded calls, {"args", "cwd"} each, `wait_calls(n)`
    waits for them."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "flatpak")
        self.record = os.path.join(folder, "flatpak-calls.jsonl")
        with open(self.path, "w") as f:
            f.write(FAKE_FLATPAK.format(python=sys.executable, record=self.record))
        os.chmod(self.path, 0o755)

    def calls(self):
        try:
            with open(self.record) as f:  # a line still being written has no line feed yet
                return [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def wait_calls(self, count, timeout=10):
        return wait_until(lambda: len(self.calls()) >= count and self.calls(), timeout,
                          f"{count} call(s) of flatpak")


# A stand-in for the Steam helper: it records that it was started and ends,
# so a job that did start it fails at once.
HELPER_STAND_IN = """#!{python}
import os
with open({record!r}, "a") as f:
    f.write(str(os.getpid()) + "\\n")
"""


class HelperStandIn:
    """A copy of the program in a folder of its own (`program`, for
    Desktop.app), beside a stand-in for tarnwick-steam, which the program
    starts from its own folder: `starts()` says how often a Steam job started
    the helper."""

    def __init__(self, folder):
        self.dir = os.path.join(folder, "tarnwick-with-helper-stand-in")
        os.makedirs(self.dir)
        self.program = os.path.join(self.dir, "tarnwick")
        shutil.copy2(APP, self.program)
        self.record = os.path.join(self.dir, "helper-starts")
        helper = os.path.join(self.dir, "tarnwick-steam")
        with open(helper, "w") as f:
            f.write(HELPER_STAND_IN.format(python=sys.executable, record=self.record))
        os.chmod(helper, 0o755)

    def starts(self):
        try:
            with open(self.record) as f:
                return len(f.readlines())
        except FileNotFoundError:
            return 0


def mod_link_name(workshop_id):
    """The name of a mod's link in the game folder: "@" and its Workshop id in
    base 36."""
    digits = ""
    while True:
        workshop_id, digit = divmod(workshop_id, 36)
        digits = "0123456789abcdefghijklmnopqrstuvwxyz"[digit] + digits
        if workshop_id == 0:
            return "@" + digits


class FakeLauncher:
    """The fake Steam client `steam` (tools/fake_game) first on PATH for an app.

    `env()` goes into the app's environment; `starts()` are the client's
    recorded calls ({"args", "cwd", "dayz_pid", "outcome"}, and "client_pid"
    for the call that started Steam for the first time), `wait_starts(n)`
    waits for them; `games()` are the fake DayZ's records of what it took from
    its command line ({"name", "mods", "password", "connect", "missingMods",
    ...}), `wait_games(n)` waits for them; `finish_update()` ends the update
    of Steam's first start, after which its client records itself as
    running; `end()` ends every fake DayZ and client it started that still
    runs. `script` is the fake DayZ's script (tools/fake_game/README.md), None
    for its default (the log's head, then 30 s of running); `split` makes the
    client split arguments at spaces.
    """

    def __init__(self, desktop, script=None, split=False):
        self.dir = tempfile.mkdtemp(prefix="tarnwick-launcher.", dir=desktop.home)
        self.log = os.path.join(self.dir, "steam.log")
        self.record = os.path.join(self.dir, "dayz.log")
        self.updated = os.path.join(self.dir, "steam-updated")
        self.split = split
        self.script = None
        if script is not None:
            self.script = os.path.join(self.dir, "dayz-script.json")
            with open(self.script, "w") as f:
                json.dump(script, f)

    def env(self):
        env = {"PATH": FAKE_GAME + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
               "TARNWICK_FAKE_STEAM_LOG": self.log, "TARNWICK_FAKE_DAYZ_RECORD": self.record,
               "TARNWICK_FAKE_STEAM_UPDATED": self.updated}
        if self.script:
            env["TARNWICK_FAKE_DAYZ_SCRIPT"] = self.script
        if self.split:
            env["TARNWICK_FAKE_STEAM_SPLIT"] = "1"
        return env

    @staticmethod
    def _records(path):
        try:
            with open(path) as f:  # a line still being written has no line feed yet
                return [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
        except FileNotFoundError:
            return []

    def starts(self):
        return self._records(self.log)

    def wait_starts(self, count=1, timeout=10):
        return wait_until(lambda: len(self.starts()) >= count and self.starts(), timeout,
                          f"{count} start(s) of the fake launcher")

    def games(self):
        return self._records(self.record)

    def wait_games(self, count=1, timeout=10):
        return wait_until(lambda: len(self.games()) >= count and self.games(), timeout,
                          f"{count} fake DayZ start(s)")

    def finish_update(self):
        with open(self.updated, "w"):
            pass

    def end(self):
        for start in self.starts():
            for key, name in (("dayz_pid", "DayZ_x64.exe"), ("client_pid", "steam")):
                pid = start.get(key)
                if not pid:
                    continue
                try:
                    with open(f"/proc/{pid}/comm") as f:
                        if f.read().strip() != name:
                            continue
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
