"""Self-tests of the test homeserver, the fake proxy and the throwaway CA,
with Python's own HTTP client and raw sockets: the delivery tests are only
as good as the server they read."""

import http.client
import json
import socket
import ssl
import time
import unittest
import urllib.parse

from e2e_support import pki
from testserver import (DEFAULT_PASSWORD, DEFAULT_USER, Answer, FakeProxy,
                        Listener, TestHomeserver, Unanswered, closed_port, html_answer,
                        matrix_error, raw_answer, redirect)

LOGIN = "/_matrix/client/r0/login"
SEND = "/_matrix/client/r0/rooms/%21abc:localhost/send/m.room.message/"


def login_body(user=DEFAULT_USER, password=DEFAULT_PASSWORD) -> bytes:
    return json.dumps({"type": "m.login.password",
                       "identifier": {"type": "m.id.user", "user": user},
                       "password": password}).encode()


def raw_exchange(port, data: bytes, timeout=2.0) -> bytes:
    """Sends data, reads until the server closes or goes quiet."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall(data)
        received = b""
        try:
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                received += chunk
        except socket.timeout:
            pass
        return received


class ServerCase(unittest.TestCase):
    def client_context(self, ca):
        return ssl.create_default_context(cafile=ca)

    def connect(self, port, host="127.0.0.1", ca=None):
        if ca:
            conn = http.client.HTTPSConnection(host, port, timeout=5,
                                               context=self.client_context(ca))
        else:
            conn = http.client.HTTPConnection(host, port, timeout=5)
        self.addCleanup(conn.close)
        return conn

    def start(self, server):
        server.start()
        self.addCleanup(lambda: self.assertEqual(server.errors, []))
        self.addCleanup(server.stop)
        return server

    def request(self, conn, method, path, body=None, token=None):
        headers = {"Content-Type": "application/json"} if body is not None else {}
        if token:
            headers["Authorization"] = "Bearer " + token
        conn.request(method, path, body=body, headers=headers)
        response = conn.getresponse()
        return response.status, response.reason, response.read()


class DefaultAnswersTest(ServerCase):
    def test_login_send_logout_like_a_real_homeserver(self):
        hs = self.start(TestHomeserver())
        conn = self.connect(hs.port)

        status, reason, body = self.request(conn, "POST", LOGIN, login_body(password="falsch"))
        self.assertEqual((status, reason, json.loads(body)),
                         (403, "Forbidden", {"errcode": "M_FORBIDDEN",
                                             "error": "Invalid username or password"}))

        status, _, body = self.request(conn, "POST", LOGIN, login_body(user="@schoolbot:localhost"))
        login = json.loads(body)
        self.assertEqual(status, 200)
        self.assertEqual(set(login), {"user_id", "access_token", "home_server", "device_id"})
        self.assertEqual(login["user_id"], "@schoolbot:localhost")
        token = login["access_token"]

        cases = [
            ("no token", SEND + "t1", None, 401, "M_MISSING_TOKEN"),
            ("unknown token", SEND + "t1", "syt_nope", 401, "M_UNKNOWN_TOKEN"),
            ("unknown room", "/_matrix/client/r0/rooms/%21zzz:localhost/send/m.room.message/t1",
             token, 403, "M_FORBIDDEN"),
            ("alias", "/_matrix/client/r0/rooms/%23schule:localhost/send/m.room.message/t1",
             token, 403, "M_FORBIDDEN"),
            ("empty room", "/_matrix/client/r0/rooms//send/m.room.message/t1", token, 403,
             "M_FORBIDDEN"),
        ]
        for name, path, with_token, want_status, want_errcode in cases:
            with self.subTest(name):
                status, _, body = self.request(conn, "PUT", path, b"{}", with_token)
                self.assertEqual((status, json.loads(body)["errcode"]), (want_status, want_errcode))

        first = self.request(conn, "PUT", SEND + "t1", b'{"msgtype":"m.text","body":"x"}', token)
        again = self.request(conn, "PUT", SEND + "t1", b'{"msgtype":"m.text","body":"x"}', token)
        self.assertEqual(first[0], 200)
        self.assertTrue(json.loads(first[2])["event_id"].startswith("$"))
        self.assertEqual(first, again)
        self.assertEqual(hs.events, [("!abc:localhost", "m.room.message", "t1",
                                      {"msgtype": "m.text", "body": "x"}, token)])

        self.assertEqual(self.request(conn, "POST", "/_matrix/client/r0/logout", b"{}", token),
                         (200, "OK", b"{}"))
        status, _, body = self.request(conn, "PUT", SEND + "t2", b"{}", token)
        self.assertEqual((status, json.loads(body)["errcode"]), (401, "M_UNKNOWN_TOKEN"))
        self.assertEqual(len(hs.tokens), 0)

        status, _, body = self.request(conn, "GET", "/_matrix/client/r0/sync")
        self.assertEqual((status, json.loads(body)["errcode"]), (400, "M_UNRECOGNIZED"))
        self.assertEqual({r.connection for r in hs.requests}, {1})
        self.assertEqual(hs.connection_count, 1)

    def test_each_login_gets_its_own_token_and_device(self):
        hs = self.start(TestHomeserver(token_prefix="tok-"))
        answers = []
        for _ in range(2):
            conn = self.connect(hs.port)
            answers.append(json.loads(self.request(conn, "POST", LOGIN, login_body())[2]))
            conn.close()
        self.assertNotEqual(answers[0]["access_token"], answers[1]["access_token"])
        self.assertNotEqual(answers[0]["device_id"], answers[1]["device_id"])
        self.assertTrue(all(a["access_token"].startswith("tok-") for a in answers))
        self.assertEqual([r.connection for r in hs.requests], [1, 2])


class HistoryTest(ServerCase):
    """The messages and redact endpoints as homeserver-answers.md records them."""

    ROOM = "/_matrix/client/r0/rooms/%21abc:localhost"

    def setUp(self):
        self.hs = self.start(TestHomeserver())
        self.conn = self.connect(self.hs.port)
        _, _, body = self.request(self.conn, "POST", LOGIN, login_body())
        self.token = json.loads(body)["access_token"]

    def messages(self, query, room=ROOM):
        status, _, body = self.request(self.conn, "GET", f"{room}/messages?{query}",
                                       token=self.token)
        return status, json.loads(body)

    def redact(self, event_id, txn, reason="weg"):
        path = f"{self.ROOM}/redact/{urllib.parse.quote(event_id, safe='')}/{txn}"
        status, _, body = self.request(self.conn, "PUT", path,
                                       json.dumps({"reason": reason}).encode(), self.token)
        return status, json.loads(body)

    def test_pages_newest_first_filtered_with_end_tokens(self):
        bot, other = self.hs.user_id, "@frau.schulze:localhost"
        ids = [self.hs.seed(sender, {"msgtype": "m.text", "body": str(i)}, ts=1000 + i)
               for i, sender in enumerate([bot, other, bot, bot])]
        self.hs.seed(bot, {"name": "Vertretung"}, event_type="m.room.name")
        own = urllib.parse.quote(json.dumps({"senders": [bot], "types": ["m.room.message"]}))
        status, first = self.messages(f"dir=b&limit=2&filter={own}")
        self.assertEqual(status, 200)
        self.assertEqual([e["event_id"] for e in first["chunk"]], [ids[3], ids[2]])
        event = first["chunk"][0]
        self.assertEqual((event["type"], event["sender"], event["origin_server_ts"],
                          event["content"], event["user_id"], sorted(event["unsigned"])),
                         ("m.room.message", bot, 1003, {"msgtype": "m.text", "body": "3"}, bot,
                          ["age"]))
        status, second = self.messages(f"dir=b&limit=2&filter={own}&from={first['end']}")
        self.assertEqual([e["event_id"] for e in second["chunk"]], [ids[0]])
        status, last = self.messages(f"dir=b&limit=2&filter={own}&from={second['end']}")
        self.assertEqual((status, last), (200, {"chunk": [], "start": second["end"]}))
        # Without a filter every event, the room's name among them.
        self.assertEqual(len(self.messages("dir=b&limit=10")[1]["chunk"]), 5)

        self.assertEqual(self.messages("dir=b&filter=nope"),
                         (500, {"errcode": "M_UNKNOWN", "error": "Internal server error"}))
        status, body = self.messages("dir=b", room="/_matrix/client/r0/rooms/%21nosuch:localhost")
        self.assertEqual((status, body["errcode"]), (403, "M_FORBIDDEN"))

    def test_filtering_after_fetching_gives_short_pages_with_end_tokens(self):
        bot, other = self.hs.user_id, "@frau.schulze:localhost"
        ids = [self.hs.seed(sender, {"msgtype": "m.text", "body": str(i)}, ts=1000 + i)
               for i, sender in enumerate([bot, other, other, bot, other])]
        self.hs.filters_after_fetching = True
        own = urllib.parse.quote(json.dumps({"senders": [bot], "types": ["m.room.message"]}))
        pages = []
        query = f"dir=b&limit=2&filter={own}"
        while True:
            status, page = self.messages(query)
            self.assertEqual(status, 200)
            pages.append(([e["event_id"] for e in page["chunk"]], "end" in page))
            if "end" not in page:
                break
            query = f"dir=b&limit=2&filter={own}&from={page['end']}"
        # Of each two events the own: one, none, then the last with no more behind it.
        self.assertEqual(pages, [([ids[3]], True), ([], True), ([ids[0]], False)])

    def test_redactions_with_their_transactions_and_levels(self):
        own = self.hs.seed(self.hs.user_id, {"msgtype": "m.text", "body": "Plan"})
        status, first = self.redact(own, "r1", "ersetzt")
        self.assertEqual(status, 200)
        self.assertEqual(self.redact(own, "r1", "ersetzt"), (200, first))
        self.assertEqual(self.redact("$nope", "r2"),
                         (404, {"errcode": "M_NOT_FOUND", "error": "Could not find event $nope"}))
        redacted = self.hs.find_event(own)
        self.assertEqual(redacted["content"], {})
        self.assertEqual(redacted["unsigned"]["redacted_by"], first["event_id"])
        because = redacted["unsigned"]["redacted_because"]
        self.assertEqual((because["type"], because["content"], because["redacts"]),
                         ("m.room.redaction", {"reason": "ersetzt"}, own))
        # The redaction is an event of the room too; the types filter leaves it out.
        self.assertEqual([e["type"] for e in self.hs.timeline()],
                         ["m.room.message", "m.room.redaction"])

        self.hs.power_levels["events"]["m.room.redaction"] = 101
        another = self.hs.seed(self.hs.user_id, {"msgtype": "m.text", "body": "Plan"})
        status, body = self.redact(another, "r3")
        self.assertEqual((status, body["error"]), (403, "You don't have permission to post that "
                                                        "to the room. user_level (100) < "
                                                        "send_level (101)"))
        self.assertEqual([r[1] for r in self.hs.redactions], [own])


class EventLimitTest(ServerCase):
    """Events above 65,536 bytes of canonical JSON, the server's own fields
    included, are refused as a real homeserver refuses them."""
    ROOM = "!VFkjXdUrHxwtgBkTjN:localhost"

    def put(self, hs, room, body_characters):
        """Logs in afresh and sends a text message whose content takes
        30 + body_characters bytes of canonical JSON."""
        conn = self.connect(hs.port)
        login = self.request(conn, "POST", LOGIN, login_body(hs.user))
        token = json.loads(login[2])["access_token"]
        content = json.dumps({"msgtype": "m.text", "body": "x" * body_characters}).encode()
        path = ("/_matrix/client/r0/rooms/" + room.replace("!", "%21") + "/send/m.room.message/"
                + f"t{len(hs.requests)}")
        return self.request(conn, "PUT", path, content, token)

    def test_recorded_limit_in_the_test_room(self):
        # A real homeserver took content of 64,887 bytes here, a body of 64,857
        # characters, and refused one byte more.
        hs = self.start(TestHomeserver(rooms=(self.ROOM,)))
        self.assertEqual(hs.largest_content_bytes(self.ROOM), 64887)
        self.assertEqual(self.put(hs, self.ROOM, 64857)[0], 200)
        self.assertEqual(self.put(hs, self.ROOM, 64858),
                         (413, "Request Entity Too Large",
                          b'{"errcode":"M_TOO_LARGE","error":"event too large"}'))
        self.assertEqual([len(event[3]["body"]) for event in hs.events], [64857])

    def test_longer_ids_leave_less_for_the_content(self):
        room = self.ROOM.replace(":", "-vertretung:")  # 11 bytes longer
        hs = self.start(TestHomeserver(user="schoolbot-plan", rooms=(room,)))  # sender 5 longer
        self.assertEqual(hs.largest_content_bytes(room), 64887 - 11 - 5)
        self.assertEqual(self.put(hs, room, 64857 - 16)[0], 200)
        self.assertEqual(self.put(hs, room, 64857 - 15)[0], 413)

    def test_no_limit_when_turned_off(self):
        hs = self.start(TestHomeserver(rooms=(self.ROOM,), max_event_bytes=None))
        self.assertIsNone(hs.largest_content_bytes(self.ROOM))
        self.assertEqual(self.put(hs, self.ROOM, 200000)[0], 200)


class RecordingTest(ServerCase):
    def test_records_the_request_exactly_as_sent(self):
        hs = self.start(TestHomeserver())
        head = (b"POST /base/_matrix/client/r0/login?b=2&a=1 HTTP/1.1\r\n"
                b"Host: 127.0.0.1\r\nuser-AGENT: x/1\r\nContent-Type: application/json\r\n"
                b"X-Empty:\r\nContent-Length: 7\r\n\r\n")
        raw_exchange(hs.port, head + b'{"a":1}' + b"GET / HTTP/1.1\r\nHost: h\r\n"
                     b"Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
                     timeout=0.5)
        hs.wait_for(2)
        first, second = hs.requests
        self.assertEqual(first.head, head)
        self.assertEqual(first.headers, [("Host", "127.0.0.1"), ("user-AGENT", "x/1"),
                                         ("Content-Type", "application/json"), ("X-Empty", ""),
                                         ("Content-Length", "7")])
        self.assertEqual((first.method, first.path, first.query, first.kind, first.body),
                         ("POST", "/base/_matrix/client/r0/login", "b=2&a=1", "login", b'{"a":1}'))
        self.assertEqual(first.header("USER-agent"), "x/1")
        self.assertFalse(first.chunked)
        self.assertEqual((second.body, second.chunked, second.connection), (b"abcde", True, 1))

    def test_repeated_header_is_never_read_as_one(self):
        hs = self.start(TestHomeserver())
        raw_exchange(hs.port, b"GET / HTTP/1.1\r\nHost: a\r\nAuthorization: x\r\n"
                     b"authorization: y\r\n\r\n", timeout=0.5)
        hs.wait_for(1)
        self.assertEqual(hs.requests[0].header_values("Authorization"), ["x", "y"])
        with self.assertRaises(AssertionError):
            hs.requests[0].header("Authorization")

    def test_send_parts_are_decoded(self):
        hs = self.start(TestHomeserver())
        raw_exchange(hs.port, b"PUT /_matrix/client/r0/rooms/%21a%20b%2F%C3%A4:x/send/"
                     b"m.room.message/vertretungsbot_1_1 HTTP/1.1\r\nHost: a\r\n"
                     b"Content-Length: 0\r\n\r\n", timeout=0.5)
        hs.wait_for(1)
        self.assertEqual(hs.requests[0].send_parts(),
                         ("!a b/\u00e4:x", "m.room.message", "vertretungsbot_1_1"))


class ScriptingTest(ServerCase):
    def test_queued_answers_in_order_then_the_default(self):
        hs = self.start(TestHomeserver())
        hs.on("login", html_answer(502), Answer(status=201, body={"access_token": "t"}),
              lambda request, server: matrix_error(400, "M_X", request.method))
        conn = self.connect(hs.port)
        got = [self.request(conn, "POST", LOGIN, login_body()) for _ in range(4)]
        self.assertEqual(got[0][:2], (502, "Bad Gateway"))
        self.assertIn(b"<h1>Bad Gateway</h1>", got[0][2])
        self.assertEqual(got[1], (201, "Created", b'{"access_token":"t"}'))
        self.assertEqual(got[2], (400, "Bad Request", b'{"errcode":"M_X","error":"POST"}'))
        self.assertEqual(got[3][0], 200)

    def test_any_queue_comes_before_the_kind(self):
        hs = self.start(TestHomeserver())
        hs.on("login", html_answer(500))
        hs.on("any", redirect("http://elsewhere/", 308))
        conn = self.connect(hs.port)
        conn.request("POST", LOGIN, body=b"{}")
        response = conn.getresponse()
        response.read()
        self.assertEqual((response.status, response.getheader("Location")),
                         (308, "http://elsewhere/"))
        self.assertEqual(self.request(conn, "POST", LOGIN, b"{}")[0], 500)

    def test_raw_status_line_and_reason(self):
        hs = self.start(TestHomeserver())
        hs.on("any", Answer(status=503, reason="Wartung"),
              Answer(status_line=b"HTTP/1.1 299 Eigen", body=b"x"))
        got = raw_exchange(hs.port, b"GET / HTTP/1.1\r\nHost: a\r\n\r\nGET / HTTP/1.1\r\n"
                           b"Host: a\r\n\r\n", timeout=0.5)
        self.assertEqual(got, b"HTTP/1.1 503 Wartung\r\nContent-Length: 0\r\n\r\n"
                         b"HTTP/1.1 299 Eigen\r\nContent-Type: application/json\r\n"
                         b"Content-Length: 1\r\n\r\nx")

    def test_close_after_answer_ends_the_connection(self):
        hs = self.start(TestHomeserver())
        hs.on("any", Answer(body={}, close=True))
        got = raw_exchange(hs.port, b"GET / HTTP/1.1\r\nHost: a\r\n\r\n", timeout=2)
        self.assertTrue(got.endswith(b"Connection: close\r\n\r\n{}"), got)


class FaultTest(ServerCase):
    GET = b"GET / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n"

    def test_faults_on_the_wire(self):
        cases = [
            ("close", Answer(fault="close"), b""),
            ("short body", Answer(body=b"0123456789", fault="short_body", cut=4),
             b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n0123"),
            ("raw http/1.0", raw_answer(b"HTTP/1.0 200 OK\r\n\r\n{}"), b"HTTP/1.0 200 OK\r\n\r\n{}"),
            ("stall headers", Answer(fault="stall_headers"),
             b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"),
        ]
        hs = self.start(TestHomeserver())
        for name, answer, want in cases:
            with self.subTest(name):
                hs.on("any", answer)
                started = time.monotonic()
                self.assertEqual(raw_exchange(hs.port, self.GET, timeout=0.5), want)
                if name == "stall headers":
                    self.assertGreaterEqual(time.monotonic() - started, 0.5)

    def test_reset_before_the_status_line(self):
        hs = self.start(TestHomeserver())
        hs.on("any", Answer(fault="reset"))
        with self.assertRaises(ConnectionResetError):
            raw_exchange(hs.port, self.GET)

    def test_reset_on_connect(self):
        hs = self.start(TestHomeserver())
        hs.on_connect("reset")
        with self.assertRaises(ConnectionResetError):
            raw_exchange(hs.port, self.GET)
        self.assertEqual(hs.requests, [])

    def test_drip_and_delay(self):
        hs = self.start(TestHomeserver())
        hs.on("any", Answer(body=b"abcde", fault="drip", interval=0.1), Answer(delay=0.3))
        started = time.monotonic()
        got = raw_exchange(hs.port, self.GET, timeout=0.4)
        self.assertTrue(got.endswith(b"\r\n\r\nabcde"), got)
        self.assertGreaterEqual(time.monotonic() - started, 0.5)
        started = time.monotonic()
        raw_exchange(hs.port, self.GET, timeout=1)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_stop_ends_a_stall_at_once(self):
        hs = TestHomeserver().start()
        hs.on("any", Answer(fault="stall_headers"))
        with socket.create_connection(("127.0.0.1", hs.port), timeout=5) as sock:
            sock.sendall(self.GET)
            sock.recv(100)
            started = time.monotonic()
            hs.stop()
            self.assertLess(time.monotonic() - started, 2)

    def test_helper_ports(self):
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", closed_port()), timeout=1)
        unanswered = Unanswered()
        self.addCleanup(unanswered.close)
        with self.assertRaises(socket.timeout):
            socket.create_connection(("127.0.0.1", unanswered.port), timeout=0.5)
        listener = Listener()
        self.addCleanup(listener.close)
        socket.create_connection(("127.0.0.1", listener.port), timeout=1).close()
        time.sleep(0.3)
        self.assertEqual(listener.connections, 1)


class TlsTest(ServerCase):
    def test_trusted_only_through_the_throwaway_ca(self):
        hs = self.start(TestHomeserver(tls=pki().tls))
        for host in ("127.0.0.1", "localhost"):
            with self.subTest(host):
                conn = self.connect(hs.port, host, pki().ca_cert)
                self.assertEqual(self.request(conn, "POST", LOGIN, login_body())[0], 200)
        conn = self.connect(hs.port, ca=pki("other").ca_cert)
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.request(conn, "POST", LOGIN, login_body())
        self.assertTrue(all(r.tls for r in hs.requests))

    def test_stalled_handshake(self):
        hs = self.start(TestHomeserver(tls=pki().tls))
        hs.on_connect("stall")
        context = self.client_context(pki().ca_cert)
        with socket.create_connection(("127.0.0.1", hs.port), timeout=0.5) as sock:
            with self.assertRaises(socket.timeout):
                context.wrap_socket(sock, server_hostname="127.0.0.1")


class ProxyTest(ServerCase):
    def test_records_and_never_forwards(self):
        proxy = self.start(FakeProxy())
        got = raw_exchange(proxy.port, b"POST http://homeserver.localhost:1/x HTTP/1.1\r\n"
                           b"Host: homeserver.localhost:1\r\nContent-Length: 2\r\n\r\n{}", timeout=0.5)
        self.assertTrue(got.startswith(b"HTTP/1.1 502 Bad Gateway\r\n"), got)
        got = raw_exchange(proxy.port, b"CONNECT homeserver.localhost:443 HTTP/1.1\r\n"
                           b"Host: homeserver.localhost:443\r\n\r\n", timeout=0.5)
        self.assertEqual(got, b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        self.assertEqual([r.request_line for r in proxy.requests],
                         [b"POST http://homeserver.localhost:1/x HTTP/1.1",
                          b"CONNECT homeserver.localhost:443 HTTP/1.1"])
        self.assertEqual(proxy.requests[0].body, b"{}")

    def test_tunnel_ends_in_the_test_homeserver(self):
        hs = self.start(TestHomeserver(tls=pki().tls))
        proxy = self.start(FakeProxy(tunnel_to=hs))
        conn = self.connect(proxy.port, ca=pki().ca_cert)
        conn.set_tunnel("homeserver.localhost", 443)
        self.assertEqual(self.request(conn, "POST", LOGIN, login_body())[0], 200)
        self.assertEqual(proxy.requests[0].request_line,
                         b"CONNECT homeserver.localhost:443 HTTP/1.0")
        self.assertEqual(hs.requests[0].header("Host"), "homeserver.localhost")
        self.assertTrue(hs.requests[0].tls)


if __name__ == "__main__":
    unittest.main()
