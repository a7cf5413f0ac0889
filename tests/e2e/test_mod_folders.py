"""Mod folders, Workshop pages and starting Steam, as the window calls them:
Steam is started through its own command with its main-window link, links
that nobody handles answer the player's text, and a mod folder is shown only
from inside a library's Workshop folder. (What a file manager or browser
then does is the desktop's; the folder rules have native tables.)"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import CommandError, Desktop, FakeLauncher, make_fake_home  # noqa: E402

CF = 1559212036  # installed by the fake home


def handled(scheme):
    """Whether the desktop has a program for links of this scheme."""
    out = subprocess.run(["gio", "mime", f"x-scheme-handler/{scheme}"], capture_output=True, text=True)
    return out.returncode == 0 and "No default" not in out.stdout and out.stdout.strip() != ""


class ModFoldersTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.library = make_fake_home(self.desktop)
        self.content = os.path.join(self.library, "steamapps", "workshop", "content", "221100")

    def refused(self, app, cmd, args):
        with self.assertRaises(CommandError) as err:
            app.call(cmd, args)
        return err.exception.text

    def test_steam_starts_with_its_main_window_link(self):
        launcher = FakeLauncher(self.desktop)
        app = self.desktop.app(env=launcher.env())
        self.assertIsNone(app.call("start_steam"))
        self.assertEqual(launcher.wait_starts(1)[0]["args"], ["steam://open/main"])
        self.assertIsNone(launcher.starts()[0]["dayz_pid"])
        # Without a steam program the player is told which command is
        # missing; one that the system can't run is a start that failed.
        tools = os.path.join(self.desktop.home, "tools")
        os.makedirs(tools)
        bare = self.desktop.app(env={"PATH": tools + os.pathsep + "/usr/bin:/bin"})
        if not any(os.access(os.path.join(d, "steam"), os.X_OK) for d in ("/usr/bin", "/bin")):
            self.assertEqual(self.refused(bare, "start_steam", {}),
                             "Tarnwick can't find the steam command to start Steam with. Install Steam from your "
                             "distribution's packages (or make sure steam is on your PATH), then press Start Steam again.")
        broken = os.path.join(tools, "steam")
        with open(broken, "w") as f:
            f.write("#!/nonexistent/interpreter\n")
        os.chmod(broken, 0o755)
        self.assertEqual(self.refused(bare, "start_steam", {}),
                         "Couldn't start Steam. Open it from your applications menu.")

    def test_workshop_links_and_mod_folders_refuse_what_they_must(self):
        app = self.desktop.app()
        self.assertEqual(self.refused(app, "open_workshop", {"id": 0, "web": False}), "not a Workshop mod")
        if not handled("steam"):
            self.assertEqual(self.refused(app, "open_workshop", {"id": CF, "web": False}),
                             "Steam couldn't open the Workshop page.")
            self.assertEqual(self.refused(app, "open_workshop_home", {"web": False}),
                             "Steam couldn't open the Workshop page.")
        self.assertEqual(self.refused(app, "mods_show_folder", {"id": 0}), "That isn't a Workshop mod.")
        self.assertEqual(self.refused(app, "mods_show_folder", {"id": 99}),
                         "This mod's folder isn't on disk. Try Check & repair.")
        # A mod folder that is a link to somewhere else is never shown.
        outside = os.path.join(self.desktop.home, "elsewhere")
        os.makedirs(outside)
        os.symlink(outside, os.path.join(self.content, "77"))
        self.assertEqual(self.refused(app, "mods_show_folder", {"id": 77}),
                         "Tarnwick only opens mod folders inside Steam's Workshop folder.")
        # Only a plain https address goes to the browser; a text that reads as an option never does.
        answer = app.execute_async(
            """const done = arguments[0];
            window.webkit.messageHandlers.tarnwick.postMessage({cmd: 'open_link', args: {url: '-x'}})
              .then(() => done('opened'), (e) => done(String(e && e.message !== undefined ? e.message : e)));""")
        self.assertEqual(answer, "not a web link")


if __name__ == "__main__":
    unittest.main()
