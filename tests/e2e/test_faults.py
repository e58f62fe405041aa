"""Network faults end to end, with the short-time-out executable: each ends
with one fatal line of the right form and exit status 1 (or succeeds where
the answer is sound), posts nothing twice and ends within the limits."""

import unittest

from e2e_support import DeliveryCase
from testserver import Answer, closed_port, raw_answer, redirect

EXCHANGE = 3.0  # the short executable's limit for one whole exchange
SEND_PATH = "/_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/"
TEN_MIB = 10 * 1024 * 1024


def login_request_error(hs) -> str:
    return f'request error: Post "{hs.url()}/_matrix/client/r0/login": '


def send_request_error(hs) -> str:
    return f'request error: Put "{hs.url()}/_matrix/client/r0/rooms/%21abc:localhost/send/m.room.message/'


def http10(request, server):
    """The default answer as an HTTP/1.0 response whose body ends with the connection."""
    body = server.default_answer(request).body_bytes()
    return raw_answer(b"HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n" + body)


def padded_login(request, server):
    answer = server.default_answer(request)
    body = dict(answer.body, padding="x" * TEN_MIB)
    return Answer(body=body)


class FaultTest(DeliveryCase):
    def check(self, hs, result, line, kinds, exchanges):
        """One fatal line (ending in "...": only its start is fixed, the rest
        not empty), or for line None a delivery; these requests; at most one
        event; done within the limits of the exchanges that may wait."""
        if line is None:
            self.assertDelivered(result)
        elif line.endswith("..."):
            rest = self.assertFailedWithPrefix(result, line[:-3])
            self.assertNotEqual(rest.strip(), "", result)
        else:
            self.assertFailed(result, line)
        self.assertEqual(hs.kinds(), kinds)
        self.assertLessEqual(len(hs.events), 1)
        self.assertLess(self.seconds, EXCHANGE * exchanges + 1.5)

    def test_faults_on_the_login(self):
        cases = [
            # name, answer, line (None: delivered; {error}: the request error), requests
            ("reset before the status line", Answer(fault="reset"), "{error}...", ["login"]),
            ("closed without an answer", Answer(fault="close"), "{error}...", ["login"]),
            ("headers never finish", Answer(fault="stall_headers"), "{error}...", ["login"]),
            ("body cut short", Answer(body=b'{"access_token":"abc"}', fault="short_body", cut=5),
             "failed to read response body: ...", ["login"]),
            ("not HTTP at all", raw_answer(b"SSH-2.0-OpenSSH_9.2\r\n"), "{error}...", ["login"]),
            ("no status line", raw_answer(b"\r\n\r\n"), "{error}...", ["login"]),
            ("status code not a number", raw_answer(b"HTTP/1.1 abc Foo\r\n\r\n"), "{error}...",
             ["login"]),
            ("status code of two digits", raw_answer(b"HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n"),
             "{error}...", ["login"]),
            ("unknown HTTP version", raw_answer(b"HTTP/9.9 200 OK\r\nContent-Length: 2\r\n\r\n{}"),
             "{error}...", ["login"]),
            ("close-delimited HTTP/1.0 body", http10, None, ["login", "send", "logout"]),
            ("two blanks before the status code",
             raw_answer(b"HTTP/1.1  403 Forbidden\r\nContent-Length: 2\r\n\r\n{}"),
             "failed to POST /_matrix/client/r0/login: 403 Forbidden", ["login"]),
            ("10 MiB answer", padded_login, None, ["login", "send", "logout"]),
            ("10 MiB error page", Answer(status=502, body=b"<p>" * (TEN_MIB // 3), content_type="text/html"),
             "failed to POST /_matrix/client/r0/login: 502 Bad Gateway", ["login"]),
            ("3xx without Location", redirect(None, 303),
             "failed to POST /_matrix/client/r0/login: 303 See Other", ["login"]),
        ]
        for name, answer, line, kinds in cases:
            with self.subTest(name):
                hs = self.homeserver()
                hs.on("login", answer)
                self.configure(hs.url())
                result = self.deliver_short()
                line = line and line.replace("{error}", login_request_error(hs))
                self.check(hs, result, line, kinds, exchanges=len(kinds))

    def test_faults_on_the_send(self):
        cases = [
            ("reset before the status line", Answer(fault="reset"), "{error}..."),
            ("closed without an answer", Answer(fault="close"), "{error}..."),
            ("headers never finish", Answer(fault="stall_headers"), "{error}..."),
            ("body cut short", Answer(body=b'{"event_id":"$e"}', fault="short_body", cut=3),
             "failed to read response body: ..."),
            ("invalid status line", raw_answer(b"HTTP/1.1 abc Foo\r\n\r\n"), "{error}..."),
            ("close-delimited HTTP/1.0 body", http10, None),
            ("3xx without Location", redirect(None, 302), "failed to PUT {path}{txn}: 302 Found"),
        ]
        for name, answer, line in cases:
            with self.subTest(name):
                hs = self.homeserver()
                hs.on("send", answer)
                self.configure(hs.url())
                result = self.deliver_short()
                if line:
                    txn = hs.of_kind("send")[0].send_parts()[2]
                    line = line.format(error=send_request_error(hs), path=SEND_PATH, txn=txn)
                self.check(hs, result, line, ["login", "send", "logout"], exchanges=3)

    def test_connection_refused(self):
        port = closed_port()
        self.configure(f"http://127.0.0.1:{port}")
        self.assertFailedWithPrefix(self.deliver_short(),
                                    f'request error: Post "http://127.0.0.1:{port}/_matrix/client/r0/login": ')
        self.assertLess(self.seconds, 1.5)

    def test_redirect_loop_on_the_send_posts_nothing(self):
        hs = self.homeserver()
        hs.on("send", *[lambda r, _: redirect(r.target, 307)] * 20)
        self.configure(hs.url())
        result = self.deliver_short()
        self.check(hs, result, send_request_error(hs) + "...", ["login"] + ["send"] * 10 + ["logout"],
                   exchanges=3)
        self.assertEqual(hs.events, [])
        self.assertEqual(len({r.send_parts()[2] for r in hs.of_kind("send")}), 1,
                         "one transaction ID for the whole chain")

    def test_server_gone_before_the_logout(self):
        hs = self.homeserver()
        hs.on("send", lambda r, server: Answer(body=server.default_answer(r).body, close=True))
        hs.on_connect(None, "reset")
        self.configure(hs.url())
        result = self.deliver_short()
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(len(result.messages), 2, result)
        self.assertTrue(result.messages[1].startswith(
            f'failed to log out: request error: Post "{hs.url()}/_matrix/client/r0/logout": '), result)
        self.assertEqual(len(hs.events), 1)


if __name__ == "__main__":
    unittest.main()
