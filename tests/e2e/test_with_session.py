"""tests/e2e/with-session runs its command on a session bus and keyring of
its own, and ends only the keyring it started: never the one of whoever ran
it, even when that caller's environment already says it is in a session."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_SESSION = os.path.join(HERE, "with-session")
SECRETS = "org.freedesktop.secrets"
HANG = 120

# What the command inside reports: its bus, and who holds the Secret Service there.
REPORT = ("echo \"$DBUS_SESSION_BUS_ADDRESS\"; "
          "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
          f"--method org.freedesktop.DBus.GetConnectionUnixProcessID {SECRETS}")


def running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A child of this test that has ended but isn't reaped yet doesn't count.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] != "Z"


def secrets_owner(env):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", SECRETS],
                         env=env, capture_output=True, text=True, timeout=HANG)
    return int(out.stdout.strip().strip("(),").split()[1]) if out.returncode == 0 else None


class WithSessionTest(unittest.TestCase):
    def setUp(self):
        # The user's desktop as the script may find it: a session bus with the
        # user's own keyring on it, both this test's (never the real ones).
        self.folder = tempfile.mkdtemp(prefix="tarnwick-user-session.")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        home = os.path.join(self.folder, "home")
        os.mkdir(home)
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": self.folder,
                "XDG_DATA_HOME": os.path.join(home, "data")}
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                                     f"--address=unix:dir={self.folder}"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=base)
        self.addCleanup(self._end, self.bus)
        address = self.bus.stdout.readline().strip()
        self.assertTrue(address, "the user's session bus did not start")
        self.user_env = {**base, "DBUS_SESSION_BUS_ADDRESS": address}
        self.user_keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.user_env)
        self.addCleanup(self._end, self.user_keyring)
        self.user_keyring.stdin.write(b"\n")
        self.user_keyring.stdin.close()
        subprocess.run(["gdbus", "wait", "--session", "--timeout", str(HANG), SECRETS],
                       env=self.user_env, check=True, timeout=HANG + 10)
        self.assertEqual(secrets_owner(self.user_env), self.user_keyring.pid)

    @staticmethod
    def _end(process):
        if process.poll() is None:
            process.terminate()
            process.wait()
        if process.stdout:
            process.stdout.close()

    def run_inside(self, env, command):
        return subprocess.run([WITH_SESSION, "sh", "-c", command], env=env, capture_output=True, text=True,
                              timeout=HANG)

    def check_own_session(self, env):
        done = self.run_inside(env, REPORT)
        self.assertEqual(done.returncode, 0, done.stderr)
        bus, owner = done.stdout.splitlines()
        keyring = int(owner.strip("(),").split()[1])
        self.assertNotEqual(bus, self.user_env["DBUS_SESSION_BUS_ADDRESS"])
        self.assertNotEqual(keyring, self.user_keyring.pid)
        # Its own keyring has ended by the time it returns; the user's runs on,
        # still holding the Secret Service on the user's bus.
        self.assertFalse(running(keyring), f"the session's keyring {keyring} still runs")
        self.assertTrue(running(self.user_keyring.pid), "the user's keyring was ended")
        self.assertEqual(secrets_owner(self.user_env), self.user_keyring.pid)

    def test_a_caller_in_a_session_of_its_own_keeps_its_keyring(self):
        self.check_own_session(self.user_env)

    def test_an_inherited_session_mark_does_not_pass_for_one(self):
        # A shell that exported the mark, or an outer run of the script whose
        # command starts it again.
        for mark in ["1", str(os.getpid()), str(os.getppid())]:
            with self.subTest(mark=mark):
                self.check_own_session({**self.user_env, "TARNWICK_IN_SESSION": mark})

    def test_the_commands_status_stands(self):
        self.assertEqual(self.run_inside(self.user_env, "exit 3").returncode, 3)


if __name__ == "__main__":
    unittest.main()
