"""The tool behind nginx, the reverse proxy that schools put in front of their
homeserver: HTTP/2 over TLS on one connection, HTTP/1.1 with and without
keep-alive, nginx's own error pages, and an http:// address that nginx
redirects to https://. nginx's access log shows the connections and the
protocol of each request; the test homeserver behind it shows what arrived."""

import re
import unittest

import harness
from e2e_support import DeliveryCase, pki
from nginx_proxy import Nginx, Server, proxy_to
from testserver import Answer, closed_port, html_answer

LOGIN = "/_matrix/client/r0/login"
LOGOUT = "/_matrix/client/r0/logout"
SEND = "/_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/"
SEND_ESCAPED = SEND.replace("!", "%21")
STAMP = re.compile(r"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d")

PLAN = [
    {"hour": "1-2", "class": "7b", "representative": "Frau Jäger-Ließ",
     "teacher": "Herr Öztürk", "subject": "Mathematik", "room": "B 1.07",
     "note": "Aufgaben im Buch S. 54, Nr. 3–7"},
    {"hour": "5", "class": "Q1", "representative": "", "teacher": "Frau Weiß",
     "subject": "Deutsch", "room": "Aula", "note": "<b>Klausur</b> findet statt"},
]


class ProxyCase(DeliveryCase):
    def nginx(self, *servers, http_directives="") -> Nginx:
        proxy = Nginx(*servers, http_directives=http_directives).start()
        self.addCleanup(proxy.stop)
        return proxy

    def front(self, hs, tls=False, http2=False, http_directives="") -> Nginx:
        """nginx with one listener in front of `hs`, configured as the run's
        homeserver address."""
        proxy = self.nginx(Server(proxy_to(hs.port), tls=pki().tls if tls else None, http2=http2),
                           http_directives=http_directives)
        self.configure(proxy.servers[0].url())
        return proxy

    @staticmethod
    def logged(proxy, count):
        """(method, URI, status, protocol) of the requests nginx logged."""
        return [(e.method, e.uri, e.status, e.protocol) for e in proxy.access_log(count)]

    @staticmethod
    def txn(hs, index=0) -> str:
        return hs.of_kind("send")[index].send_parts()[2]


def as_received(request, token) -> tuple:
    """A request as the homeserver got it, with what differs from run to run
    made alike (the token, the time in the message, the transaction ID) and
    without the two headers that nginx writes itself."""
    headers = sorted((name.lower(), value.replace(token, "<token>"))
                     for name, value in request.headers
                     if name.lower() not in ("host", "connection"))
    path = request.path.rsplit("/", 1)[0] if request.kind == "send" else request.path
    return request.method, path, headers, STAMP.sub("<stamp>", request.body.decode())


class Http2Test(ProxyCase):
    """nginx with `listen ... ssl http2`: libcurl negotiates HTTP/2 by ALPN,
    and HTTP/2 has no reason phrase."""

    def test_one_http2_connection_for_the_whole_run(self):
        hs = self.homeserver()
        self.configure(hs.url())
        self.assertDelivered(self.deliver(harness.plan(PLAN), "-"), hs)
        direct = list(hs.requests)

        proxy = self.front(hs, tls=True, http2=True)
        self.assertDelivered(self.deliver(harness.plan(PLAN), "-"))
        self.assertEqual(hs.kinds(), ["login", "send", "logout"] * 2)
        entries = proxy.access_log(3)
        self.assertEqual(self.logged(proxy, 3),
                         [("POST", LOGIN, 200, "HTTP/2.0"),
                          ("PUT", SEND_ESCAPED + self.txn(hs, 1), 200, "HTTP/2.0"),
                          ("POST", LOGOUT, 200, "HTTP/2.0")])
        self.assertEqual(len({e.connection for e in entries}), 1, entries)
        self.assertEqual([e.connection_requests for e in entries], [1, 2, 3])

        # Behind nginx the homeserver gets what a direct run sends it.
        self.assertEqual([as_received(r, hs.issued_tokens[1]) for r in hs.requests[3:]],
                         [as_received(r, hs.issued_tokens[0]) for r in direct])
        contents = [{k: STAMP.sub("<stamp>", v) for k, v in event[3].items()}
                    for event in hs.events]
        self.assertEqual(len(contents), 2)
        self.assertEqual(contents[1], contents[0])
        self.assertEqual(hs.tokens, {}, "both runs logged out")

    def test_failure_lines_over_http2(self):
        cases = [
            # name, homeserver up, its password, room, answer at the homeserver, line, kinds
            ("login refused", True, "falsch", "!abc:localhost", None,
             "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): "
             "Invalid username or password", ["login"]),
            ("send refused", True, None, "!nosuchroom:localhost", None,
             "failed to PUT /_matrix/client/r0/rooms/!nosuchroom:localhost/send/m.room.message/"
             "{txn}: M_FORBIDDEN (HTTP 403): Unknown room", ["login", "send", "logout"]),
            # nginx's own page: no Matrix body, and no phrase on the wire.
            ("homeserver down", False, None, "!abc:localhost", None,
             "failed to POST /_matrix/client/r0/login: 502 Bad Gateway", []),
            # The homeserver's own phrase does not cross HTTP/2: the status's
            # usual phrase stands in.
            ("a phrase of the homeserver's own", True, None, "!abc:localhost",
             html_answer(503, reason="Wartung"),
             "failed to POST /_matrix/client/r0/login: 503 Service Unavailable", ["login"]),
        ]
        for name, up, password, room, answer, line, kinds in cases:
            with self.subTest(name):
                hs = self.homeserver()
                if answer:
                    hs.on("login", answer)
                backend = hs.port if up else closed_port()
                proxy = self.nginx(Server(proxy_to(backend), tls=pki().tls, http2=True))
                options = {"password": password} if password else {}
                self.configure(proxy.servers[0].url(), room_id=room, **options)
                result = self.deliver()
                txn = self.txn(hs) if "send" in kinds else ""
                self.assertFailed(result, line.format(txn=txn))
                self.assertEqual(hs.kinds(), kinds)
                self.assertEqual((hs.events, hs.tokens), ([], {}))
                self.assertEqual({e.protocol for e in proxy.access_log(len(kinds) or 1)},
                                 {"HTTP/2.0"})

    def test_the_homeserver_phrase_crosses_http11(self):
        hs = self.homeserver()
        hs.on("login", html_answer(503, reason="Wartung"))
        proxy = self.front(hs, tls=True)
        self.assertFailed(self.deliver(), "failed to POST /_matrix/client/r0/login: 503 Wartung")
        self.assertEqual(self.logged(proxy, 1), [("POST", LOGIN, 503, "HTTP/1.1")])


class KeepAliveTest(ProxyCase):
    def test_each_request_once_with_and_without_keep_alive(self):
        cases = [
            # name, http block lines, connections nginx sees
            ("keep-alive", "", 1),
            ("every answer closes the connection", "keepalive_timeout 0;", 3),
        ]
        for name, directives, connections in cases:
            with self.subTest(name):
                hs = self.homeserver()
                proxy = self.front(hs, http_directives=directives)
                self.assertDelivered(self.deliver(harness.plan(PLAN), "-"), hs)
                entries = proxy.access_log(3)
                self.assertEqual(self.logged(proxy, 3),
                                 [("POST", LOGIN, 200, "HTTP/1.1"),
                                  ("PUT", SEND_ESCAPED + self.txn(hs), 200, "HTTP/1.1"),
                                  ("POST", LOGOUT, 200, "HTTP/1.1")])
                self.assertEqual(len({e.connection for e in entries}), connections, entries)
                self.assertEqual(len(hs.events), 1)


class ProxyPageTest(ProxyCase):
    """nginx answers for a homeserver that is down or too slow with a page of
    its own: one fatal line with the status, and after a login the logout."""

    def test_bad_gateway_when_the_homeserver_is_down(self):
        proxy = self.nginx(Server(proxy_to(closed_port())))
        self.configure(proxy.servers[0].url())
        self.assertFailed(self.deliver(),
                          "failed to POST /_matrix/client/r0/login: 502 Bad Gateway")
        self.assertEqual(self.logged(proxy, 1), [("POST", LOGIN, 502, "HTTP/1.1")])

    def test_gateway_timeout_when_the_homeserver_stalls(self):
        # nginx's own phrase over HTTP/1.1; over HTTP/2 the tool's.
        phrases = {False: "504 Gateway Time-out", True: "504 Gateway Timeout"}
        cases = [
            ("login", "failed to POST /_matrix/client/r0/login: {phrase}", [("POST", LOGIN, 504)]),
            ("send", "failed to PUT " + SEND + "{txn}: {phrase}",
             [("POST", LOGIN, 200), ("PUT", SEND_ESCAPED + "{txn}", 504), ("POST", LOGOUT, 200)]),
        ]
        for kind, line, logged in cases:
            for http2, phrase in phrases.items():
                with self.subTest(kind, http2=http2):
                    hs = self.homeserver()
                    hs.on(kind, Answer(fault="stall_headers"))
                    proxy = self.front(hs, tls=http2, http2=http2,
                                       http_directives="proxy_read_timeout 1s;")
                    result = self.deliver()
                    txn = self.txn(hs) if kind == "send" else ""
                    self.assertFailed(result, line.format(txn=txn, phrase=phrase))
                    self.assertEqual(
                        [(e.method, e.uri, e.status) for e in proxy.access_log(len(logged))],
                        [(m, u.format(txn=txn), s) for m, u, s in logged])
                    self.assertEqual(hs.kinds(), ["login", "send", "logout"][:len(logged)])
                    self.assertEqual(hs.events, [])
                    self.assertEqual(hs.tokens, {})


class BodyLimitTest(ProxyCase):
    def test_plan_too_large_for_nginx_goes_in_parts(self):
        """nginx's client_max_body_size between a part's body and the whole
        message's: nginx refuses the message with its own 413 page, which
        never reaches the homeserver, and the parts go through."""
        entries = [dict(PLAN[i % 2], hour=str(i % 8 + 1)) for i in range(80)]
        hs = self.homeserver()
        self.configure(hs.url())
        self.assertDelivered(self.deliver(harness.plan(entries), "-"), hs)
        self.assertEqual(len(hs.events), 1)
        whole = hs.events[0][3]
        whole_bytes = len(hs.of_kind("send")[0].body)
        self.assertLess(whole_bytes, hs.largest_content_bytes("!abc:localhost"),
                        "the message fits one event")
        limit = whole_bytes * 3 // 4

        for http2 in (False, True):
            with self.subTest(http2=http2):
                hs = self.homeserver()
                proxy = self.front(hs, tls=http2, http2=http2,
                                   http_directives=f"client_max_body_size {limit};")
                result = self.deliver(harness.plan(entries), "-")
                self.assertEqual((result.returncode, result.messages), (0, [
                    "3", "the plan was too large for one message and was posted in 2 parts"]),
                    result)
                sends = hs.of_kind("send")
                self.assertEqual(hs.kinds(), ["login", "send", "send", "logout"])
                self.assertTrue(all(len(r.body) < limit for r in sends),
                                [len(r.body) for r in sends])
                protocol = "HTTP/2.0" if http2 else "HTTP/1.1"
                logged = self.logged(proxy, 5)
                txns = [logged[1][1].rsplit("/", 1)[1], self.txn(hs, 0), self.txn(hs, 1)]
                self.assertEqual(logged, [("POST", LOGIN, 200, protocol),
                                          ("PUT", SEND_ESCAPED + txns[0], 413, protocol),
                                          ("PUT", SEND_ESCAPED + txns[1], 200, protocol),
                                          ("PUT", SEND_ESCAPED + txns[2], 200, protocol),
                                          ("POST", LOGOUT, 200, protocol)])
                for counter, txn in enumerate(txns, start=1):
                    self.assertTxn(txn, counter)

                # The parts hold the message's entries, in order, under one stamp.
                bodies = [event[3]["formatted_body"] for event in hs.events]
                self.assertEqual([b.split("</b>", 1)[0] for b in bodies],
                                 [f"<b>⚠️ Vertretung - Heute (Teil {i} von 2)" for i in (1, 2)])
                self.assertEqual("".join(body.split("</b>", 1)[1].rsplit("<br>", 1)[0]
                                         for body in bodies),
                                 whole["formatted_body"].split("</b>", 1)[1].rsplit("<br>", 1)[0])
                self.assertEqual(len({b.rsplit("<br>", 1)[1] for b in bodies}), 1)
                self.assertEqual(hs.tokens, {})


class RedirectToHttpsTest(ProxyCase):
    def test_http_address_that_nginx_redirects_to_https(self):
        """The login POST comes back from the 301 as a GET, which a homeserver
        answers with its login flows and no token; the send, without a token,
        goes the same way."""
        hs = self.homeserver()
        tls = Server(proxy_to(hs.port), tls=pki().tls, http2=True)
        plain = Server(f"return 301 https://$host:{tls.port}$request_uri;")
        proxy = self.nginx(plain, tls)
        self.configure(plain.url())
        result = self.deliver()
        txn = self.txn(hs)
        self.assertFailed(result, f"failed to PUT {SEND}{txn}: M_UNRECOGNIZED (HTTP 400): "
                                  "Unrecognized request")
        self.assertEqual([(e.port, e.method, e.uri, e.status) for e in proxy.access_log(4)],
                         [(plain.port, "POST", LOGIN, 301), (tls.port, "GET", LOGIN, 200),
                          (plain.port, "PUT", SEND_ESCAPED + txn, 301),
                          (tls.port, "GET", SEND_ESCAPED + txn, 400)])
        self.assertEqual(
            [(r.method, r.kind, r.header_values("Authorization")) for r in hs.requests],
            [("GET", "login", []), ("GET", "send", [])])
        self.assertEqual((hs.issued_tokens, hs.events), ([], []))


if __name__ == "__main__":
    unittest.main()
