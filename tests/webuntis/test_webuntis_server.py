"""The test WebUntis itself: its answers and what it records.

Run: PYTHONPATH=tests/homeserver:tests/webuntis python3 -m unittest -v test_webuntis_server
"""

import json
import unittest
import urllib.error
import urllib.request

import webuntis_server
from webuntis_server import TestWebUntis

SCHOOL_QUERY = "school=afs%20engen"


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def post(url: str, body, headers=None):
    """(status, headers, body bytes) of a POST, redirects not followed."""
    data = body if isinstance(body, bytes) else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method="POST",
                                     headers={"Content-Type": "application/json", **(headers or {})})
    opener = urllib.request.build_opener(NoRedirect)
    try:
        with opener.open(request, timeout=5) as answer:
            return answer.status, dict(answer.headers), answer.read()
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), error.read()


class TestWebUntisServer(unittest.TestCase):
    def setUp(self):
        self.server = TestWebUntis(days={20261221: "class-2026-12-21.json"}).start()
        self.addCleanup(self.server.stop)
        self.base = self.server.url(path="/WebUntis/monitor/substitution/")
        self.ask = {"formatName": webuntis_server.DEFAULT_FORMAT,
                    "schoolName": webuntis_server.DEFAULT_SCHOOL}

    def test_answers_settings_and_days_from_the_fixtures_and_records_each_request(self):
        status, _, settings = post(self.base + "format?" + SCHOOL_QUERY, self.ask,
                                   {"User-Agent": "probe/1"})
        self.assertEqual(status, 200)
        self.assertEqual(settings, webuntis_server.fixture("settings-class.json"))
        day = dict(json.loads(settings)["payload"], **self.ask, date=20261221, dateOffset=0)
        status, _, rows = post(self.base + "data?" + SCHOOL_QUERY, day)
        self.assertEqual((status, rows), (200, webuntis_server.fixture("class-2026-12-21.json")))
        status, _, other = post(self.base + "data?" + SCHOOL_QUERY, dict(day, date=20261222))
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(other)["payload"]["rows"], [])

        self.assertEqual(self.server.kinds(), ["format", "data", "data"])
        method, path, query, headers, body = self.server.exchanges()[0]
        self.assertEqual((method, path, query), ("POST", "/WebUntis/monitor/substitution/format",
                                                 SCHOOL_QUERY))
        self.assertIn(("User-Agent", "probe/1"), headers)
        self.assertEqual(json.loads(body), self.ask)
        self.assertEqual(self.server.link(),
                         self.server.url(path="/WebUntis/monitor?school=afs+engen&monitorType=subst"
                                              "&format=Web-Sch%C3%BCler-heute"))

    def test_an_unknown_school_or_list_gets_no_payload(self):
        for query, body in (("school=other", dict(self.ask, schoolName="other")),
                            (SCHOOL_QUERY, dict(self.ask, formatName="Lehrer"))):
            status, _, answer = post(self.base + "format?" + query, body)
            self.assertEqual(status, 200)
            self.assertIsNone(json.loads(answer)["payload"])
        status, _, _ = post(self.server.url(path="/WebUntis/monitor/other"), self.ask)
        self.assertEqual(status, 404)

    def test_scripted_answers_come_first_in_order(self):
        self.server.on("format", webuntis_server.status_answer(503), webuntis_server.not_json(),
                       webuntis_server.login_redirect())
        self.server.on("data", webuntis_server.json_file("import-in-progress.json"))
        url = self.base + "format?" + SCHOOL_QUERY
        self.assertEqual(post(url, self.ask)[0], 503)
        status, headers, body = post(url, self.ask)
        self.assertEqual((status, headers["Content-Type"]), (200, "text/html"))
        self.assertTrue(body.startswith(b"<!DOCTYPE html>"))
        status, headers, _ = post(url, self.ask)
        self.assertEqual((status, headers["Location"]),
                         (302, "/WebUntis/?school=afs+engen#/basic/login"))
        self.assertEqual(post(url, self.ask)[0], 200)  # the queue is empty again
        _, _, data = post(self.base + "data?" + SCHOOL_QUERY, dict(self.ask, date=20261221))
        self.assertTrue(json.loads(data)["payload"]["importInProgress"])

    def test_own_server_without_school(self):
        server = TestWebUntis(school=None, prefix="/schule").start()
        self.addCleanup(server.stop)
        self.assertEqual(server.link(), server.url(
            path="/schule/WebUntis/monitor?monitorType=subst&format=Web-Sch%C3%BCler-heute"))
        status, _, _ = post(server.url(path="/schule/WebUntis/monitor/substitution/format"),
                            dict(self.ask, schoolName=""))
        self.assertEqual(status, 200)
        self.assertEqual(server.exchanges()[0][2], None)


if __name__ == "__main__":
    unittest.main()
