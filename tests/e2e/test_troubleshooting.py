"""Keeps docs/troubleshooting.md true to the tool.

Every output block of the guide, fenced as ```log NAME (log lines with their
time stamps), ```stdout NAME or ```stderr NAME (text without stamps), is what
scenario NAME below makes the real executable write; the guide's
placeholders (<url>, <port>, <ms>, ...) stand for the parts that differ from
run to run. A ```yaml NAME block is that scenario's configuration file, with
the example address https://matrix.example-schule.de replaced by the test
homeserver's. Every block has a scenario and every scenario a block, so the
guide can neither leave out a case tested here nor quote a line that nothing
produces. A scenario may have a ```stdout block and a ```log block at once:
--check reports on standard output and logs a failed request."""

import base64
import datetime
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time
import unittest
from dataclasses import dataclass, field
from typing import Callable, Optional

import harness
from e2e_support import ROOT, DeliveryCase, pki, project_version, short_timeouts_binary
from nginx_proxy import Nginx, Server, proxy_to
from testserver import (Answer, FakeProxy, TestHomeserver, Unanswered,
                        closed_port, html_answer, matrix_error, redirect)
import webuntis_server
from webuntis_server import TestWebUntis

GUIDE = os.path.join(ROOT, "docs", "troubleshooting.md")
WRAPPER = os.path.join(os.path.dirname(harness.BINARY), "vertretungsbot-post-plan")
EXAMPLE_URL = "https://matrix.example-schule.de"
# The account and room of the guide's examples.
USER, PASSWORD, ROOM = "vertretungsbot", "change me", "!AbCdEfGhIjKlMnOp:example-schule.de"
BLOCK = re.compile(r"^```(log|stdout|stderr|yaml) ([\w-]+)\n(.*?)^```$", re.M | re.S)
PLACEHOLDER = re.compile(r"<([a-z-]+)>")

# Parts of a line that differ per run or per machine: the transaction ID,
# durations, byte counts, the TLS library's version.
PATTERNS = {"txn": r"vertretungsbot_\d+_1", "part-txn": r"vertretungsbot_\d+_\d+",
            "ms": r"\d+", "n": r"\d+", "seconds": r"\d+\.\d s",
            "openssl": r"OpenSSL/\d[\w.]*", "stamp": r"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d",
            "changed": r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d",
            "time": r"\d\d:\d\d:\d\d", "event-id": r"\$[A-Za-z0-9_]+",
            "date": r"\d{4}-\d\d-\d\d"}

# The phase limits of the short-time-out executable, and the real tool's
# (src/http/timeouts.hpp), which the guide quotes.
REAL_LIMITS = {"connect timed out after 2000 ms": "connect timed out after 30000 ms",
               "TLS handshake timed out after 1000 ms": "TLS handshake timed out after 10000 ms"}

# The guide's alert room, which the account has not joined unless a scenario
# says so.
ALERT_ROOM = "!QrStUvWxYzAbCdEf:example-schule.de"
ALERT_ROOM_SETTING = f'  alert_room: "{ALERT_ROOM}"\n'

# A host name whose lookup fails before any query leaves the machine: its
# first label is longer than DNS allows.
UNRESOLVABLE = "a" * 64 + ".example-schule.de"

LOGIN_RESULT = {"user_id": "@vertretungsbot:localhost", "device_id": "ABCDEFGHIJ",
                "home_server": "localhost"}
UNKNOWN_TOKEN = matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.",
                             soft_logout=False)
# The access token of the guide's token sign-in; the homeserver that answers
# as the school's is named after it.
SSO_TOKEN = "syt_dm9ydHJldHVuZ3Nib3Q_aBcDeFgHiJkLmNoPqRsT_0a1b2c"
SERVER_NAME = "example-schule.de"


def b64(text: str) -> str:
    return base64.b64encode(text.encode()).decode()


def on(kind, *answers):
    return lambda hs, proxy: hs.on(kind, *answers)


def moved_webuntis(hs, proxy):
    """The test WebUntis's old address sends each request on to the new
    server (/neu), which answers it."""
    for kind, answer in (("format", webuntis_server.json_file("settings-class.json")),
                         ("data", webuntis_server.json_file("empty-2026-12-21.json"))):
        hs.on(kind, redirect(f"/neu/WebUntis/monitor/substitution/{kind}?school=afs%20engen", 308),
              answer)


def as_usual(request, hs):
    """A scripted answer that is the homeserver's own."""
    return hs.default_answer(request)


# An entry of an earlier plan of today, which the scenarios' all-clear replaces.
EARLIER_ENTRY = {"hour": "3", "class": "7b", "representative": "Frau Schäfer-Müller",
                 "teacher": "Herr Weber", "subject": "Mathematik", "room": "B 2.14",
                 "note": "Aufgaben im Buch S. 12"}


def seeded(*plans, levels=None):
    """A script that seeds the account's plans, each (days ago, entries),
    stamped a minute before now (UTC, as the scenarios run) on that day, and
    sets the room's power levels over the default ones."""
    def script(hs, proxy):
        now = datetime.datetime.now(datetime.timezone.utc)
        start_of_day = now.replace(hour=0, minute=0, second=1, microsecond=0)
        for days_ago, entries in plans:
            when = max(now - datetime.timedelta(minutes=1), start_of_day)
            when -= datetime.timedelta(days=days_ago)
            content = harness.plan_content(entries, [], when.strftime("%d.%m.%Y %H:%M:%S"))
            hs.seed(hs.user_id, content, ts=int(when.timestamp() * 1000), room=ROOM)
        for key, value in (levels or {}).items():
            hs.power_levels[key] = value
    return script


# The class rooms of the guide's failing room, and a plan for two of them.
CLASS_ROOMS = ("  rooms:\n"
               "    - {room_id: \"!Klasse5a:example-schule.de\", classes: [05A1]}\n"
               "    - {room_id: \"!Klasse6:example-schule.de\", classes: [\"06*\"]}\n"
               "    - {room_id: \"!Klasse7:example-schule.de\", classes: [\"07*\"]}\n")
CLASS_PLAN = b64(json.dumps([dict(EARLIER_ENTRY, **{"class": "05A1, 06B"})]))


def heavy_day(first: int, count: int = 150, note: str = "") -> str:
    """A day of ordinary entries, more than one message holds with another
    such day; `note` in place of the last one's note."""
    entries = [{"hour": str(i % 8 + 1), "class": "7b", "representative": "Frau Schäfer-Müller",
                "teacher": "Herr Weber", "subject": "Mathematik", "room": "B 2.14",
                "note": f"Aufgaben im Buch S. {i % 90 + 10}, Nr. 3-7"}
               for i in range(first, first + count)]
    if note:
        entries[-1]["note"] = note
    return b64(json.dumps(entries))


FIXTURES = os.path.join(ROOT, "tests", "fixtures", "import")


def export(fixture: str, name: str = "") -> dict:
    """A fixture of tests/fixtures/import as the export's file in
    /srv/vertretungsplan, under its own name or `name`."""
    with open(os.path.join(FIXTURES, fixture), "rb") as f:
        data = f.read()
    return {"srv/vertretungsplan/" + (name or os.path.basename(fixture)): data}


def importing(fmt: str, *args: str, today: str = "2026-12-21",
              source: str = "{root}/srv/vertretungsplan") -> tuple:
    """The importer's arguments: the format, the guide's today, `args`, the
    source."""
    return ("--format", fmt, "--today", today, *args, *((source,) if source else ()))


def webuntis(server: str = "{url}") -> tuple:
    """The importer's arguments for the test WebUntis's list, or the same
    link on `server`."""
    return importing("webuntis-monitor", server + "/WebUntis/monitor?school=afs+engen&"
                     "monitorType=subst&format=Web-Sch%C3%BCler-heute", source="")


# The zone of the scenarios that run on the real date (--check has no
# --today), in which it is about noon; with harness.EVERY_DAY as their
# import_keys each day is a school day, and the next day is tomorrow.
ZONE, TZ = harness.local_zone()
TODAY = datetime.datetime.now(ZONE).date()


def todays_export() -> dict:
    """A GPU014.TXT in /srv/vertretungsplan, written now: two entries for
    today in ZONE and one for tomorrow."""
    today = TODAY
    next_day = today + datetime.timedelta(days=1)
    rows = [(today, 1, "7b"), (today, 3, "8a"), (next_day, 2, "7b")]
    text = "".join(f'{n},"{day:%Y%m%d}",{period},1,1,"MUE","BAM","DE","","DE","","105","","",'
                   f'"{group}","","",0,"",,{day:%Y%m%d}0800,0\n'
                   for n, (day, period, group) in enumerate(rows, 1))
    return {"srv/vertretungsplan/GPU014.TXT": text}


@dataclass
class Scenario:
    block: str                   # the guide's block of what the run writes
    status: int = 1
    args: tuple = ("-", "-")     # {root} is the workspace
    # A test homeserver: "plain", "tls", "tls-wrong-name", "tls-expired";
    # "webuntis": the test WebUntis monitor instead (tests/webuntis);
    # "nginx-redirect": behind nginx, whose plain-HTTP listener (the target)
    # answers with a 301 to its TLS listener.
    # No homeserver: "refused", "unanswered", "plain-400", "unresolvable",
    # or None when the run must not get as far as a request.
    server: Optional[str] = "plain"
    url: str = "{base}"          # homeserver_url; {base}: the target's scheme://host:port
    host: str = "127.0.0.1"      # the host name in {base}
    password: str = PASSWORD
    room: str = ROOM
    script: Optional[Callable] = None  # (homeserver, proxy) -> None: queues answers
    # "file": the guide's ```yaml block, or `text`, or a sound file;
    # "absent", "directory", "unreadable", "latin-1" (the guide's, so saved).
    config: str = "file"
    text: Optional[bytes] = None
    # {proxy}: the fake proxy, {closed}: a dead port, {poster}: the built vertretungsbot
    env: dict = field(default_factory=dict)
    trust: Optional[str] = "main"  # the test CA that SSL_CERT_FILE names
    short: bool = False          # the executable with test-length time-outs
    wrapper: bool = False        # run the built vertretungsbot-post-plan instead
    importer: bool = False       # run vertretungsbot-import instead
    files: dict = field(default_factory=dict)  # path below the workspace -> text or bytes
    ages: dict = field(default_factory=dict)   # path below the workspace -> seconds since changed
    settings: str = ""           # more keys under "bot", at the end of a sound file
    import_keys: str = ""        # more keys at the end of the guide's import: section
    # Texts of the guide's yaml block and what the run reads in their place
    # (the real date for the guide's).
    replace: dict = field(default_factory=dict)
    rooted: bool = False         # the yaml block's "/srv/..." paths below the workspace


SCENARIOS = [
    # The count line, the usage line, help and version.
    Scenario("success", status=0),
    Scenario("usage", status=2, args=("-",), server=None),
    Scenario("help", status=0, args=("--help",), server=None),
    Scenario("version", status=0, args=("--version",), server=None),
    # The configuration file.
    Scenario("config-missing", config="absent", server=None),
    Scenario("config-directory", config="directory", server=None),
    Scenario("config-unreadable", config="unreadable", server=None),
    Scenario("user-id-unquoted", server=None),
    Scenario("password-colon", server=None),
    Scenario("password-backslash", server=None),
    Scenario("yaml-tab", server=None),
    Scenario("yaml-indent", server=None),
    Scenario("yaml-unclosed-quote", server=None),
    Scenario("yaml-anchor", server=None),
    Scenario("yaml-latin1", config="latin-1", server=None),
    Scenario("config-mismatch", server=None),
    Scenario("config-root-scalar", server=None),
    Scenario("yaml-nesting", text=b"[" * 1001, server=None),
    Scenario("yaml-aliases", server=None,
             text=("d: &d {" + "user: [], " * 1000 + "}\n" + "bot: *d\n" * 1000).encode()),
    Scenario("room-id-unquoted"),
    Scenario("bot-capitalised", server=None),
    # The homeserver address.
    Scenario("url-ip-port-no-scheme", url="10.0.0.5:8448", server=None),
    Scenario("url-host-port-no-scheme", url="matrix.example-schule.de:8448", server=None),
    Scenario("url-blank", url=EXAMPLE_URL + " ", server=None),
    Scenario("url-password-character", url="https://schoolbot:ge#heim@matrix.example-schule.de",
             server=None),
    Scenario("url-https-to-plain-port", server="plain-400", url="//127.0.0.1:{port}"),
    Scenario("url-api-path", url="{base}/_matrix/client",
             script=on("login", matrix_error(400, "M_UNRECOGNIZED", "Unrecognized request"))),
    Scenario("url-http-redirected", server="nginx-redirect"),
    Scenario("url-unresolvable", server="unresolvable"),
    # No answer: the network, TLS, proxies, redirects.
    Scenario("refused", server="refused"),
    Scenario("connect-timeout", server="unanswered", short=True),
    Scenario("tls-handshake-timeout", server="tls", short=True,
             script=lambda hs, proxy: hs.on_connect("stall")),
    Scenario("answer-timeout", short=True, script=on("login", Answer(fault="stall_headers"))),
    Scenario("body-timeout", short=True,
             script=on("login", Answer(body=b'{"access_token":"t"}' + b" " * 64, fault="drip",
                                       interval=0.4))),
    Scenario("connection-reset", script=on("login", Answer(fault="reset"))),
    Scenario("empty-reply", script=on("login", Answer(fault="close"))),
    Scenario("body-cut",
             script=on("login", Answer(body=b'{"access_token":"abc"}', fault="short_body", cut=5))),
    Scenario("cert-untrusted", server="tls", trust=None),
    Scenario("cert-wrong-name", server="tls-wrong-name", trust="wrong-name"),
    Scenario("cert-expired", server="tls-expired"),
    Scenario("cert-file-missing", server="tls", trust=None,
             env={"SSL_CERT_FILE": "/usr/local/share/ca-certificates/schul-ca.crt"}),
    Scenario("proxy-refuses-tunnel", server="tls", host="homeserver.localhost",
             env={"HTTPS_PROXY": "{proxy}"}),
    Scenario("proxy-wants-login", server="tls", host="homeserver.localhost",
             env={"HTTPS_PROXY": "{proxy}"},
             script=lambda hs, proxy: proxy.on("any", Answer(status=407, body=b"",
                                                             content_type=None))),
    Scenario("proxy-down", server="tls", host="homeserver.localhost",
             env={"HTTPS_PROXY": "http://127.0.0.1:{closed}"}),
    Scenario("bad-gateway", host="homeserver.localhost", env={"HTTP_PROXY": "{proxy}"}),
    Scenario("success", status=0, host="homeserver.localhost",
             env={"HTTP_PROXY": "{proxy}", "REQUEST_METHOD": "GET"}),
    Scenario("success", status=0, server="tls", host="homeserver.localhost",
             env={"HTTPS_PROXY": "{proxy}", "NO_PROXY": "homeserver.localhost"}),
    Scenario("redirect-loop", script=on("any", *[redirect("/_matrix/client/r0/login", 307)] * 20)),
    Scenario("redirect-unusable", script=on("login", redirect("http://", 307))),
    Scenario("redirect-scheme", script=on("login", redirect("ftp://127.0.0.1/plan", 302))),
    Scenario("header-value",
             script=on("login", Answer(body=dict(LOGIN_RESULT, access_token="syt_a\nb")))),
    # Answers of the homeserver.
    Scenario("wrong-password", password="falsch"),
    Scenario("rate-limited", script=on("login", matrix_error(
        429, "M_LIMIT_EXCEEDED", "Too Many Requests", retry_after_ms=40000))),
    Scenario("rate-limited-waited", status=0, script=on("login", matrix_error(
        429, "M_LIMIT_EXCEEDED", "Too Many Requests", retry_after_ms=50))),
    Scenario("bad-gateway", script=on("login", html_answer(502))),
    Scenario("unknown-room", room="!QwErTyUiOpAsDfGh:example-schule.de"),
    Scenario("alert-room-not-joined", room="!QwErTyUiOpAsDfGh:example-schule.de",
             settings=ALERT_ROOM_SETTING),
    Scenario("token-refused",
             script=lambda hs, proxy: (hs.on("send", UNKNOWN_TOKEN),
                                       hs.on("logout", UNKNOWN_TOKEN))),
    Scenario("send-unavailable", script=on("send", html_answer(503))),
    Scenario("login-answer-html",
             script=on("login", Answer(body=b"<!DOCTYPE html><p>Willkommen</p>",
                                       content_type="text/html"))),
    Scenario("login-answer-empty", script=on("login", Answer(body=b""))),
    Scenario("login-answer-null", script=on("login", Answer(body=b"null"))),
    Scenario("login-answer-mismatch",
             script=on("login", Answer(body=dict(LOGIN_RESULT, access_token=12345)))),
    Scenario("send-answer-mismatch", script=on("send", Answer(body={"event_id": 7}))),
    # A heavy day: the plan in parts.
    Scenario("heavy-day", status=0, args=(heavy_day(0), heavy_day(1000))),
    Scenario("heavy-day-part-failed", args=(heavy_day(0), heavy_day(1000)),
             script=on("send", as_usual, matrix_error(
                 429, "M_LIMIT_EXCEEDED", "Too Many Requests", retry_after_ms=40000))),
    Scenario("heavy-day-entry-too-large", args=(heavy_day(0, 3, note="x" * 70000), "-")),
    # Through the day: updates and keep_days.
    Scenario("updates-unchanged", status=0, settings="  updates: changed\n",
             script=seeded((0, []))),
    Scenario("updates-unreadable", status=0, settings="  updates: changed\n",
             script=on("messages", matrix_error(500, "M_UNKNOWN", "Internal server error"))),
    Scenario("updates-replaced", status=0, settings="  updates: replace\n",
             script=seeded((0, [EARLIER_ENTRY]))),
    Scenario("updates-redaction-refused", settings="  updates: replace\n",
             script=seeded((0, [EARLIER_ENTRY]), levels={
                 "users": {}, "events": {"m.room.message": 0, "m.room.redaction": 50}})),
    Scenario("keep-days-redacted", status=0, settings="  keep_days: 7\n", script=seeded((30, []))),
    Scenario("config-rooms", server=None),
    Scenario("rooms-failing", args=(CLASS_PLAN, "-"), settings=CLASS_ROOMS,
             script=lambda hs, proxy: hs.rooms.update({"!Klasse5a:example-schule.de",
                                                       "!Klasse7:example-schule.de"})),
    Scenario("rooms-rate-limited-waited", status=0, args=(CLASS_PLAN, "-"), settings=CLASS_ROOMS,
             script=lambda hs, proxy: (
                 hs.rooms.update({"!Klasse5a:example-schule.de", "!Klasse6:example-schule.de",
                                  "!Klasse7:example-schule.de"}),
                 hs.on("send", as_usual, matrix_error(429, "M_LIMIT_EXCEEDED",
                                                      "Too Many Requests", retry_after_ms=50)))),
    Scenario("keep-days-unreadable", settings="  keep_days: 7\n",
             script=on("messages", html_answer(502))),
    Scenario("keep-days-redaction-failed", settings="  keep_days: 7\n",
             script=lambda hs, proxy: (seeded((30, []))(hs, proxy), hs.on("redact", matrix_error(
                 429, "M_LIMIT_EXCEEDED", "Too Many Requests", retry_after_ms=40000)))),
    # The plan arguments.
    Scenario("plan-file-name", args=("today.json", "next-day.json")),
    Scenario("plan-raw-json", args=('[{"hour":"3"}]', "-")),
    Scenario("plan-trailing-blank", args=(b64("[]") + " ", "-")),
    Scenario("plan-empty", args=("", "-")),
    Scenario("plan-json-syntax", args=(b64('[{hour: "3"}]'), "-")),
    Scenario("plan-json-trailing", args=(b64('[{"hour": "3"}] []'), "-")),
    Scenario("plan-object", args=(b64('{"hour": "3", "class": "7b"}'), "-")),
    Scenario("plan-entry-string", args=(b64('["3. Stunde 7b"]'), "-")),
    Scenario("plan-number", args=(b64('[{"hour": 3, "class": "7b"}]'), "-")),
    Scenario("plan-depth", args=(b64("[" * 10001), "-")),
    # The logout.
    Scenario("logout-failed", status=0, script=on("logout", html_answer(500))),
    Scenario("logout-failed-too", args=("x", "-"), script=on("logout", html_answer(502))),
    # The wrapper that makes the arguments from plan files.
    Scenario("wrapper-missing-file", wrapper=True, server=None,
             args=("{root}/var/lib/vertretungsbot/today.json", "-")),
    Scenario("wrapper-empty-file", wrapper=True, server=None,
             files={"var/lib/vertretungsbot/next-day.json": ""},
             args=("-", "{root}/var/lib/vertretungsbot/next-day.json")),
    Scenario("wrapper-usage", status=2, wrapper=True, server=None,
             args=("/var/lib/vertretungsbot/today.json",)),
    Scenario("wrapper-not-found", wrapper=True, server=None,
             env={"VERTRETUNGSBOT": "vertretungsbot", "PATH": "/nonexistent"}, args=("-", "-")),
    Scenario("wrapper-cannot-run", status=126, wrapper=True, server=None,
             env={"VERTRETUNGSBOT": "/dev/null"}, args=("-", "-")),
    Scenario("wrapper-windows-1252", wrapper=True, server=None,
             files={"var/lib/vertretungsbot/today.json":
                    '[{"hour": "3", "class": "7b", "note": "Raumänderung"}]'.encode("cp1252")},
             args=("{root}/var/lib/vertretungsbot/today.json", "-")),
    Scenario("wrapper-json-syntax", wrapper=True, server=None,
             files={"var/lib/vertretungsbot/today.json":
                    '[\n  {"hour": "3", "class": "7b"},\n  {"hour": "4", "class": "8c",}\n]\n'},
             args=("{root}/var/lib/vertretungsbot/today.json", "-")),
    Scenario("wrapper-keys", wrapper=True, server=None,
             files={"var/lib/vertretungsbot/today.json":
                    '[{"Stunde": "3", "Klasse": "7b", "Lehrer": "Herr Brandt", "Fach": "Mathematik"}]'},
             args=("{root}/var/lib/vertretungsbot/today.json", "-")),
    Scenario("wrapper-stale", wrapper=True, server=None,
             files={"var/lib/vertretungsbot/today.json": "[]"},
             ages={"var/lib/vertretungsbot/today.json": 3 * 86400 + 60},
             args=("{root}/var/lib/vertretungsbot/today.json", "-")),
    Scenario("wrapper-post-plan-section", wrapper=True, server=None, args=("-", "-")),
    # The guide's today, a school day.
    Scenario("wrapper-from-failed", wrapper=True, server=None,
             args=("--today", "2026-12-21", "--from")),
    Scenario("wrapper-from-no-import", wrapper=True, server=None, args=("--from",)),
    Scenario("wrapper-from-tmpdir", wrapper=True, server=None, args=("--from",),
             env={"TMPDIR": "/nonexistent", "VERTRETUNGSBOT": "{poster}"}),
    Scenario("wrapper-today", status=2, wrapper=True, server=None,
             args=("--today", "2026-12-32", "--from")),
    Scenario("wrapper-today-alone", status=2, wrapper=True, server=None,
             args=("--today", "2026-12-22", "-", "-")),
    Scenario("wrapper-auto-today", wrapper=True, server=None,
             args=("--today", "2026-12-22", "--auto", "-", "-")),
    Scenario("wrapper-max-age", status=2, wrapper=True, server=None,
             args=("--max-age", "20", "{root}/var/lib/vertretungsbot/today.json", "-")),
    # The importer.
    Scenario("import-success", status=0, importer=True, server=None, config="absent",
             files=export("untis-gpu014/commas/GPU014.TXT"), args=importing("untis-gpu014")),
    Scenario("import-explain", status=0, importer=True, server=None, config="absent",
             files={**export("untis-html/class-view/subst_003.htm", "subst_001.htm"),
                    **export("untis-html/class-view/subst_002.htm", "subst_004.htm")},
             args=importing("untis-html", "--explain")),
    Scenario("import-help", status=0, importer=True, server=None, config="absent",
             args=("--help",)),
    Scenario("import-usage", status=2, importer=True, server=None, config="absent",
             args=("--fromat", "untis-html")),
    Scenario("import-no-format", importer=True, server=None, config="absent",
             args=("{root}/srv/vertretungsplan",)),
    Scenario("import-no-sources", importer=True, server=None, config="absent",
             args=("--format", "untis-html")),
    Scenario("import-missing-file", importer=True, server=None, config="absent",
             args=importing("untis-html", "{root}/srv/vertretungsplan/subst_001.htm", source="")),
    Scenario("import-no-export-files", importer=True, server=None, config="absent",
             files={"srv/vertretungsplan/GPU014.TXT.bak": ""}, args=importing("untis-gpu014")),
    Scenario("import-html-truncated", importer=True, server=None, config="absent",
             files=export("untis-html/bad/truncated.htm", "subst_001.htm"),
             args=importing("untis-html")),
    Scenario("import-binary", importer=True, server=None, config="absent",
             files=export("binary/plan.bin", "subst_001.htm"), args=importing("untis-html")),
    Scenario("import-unknown-column", importer=True, server=None, config="absent",
             files=export("untis-html/bad/unknown-column.htm", "subst_001.htm"),
             args=importing("untis-html")),
    Scenario("import-not-a-monitor-page", importer=True, server=None, config="absent",
             files=export("untis-html/bad/not-a-monitor-page.htm", "subst_001.htm"),
             args=importing("untis-html")),
    Scenario("import-gpu014-fields", importer=True, server=None, config="absent",
             files=export("untis-gpu014/bad/GPU014.TXT"), args=importing("untis-gpu014")),
    Scenario("import-gpu014-separator", importer=True, server=None, config="absent",
             files=export("untis-gpu014/semicolons/GPU014.TXT"), args=importing("untis-gpu014")),
    Scenario("import-wrong-format", importer=True, server=None, config="absent",
             files=export("untis-gpu014/commas/GPU014.TXT"),
             args=importing("indiware-mobil", source="{root}/srv/vertretungsplan/GPU014.TXT")),
    Scenario("import-utf-16", importer=True, server=None, config="absent",
             files={"srv/vertretungsplan/GPU014.TXT":
                    '1,"20261221",1,0,0,"MUL","BAM","DE"\r\n'.encode("utf-16")},
             args=importing("untis-gpu014")),
    Scenario("import-not-utf-8", importer=True, server=None, config="absent",
             files=export("untis-gpu014/commas/GPU014.TXT"),
             args=importing("untis-gpu014", "--encoding", "utf-8")),
    Scenario("import-xml-entities", importer=True, server=None, config="absent",
             files=export("indiware-mobil/bad/bomb.xml", "PlanKl20261221.xml"),
             args=importing("indiware-mobil")),
    Scenario("import-xml-unknown-entity", importer=True, server=None, config="absent",
             files=export("indiware-mobil/bad/external-dtd.xml", "PlanKl20261221.xml"),
             args=importing("indiware-mobil")),
    Scenario("import-xml-truncated", importer=True, server=None, config="absent",
             files=export("indiware-mobil/bad/truncated.xml", "PlanKl20261221.xml"),
             args=importing("indiware-mobil")),
    Scenario("import-stale", importer=True, server=None, config="absent",
             files=export("indiware-mobil/days/PlanKl20261221.xml"),
             args=importing("indiware-mobil", today="2026-12-22")),
    Scenario("import-old-export", importer=True, server=None, config="absent",
             files=export("exports/old/subst_001.htm"), args=importing("untis-html")),
    Scenario("import-two-exports", importer=True, server=None, config="absent",
             files={**export("exports/two-stands/subst_001.htm"),
                    **export("exports/two-stands/subst_002.htm")},
             args=importing("untis-html")),
    Scenario("import-page-missing", importer=True, server=None, config="absent",
             files={**export("untis-html/class-view/subst_001.htm"),
                    **export("untis-html/class-view/subst_003.htm")},
             args=importing("untis-html")),
    Scenario("import-page-number-missing", importer=True, server=None, config="absent",
             files={**export("untis-html/class-view/subst_001.htm"),
                    **export("untis-html/class-view/subst_003.htm")},
             args=importing("untis-html", "{root}/srv/vertretungsplan/subst_001.htm",
                            "{root}/srv/vertretungsplan/subst_003.htm", source="")),
    Scenario("import-frameset-file", importer=True, server=None, config="absent",
             files=export("exports/two-columns/subst_001.htm"),
             args=importing("untis-html", source="{root}/srv/vertretungsplan/subst_001.htm")),
    Scenario("import-day-off", status=0, importer=True, server=None, config="absent",
             args=importing("untis-gpu014", today="2026-12-26")),
    Scenario("wrapper-day-off", status=0, wrapper=True, server=None,
             args=("--today", "2026-12-26", "--from")),
    Scenario("import-no-school-day", importer=True, server=None, config="absent",
             files=export("untis-gpu014/commas/GPU014.TXT"),
             args=importing("untis-gpu014", "--school-days", "")),
    Scenario("import-long-names-file", importer=True, server=None, config="absent",
             files=export("untis-gpu014/commas/GPU014.TXT"),
             args=importing("untis-gpu014", "--long-names",
                            "{root}/srv/vertretungsplan/lehrer.txt")),
    Scenario("import-webuntis-login", importer=True, config="absent", server="webuntis",
             script=on("format", webuntis_server.login_redirect()), args=webuntis()),
    Scenario("import-webuntis-status", importer=True, config="absent", server="webuntis",
             script=on("format", webuntis_server.status_answer(404)), args=webuntis()),
    Scenario("import-webuntis-unknown-school", importer=True, config="absent", server="webuntis",
             script=on("format", webuntis_server.unknown_school()), args=webuntis()),
    Scenario("import-webuntis-not-json", importer=True, config="absent", server="webuntis",
             script=on("data", webuntis_server.not_json()), args=webuntis()),
    Scenario("import-webuntis-no-rows", importer=True, config="absent", server="webuntis",
             script=on("data", webuntis_server.json_file("bad/no-rows.json")), args=webuntis()),
    Scenario("import-webuntis-importing", importer=True, config="absent", server="webuntis",
             script=on("data", webuntis_server.json_file("import-in-progress.json")),
             args=webuntis()),
    # The settings request sent back to itself: four requests, then the line.
    Scenario("import-webuntis-redirect-loop", importer=True, config="absent", server="webuntis",
             script=on("format", *[redirect(
                 "/WebUntis/monitor/substitution/format?school=afs%20engen")] * 4),
             args=webuntis()),
    Scenario("import-webuntis-moved", importer=True, config="absent", server="webuntis",
             script=moved_webuntis, args=webuntis()),
    Scenario("import-webuntis-two-links", importer=True, config="absent", server="webuntis",
             args=webuntis() + (webuntis()[-1].replace("heute", "morgen"),)),
    Scenario("import-webuntis-credentials", importer=True, config="absent", server=None,
             args=webuntis("https://schule:geheim@afs-engen.webuntis.com")),
    Scenario("import-webuntis-not-a-link", importer=True, config="absent", server=None,
             args=importing("webuntis-monitor",
                            "https://afs-engen.webuntis.com/WebUntis/?school=afs+engen",
                            source="")),
    Scenario("import-url-not-found", importer=True, config="absent",
             script=on("other", html_answer(404)),
             args=importing("untis-html", "{url}/vertretung/subst_001.htm", source="")),
    Scenario("import-url-unauthorized", importer=True, config="absent",
             script=on("other", html_answer(401)),
             args=importing("untis-html", "http://plan:geheim@127.0.0.1:{port}/vertretung/"
                            "subst_001.htm", source="")),
    Scenario("import-url-password", importer=True, config="absent",
             args=importing("untis-html", "http://plan:ge/heim@127.0.0.1:{port}/vertretung/"
                            "subst_001.htm", source="")),
    Scenario("import-url-refused", importer=True, config="absent", server="refused",
             args=importing("untis-html", "{url}/vertretung/subst_001.htm", source="")),
    Scenario("import-url-scheme", importer=True, server=None, config="absent",
             args=importing("untis-html", source="ftp://plan:geheim@www.example-schule.de/"
                                                 "vertretung/subst_001.htm")),
    Scenario("import-cannot-write", importer=True, server=None, config="absent",
             files=export("untis-gpu014/commas/GPU014.TXT"),
             args=importing("untis-gpu014", "--output-dir", "{root}/var/lib/vertretungsbot")),
    # Checking the set-up: --check and --preview.
    Scenario("check", status=0, args=("--check",)),
    Scenario("check-token", status=0, args=("--check",),
             script=lambda hs, proxy: hs.grant_token(SSO_TOKEN)),
    Scenario("check-room-empty", args=("--check",), room=""),
    Scenario("check-room-alias", args=("--check",), room="#vertretung:example-schule.de"),
    Scenario("check-not-member", args=("--check",), script=lambda hs, proxy: hs.rooms.clear()),
    Scenario("check-alert-room-not-joined", args=("--check",), settings=ALERT_ROOM_SETTING),
    Scenario("check-alert-room-power-level", args=("--check",), settings=ALERT_ROOM_SETTING,
             script=lambda hs, proxy: (hs.rooms.add(ALERT_ROOM), hs.room_power_levels.update(
                 {ALERT_ROOM: {"users_default": 0, "events": {"m.room.message": 50}}}))),
    Scenario("check-power-level", args=("--check",),
             script=lambda hs, proxy: hs.power_levels.update(
                 users={}, events={"m.room.message": 50})),
    Scenario("check-no-power-levels", status=0, args=("--check",),
             script=lambda hs, proxy: setattr(hs, "power_levels", None)),
    Scenario("check-encrypted", status=0, args=("--check",),
             script=lambda hs, proxy: setattr(hs, "encryption",
                                              {"algorithm": "m.megolm.v1.aes-sha2"})),
    Scenario("check-wrong-password", args=("--check",), password="falsch"),
    Scenario("check-token-refused", args=("--check",)),
    Scenario("check-no-answer", args=("--check",), server="refused"),
    Scenario("check-cert-untrusted", args=("--check",), server="tls", trust=None),
    Scenario("check-cert-wrong-name", args=("--check",), server="tls-wrong-name",
             trust="wrong-name"),
    Scenario("check-cert-expired", args=("--check",), server="tls-expired"),
    Scenario("check-cert-file-missing", args=("--check",), server="tls", trust=None,
             env={"SSL_CERT_FILE": "/usr/local/share/ca-certificates/schul-ca.crt"}),
    Scenario("check-token-line-break", args=("--check",)),
    Scenario("check-config-missing", args=("--check",), config="absent", server=None),
    Scenario("check-plain-http", status=0, args=("--check",), host="homeserver.localhost"),
    Scenario("check-url-invalid", args=("--check",), url=EXAMPLE_URL + " ", server=None),
    Scenario("check-url-empty", args=("--check",), url="", server=None),
    Scenario("check-answer-html", args=("--check",),
             script=on("whoami", Answer(body=b"<!DOCTYPE html><p>Willkommen</p>",
                                        content_type="text/html"))),
    Scenario("check-rate-limited", args=("--check",), script=on("whoami", matrix_error(
        429, "M_LIMIT_EXCEEDED", "Too Many Requests", retry_after_ms=40000))),
    Scenario("check-unavailable", args=("--check",), script=on("joined_rooms", html_answer(503))),
    Scenario("check-refused", args=("--check",),
             script=on("whoami", matrix_error(400, "M_UNRECOGNIZED", "Unrecognized request"))),
    Scenario("check-history", status=0, args=("--check",),
             settings="  updates: replace\n  keep_days: 7\n"),
    Scenario("check-redaction-level", args=("--check",), settings="  updates: replace\n",
             script=seeded(levels={"users": {}, "events": {"m.room.redaction": 50}})),
    Scenario("check-history-failed", args=("--check",), settings="  updates: changed\n",
             script=on("messages", html_answer(503))),
    Scenario("check-logout-failed", status=0, args=("--check",),
             script=on("logout", html_answer(502))),
    Scenario("check-unknown-key", status=0, args=("--check",)),
    Scenario("check-import", status=0, args=("--check",), rooted=True, files=todays_export(),
             env={"TZ": TZ}, import_keys=harness.EVERY_DAY),
    Scenario("check-import-failed", args=("--check",), rooted=True,
             import_keys=harness.EVERY_DAY),
    Scenario("check-import-day-off", status=0, args=("--check",), env={"TZ": TZ},
             import_keys=harness.EVERY_DAY,
             replace={'["2026-12-23..2027-01-06"]': f'["{TODAY}"]'}),
    Scenario("check-import-unreadable", args=("--check",)),
    Scenario("preview", status=0, server=None, config="absent",
             args=("--preview", b64('[{"hour": "3", "class": "7b", "teacher": "Herr Brandt", '
                                    '"subject": "Mathematik", "note": "entfällt"}]'), "-")),
    Scenario("preview-usage", status=2, server=None, config="absent", args=("--preview", "-")),
    Scenario("preview-plan-number", server=None, config="absent",
             args=("--preview", b64('[{"hour": 3, "class": "7b"}]'), "-")),
    Scenario("wrapper-preview", status=0, wrapper=True, server=None, config="absent",
             files={"var/lib/vertretungsbot/today.json": "[]"},
             args=("--preview", "{root}/var/lib/vertretungsbot/today.json", "-")),
]


def read_guide():
    """The guide's blocks by (kind, name); a name given twice is an error."""
    with open(GUIDE, encoding="utf-8") as f:
        text = f.read()
    blocks = {}
    for kind, name, body in BLOCK.findall(text):
        if (kind, name) in blocks:
            raise AssertionError(f"the guide has two ```{kind} {name} blocks")
        blocks[(kind, name)] = body
    return blocks


def pattern(template: str, fills: dict) -> str:
    """The regular expression of a text of the guide, placeholders filled."""
    parts, position = [], 0
    for match in PLACEHOLDER.finditer(template):
        name = match.group(1)
        if name in fills:
            value = re.escape(fills[name])
        elif name in PATTERNS:
            value = PATTERNS[name]
        else:
            continue  # angle brackets of the tool's own text
        parts += [re.escape(template[position:match.start()]), value]
        position = match.end()
    parts.append(re.escape(template[position:]))
    return "^" + "".join(parts) + r"\Z"


class PlainAnswerer:
    """A plain-HTTP port that answers anything with 400, as a web server
    answers a client that took it for https."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.thread = threading.Thread(target=self._loop, daemon=True)
        self.thread.start()

    def _loop(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                try:
                    conn.settimeout(5)
                    conn.recv(65536)
                    conn.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                                 b"Connection: close\r\n\r\n")
                except OSError:
                    pass

    def close(self):
        self.sock.close()
        self.thread.join(timeout=5)


def expired_certificate(directory: str):
    """A certificate for 127.0.0.1 from the main test CA that was valid for
    one day in 2020, with its key: the TestHomeserver(tls=...) pair."""
    ca = pki()
    ca_dir = os.path.dirname(ca.ca_cert)
    os.makedirs(directory)
    with open(os.path.join(directory, "ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\nnew_certs_dir = .\n"
                "serial = serial\ndefault_md = sha256\npolicy = p\ncopy_extensions = copy\n"
                "[p]\ncommonName = supplied\n")
    with open(os.path.join(directory, "index.txt"), "w"):
        pass
    with open(os.path.join(directory, "serial"), "w") as f:
        f.write("01\n")
    key = os.path.join(ca_dir, "server.key")
    for command in (
            ["req", "-new", "-key", key, "-out", "expired.csr", "-subj", "/CN=expired",
             "-addext", "subjectAltName=IP:127.0.0.1"],
            ["ca", "-batch", "-config", "ca.cnf", "-cert", ca.ca_cert, "-keyfile",
             os.path.join(ca_dir, "ca.key"), "-in", "expired.csr", "-out", "expired.pem",
             "-startdate", "20200101000000Z", "-enddate", "20200102000000Z", "-notext"]):
        proc = subprocess.run(["openssl", *command], cwd=directory, capture_output=True, text=True)
        if proc.returncode != 0:
            raise AssertionError(f"openssl {command[0]} failed: {proc.stderr}")
    return os.path.join(directory, "expired.pem"), key


class TroubleshootingGuideTest(DeliveryCase):
    def test_every_block_of_the_guide_is_what_the_tool_writes(self):
        blocks = read_guide()
        shown = {name for kind, name in blocks if kind != "yaml"}
        tested = {s.block for s in SCENARIOS}
        self.assertEqual(sorted(shown - tested), [], "blocks of the guide without a scenario")
        self.assertEqual(sorted(tested - shown), [], "scenarios without a block in the guide")
        configs = {name for kind, name in blocks if kind == "yaml"}
        self.assertEqual(sorted(configs - shown), [], "configurations without an output block")
        for s in SCENARIOS:
            with self.subTest(s.block, env=s.env, url=s.url):
                self.check(s, blocks)

    def check(self, s: Scenario, blocks):
        ws = harness.Workspace()
        self.addCleanup(ws.cleanup)
        fills = {"version": project_version()}
        hs = self.start_target(s, ws, fills)
        url = s.url.replace("{base}", fills.get("url", "")).replace("{port}", fills.get("port", ""))
        self.write_config(s, ws, blocks.get(("yaml", s.block)), url, hs)

        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC"}
        for name in harness.SANITIZER_VARIABLES:
            if name in os.environ:
                env[name] = os.environ[name]
        if s.trust:
            env["SSL_CERT_FILE"] = pki(s.trust).ca_cert
        proxy = None
        if any("{proxy}" in value for value in s.env.values()):
            proxy = self._started(FakeProxy())
        closed = str(closed_port())
        fills["proxy-port"] = str(proxy.port) if proxy else closed
        for name, value in s.env.items():
            value = value.replace("{proxy}", proxy.url() if proxy else "")
            env[name] = value.replace("{closed}", closed).replace("{poster}", harness.BINARY)
        if s.script:
            s.script(hs, proxy)
        for path, text in s.files.items():
            os.makedirs(os.path.dirname(os.path.join(ws.root, path)), exist_ok=True)
            with open(os.path.join(ws.root, path), "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode())
        for path, age in s.ages.items():
            when = time.time() - age
            os.utime(os.path.join(ws.root, path), (when, when))

        binary = short_timeouts_binary() if s.short else harness.BINARY
        user = None
        if s.config == "unreadable" and os.geteuid() == 0:
            # Root reads every file: the run goes to an unprivileged user, with
            # a copy of the executable where that user can reach it.
            user = 65534
            for directory in (ws.root, ws.cwd, ws.config_dir):
                os.chmod(directory, 0o755)
            binary = shutil.copy(binary, os.path.join(ws.root, "vertretungsbot"))
        if s.wrapper:
            binary = WRAPPER
        if s.importer:
            binary = harness.import_binary()
        argv = [binary, *(a.replace("{root}", ws.root).replace("{url}", fills.get("url", ""))
                          .replace("{port}", fills.get("port", ""))
                          for a in s.args)]
        proc = subprocess.run(argv, cwd=ws.cwd, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, user=user)
        self.assertEqual(proc.returncode, s.status, proc)

        stdout = proc.stdout.decode("utf-8", "replace").replace(ws.root, "")
        stderr = proc.stderr.decode("utf-8", "replace").replace(ws.root, "")
        for short, real in REAL_LIMITS.items():
            stderr = stderr.replace(short, real)
        logged = ("log", s.block) in blocks or ("stderr", s.block) in blocks
        if ("stdout", s.block) in blocks:
            self.assertRegex(stdout, pattern(blocks[("stdout", s.block)], fills))
            if not logged:
                self.assertEqual(stderr, "")
                return
        else:
            self.assertEqual(stdout, "")
        if ("stderr", s.block) in blocks:
            self.assertRegex(stderr, pattern(blocks[("stderr", s.block)], fills))
            return
        got = [line for _, line in harness.split_log(stderr.encode())]
        want = [line for _, line in harness.split_log(blocks[("log", s.block)].encode())]
        self.assertEqual(len(got), len(want), stderr)
        for line, template in zip(got, want):
            self.assertRegex(line, pattern(template, fills))

    def start_target(self, s: Scenario, ws, fills):
        """Starts what the run talks to and fills in its placeholders; returns
        the test homeserver, if there is one."""
        hs = None
        if s.server in ("plain", "tls", "tls-wrong-name", "tls-expired", "nginx-redirect"):
            tls = None
            if s.server == "tls":
                tls = pki().tls
            elif s.server == "tls-wrong-name":
                tls = pki("wrong-name", names=("DNS:other.example",)).tls
            elif s.server == "tls-expired":
                tls = expired_certificate(os.path.join(ws.root, "expired"))
            hs = self._started(TestHomeserver(tls=tls, user=USER, password=PASSWORD, rooms=(ROOM,),
                                              server_name=SERVER_NAME))
            fills.update(url=hs.url(host=s.host), host=s.host, port=str(hs.port))
            if s.server == "nginx-redirect":
                behind = Server(proxy_to(hs.port), tls=pki().tls)
                plain = Server(f"return 301 https://$host:{behind.port}$request_uri;")
                proxy = Nginx(plain, behind).start()
                self.addCleanup(proxy.stop)
                fills.update(url=plain.url(host=s.host), port=str(plain.port))
        elif s.server == "webuntis":
            hs = self._started(TestWebUntis())
            fills.update(url=hs.url(), host="127.0.0.1", port=str(hs.port))
        elif s.server in ("refused", "unanswered", "plain-400"):
            if s.server == "refused":
                port, scheme = closed_port(), "http"
            else:
                target = Unanswered() if s.server == "unanswered" else PlainAnswerer()
                self.addCleanup(target.close)
                port, scheme = target.port, "http" if s.server == "unanswered" else "https"
            fills.update(url=f"{scheme}://127.0.0.1:{port}", host="127.0.0.1", port=str(port))
        elif s.server == "unresolvable":
            fills.update(url="https://" + UNRESOLVABLE, host=UNRESOLVABLE)
        return hs

    def write_config(self, s: Scenario, ws, shown: Optional[str], url: str, hs):
        if s.config == "absent":
            return
        if s.config == "directory":
            os.mkdir(ws.config_path)
            return
        if s.text is not None:
            ws.write_config(s.text)
        elif shown is not None:
            if hs is not None:
                shown = shown.replace(EXAMPLE_URL, url)
            if s.rooted:
                shown = shown.replace('"/srv/', f'"{ws.root}/srv/')
            for text, real in s.replace.items():
                self.assertIn(text, shown)
                shown = shown.replace(text, real)
            if s.import_keys:
                sections = [line for line in shown.splitlines() if line and line[0] != " "]
                self.assertEqual(sections[-1], "import:", "import_keys go into the last section")
                shown = shown.rstrip("\n") + "\n" + s.import_keys
            ws.write_config(shown.encode("latin-1" if s.config == "latin-1" else "utf-8"))
        else:
            ws.write_config(harness.config_text(url=url, user=USER, password=s.password,
                                                room_id=s.room) + s.settings)
        if s.config == "unreadable":
            os.chmod(ws.config_path, 0)



def heading_anchors(path: str) -> set:
    """The anchors a Markdown renderer gives the headings outside code blocks:
    lower case, punctuation dropped, blanks as hyphens, a repeat numbered."""
    anchors, seen, in_code = set(), {}, False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                in_code = not in_code
            heading = None if in_code else re.match(r"#{1,6} (.*)", line)
            if heading:
                text = heading.group(1).strip().lower()
                anchor = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
                count = seen.get(anchor, 0)
                seen[anchor] = count + 1
                anchors.add(anchor if count == 0 else f"{anchor}-{count}")
    return anchors


class LinksTest(unittest.TestCase):
    def test_every_link_to_a_section_finds_its_heading(self):
        documents = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "docs", "guide.md"),
                     GUIDE]
        anchors = {path: heading_anchors(path) for path in documents}
        for source in documents:
            with open(source, encoding="utf-8") as f:
                links = re.findall(r"\]\(([^)#\s]*)#([^)\s]+)\)", f.read())
            self.assertNotEqual(links, [], source)
            for target, anchor in links:
                path = os.path.normpath(os.path.join(os.path.dirname(source), target)) \
                    if target else source
                with self.subTest(source=os.path.relpath(source, ROOT), link=f"{target}#{anchor}"):
                    self.assertIn(anchor, anchors.get(path, set()))


if __name__ == "__main__":
    unittest.main()
