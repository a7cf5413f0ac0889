"""Play as a player with the Flathub Steam has it: no `steam` command, Steam's
files below ~/.var/app/com.valvesoftware.Steam, and a registry.vdf whose pid
counts in the sandbox's own PID namespace. The game starts through `flatpak
run com.valvesoftware.Steam`, here a stand-in that records the call and
returns: the test shows the call Tarnwick makes, not what the Flatpak Steam
does with it. Without any Steam to call, Play says which command is missing
before anything is linked. (test_join_flatpak_window.py plays a damaged mod
through that Steam in the window.)

The app's PATH holds only the test's own fakes and the programs the window
needs to start, so no `steam` or `flatpak` of the machine's is found."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import (CommandError, Desktop, FakeFlatpak, FakeProcess, link_window_programs,  # noqa: E402
                          make_fake_home, unused_pid)
from tarnwick_e2e import mod_link_name as link  # noqa: E402

INSTALLED = 1559212036  # Community Framework, installed by the fake home
OUTDATED = 1564026768   # Code Lock, installed with a newer version known to Steam
MISSING = 3000000001
KEY, IP, GAME_PORT, QUERY_PORT = "203.0.113.7:27016", "203.0.113.7", 2302, 27016
FLATPAK_DATA = os.path.join(".var", "app", "com.valvesoftware.Steam")

NO_STEAM_COMMAND = ("Tarnwick can't find the steam command to start DayZ with. Install Steam from your "
                    "distribution's packages (or make sure steam is on your PATH), then press Play again.")
FLATPAK_NO_DOWNLOAD = ("Tarnwick can't download mods through the Flatpak Steam. Subscribe to them on their "
                       "Workshop pages in the Flatpak Steam, then try again, or install DayZ in the library "
                       "of the Steam from your distribution's packages.")

class JoinFlatpakTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        # The Steam client as the host sees it: a process of this user called steam.
        self.steam = FakeProcess("steam")
        self.addCleanup(self.steam.end)
        self.fakes = tempfile.mkdtemp(prefix="tarnwick-fakes.", dir=self.desktop.home)
        self.tools = tempfile.mkdtemp(prefix="tarnwick-tools.", dir=self.desktop.home)
        link_window_programs(self.tools)

    def app(self):
        return self.desktop.app(env={"PATH": self.fakes + os.pathsep + self.tools})

    def request(self, mods):
        return {"key": KEY, "ip": IP, "gamePort": GAME_PORT, "queryPort": QUERY_PORT, "mods": mods,
                "names": [], "password": None,
                "options": {"profile": None, "window": False, "noPause": False, "extra": ""}}

    def test_play_through_the_flatpak_steam_reaches_flatpak_run_and_links_resolve_inside(self):
        sandbox_pid = unused_pid()
        library = make_fake_home(self.desktop, "--flatpak", "--steam-pid", str(sandbox_pid), "--active-user", "7",
                                 "--player-name", "Sam")
        data = os.path.join(self.desktop.home, FLATPAK_DATA)
        self.assertEqual(library, os.path.join(data, "SteamLibrary"))
        self.assertFalse(os.path.exists(os.path.join(self.desktop.home, ".steam")))
        dayz = os.path.join(library, "steamapps", "common", "DayZ")
        content = os.path.join(library, "steamapps", "workshop", "content", "221100")
        flatpak = FakeFlatpak(self.fakes)
        app = self.app()

        local = app.call("local_game")
        self.assertEqual((local["dayzPath"], local["steamRunning"], local["steamSignedIn"]), (dayz, True, True))

        # The page asks for the server's mods before every start: mods that are
        # all installed and current need no Steam job, anything else can't be
        # had through this Steam, and the player is told what to do instead.
        self.assertEqual(app.call("join_download", {"mods": [[INSTALLED]]}),
                         {"ok": True, "cancelled": False, "failed": [], "dryRun": []})
        for wanted in ([INSTALLED, MISSING], [OUTDATED]):
            with self.assertRaises(CommandError) as err:
                app.call("join_download", {"mods": [[m] for m in wanted]})
            self.assertEqual(err.exception.text, FLATPAK_NO_DOWNLOAD)

        launch = app.call("join_launch", {"req": self.request([INSTALLED])})
        mod = f"-mod=!tarnwick\\{link(INSTALLED)}"
        connect = f"-connect={IP}:{GAME_PORT}:{QUERY_PORT}"
        self.assertEqual(launch, {"started": True, "dryRun": False, "usesLinks": True,
                                  "command": "flatpak run com.valvesoftware.Steam -applaunch 221100 -nolauncher "
                                             f"-name=Sam '{mod}' {connect}"})
        game_args = ["-applaunch", "221100", "-nolauncher", "-name=Sam", mod, connect]
        call = flatpak.wait_calls(1)[0]
        self.assertEqual(call["args"], ["run", "com.valvesoftware.Steam", *game_args])
        self.assertEqual(len(flatpak.calls()), 1)

        # The link resolves here, and relative to the library: moved away
        # whole, the data folder's tree still leads to the mod from its new
        # path, where nothing is left at the host's path a link could hold.
        # (The sandbox doesn't move it: there it is both the home and at its
        # host path; this only shows the link holds through the library.)
        at = os.path.join(dayz, "!tarnwick", link(INSTALLED))
        self.assertEqual(os.path.realpath(at), os.path.realpath(os.path.join(content, str(INSTALLED))))
        self.assertFalse(os.path.isabs(os.readlink(at)))
        sandbox_home = os.path.join(self.desktop.home, "as-the-sandbox-sees-it")
        os.rename(data, sandbox_home)
        inside = os.path.join(sandbox_home, "SteamLibrary", "steamapps")
        self.assertEqual(os.path.realpath(os.path.join(inside, "common", "DayZ", "!tarnwick", link(INSTALLED))),
                         os.path.realpath(os.path.join(inside, "workshop", "content", "221100", str(INSTALLED))))

    def test_without_steam_or_a_flatpak_steam_play_names_the_steam_command_and_links_nothing(self):
        library = make_fake_home(self.desktop, "--steam-pid", str(self.steam.pid), "--active-user", "7",
                                 "--player-name", "Sam")
        links = os.path.join(library, "steamapps", "common", "DayZ", "!tarnwick")
        # A link a start would tidy away, and the Flatpak Steam's files without
        # the flatpak command: no Steam to call either way.
        os.makedirs(links)
        os.symlink(os.path.join(library, "steamapps", "workshop", "content", "221100", str(INSTALLED)),
                   os.path.join(links, "@old"))
        os.makedirs(os.path.join(self.desktop.home, FLATPAK_DATA, ".local", "share", "Steam", "steamapps"))
        app = self.app()
        self.assertIs(app.call("local_game")["steamRunning"], True)
        with self.assertRaises(CommandError) as err:
            app.call("join_launch", {"req": self.request([INSTALLED])})
        self.assertEqual(err.exception.text, NO_STEAM_COMMAND)
        self.assertEqual(os.listdir(links), ["@old"])
        self.assertFalse(os.path.exists(os.path.join(self.fakes, "flatpak-calls.jsonl")))


if __name__ == "__main__":
    unittest.main()
