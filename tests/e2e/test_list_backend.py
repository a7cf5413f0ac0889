"""The list documents reach the page through the cache, and the counters are
flushed when the window closes — against the dev backend."""

import base64
import json
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "harness"))
from tarnwick_e2e import CommandError, Desktop, DevServer, wait_until  # noqa: E402


class ListBackendTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.backend = DevServer("--servers", "40")

    def tearDown(self):
        self.desktop.close()
        self.backend.close()

    def test_snapshot_is_cached_with_its_tag_and_not_fetched_again(self):
        base = self.backend.base("cache")
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        body = app.call("fetch_backend", {"which": "snapshot", "base": None})
        cache = os.path.join(self.desktop.app_folder, "cache")
        # The page may have fetched first; then this call is the unchanged one.
        if body:
            self.assertIsInstance(json.loads(body), dict)
        wait_until(lambda: os.path.exists(os.path.join(cache, "snapshot.json")), 10, "snapshot.json")
        with open(os.path.join(cache, "snapshot.json"), "rb") as f:
            self.assertEqual(app.call("read_cache", {"which": "snapshot"}), f.read())
        self.assertEqual(app.call("fetch_backend", {"which": "snapshot", "base": None}), b"")
        last = [r for r in self.backend.requests("cache") if r["path"] == "/v1/snapshot"][-1]
        self.assertIn("if-none-match", last["headers"])
        with self.assertRaises(CommandError) as err:
            app.call("read_cache", {"which": "servers"})
        self.assertEqual(err.exception.text, "unknown cache kind: servers")
        self.assertEqual(app.close(), 0)

    def test_many_byte_answers_in_flight_all_arrive_whole(self):
        base = self.backend.base("many")
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        app.call("fetch_backend", {"which": "snapshot", "base": None})
        cache = os.path.join(self.desktop.app_folder, "cache", "snapshot.json")
        wait_until(lambda: os.path.exists(cache), 10, "snapshot.json")
        with open(cache, "rb") as f:
            size = len(f.read())
        got = app.execute_async("""const [n, done] = arguments;
            const h = window.webkit.messageHandlers.tarnwick;
            Promise.all(Array.from({length: n}, () => h.postMessage({cmd: 'read_cache', args: {which: 'snapshot'}})))
              .then(rs => done(rs.map(r => (r && typeof r.t === 'string') ? new TextEncoder().encode(r.t).length : -1)),
                    e => done(String(e)));""", 300)
        self.assertEqual(got, [size] * 300)
        self.assertEqual(app.close(), 0)

    def test_byte_answers_reach_the_page_exactly_as_text_or_as_bytes(self):
        # UTF-8 crosses as a string, anything else as base64; either way the page gets the bytes.
        base = self.backend.base("bytes")
        bodies = {
            1: '{"v":3,"name":"Zürich 東京 \U0001F600","nul":"a\u0000b"}'.encode(),
            2: b'{"v":3,"raw":"\xff\xfe"}',
            3: "a\x00b \u00e9".encode(),
        }
        self.backend.rules("bytes", [
            {"path": f"/v1/delta/{tick}", "respond": {"base64": base64.b64encode(body).decode()}}
            for tick, body in bodies.items()])
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        for tick, body in bodies.items():
            self.assertEqual(app.call("fetch_delta", {"tick": tick, "base": None}), body)
        self.assertEqual(app.close(), 0)

    def test_busy_backend_answers_its_retry_time(self):
        base = self.backend.base("busy")
        self.backend.rules("busy", [{"path": "/v1/delta/*", "respond": {"status": 429, "headers": {"Retry-After": "30"}}}])
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        with self.assertRaises(CommandError) as err:
            app.call("fetch_delta", {"tick": None, "base": None})
        self.assertEqual(err.exception.text, "HTTP 429 retry-after=30")
        self.assertEqual(app.close(), 0)

    def test_closing_with_an_unanswering_backend_saves_the_counters_within_the_limit(self):
        base = self.backend.base("hole")
        self.backend.rules("hole", [{"path": "/v1/counts", "respond": {"blackhole": True}}])
        app = self.desktop.app(env={"TARNWICK_BACKEND_URL": base})
        started = time.monotonic()
        self.assertEqual(app.close(), 0)
        self.assertLess(time.monotonic() - started, 10)
        self.assertTrue(os.path.exists(os.path.join(self.desktop.app_folder, "counts.json")))


if __name__ == "__main__":
    unittest.main()
