"""Self-update in the real window: a release signed with the test's own key
pair is found 20 s after start, downloaded and verified, offered by the
banner, and "Restart to update" replaces the program in a folder of the
test's own and starts the new one. A start sweeps what an install killed
half-way left in the program folder, but never the release a running program
started from, until that program has ended.

The program under test is tarnwick-testkey: the application built with a key
pair made at build time (build/update-testkey), since no setting can change
the key of a normal build."""

import base64
import fcntl
import io
import os
import shutil
import subprocess
import sys
import tarfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "harness"))
from tarnwick_e2e import APP, BUILD, HANG, Desktop, DevServer, wait_until  # noqa: E402

TESTKEY_APP = os.path.join(BUILD, "bin", "tarnwick-testkey")
HELPER = os.path.join(BUILD, "bin", "tarnwick-steam")
STEAMWORKS = os.path.join(BUILD, "bin", "libsteam_api.so")
SIGNER = os.path.join(BUILD, "bin", "tarnwick-release-sign")
SECRET_KEY = os.path.join(BUILD, "update-testkey", "secret.key")
NEW_VERSION = "0.1.65"

# The new release's main program notes how it was started, then ends.
NEW_MAIN = b"""#!/bin/sh
printf '%s\\n' "$@" > "$(dirname "$0")/started"
"""
NEW_HELPER = b"tarnwick-steam of the new release\n"
NEW_STEAMWORKS = b"libsteam_api.so of the new release\n"


def release_archive():
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data, mode in (("tarnwick", NEW_MAIN, 0o755), ("tarnwick-steam", NEW_HELPER, 0o755),
                                 ("libsteam_api.so", NEW_STEAMWORKS, 0o644)):
            info = tarfile.TarInfo(name)
            info.size, info.mode = len(data), mode
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def make_release(install, name):
    """A release folder of the real program, its helper and the Steamworks library."""
    folder = os.path.join(install, ".tarnwick-releases", name)
    os.makedirs(folder)
    for source, file in ((APP, "tarnwick"), (HELPER, "tarnwick-steam"), (STEAMWORKS, "libsteam_api.so")):
        shutil.copy2(source, os.path.join(folder, file))
    return folder


def switch_to(install, name):
    """What an install's last step does: a new link renamed over "current"."""
    releases = os.path.join(install, ".tarnwick-releases")
    os.symlink(name, os.path.join(releases, ".link-test"))
    os.replace(os.path.join(releases, ".link-test"), os.path.join(releases, "current"))


def start_and_wait_for_its_sweep(install, start):
    """Runs `start()` (a start of the program) and answers what it answers
    once that start has swept the program folder: it has taken away an
    unpacking folder of an earlier version, and then let go of the releases
    folder, which it holds alone while it sweeps."""
    left = os.path.join(install, ".tarnwick-update-Zx81Qa")
    os.makedirs(left)
    started = start()
    wait_until(lambda: not os.path.exists(left), HANG, "the start to sweep")
    releases = os.open(os.path.join(install, ".tarnwick-releases"), os.O_RDONLY | os.O_DIRECTORY)

    def sweep_done():
        try:
            fcntl.flock(releases, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        fcntl.flock(releases, fcntl.LOCK_UN)
        return True
    try:
        wait_until(sweep_done, HANG, "the start to end its sweep")
    finally:
        os.close(releases)
    return started


class UpdateTest(unittest.TestCase):
    def setUp(self):
        for path in (TESTKEY_APP, SIGNER, SECRET_KEY, STEAMWORKS):
            if not os.path.exists(path):
                self.fail(f"{path} is missing: build with the tests on")
        self.desktop = Desktop()
        self.backend = DevServer("--servers", "40")

    def tearDown(self):
        self.desktop.close()
        self.backend.close()

    def test_a_signed_release_is_offered_and_restart_installs_and_starts_it(self):
        self.desktop.seed_prefs({"welcomed": True})
        install = os.path.join(self.desktop.home, "opt", "tarnwick")
        os.makedirs(install)
        shutil.copy2(TESTKEY_APP, os.path.join(install, "tarnwick"))
        shutil.copy2(HELPER, os.path.join(install, "tarnwick-steam"))
        shutil.copy2(STEAMWORKS, os.path.join(install, "libsteam_api.so"))
        # What an earlier version's install left when it was killed.
        left = os.path.join(install, ".tarnwick-update-Zx81Qa")
        os.makedirs(left)
        for i in range(233):
            with open(os.path.join(left, f"file{i}"), "w") as f:
                f.write("x")

        payload = release_archive()
        payload_file = os.path.join(self.desktop.home, "release.tar")
        with open(payload_file, "wb") as f:
            f.write(payload)
        signature = subprocess.run([SIGNER, "sign", SECRET_KEY, payload_file], capture_output=True, text=True,
                                   check=True).stdout.strip()
        base = self.backend.base("release")
        self.backend.rules("release", [
            {"path": "/v1/update/latest.json", "respond": {"json": {
                "version": NEW_VERSION, "notes": "Fixes.", "pub_date": "2026-12-01T10:00:00Z",
                "platforms": {"linux-x86_64": {"url": base + "/v1/update/files/release.tar",
                                               "signature": signature}}}}},
            {"path": "/v1/update/files/release.tar",
             "respond": {"base64": base64.b64encode(payload).decode()}},
        ])

        app = self.desktop.app(program=os.path.join(install, "tarnwick"), env={
            "TARNWICK_BACKEND_URL": base,
            "TARNWICK_UPDATE_URL": base + "/v1/update/latest.json",
        })
        app.record_events()
        self.assertIsNone(app.call("update_ready"))
        # The first check comes 20 s after start.
        self.assertEqual(app.wait_event("update", timeout=60), NEW_VERSION)
        self.assertFalse(os.path.exists(left), "the start sweeps an interrupted install's folder")
        self.assertEqual(app.call("update_ready"), NEW_VERSION)
        banner = wait_until(lambda: app.execute(
            "const b = document.querySelector('.upd[role=status]'); return b && b.textContent"), 10, "the banner")
        self.assertEqual(banner, f"Tarnwick {NEW_VERSION} is readyRestart to update")
        with open(os.path.join(self.desktop.app_folder, "tarnwick.log")) as f:
            self.assertIn(f"info  update {NEW_VERSION} downloaded", f.read())
        asked = [r["path"] for r in self.backend.requests("release")]
        self.assertEqual(asked.count("/v1/update/latest.json"), 1)
        self.assertEqual(asked.count("/v1/update/files/release.tar"), 1)

        # Pressed from the keyboard; the answer never comes, as the program ends.
        # On a busy machine it may end before the driver has answered even
        # this call: the exit code and the new program tell what happened.
        try:
            app.execute("""setTimeout(() => document.querySelector('.upd-go').dispatchEvent(
                new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})), 50); return true;""")
        except (RuntimeError, OSError):
            pass
        self.assertEqual(app.exit_code(timeout=20), 0)
        started = os.path.join(install, "started")
        wait_until(lambda: os.path.exists(started), 10, "the new program to start")
        with open(started) as f:
            self.assertIn("--automation", f.read().splitlines())
        with open(os.path.join(install, "tarnwick"), "rb") as f:
            self.assertEqual(f.read(), NEW_MAIN)
        with open(os.path.join(install, "tarnwick-steam"), "rb") as f:
            self.assertEqual(f.read(), NEW_HELPER)
        # The program files are links through the release in use.
        self.assertEqual(sorted(os.listdir(install)),
                         [".tarnwick-releases", "libsteam_api.so", "started", "tarnwick", "tarnwick-steam"])
        for name in ("tarnwick", "tarnwick-steam", "libsteam_api.so"):
            self.assertEqual(os.readlink(os.path.join(install, name)), f".tarnwick-releases/current/{name}")
        # The helper loads the library from beside its own real file.
        helper_folder = os.path.dirname(os.path.realpath(os.path.join(install, "tarnwick-steam")))
        with open(os.path.join(helper_folder, "libsteam_api.so"), "rb") as f:
            self.assertEqual(f.read(), NEW_STEAMWORKS)

    def test_a_program_started_from_the_old_release_keeps_it_until_it_ends(self):
        install = os.path.realpath(os.path.join(self.desktop.home, "opt", "tarnwick"))
        old = make_release(install, "release-0ld001")
        switch_to(install, "release-0ld001")
        for name in ("tarnwick", "tarnwick-steam", "libsteam_api.so"):
            os.symlink(f".tarnwick-releases/current/{name}", os.path.join(install, name))
        program = os.path.join(install, "tarnwick")

        # A start the single-instance handover never sees, from the release in use.
        first = start_and_wait_for_its_sweep(install, lambda: self.desktop.app(program=program))
        [pid] = first.processes("tarnwick")
        self.assertEqual(os.readlink(f"/proc/{pid}/exe"), os.path.join(old, "tarnwick"))

        # Another program's install leaves this (the install itself has tests
        # of its own: tests/release_claim); the program it restarts sweeps.
        new = make_release(install, "release-n3w002")
        switch_to(install, "release-n3w002")
        start_and_wait_for_its_sweep(install, lambda: self.desktop.app(program=program))
        self.assertEqual(os.readlink(f"/proc/{pid}/exe"), os.path.join(old, "tarnwick"), "not deleted")
        for name in ("tarnwick", "tarnwick-steam", "libsteam_api.so"):
            self.assertTrue(os.path.isfile(os.path.join(old, name)), f"{name} beside the running program")
        self.assertEqual(first.call("update_ready"), None, "the first program still answers")

        # Once it has ended, the next start takes its release away, while
        # the restarted program still runs.
        self.assertEqual(first.close(), 0)
        start_and_wait_for_its_sweep(install, lambda: self.desktop.app(program=program))
        self.assertFalse(os.path.exists(old))
        self.assertEqual(sorted(os.listdir(os.path.join(install, ".tarnwick-releases"))),
                         ["current", "release-n3w002"])
        self.assertEqual(os.path.realpath(program), os.path.join(new, "tarnwick"))


if __name__ == "__main__":
    unittest.main()
