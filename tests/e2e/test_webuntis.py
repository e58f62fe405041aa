"""vertretungsbot-import and vertretungsbot-post-plan --from against the test
WebUntis monitor on 127.0.0.1: the settings and the two days asked for, each
answer dated as it says, the requests as they leave the tool, and every
failure refused with one line while the plan files stay as they were."""

import datetime
import json
import os
import unittest

import harness
import test_check as checking
import test_import as imported
import test_post_plan as posting
import testserver
import webuntis_server
from e2e_support import project_version
from webuntis_server import TestWebUntis

TODAY, NEXT_DAY = 20261221, 20261222
DAYS = {TODAY: "class-2026-12-21.json", NEXT_DAY: "next-day-2026-12-22.json"}
SCHOOL_QUERY = "school=afs%20engen"
CAUSES = ("check that the link names the school as in its WebUntis address and a list marked "
          "public, on the school's current server (many schools moved to SCHOOL.webuntis.com in "
          "late 2025)")


# What the fixtures hold, in plan order (by class, then hour), values as the
# plan files write them: a lesson of three classes listed under each is one
# entry, "&" a character reference.
CLASS_TODAY = imported.entries(
    "1-2 | 5a | BAM | BAM | DE | 209 → 204 | Raumänderung",
    "3 | 5a | ROT | ÖLZ | MA | 110 | Aufgaben S. 12",
    "5 | 6b | | KRÄ | BIO | B12 | Entfall",
    "6 | 6b | | SCH | MU | M1 | Entfall",
    "2 | 7c | | ÖLZ | EN | 112 | Vtr. ohne Lehrer",
    "7-8 | 7c | | HUB | SPO | TH | Entfall: Sporthalle gesperrt",
    "3 | 8a | | MÜL | GE | 210 | Entfall",
    "5 | 8a | BAM | KRÄ | PH → CH | C2 | Prüfung: Chemie statt Physik",
    '4 | Q1c, Q1d, Q2a | Ni, Wa | Ni | Ph | N 1.04 → N 0.12 | Versuch "Pendel" &amp; Messung')
TEACHER_TODAY = imported.entries(
    "2 | 07A | BAM | MAJ | DE | 104 | Aufgaben: Seite 42",
    "3-4 | 08C2, 08F3 | BAM | BAM | MA | 201 → Aula | Raumänderung",
    "5 | 09B | | MAJ | PH | 214 | Entfall: Aufgaben im Lernportal",
    "6 | 10A | SÖR | | INF | R 0.05 | Zusatzunterricht – Projekt")
NEXT_DAY_ENTRIES = imported.entries(
    "1 | 5a | BAM | MÜL | DE | 110 |",
    "2-3 | 7c, 8a | | MÜL | MA | 112 | Entfall")
SHOWN_NEXT_DAY = imported.entries("4 | 9b | ÖZK | ÄRN | FR | 003 |")
OTHER_DATE = imported.entries("6 | 11 | HUB | HUB | SPO | R101 → Turnhalle | Schuhe mitbringen")


class WebUntisImportCase(imported.ImportCase):
    def monitor(self, **kw) -> TestWebUntis:
        kw.setdefault("days", DAYS)
        server = TestWebUntis(**kw).start()
        self.addCleanup(server.stop)
        return server

    def run_monitor(self, server, *args, link=None):
        return self.run_import("--format", "webuntis-monitor", "--today", imported.TODAY, *args,
                               link or server.link())

    def data_url(self, server) -> str:
        return server.url(path="/WebUntis/monitor/substitution/data?" + SCHOOL_QUERY)

    def settings_url(self, server) -> str:
        return server.url(path="/WebUntis/monitor/substitution/format?" + SCHOOL_QUERY)


class ReadingTest(WebUntisImportCase):
    def test_the_days_import_to_exactly_their_entries(self):
        cases = [
            # A lesson of several classes is listed under each, one entry.
            ("by class", "settings-class.json", DAYS, CLASS_TODAY, NEXT_DAY_ENTRIES),
            ("by teacher", "settings-teacher.json", {TODAY: "teacher-2026-12-21.json"},
             TEACHER_TODAY, []),
            ("an empty day", "settings-class.json", {TODAY: "empty-2026-12-21.json"}, [], []),
            # Today's list already shows the next day: today has none of its
            # rows, and the next day's answer showing them again is one entry.
            ("showingNextDate", "settings-class.json", {TODAY: "showing-next-date.json"},
             [], SHOWN_NEXT_DAY),
            ("showingNextDate twice", "settings-class.json",
             {TODAY: "showing-next-date.json", NEXT_DAY: "showing-next-date.json"},
             [], SHOWN_NEXT_DAY),
            # An answer dated another day is that day's, never the day asked.
            ("another date", "settings-class.json", {TODAY: "other-date.json"}, [], OTHER_DATE),
        ]
        for name, settings, days, today, next_day in cases:
            with self.subTest(name):
                server = self.monitor(settings=settings, days=days)
                result = self.run_monitor(server)
                self.assertImported(result, imported.summary("webuntis-monitor", len(today),
                                                             len(next_day)), today, next_day)
                self.assertEqual(server.kinds(), ["format", "data", "data"])

    def test_the_requests_as_they_leave_the_tool(self):
        server = self.monitor()
        self.assertEqual(self.run_monitor(server).returncode, 0)
        exchanges = server.exchanges()
        self.assertLessEqual(len(exchanges), 4)
        self.assertEqual([(m, p, q) for m, p, q, _, _ in exchanges],
                         [("POST", "/WebUntis/monitor/substitution/format", SCHOOL_QUERY),
                          ("POST", "/WebUntis/monitor/substitution/data", SCHOOL_QUERY),
                          ("POST", "/WebUntis/monitor/substitution/data", SCHOOL_QUERY)])
        for _, _, _, headers, _ in exchanges:
            names = {name.lower(): value for name, value in headers}
            self.assertEqual(names["content-type"], "application/json")
            self.assertEqual(names["user-agent"], "vertretungsbot/" + project_version())
            self.assertNotIn("cookie", names)
            self.assertNotIn("authorization", names)
        self.assertEqual(json.loads(exchanges[0][4]),
                         {"formatName": "Web-Schüler-heute", "schoolName": "afs engen"})
        settings = json.loads(webuntis_server.fixture("settings-class.json"))["payload"]
        for (_, _, _, _, body), date in zip(exchanges[1:], (TODAY, NEXT_DAY)):
            self.assertEqual(json.loads(body), {**settings, "formatName": "Web-Schüler-heute",
                                                "schoolName": "afs engen", "date": date,
                                                "dateOffset": 0})

    def test_explain_shows_settings_columns_last_update_and_days(self):
        server = self.monitor(days={TODAY: "showing-next-date.json"})
        result = self.run_monitor(server, "--explain")
        self.assertEqual(result.returncode, 0, result)
        text = result.stdout.decode()
        data = self.data_url(server)
        for part in (f"files read:\n  {data} (2026-12-21)\n  {data} (2026-12-22)\n",
                     "settings of the list \"Web-Schüler-heute\" as read:\n  groupBy: 1\n",
                     "columns of the list \"Web-Schüler-heute\":\n  showHour -> hour\n",
                     "answer for 2026-12-21: rows of 2026-12-22 (showingNextDate), 1 entry, "
                     "last update 21.12.2026 13:05:09\n",
                     "answer for 2026-12-22: rows of 2026-12-22, 0 entries, "
                     "last update 14.12.2026 09:20:51\n",
                     "today 2026-12-21: 0 entries\nnext day 2026-12-22: 1 entry\n"):
            self.assertIn(part, text)
        self.assertEqual(self.plan_file("today.json"), imported.OLD_TODAY)


class FailureTest(WebUntisImportCase):
    def test_each_failure_is_one_line_and_changes_nothing(self):
        def data(server):
            return self.data_url(server) + " (2026-12-21): "
        cases = [
            ("status", "format", [webuntis_server.status_answer(500)],
             lambda s: f"{self.settings_url(s)}: the server answered 500 Internal Server Error: "
                       + CAUSES),
            ("not JSON", "data", [webuntis_server.not_json()],
             lambda s: data(s) + "the WebUntis answer to the data request is not JSON "
                       "(invalid character '<' looking for beginning of value): " + CAUSES),
            ("no payload.rows", "data", [webuntis_server.json_file("bad/no-rows.json")],
             lambda s: data(s) + "the WebUntis answer to the data request has no payload.rows: "
                       + CAUSES),
            ("unknown school", "format", [webuntis_server.unknown_school()],
             lambda s: f"{self.settings_url(s)}: the WebUntis answer to the settings request has "
                       "no payload: " + CAUSES),
            ("login page", "format", [webuntis_server.login_redirect()],
             lambda s: f"{self.settings_url(s)}: WebUntis sent the request on to "
                       f"{s.url(path='/WebUntis/?school=afs+engen#/basic/login')}, as to its "
                       "login page: the list \"Web-Schüler-heute\" is not public (an "
                       "administrator marks it public in WebUntis), or the link is not the one "
                       "the school's screens open"),
            ("importing", "data", [webuntis_server.json_file("import-in-progress.json")],
             lambda s: data(s) + "the school's WebUntis is importing its plan: try again in a "
                       "few minutes"),
        ]
        for name, kind, answers, line in cases:
            with self.subTest(name):
                server = self.monitor()
                server.on(kind, *answers)
                result = self.run_monitor(server)
                self.assertRefused(result, line(server))
                self.assertLessEqual(len(server.requests), 4)

    def test_redirects_count_and_a_fifth_request_is_never_sent(self):
        spent = "stopped at 4 requests, the most a run sends to WebUntis: "
        moved = "/neu/WebUntis/monitor/substitution/"

        def loop(s):
            return (f"{self.settings_url(s)}: {spent}the server sends the request on in a loop "
                    f"(307 Temporary Redirect to {self.settings_url(s)}, already asked): a fault "
                    "of the server or of a proxy in front of it; try again later, and tell the "
                    "school's WebUntis administrator if it stays")

        def move(s):
            return (f"{self.data_url(s)}: {spent}the server sent the requests on to "
                    f"{s.url(path=moved + 'data?' + SCHOOL_QUERY)} (308 Permanent Redirect), as "
                    "a server does that has moved (many schools moved to SCHOOL.webuntis.com in "
                    "late 2025): put the monitor link on the new server into sources")
        cases = [
            # The settings request sent back to itself, as often as it comes.
            ("a 307 loop", "", lambda s: {"format": [testserver.redirect(
                "/WebUntis/monitor/substitution/format?" + SCHOOL_QUERY)] * 5}, loop,
             ["format"] * 4),
            # The old address sends each request to the new server: two
            # requests for each, and the next day's would be the fifth.
            ("a moved server", "/neu", lambda s: {
                "format": [testserver.redirect(moved + "format?" + SCHOOL_QUERY, status=308)],
                "data": [testserver.redirect(moved + "data?" + SCHOOL_QUERY, status=308)]},
             move, ["format", "format", "data", "data"]),
        ]
        for name, prefix, script, line, kinds in cases:
            with self.subTest(name):
                server = self.monitor(prefix=prefix)
                for kind, answers in script(server).items():
                    server.on(kind, *answers)
                result = self.run_monitor(server, link=server.link().replace(prefix + "/", "/"))
                self.assertRefused(result, line(server))
                self.assertEqual(server.kinds(), kinds)
                bodies = [body for _, _, _, _, body in server.exchanges()]
                self.assertEqual(bodies[1], bodies[0], "a redirect goes on with its body")

    def test_a_second_link_is_refused_before_any_request(self):
        server = self.monitor()
        result = self.run_monitor(server, server.link())
        self.assertRefused(result, "import: sources names 2 links, but webuntis-monitor reads "
                                   "one: keep only the link of the school's monitor list for its "
                                   "students, the one its screens open")
        self.assertEqual(server.requests, [])

    def test_a_link_with_credentials_is_refused_before_any_request(self):
        server = self.monitor()
        link = server.link().replace("http://", "http://schule:Geheim-1@")
        result = self.run_monitor(server, link=link)
        shown = link.replace("Geheim-1", "***")
        self.assertRefused(result, f"the monitor link \"{shown}\" holds a user name or password, "
                                   "but the public monitor needs no account: give the link "
                                   "without them")
        self.assertEqual(server.requests, [])


class PostFromWebUntisTest(posting.ImportCase):
    def test_the_monitor_is_posted_as_the_other_formats(self):
        server = TestWebUntis(days=DAYS).start()
        self.addCleanup(server.stop)
        self.configure_import("webuntis-monitor", server.link())
        result = self.deliver(args=["--today", posting.FIXTURE_TODAY, "--from"],
                              binary=posting.wrapper_binary(), env={"TMPDIR": self.tmp})
        self.assertEqual((result.returncode, result.messages, result.stdout),
                         (0, [imported.summary("webuntis-monitor", len(CLASS_TODAY),
                                               len(NEXT_DAY_ENTRIES)), "3"], b""), result)
        self.assertEqual(posting.without_stamp(self.hs.events[-1][3]["body"]),
                         self.composed(posting.b64(CLASS_TODAY), posting.b64(NEXT_DAY_ENTRIES)))
        self.assertEqual(server.kinds(), ["format", "data", "data"])
        self.assertEqual(os.listdir(self.tmp), [])


# The check has no --today: it runs on the real date, about noon in the run's
# zone, and every weekday is a school day, so that a Saturday is read as a
# Monday is.
ZONE, TZ = harness.local_zone()


def days_of_a_run_now() -> tuple:
    """Today as a run with TZ takes it and the next school day, which is
    tomorrow when every day is one."""
    today = datetime.datetime.now(ZONE).date()
    return today, today + datetime.timedelta(days=1)


def number(day: datetime.date) -> int:
    return int(day.strftime("%Y%m%d"))


class CheckTest(posting.ImportCase):
    """vertretungsbot --check asks the feed as the morning run asks it,
    writing nothing: the import's line first, then the homeserver's; a feed
    that fails is a problem however well the homeserver answers."""

    def setUp(self):
        super().setUp()
        self.today, self.next_day = days_of_a_run_now()
        after = self.next_day + datetime.timedelta(days=1)
        # The fixtures' days moved to the real ones, as the check has no --today.
        self.server = TestWebUntis(days={
            number(self.today): webuntis_server.dated("class-2026-12-21.json", number(self.today),
                                                      number(self.next_day)),
            number(self.next_day): webuntis_server.dated("next-day-2026-12-22.json",
                                                         number(self.next_day), number(after))})
        self.server.start()
        self.addCleanup(self.server.stop)
        self.configure_import("webuntis-monitor", self.server.link(), harness.EVERY_DAY)

    def check(self):
        before = (sorted(os.listdir(self.ws.cwd)), os.listdir(self.tmp))
        result = self.deliver(args=["--check"], env={"TMPDIR": self.tmp, "TZ": TZ})
        self.assertEqual((sorted(os.listdir(self.ws.cwd)), os.listdir(self.tmp)), before,
                         "the check wrote files")
        self.assertNotIn("send", self.hs.kinds())
        return result

    def assertChecked(self, result, status, line, logged=()):
        self.assertEqual((result.returncode, result.messages), (status, list(logged)), result)
        self.assertEqual(result.stdout.decode().splitlines(),
                         [line, checking.SIGNED_IN.format(url=self.hs.url()), checking.MEMBER,
                          checking.MAY_POST, checking.NOT_ENCRYPTED], result)

    def test_a_good_feed_is_asked_as_the_morning_run_asks_it(self):
        result = self.check()
        self.assertChecked(result, 0, (
            f"ok: the import reads webuntis-monitor: {len(CLASS_TODAY)} entries for today "
            f"{self.today}, {len(NEXT_DAY_ENTRIES)} entries for the next day {self.next_day}"))
        checked = self.server.exchanges()
        self.assertEqual(self.server.kinds(), ["format", "data", "data"])
        # The morning run of the same day: the same three requests, byte for byte.
        morning = self.deliver(args=["--from"], binary=posting.wrapper_binary(),
                               env={"TMPDIR": self.tmp, "TZ": TZ})
        self.assertEqual((morning.returncode, morning.messages),
                         (0, [imported.summary("webuntis-monitor", len(CLASS_TODAY),
                                               len(NEXT_DAY_ENTRIES), self.today, self.next_day),
                              "3"]), morning)
        self.assertEqual(self.server.exchanges()[len(checked):], checked)

    def test_a_feed_that_fails_fails_the_check(self):
        problem = ("problem: the import fails (the log line names why), so the morning run "
                   "would post nothing: correct the import: section or the export it names; "
                   "vertretungsbot-import --explain shows what it reads")
        data = (self.server.url(path="/WebUntis/monitor/substitution/data?" + SCHOOL_QUERY) +
                f" ({self.today}): ")
        settings = self.server.url(path="/WebUntis/monitor/substitution/format?" + SCHOOL_QUERY)
        login = self.server.url(path="/WebUntis/?school=afs+engen#/basic/login")
        cases = [
            ("importInProgress", "data", webuntis_server.json_file("import-in-progress.json"),
             data + "the school's WebUntis is importing its plan: try again in a few minutes",
             ["format", "data"]),
            ("a list that is not public", "format", webuntis_server.login_redirect(),
             f"{settings}: WebUntis sent the request on to {login}, as to its login page: the "
             "list \"Web-Schüler-heute\" is not public (an administrator marks it public in "
             "WebUntis), or the link is not the one the school's screens open", ["format"]),
        ]
        for name, kind, answer, line, kinds in cases:
            with self.subTest(name):
                asked = len(self.server.requests)
                self.server.on(kind, answer)
                self.assertChecked(self.check(), 1, problem, [line])
                self.assertEqual(self.server.kinds()[asked:], kinds)


if __name__ == "__main__":
    unittest.main()
