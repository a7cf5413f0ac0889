"""Owner accounts in the real window against the dev backend: signing in
through the browser and the sign-in link a second start hands over, claiming
servers on the Promote page until the backend's clock owns them, releasing
one and signing out."""

import json
import os
import re
import stat
import subprocess
import sys
import textwrap
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness"))
from tarnwick_e2e import APP, HANG, CommandError, Desktop, DevServer, wait_for_value, wait_until  # noqa: E402


def fake_browser(desktop):
    """A browser that follows the login page's redirect itself and hands the
    sign-in link to a second start of the program, as a desktop would. It is
    the default handler of web links and the first `fake-browser` on PATH."""
    folder = os.path.join(desktop.home, "fake-bin")
    os.makedirs(folder)
    record = os.path.join(desktop.home, "browser-opened")
    links = os.path.join(desktop.home, "browser-links")
    script = os.path.join(folder, "fake-browser")
    with open(script, "w") as f:
        f.write(textwrap.dedent(f"""\
            #!/usr/bin/env python3
            import http.client, subprocess, sys, urllib.parse
            url = sys.argv[1]
            with open({record!r}, "a") as out:
                out.write(url + "\\n")
            parts = urllib.parse.urlsplit(url)
            conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout={HANG})
            conn.request("GET", parts.path + "?" + parts.query)
            answer = conn.getresponse()
            link = answer.getheader("Location")
            if answer.status == 302 and link:
                with open({links!r}, "a") as out:
                    out.write(link + "\\n")
                subprocess.run([{APP!r}, link], timeout={HANG})
            """))
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    applications = os.path.join(desktop.home, ".local", "share", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "fake-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Fake browser\nExec=fake-browser %u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    config = os.path.join(desktop.home, ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                "x-scheme-handler/https=fake-browser.desktop\n")
    return folder, record, links


class OwnerTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.backend = DevServer("--servers", "60")

    def tearDown(self):
        self.desktop.close()
        self.backend.close()

    def wait_for(self, app, selector, text=None, timeout=15):
        def found():
            return any(text is None or text in got for got in app.texts(selector))
        wait_until(found, timeout, f"{selector} {text or ''}".strip())

    def advance_owner_clock(self, seconds):
        req = urllib.request.Request(self.backend.url + "/_control/owner/clock", method="POST",
                                     data=json.dumps({"advance": seconds}).encode())
        urllib.request.urlopen(req, timeout=HANG).read()

    def test_sign_in_claim_two_release_one_and_sign_out(self):
        base = self.backend.base("owner")
        folder, record, links = fake_browser(self.desktop)
        self.desktop.seed_prefs({"welcomed": True})
        env = {"TARNWICK_BACKEND_URL": base, "PATH": folder + os.pathsep + os.environ["PATH"]}
        app = self.desktop.app(env=env)
        app.record_events()
        self.assertIs(app.call("owner_signed_in"), False)
        with self.assertRaises(CommandError) as err:
            app.call("owner_me", {"base": None})
        self.assertEqual(err.exception.text, "signed-out")

        # Sign in from the Promote page: the browser opens the login page, whose
        # link comes back through a second start.
        app.click_text(".side .pm-own", "Promote your server")
        app.click_text("button", "Sign in with Steam")
        self.assertIsNone(app.wait_event("owner-signed-in", 30))
        self.assertIs(app.call("owner_signed_in"), True)
        with open(record) as f:
            opened = f.read().splitlines()
        self.assertEqual(len(opened), 1)
        self.assertRegex(opened[0], "^" + re.escape(base) + r"/v1/owner/login\?app=[0-9a-f]{32}$")
        self.assertEqual(len(app.events("owner-signed-in")), 1)

        # Pick two listed servers and get the code.
        self.wait_for(app, ".pm-q input")
        self.assertTrue(app.set_value(".pm-q input", "192.0.2."))
        self.wait_for(app, ".pm-row")
        names = app.execute("""const rows = [...document.querySelectorAll('.pm-row')].slice(0, 2);
            rows.forEach(r => r.querySelector('input').click());
            return rows.map(r => r.querySelector('.pm-rn').textContent);""")
        self.wait_for(app, ".pm-count", "2 picked")
        app.click_text("button", "Get the code")
        self.wait_for(app, ".pm-status", "0 of 2 claimed")
        claim = [r for r in self.backend.requests("owner") if r["path"] == "/v1/owner/claim"]
        self.assertEqual(len(claim), 1)
        keys = json.loads(claim[0]["body"])["servers"]
        self.assertEqual(len(keys), 2)

        # The backend's clock claims them; Check now shows it.
        self.advance_owner_clock(30)
        app.click_text("button", "Check now")
        self.wait_for(app, ".pm-status", "All 2 servers are yours")
        app.click_text("button", "Open your servers")
        wait_for_value(lambda: app.texts(".pm-tbl tbody .pm-name"), names, 15, "the claimed servers in the table")

        # Release one through the command; the owner state no longer lists it.
        state = json.loads(app.call("owner_unclaim", {"base": None, "key": keys[1]}))
        self.assertEqual([s["key"] for s in state["servers"]], keys[:1])
        with self.assertRaises(CommandError) as err:
            app.call("owner_unclaim", {"base": None, "key": "192.0.2.1"})
        self.assertEqual(err.exception.text, "Not a server address")

        # Sign out from the page: the backend hears of it and the token is gone.
        app.click_text(".pm-who .linkbtn", "Sign out")
        self.wait_for(app, "button", "Sign in with Steam")
        wait_until(lambda: app.call("owner_signed_in") is False, 10, "the sign-out")
        logout = [r for r in self.backend.requests("owner") if r["path"] == "/v1/owner/logout"]
        self.assertEqual(len(logout), 1)
        token = logout[0]["headers"]["authorization"].split(" ", 1)[1]
        self.assertRegex(token, "^[0-9a-f]{64}$")

        # A page that logs the link itself still leaves no token in the log.
        app.call("dev_log", {"level": "info", "msg": f"got tarnwick://signed-in/{token}?app=x"})
        with open(os.path.join(self.desktop.app_folder, "tarnwick.log")) as f:
            log = f.read()
        self.assertIn("got tarnwick://signed-in/[hidden]", log)
        self.assertNotIn(token, log)
        self.assertNotIn(token, app.stderr())

        # The same link once more: its nonce is used up, so nothing is stored
        # and no event comes. (A join link after it shows both were handled.)
        with open(links) as f:
            link = f.read().split()[0]
        self.assertEqual(self.desktop.ended(self.desktop.start([link])), 0)
        self.assertEqual(self.desktop.ended(self.desktop.start(["tarnwick://join/192.0.2.9:2302"])), 0)
        app.wait_event("join-link", 15)
        self.assertEqual(len(app.events("owner-signed-in")), 1)
        self.assertIs(app.call("owner_signed_in"), False)
        self.assertEqual(app.close(), 0)

    def test_a_link_for_another_sign_in_is_ignored(self):
        base = self.backend.base("stray")
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        app.record_events()
        second = self.desktop.start(["tarnwick://signed-in/" + "ab" * 32 + "?app=00112233445566778899aabbccddeeff"])
        self.assertEqual(self.desktop.ended(second), 0)
        # The second start was handled (the window came forward); nothing was stored.
        second = self.desktop.start(["tarnwick://join/192.0.2.9:2302"])
        self.assertEqual(self.desktop.ended(second), 0)
        app.wait_event("join-link", 15)
        self.assertEqual(app.events("owner-signed-in"), [])
        self.assertIs(app.call("owner_signed_in"), False)

    def test_owner_calls_refuse_the_token_over_plain_http_to_another_machine(self):
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": "http://192.0.2.1:9"})
        subprocess.run(["secret-tool", "store", "--label=test", "xdg:schema", "com.tarnwick.launcher.Credential",
                        "target", "Tarnwick/owner"], input="cd" * 32, text=True, check=True, env=self.desktop.env())
        self.assertIs(app.call("owner_signed_in"), True)
        with self.assertRaises(CommandError) as err:
            app.call("owner_me", {"base": None})
        self.assertEqual(err.exception.text, "unreachable (Insecure Address)")
        # Signing out still works here, and the token stays nowhere.
        self.assertIsNone(app.call("owner_sign_out", {"base": None}))
        self.assertIs(app.call("owner_signed_in"), False)


if __name__ == "__main__":
    unittest.main()
