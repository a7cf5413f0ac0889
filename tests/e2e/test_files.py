"""What a run that was killed mid-write leaves in the program's folders is
gone after the next start."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import Desktop, wait_until  # noqa: E402

# Above the largest process id Linux hands out: a writer that no longer runs.
DEAD_WRITER = 4194305


class FilesTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def test_temporary_files_of_a_killed_run_are_removed_at_start(self):
        app_folder = self.desktop.app_folder
        cache = os.path.join(app_folder, "cache")
        os.makedirs(cache)
        stale = [os.path.join(cache, f"snapshot.json.tmp-{DEAD_WRITER}-0"),
                 os.path.join(cache, f"mods.json.etag.tmp-{DEAD_WRITER}-1"),
                 os.path.join(app_folder, f"counts.json.tmp-{DEAD_WRITER}-2")]
        # Files the sweep must leave: a name of another program's making, and
        # an ordinary file beside them. (Not a list document: an
        # unreadable one is dropped by the page itself, sooner or later.)
        kept = [os.path.join(cache, "notes.tmp-1"), os.path.join(cache, "keep.json")]
        for path in stale + kept:
            with open(path, "w") as f:
                f.write("[" + " " * 100_000)
        app = self.desktop.app()
        wait_until(lambda: not any(os.path.exists(p) for p in stale), 10, "the stale temporary files to go")
        for path in kept:
            self.assertTrue(os.path.exists(path), path)
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
