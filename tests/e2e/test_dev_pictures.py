"""Owner pictures come from the backend the program was started with, so a
run against the dev backend asks nothing of the production address."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import Desktop, DevServer, wait_until  # noqa: E402

# Every picture the page shows, with whether it has loaded.
PICTURES = """return Array.from(document.images, i => ({src: i.currentSrc || i.src,
    loaded: i.complete && i.naturalWidth > 0}));"""


class DevPicturesTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.backend = DevServer("--servers", "60")
        self.addCleanup(self.backend.close)

    def test_featured_logos_load_from_the_dev_backend(self):
        base = self.backend.base("pictures")
        self.desktop.seed_prefs({"welcomed": True})
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        self.assertEqual(app.execute("return document.documentElement.dataset.pictures"), base)

        def owner_pictures():
            shown = [p for p in app.execute(PICTURES) if "/v1/profiles/img/" in p["src"]]
            return shown if shown and all(p["loaded"] for p in shown) else None

        shown = wait_until(owner_pictures, 20, "the owner pictures to load")
        for picture in shown:
            self.assertTrue(picture["src"].startswith(base + "/v1/profiles/img/"), picture["src"])
        # Nothing else is asked of any other host either.
        for picture in app.execute(PICTURES):
            self.assertFalse(picture["src"].startswith(("http:", "https:")) and not picture["src"].startswith(base),
                             picture["src"])
        asked = {r["path"] for r in self.backend.requests("pictures") if r["path"].startswith("/v1/profiles/img/")}
        self.assertEqual(asked, {p["src"][len(base):] for p in shown})
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
