"""The executable against the test homeserver: the run sequence and its
failures, the exact requests, the URL forms, the failure texts and the logout
that closes every session."""

import base64
import calendar
import re
import unittest

from e2e_support import BEYOND_THE_RATE_LIMIT_BOUND, USER_AGENT, DeliveryCase, HomeserverCase
from harness import entry_html, plan
from testserver import (DEFAULT_PASSWORD, DEFAULT_USER, Answer, closed_port,
                        html_answer, json_answer, matrix_error)

LOGIN_PATH = "/_matrix/client/r0/login"
LOGOUT_PATH = "/_matrix/client/r0/logout"
WRONG_PASSWORD = ("failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): "
                  "Invalid username or password")
UNEXPECTED_END = "failed to unmarshal response body: unexpected end of JSON input"

ENTRY = {"hour": "1", "class": "5a", "representative": "Frau B", "teacher": "Herr A",
         "subject": "Mathematik", "room": "A12", "note": "Aufgaben im Buch"}
TODAY = [ENTRY, {"hour": "3-4", "class": "7b", "representative": "Herr Özdemir",
                 "teacher": "Frau Schulze", "subject": "Deutsch", "room": "B 2.14",
                 "note": "Klassenarbeit verschoben"}]
NEXT_DAY = [{"hour": "6", "class": "10c", "representative": "", "teacher": "Herr Weiß",
             "subject": "Sport", "room": "Turnhalle", "note": "entfällt"}]

STAMP = re.compile(r"(\d\d)\.(\d\d)\.(\d{4}) (\d\d):(\d\d):(\d\d)$")
ALL_CLEAR_JSON = ('{"msgtype":"m.text","body":"**✅ Vertretung - Keine Einträge vorhanden**\\n'
                  '{ts}","format":"org.matrix.custom.html","formatted_body":"\\u003cb\\u003e✅ '
                  'Vertretung - Keine Einträge vorhanden\\u003c/b\\u003e\\u003cbr\\u003e{ts}"}')
ONE_ENTRY_JSON = (
    '{"msgtype":"m.text","body":"**⚠️ Vertretung - Heute**\\nStunde: **1**\\nKlasse: **5a**\\n'
    'Vertreter: **Frau B**\\nLehrer: **Herr A**\\nFach: **Mathematik**\\nRaum: **A12**\\n'
    'Hinweis: **Aufgaben im Buch**\\n\\n{ts}","format":"org.matrix.custom.html",'
    '"formatted_body":"\\u003cb\\u003e⚠️ Vertretung - Heute\\u003c/b\\u003e'
    '\\u003cbr\\u003eStunde: \\u003cb\\u003e1\\u003c/b\\u003e'
    '\\u003cbr\\u003eKlasse: \\u003cb\\u003e5a\\u003c/b\\u003e'
    '\\u003cbr\\u003eVertreter: \\u003cb\\u003eFrau B\\u003c/b\\u003e'
    '\\u003cbr\\u003eLehrer: \\u003cb\\u003eHerr A\\u003c/b\\u003e'
    '\\u003cbr\\u003eFach: \\u003cb\\u003eMathematik\\u003c/b\\u003e'
    '\\u003cbr\\u003eRaum: \\u003cb\\u003eA12\\u003c/b\\u003e'
    '\\u003cbr\\u003eHinweis: \\u003cb\\u003eAufgaben im Buch\\u003c/b\\u003e'
    '\\u003cbr\\u003e\\u003cbr\\u003e{ts}"}')


class Case(HomeserverCase):
    def sent_txn(self):
        (send,) = self.hs.of_kind("send")
        return send.send_parts()[2]

    def assertStampOfRun(self, text):
        """The message ends in the time of composition, taken during the run."""
        match = STAMP.search(text)
        self.assertIsNotNone(match, text)
        day, month, year, hour, minute, second = map(int, match.groups())
        stamp = calendar.timegm((year, month, day, hour, minute, second))
        self.assertLessEqual(self.started_ns // 10**9, stamp)
        self.assertLessEqual(stamp, self.ended_ns // 10**9)
        return match.group(0)


class RunSequenceTest(Case):
    def test_all_clear_run_logs_in_sends_and_logs_out(self):
        result = self.deliver("-", "-")
        self.assertDelivered(result, self.hs)
        login, send, logout = self.hs.requests
        ts = self.assertStampOfRun(send.json()["formatted_body"])
        self.assertEqual(send.body.decode(), ALL_CLEAR_JSON.replace("{ts}", ts))
        room, event_type, txn = send.send_parts()
        self.assertEqual((room, event_type), ("!abc:localhost", "m.room.message"))
        self.assertTxn(txn)
        self.assertEqual(len(self.hs.events), 1)
        self.assertEqual(self.hs.events[0][4], self.hs.issued_tokens[0])

    def test_one_entry_today_travels_as_exact_json(self):
        self.assertDelivered(self.deliver(plan([ENTRY]), "-"), self.hs)
        send = self.hs.of_kind("send")[0]
        ts = self.assertStampOfRun(send.json()["body"])
        self.assertEqual(send.body.decode(), ONE_ENTRY_JSON.replace("{ts}", ts))

    def test_plan_for_both_days(self):
        self.assertDelivered(self.deliver(plan(TODAY), plan(NEXT_DAY)), self.hs)
        content = self.hs.events[0][3]
        ts = self.assertStampOfRun(content["formatted_body"])
        self.assertEqual(content["formatted_body"],
                         "<b>⚠️ Vertretung - Heute</b>" + entry_html(TODAY[0]) + entry_html(TODAY[1])
                         + "<br><b>⚠️ Vertretung - Nächster Tag</b>" + entry_html(NEXT_DAY[0])
                         + "<br>" + ts)
        self.assertEqual(set(content), {"msgtype", "body", "format", "formatted_body"})
        self.assertIn("Vertreter: **Herr Özdemir**\n", content["body"])
        self.assertIn("Hinweis: **Klassenarbeit verschoben**\n\n**⚠️ Vertretung - Nächster Tag**\n",
                      content["body"])

    def test_failure_table(self):
        """Each failing step: its one fatal line, and which requests were made
        (the logout closes every session that a login opened)."""
        cases = [
            ("login fails", {"password": "falsch"}, ("-", "-"), WRONG_PASSWORD, ["login"]),
            ("today not decodable", {}, ("a b", "-"), "illegal base64 data at input byte 1",
             ["login", "logout"]),
            ("next day not decodable", {}, ("-", "YQ"), "illegal base64 data at input byte 0",
             ["login", "logout"]),
            ("empty argument is not -", {}, ("", "-"), "unexpected end of JSON input",
             ["login", "logout"]),
            ("- with a blank is not -", {}, ("-", " -"), "illegal base64 data at input byte 0",
             ["login", "logout"]),
            ("a JSON object is no day", {}, (base64.b64encode(b'{"hour":"1"}').decode(), "-"),
             None, ["login", "logout"]),
            ("send fails", {"room_id": "!zzz:localhost"}, ("-", "-"),
             "failed to PUT /_matrix/client/r0/rooms/!zzz:localhost/send/m.room.message/{txn}: "
             "M_FORBIDDEN (HTTP 403): Unknown room", ["login", "send", "logout"]),
            ("wrong password hides malformed arguments", {"password": "falsch"}, ("a b", "!!"),
             WRONG_PASSWORD, ["login"]),
            ("today's error before the next day's", {}, ("YWJj ", "!"),
             "illegal base64 data at input byte 4", ["login", "logout"]),
        ]
        for name, config, args, line, kinds in cases:
            with self.subTest(name):
                hs = self.homeserver()
                self.configure(hs.url(), **config)
                result = self.deliver(*args)
                self.assertEqual(hs.kinds(), kinds)
                if line is None:
                    self.assertEqual(result.returncode, 1, result)
                    self.assertEqual(len(result.messages), 2, result)
                    continue
                if "{txn}" in line:
                    line = line.format(txn=hs.of_kind("send")[0].send_parts()[2])
                self.assertFailed(result, line)


class RequestFormTest(Case):
    def test_login_body(self):
        cases = [
            ("user and password", DEFAULT_USER, DEFAULT_PASSWORD, 0,
             '{"type":"m.login.password","identifier":{"type":"m.id.user","user":"schoolbot"},'
             '"password":"Korrekt-Pferd-42"}'),
            ("empty user", "", DEFAULT_PASSWORD, 1,
             '{"type":"m.login.password","identifier":{"type":"m.id.user"},'
             '"password":"Korrekt-Pferd-42"}'),
            ("empty password", DEFAULT_USER, "", 1,
             '{"type":"m.login.password","identifier":{"type":"m.id.user","user":"schoolbot"}}'),
            ("escapes", 'Jürgen<&>"\\/', 'p<w>&\t\n\u2028€', 0,
             '{"type":"m.login.password","identifier":{"type":"m.id.user",'
             '"user":"Jürgen\\u003c\\u0026\\u003e\\"\\\\/"},'
             '"password":"p\\u003cw\\u003e\\u0026\\t\\n\\u2028€"}'),
        ]
        for name, user, password, status, want in cases:
            with self.subTest(name):
                hs = self.homeserver(user=user or DEFAULT_USER, password=password or DEFAULT_PASSWORD)
                self.configure(hs.url(), user=user, password=password)
                result = self.deliver()
                self.assertEqual(hs.requests[0].body.decode(), want)
                if status:
                    self.assertFailed(result, WRONG_PASSWORD)
                else:
                    self.assertDelivered(result, hs)

    def test_headers_of_each_request(self):
        self.assertDelivered(self.deliver(), self.hs)
        token = self.hs.issued_tokens[0]
        host = f"127.0.0.1:{self.hs.port}"
        for request, authorization in zip(self.hs.requests, [None, token, token]):
            with self.subTest(request.kind):
                headers = request.header_dict()
                # Offering compressed answers is the HTTP client's choice.
                headers.pop("accept-encoding", None)
                want = {"host": host, "user-agent": USER_AGENT,
                        "content-type": "application/json",
                        "content-length": str(len(request.body))}
                if authorization:
                    want["authorization"] = "Bearer " + authorization
                self.assertEqual(headers, want)
                self.assertFalse(request.chunked)
                self.assertTrue(request.request_line.endswith(b" HTTP/1.1"), request.request_line)
        logout = self.hs.requests[2]
        self.assertEqual((logout.method, logout.target, logout.body), ("POST", LOGOUT_PATH, b"{}"))

    def test_basic_credentials_from_the_url(self):
        basic = "Basic " + base64.b64encode(b"schul:geheim").decode()
        cases = [
            ("token wins after the login", None, [basic, "Bearer {token}", "Bearer {token}"],
             ["login", "send", "logout"]),
            ("no token: the send goes with Basic", json_answer(200, {"user_id": "@schoolbot:localhost"}),
             [basic, basic], ["login", "send"]),
        ]
        for name, login_answer, want, kinds in cases:
            with self.subTest(name):
                hs = self.homeserver()
                if login_answer:
                    hs.on("login", login_answer)
                self.configure(f"http://schul:geheim@127.0.0.1:{hs.port}")
                self.deliver()
                self.assertEqual(hs.kinds(), kinds)
                token = hs.issued_tokens[0] if hs.issued_tokens else ""
                self.assertEqual([r.header_values("Authorization") for r in hs.requests],
                                 [[w.format(token=token)] for w in want])

    def test_room_in_the_path(self):
        odd_room = "!a b/ä?#%;,:localhost"
        cases = [
            ("room ID", "!abc:localhost", "%21abc:localhost", None),
            ("alias", "#schule:localhost", "%23schule:localhost", "M_FORBIDDEN (HTTP 403): Unknown room"),
            ("empty", "", "", "M_FORBIDDEN (HTTP 403): Unknown room"),
            ("escaped bytes", odd_room, "%21a%20b%2F%C3%A4%3F%23%25%3B%2C:localhost", None),
            ("kept characters", "!-._~$&+=@:x", "%21-._~$&+=@:x", None),
        ]
        for name, room, escaped, refusal in cases:
            with self.subTest(name):
                hs = self.homeserver(rooms=("!abc:localhost", odd_room, "!-._~$&+=@:x"))
                self.configure(hs.url(), room_id=room)
                result = self.deliver()
                (send,) = hs.of_kind("send")
                txn = send.send_parts()[2]
                self.assertEqual(send.target, f"/_matrix/client/r0/rooms/{escaped}/send/m.room.message/{txn}")
                if refusal:
                    self.assertFailed(result, f"failed to PUT /_matrix/client/r0/rooms/{room}/send/"
                                              f"m.room.message/{txn}: {refusal}")
                    self.assertEqual(hs.kinds(), ["login", "send", "logout"])
                else:
                    self.assertDelivered(result, hs)
                    self.assertEqual(hs.events[0][0], room)


class UrlFormTest(DeliveryCase):
    def test_url_forms_that_reach_the_homeserver(self):
        cases = [
            # name, tls, URL ({port} filled in), path prefix, query, Host
            ("https://HOST", True, "https://localhost:{port}", "", None, "localhost:{port}"),
            ("trailing slash", True, "https://localhost:{port}/", "", None, "localhost:{port}"),
            ("base path", True, "https://127.0.0.1:{port}/base/", "/base", None, "127.0.0.1:{port}"),
            ("escaped base path", False, "http://127.0.0.1:{port}/a%20b/c", "/a%20b/c", None, None),
            ("//HOST", True, "//127.0.0.1:{port}", "", None, None),
            ("scheme http", False, "http://127.0.0.1:{port}", "", None, None),
            ("scheme in capitals", False, "HTTP://127.0.0.1:{port}", "", None, None),
            ("query re-sorted", False, "http://127.0.0.1:{port}/?b=2&a=1", "", "a=1&b=2", None),
            ("query re-encoded", False, "http://127.0.0.1:{port}/?z=1&a=b%20c", "", "a=b+c&z=1", None),
            ("fragment never sent", False, "http://127.0.0.1:{port}/base#frag", "/base", None, None),
        ]
        for name, tls, url, prefix, query, host in cases:
            with self.subTest(name):
                hs = self.homeserver(tls=tls)
                self.configure(url.format(port=hs.port))
                self.assertDelivered(self.deliver(), hs)
                paths = [r.path for r in hs.requests]
                self.assertEqual(paths[0], prefix + LOGIN_PATH)
                self.assertTrue(paths[1].startswith(prefix + "/_matrix/client/r0/rooms/%21abc"), paths[1])
                self.assertEqual(paths[2], prefix + LOGOUT_PATH)
                self.assertEqual([r.query for r in hs.requests], [query] * 3)
                self.assertTrue(all(r.tls == tls for r in hs.requests))
                self.assertEqual(hs.requests[0].header("Host"),
                                 (host or "127.0.0.1:{port}").format(port=hs.port))

    def test_bare_host_is_an_https_host(self):
        # Port 443 is not ours to take: the tunnel of a proxy ends in the test
        # homeserver, which shows what went through it.
        for name, url, prefix in [("HOST", "homeserver.localhost", ""),
                                  ("HOST/path", "homeserver.localhost/base", "/base")]:
            with self.subTest(name):
                hs = self.homeserver(tls=True)
                proxy = self.proxy(tunnel_to=hs)
                self.configure(url)
                self.assertDelivered(self.deliver(env={"HTTPS_PROXY": proxy.url()}), hs)
                self.assertEqual({r.request_line for r in proxy.requests},
                                 {b"CONNECT homeserver.localhost:443 HTTP/1.1"})
                self.assertEqual(hs.requests[0].path, prefix + LOGIN_PATH)
                self.assertEqual(hs.requests[0].header("Host"), "homeserver.localhost")

    def test_url_forms_that_fail(self):
        port = closed_port()
        cases = [
            ("IPv4:port is no reference", f"127.0.0.1:{port}", f'parse "127.0.0.1:{port}": '),
            ("bad escape", f"http://127.0.0.1:{port}/%zz", f'parse "http://127.0.0.1:{port}/%zz": '),
            ("HOST:port reads as a scheme", "localhost:8448", 'request error: Post "'),
            ("empty URL has no host", "", 'request error: Post "https:///_matrix/client/r0/login": '),
        ]
        for name, url, prefix in cases:
            with self.subTest(name):
                self.configure(url)
                rest = self.assertFailedWithPrefix(self.deliver(), prefix)
                self.assertNotEqual(rest, "")
                if name.startswith("HOST:port"):
                    self.assertIn('": ', rest)
                    self.assertIn("localhost", rest.split('": ', 1)[1], "the reason names the scheme")


class FailureTextTest(Case):
    def test_refusals_and_undecodable_answers(self):
        send_path = "/_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/{txn}"
        cases = [
            # name, kind, answer, line ("..." at the end: only its start is fixed)
            ("errcode without error", "login", matrix_error(400, "M_UNKNOWN"),
             "failed to POST /_matrix/client/r0/login: M_UNKNOWN (HTTP 400): "),
            ("rate limited", "login", matrix_error(429, "M_LIMIT_EXCEEDED", "Too Many Requests",
                                                   retry_after_ms=40000),
             (BEYOND_THE_RATE_LIMIT_BOUND,
              "failed to POST /_matrix/client/r0/login: M_LIMIT_EXCEEDED (HTTP 429): Too Many Requests")),
            ("proxy page on login", "login", html_answer(502),
             "failed to POST /_matrix/client/r0/login: 502 Bad Gateway"),
            ("proxy page on send", "send", html_answer(502), f"failed to PUT {send_path}: 502 Bad Gateway"),
            ("gateway time-out", "send", html_answer(504), f"failed to PUT {send_path}: 504 Gateway Timeout"),
            ("own reason phrase", "send", html_answer(503, "Wartung"), f"failed to PUT {send_path}: 503 Wartung"),
            ("empty errcode", "send", matrix_error(400, "", "x"), f"failed to PUT {send_path}: 400 Bad Request"),
            ("numeric errcode", "send", json_answer(400, {"errcode": 7, "error": "x"}),
             f"failed to PUT {send_path}: 400 Bad Request"),
            ("error body not an object", "send", json_answer(500, [1, 2]),
             f"failed to PUT {send_path}: 500 Internal Server Error"),
            ("error not a string", "send", json_answer(403, {"errcode": "M_FORBIDDEN", "error": 5}),
             f"failed to PUT {send_path}: M_FORBIDDEN (HTTP 403): "),
            ("unknown token", "send", matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.",
                                                   soft_logout=False),
             f"failed to PUT {send_path}: M_UNKNOWN_TOKEN (HTTP 401): Invalid access token passed."),
            ("empty login answer", "login", Answer(body=b""), UNEXPECTED_END),
            ("empty send answer", "send", Answer(body=b""), UNEXPECTED_END),
            ("token of wrong type", "login", json_answer(200, {"access_token": 5}),
             "failed to unmarshal response body: ..."),
            ("user_id of wrong type", "login", json_answer(200, {"access_token": "t", "user_id": []}),
             "failed to unmarshal response body: ..."),
            ("well_known of wrong type", "login", json_answer(200, {"access_token": "t", "well_known": "x"}),
             "failed to unmarshal response body: ..."),
            ("base_url of wrong type", "login",
             json_answer(200, {"access_token": "t", "well_known": {"m.homeserver": {"base_url": 5}}}),
             "failed to unmarshal response body: ..."),
            ("login answer an array", "login", json_answer(200, []), "failed to unmarshal response body: ..."),
            ("login answer not JSON", "login", Answer(body=b"<html>ok</html>"),
             "failed to unmarshal response body: ..."),
            ("event_id of wrong type", "send", json_answer(200, {"event_id": 5}),
             "failed to unmarshal response body: ..."),
            ("send answer a string", "send", json_answer(200, "$x"), "failed to unmarshal response body: ..."),
        ]
        for name, kind, answer, line in cases:
            with self.subTest(name):
                hs = self.homeserver()
                hs.on(kind, answer)
                self.configure(hs.url())
                result = self.deliver()
                self.assertEqual(hs.kinds(), ["login"] if kind == "login" else ["login", "send", "logout"])
                if isinstance(line, tuple):
                    self.assertEqual((result.returncode, result.messages), (1, ["3", *line]), result)
                elif line.endswith("..."):
                    rest = self.assertFailedWithPrefix(result, line[:-3])
                    self.assertNotEqual(rest, "")
                else:
                    if "{txn}" in line:
                        line = line.format(txn=hs.of_kind("send")[0].send_parts()[2])
                    self.assertFailed(result, line)

    def test_answers_that_count_as_success(self):
        full = {"user_id": "@schoolbot:localhost", "access_token": "syt_x", "device_id": "D",
                "home_server": "localhost", "expires_in_ms": 5,
                "well_known": {"m.homeserver": {"base_url": "https://elsewhere.example"},
                               "m.identity_server": {"base_url": "https://id.example"}}}
        cases = [
            ("login 201", "login", json_answer(201, full)),
            ("well_known null", "login", json_answer(200, dict(full, well_known=None))),
            ("user and device null", "login", json_answer(200, dict(full, user_id=None, device_id=None))),
            ("send 201", "send", json_answer(201, {"event_id": "$e"})),
            ("send null", "send", json_answer(200, None)),
            ("send without event_id", "send", json_answer(200, {})),
            ("event_id null", "send", json_answer(200, {"event_id": None})),
        ]
        for name, kind, answer in cases:
            with self.subTest(name):
                hs = self.homeserver()
                if kind == "login":
                    hs.tokens["syt_x"] = "D"
                hs.on(kind, answer)
                self.configure(hs.url())
                self.assertDelivered(self.deliver(), hs)
                if kind == "login":
                    self.assertEqual(hs.requests[1].header("Authorization"), "Bearer syt_x")

    def test_login_answered_with_null_fails(self):
        self.hs.on("login", json_answer(200, None))
        result = self.deliver()
        self.assertEqual((result.returncode, len(result.messages)), (1, 2), result)
        self.assertEqual(self.hs.kinds(), ["login"])

    def test_request_error_hides_the_url_password(self):
        port = closed_port()
        self.configure(f"http://schul:geheim@127.0.0.1:{port}/")
        result = self.deliver()
        rest = self.assertFailedWithPrefix(
            result, f'request error: Post "http://schul:***@127.0.0.1:{port}/_matrix/client/r0/login": ')
        self.assertNotEqual(rest, "")
        self.assertNotIn(b"geheim", result.stderr)


class LogoutTest(Case):
    def snapshot_log_at_logout(self):
        seen = []
        self.hs.on_request(lambda r: seen.append(self.logged_so_far()) if r.kind == "logout" else None)
        return seen

    def test_logout_after_a_failure_follows_the_fatal_line(self):
        cases = [
            ("decode failure", {}, ("-", "!"), "illegal base64 data at input byte 0", ["login", "logout"]),
            ("send failure", {"room_id": "#schule:localhost"}, ("-", "-"),
             "failed to PUT /_matrix/client/r0/rooms/#schule:localhost/send/m.room.message/{txn}: "
             "M_FORBIDDEN (HTTP 403): Unknown room", ["login", "send", "logout"]),
        ]
        for name, config, args, line, kinds in cases:
            with self.subTest(name):
                self.hs = self.homeserver()
                seen = self.snapshot_log_at_logout()
                self.configure(self.hs.url(), **config)
                result = self.deliver(*args)
                if "{txn}" in line:
                    line = line.format(txn=self.sent_txn())
                self.assertFailed(result, line)
                self.assertEqual(self.hs.kinds(), kinds)
                logout = self.hs.requests[-1]
                self.assertEqual((logout.body, logout.header("Authorization")),
                                 (b"{}", "Bearer " + self.hs.issued_tokens[0]))
                self.assertEqual(len(seen), 1)
                self.assertTrue(seen[0].endswith((line + "\n").encode()), seen[0])
                self.assertEqual(self.hs.tokens, {}, "the session is closed")

    def test_failed_logout_adds_one_line_and_keeps_the_status(self):
        logout_error = "failed to log out: failed to POST /_matrix/client/r0/logout: "
        cases = [
            ("after a send", {}, html_answer(500), 0, [logout_error + "500 Internal Server Error"]),
            ("token refused", {}, matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed."),
             0, [logout_error + "M_UNKNOWN_TOKEN (HTTP 401): Invalid access token passed."]),
            ("after a failed send", {"room_id": ""}, html_answer(503), 1,
             ["failed to PUT /_matrix/client/r0/rooms//send/m.room.message/{txn}: M_FORBIDDEN (HTTP 403): "
              "Unknown room", logout_error + "503 Service Unavailable"]),
        ]
        for name, config, answer, status, lines in cases:
            with self.subTest(name):
                self.hs = self.homeserver()
                self.hs.on("logout", answer)
                self.configure(self.hs.url(), **config)
                result = self.deliver()
                lines = [line.format(txn=self.sent_txn()) for line in lines]
                self.assertEqual((result.returncode, result.messages), (status, ["3", *lines]), result)
                self.assertEqual(self.hs.kinds(), ["login", "send", "logout"])

    def test_logout_that_gets_no_answer(self):
        self.hs.on("logout", Answer(fault="reset"))
        result = self.deliver()
        self.assertEqual([(r.kind, r.connection) for r in self.hs.requests],
                         [("login", 1), ("send", 1), ("logout", 1)], "sent once, never retried")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(len(result.messages), 2, result)
        self.assertTrue(result.messages[1].startswith(
            f'failed to log out: request error: Post "{self.hs.url()}/_matrix/client/r0/logout": '),
            result.messages[1])

    def test_no_token_no_authorization_no_logout(self):
        for name, answer in [("without access_token", {"user_id": "@schoolbot:localhost", "device_id": "D"}),
                             ("empty access_token", {"access_token": "", "user_id": "@schoolbot:localhost"})]:
            with self.subTest(name):
                self.hs = self.homeserver()
                self.hs.on("login", json_answer(200, answer))
                self.configure(self.hs.url())
                result = self.deliver()
                self.assertFailed(result, "failed to PUT /_matrix/client/r0/rooms/!abc:localhost/send/"
                                          f"m.room.message/{self.sent_txn()}: M_MISSING_TOKEN (HTTP 401): "
                                          "Missing access token")
                self.assertEqual(self.hs.kinds(), ["login", "send"])
                self.assertEqual(self.hs.requests[1].header_values("Authorization"), [])


class TwoRunsTest(Case):
    def test_each_run_logs_in_with_its_own_session(self):
        for _ in range(2):
            self.assertDelivered(self.deliver())
            self.assertTxn(self.hs.of_kind("send")[-1].send_parts()[2])
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"] * 2)
        first, second = self.hs.issued_tokens
        self.assertNotEqual(first, second)
        self.assertEqual([r.header("Authorization") for r in self.hs.requests if r.kind != "login"],
                         ["Bearer " + first] * 2 + ["Bearer " + second] * 2)
        for login in self.hs.of_kind("login"):
            body = login.json()
            self.assertNotIn("device_id", body)
            self.assertNotIn("initial_device_display_name", body)
        self.assertNotEqual(*[r.send_parts()[2] for r in self.hs.of_kind("send")])
        self.assertEqual(len(self.hs.events), 2)


if __name__ == "__main__":
    unittest.main()
