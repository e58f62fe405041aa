"""A WebUntis substitution monitor on 127.0.0.1 for the end-to-end tests.

It answers the monitor's two requests, POST .../WebUntis/monitor/substitution/format
(the list's settings) and .../data (one day's rows), from the fixture files of
tests/fixtures/import/webuntis-monitor/, for one school and one list. Each test
starts its own server and may script it: answers are queued per kind of
request ("format", "data", "other" or "any") and taken in order; once a queue
is empty the server answers from the fixtures again. Every request is recorded
exactly as it arrived (method, path, query, headers, body). The connection
handling, the recording and the faults are the test homeserver's
(tests/homeserver/testserver.py). Standard library only.

What a real WebUntis answers for an unknown school or list is unrecorded; this
server answers both with a JSON body without a payload (unknown_school()).
"""

import json
import os
import re
import urllib.parse
from typing import Optional

import testserver
from testserver import Answer, Request

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "fixtures",
                        "import", "webuntis-monitor")

DEFAULT_SCHOOL = "afs engen"
DEFAULT_FORMAT = "Web-Schüler-heute"

_MONITOR = re.compile(r"^(.*)/WebUntis/monitor/substitution/(format|data)$")


def fixture(name: str) -> bytes:
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


# Answers that tests script. ----------------------------------------------------

def json_file(name: str, status: int = 200) -> Answer:
    """A fixture file as the answer, as it stands."""
    return Answer(status=status, body=fixture(name), content_type="application/json;charset=UTF-8")


def dated(name: str, date: int, next_date: int) -> Answer:
    """A fixture's data answer moved to `date` (its rows with it) and
    `next_date`, for a run that asks for the real today."""
    body = json.loads(fixture(name))
    body["payload"].update(date=date, nextDate=next_date)
    return Answer(status=200, body=json.dumps(body, ensure_ascii=False).encode(),
                  content_type="application/json;charset=UTF-8")


def status_answer(status: int) -> Answer:
    """Another status than 200, with the HTML page a web server gives for it."""
    return testserver.html_answer(status)


def not_json() -> Answer:
    """A 200 whose body is an HTML page, as a web server in front of WebUntis
    may give one."""
    return Answer(status=200, body=fixture("bad/login-page.html"), content_type="text/html")


def login_redirect(school: str = DEFAULT_SCHOOL) -> Answer:
    """The redirect of a list that is not public: to the login page."""
    return testserver.redirect("/WebUntis/?school=" + urllib.parse.quote_plus(school) +
                               "#/basic/login", status=302)


def unknown_school() -> Answer:
    """A school or list the server does not know (unconfirmed shape: no payload)."""
    return Answer(status=200, body={"payload": None, "error": {"message": "unknown"}},
                  content_type="application/json;charset=UTF-8")


def empty_day(date: int) -> Answer:
    """A day without substitutions."""
    return Answer(status=200, body={"payload": {"date": date, "nextDate": None,
                                                "showingNextDate": False, "rows": [],
                                                "lastUpdate": "14.12.2026 09:20:51",
                                                "importInProgress": False}},
                  content_type="application/json;charset=UTF-8")


class TestWebUntis(testserver.TestHomeserver):
    """The scripted monitor of `school`'s list `format_name`. `days` maps a
    date YYYYMMDD (an int) to the fixture of its data answer (or the Answer
    itself); a day not in it has no rows. `prefix` is the path before /WebUntis (a school's own
    server); `school=None` takes requests without a school."""

    __test__ = False  # not a unittest case

    def __init__(self, school: Optional[str] = DEFAULT_SCHOOL, format_name: str = DEFAULT_FORMAT,
                 settings: str = "settings-class.json", days: Optional[dict] = None,
                 prefix: str = "", tls=None):
        super().__init__(tls=tls)
        self.school = school
        self.format_name = format_name
        self.settings = settings
        self.days = dict(days or {})
        self.prefix = prefix

    def link(self, host: str = "127.0.0.1", monitor_type: str = "subst") -> str:
        """The monitor link the school's screens open."""
        query = []
        if self.school is not None:
            query.append(("school", self.school))
        query += [("monitorType", monitor_type), ("format", self.format_name)]
        return self.url(host, self.prefix + "/WebUntis/monitor?" + urllib.parse.urlencode(query))

    def kind_of(self, request: Request) -> str:
        """"format", "data" or "other", by the request's path."""
        match = _MONITOR.match(request.path)
        return match.group(2) if match else "other"

    def default_answer(self, request: Request) -> Answer:
        match = _MONITOR.match(request.path)
        if not match or match.group(1) != self.prefix:
            return status_answer(404)
        if request.method != "POST":
            return status_answer(405)
        schools = request.query_params().get("school", [])
        if (self.school is None and schools) or \
                (self.school is not None and schools != [self.school]):
            return unknown_school()
        try:
            body = request.json()
        except ValueError:
            return status_answer(400)
        if not isinstance(body, dict) or body.get("formatName") != self.format_name or \
                body.get("schoolName") != (self.school or ""):
            return unknown_school()
        if match.group(2) == "format":
            return json_file(self.settings)
        date = body.get("date")
        if date in self.days:
            day = self.days[date]
            return day if isinstance(day, Answer) else json_file(day)
        return empty_day(date)

    # Recording ---------------------------------------------------------------

    def exchanges(self) -> list:
        """Every request as (method, path, query, headers, body), for tests to
        compare whole."""
        with self._lock:
            return [(r.method, r.path, r.query, list(r.headers), r.body) for r in self.requests]
