"""What the HTTP client does on the way to the homeserver: redirects and the
credentials they must not carry, proxies from the environment, certificate
trust, the time-outs (with the short-time-out executable) and the one
connection of a run."""

import base64
import os
import subprocess
import unittest

from e2e_support import DeliveryCase, pki
from testserver import Answer, Listener, Unanswered, redirect

LOGIN_PATH = "/_matrix/client/r0/login"
SEND_PREFIX = "/_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/"
MISSING_TOKEN = "M_MISSING_TOKEN (HTTP 401): Missing access token"

# The limits of the short-time-out executable: whole exchange, connect, TLS.
EXCHANGE, CONNECT, HANDSHAKE = 3.0, 2.0, 1.0


def login_error_prefix(url: str) -> str:
    return f'request error: Post "{url}{LOGIN_PATH}": '


class RedirectTest(DeliveryCase):
    def test_chain_of_ten_requests_at_most(self):
        for hops, delivered in [(9, True), (10, False)]:
            with self.subTest(hops=hops):
                hs = self.homeserver()
                hs.on("login", *[redirect(hs.url(path=LOGIN_PATH), 307)] * hops)
                self.configure(hs.url())
                result = self.deliver()
                logins = hs.of_kind("login")
                self.assertEqual(len(logins), 10)
                self.assertTrue(all(r.body == logins[0].body for r in logins), "307 keeps the body")
                if delivered:
                    self.assertDelivered(result)
                    self.assertEqual(hs.kinds(), ["login"] * 10 + ["send", "logout"])
                else:
                    self.assertFailedWithPrefix(result, login_error_prefix(hs.url()))

    def test_loop_ends_after_ten_requests(self):
        for status in (301, 302, 303, 307, 308):
            with self.subTest(status=status):
                hs = self.homeserver()
                hs.on("any", *[redirect(LOGIN_PATH, status)] * 20)
                self.configure(hs.url())
                self.assertFailedWithPrefix(self.deliver(), login_error_prefix(hs.url()))
                self.assertEqual(len(hs.requests), 10)

    def test_3xx_without_location_is_an_error_status(self):
        hs = self.homeserver()
        hs.on("login", redirect(None, 302))
        self.configure(hs.url())
        self.assertFailed(self.deliver(), "failed to POST /_matrix/client/r0/login: 302 Found")
        self.assertEqual(hs.kinds(), ["login"])

    def test_token_stays_with_its_origin(self):
        """A send redirected to another port, another host name or from https to
        http reaches the target without the token; the logout still carries it."""
        cases = [("another port", False, "port"), ("another host name", False, "host"),
                 ("https to http", True, "port")]
        for name, tls, change in cases:
            with self.subTest(name):
                hs = self.homeserver(tls=tls)
                other = self.homeserver()
                target = other if change == "port" else hs
                host = "localhost" if change == "host" else "127.0.0.1"
                hs.on("send", lambda r, _, t=target, h=host: redirect(t.url(host=h, path=r.target), 307))
                self.configure(hs.url())
                result = self.deliver()
                redirected = target.of_kind("send")[-1]
                self.assertEqual(redirected.header("Host"), f"{host}:{target.port}")
                self.assertEqual(redirected.header_values("Authorization"), [])
                self.assertFailed(result, f"failed to PUT {SEND_PREFIX}{redirected.send_parts()[2]}: "
                                          f"{MISSING_TOKEN}")
                logout = hs.of_kind("logout")
                self.assertEqual([r.header("Authorization") for r in logout],
                                 ["Bearer " + hs.issued_tokens[0]])

    def test_basic_credentials_stay_with_their_origin(self):
        hs = self.homeserver()
        other = self.homeserver()
        hs.on("login", redirect(other.url(path=LOGIN_PATH), 307))
        other.on("login", Answer(status=403, body={"errcode": "M_FORBIDDEN", "error": "nein"}))
        self.configure(f"http://schul:geheim@127.0.0.1:{hs.port}")
        self.assertFailed(self.deliver(),
                          "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): nein")
        self.assertEqual(hs.requests[0].header("Authorization"),
                         "Basic " + base64.b64encode(b"schul:geheim").decode())
        self.assertEqual(other.requests[0].header_values("Authorization"), [])

    def test_only_http_and_https_targets(self):
        listener = Listener()
        self.addCleanup(listener.close)
        for location in [f"ftp://127.0.0.1:{listener.port}/x", f"dict://127.0.0.1:{listener.port}/x",
                         "file:///etc/hostname"]:
            with self.subTest(location):
                hs = self.homeserver()
                hs.on("login", redirect(location, 307))
                self.configure(hs.url())
                # The failed request is the redirected one, which the text may name.
                self.assertFailedWithPrefix(self.deliver(), 'request error: Post "')
                self.assertEqual(hs.kinds(), ["login"])
        self.assertEqual(listener.connections, 0)


class ProxyTest(DeliveryCase):
    """The proxy is named by the environment; the homeserver's host name is
    one that the HTTP client resolves to loopback by itself, so that a
    request that bypasses the proxy still reaches the test homeserver and
    shows there."""

    def test_proxy_from_the_environment_gets_the_request(self):
        cases = [("HTTP_PROXY", False), ("http_proxy", False), ("HTTPS_PROXY", True),
                 ("https_proxy", True)]
        for variable, tls in cases:
            with self.subTest(variable):
                hs = self.homeserver(tls=tls)
                proxy = self.proxy()
                url = hs.url(host="homeserver.localhost")
                self.configure(url)
                result = self.deliver(env={variable: proxy.url()})
                self.assertEqual(hs.requests, [])
                (request,) = proxy.requests
                if tls:
                    self.assertEqual(request.request_line,
                                     f"CONNECT homeserver.localhost:{hs.port} HTTP/1.1".encode())
                    self.assertFailedWithPrefix(result, login_error_prefix(url))
                else:
                    self.assertEqual(request.request_line, f"POST {url}{LOGIN_PATH} HTTP/1.1".encode())
                    self.assertEqual(request.header("Host"), f"homeserver.localhost:{hs.port}")
                    self.assertFailed(result, "failed to POST /_matrix/client/r0/login: 502 Bad Gateway")

    def test_direct_connection_despite_a_proxy(self):
        cases = [
            ("NO_PROXY names the host", False, {"HTTP_PROXY": "{p}", "NO_PROXY": "homeserver.localhost"}),
            ("no_proxy names the host", False, {"http_proxy": "{p}", "no_proxy": "homeserver.localhost"}),
            ("NO_PROXY names the domain", True, {"HTTPS_PROXY": "{p}", "NO_PROXY": "x.test,localhost"}),
            ("NO_PROXY is *", True, {"HTTPS_PROXY": "{p}", "NO_PROXY": "*"}),
            ("HTTP_PROXY under CGI", False, {"HTTP_PROXY": "{p}", "REQUEST_METHOD": "GET"}),
            ("HTTPS_PROXY is not for http", False, {"HTTPS_PROXY": "{p}"}),
            ("HTTP_PROXY is not for https", True, {"HTTP_PROXY": "{p}"}),
        ]
        for name, tls, env in cases:
            with self.subTest(name):
                hs = self.homeserver(tls=tls)
                proxy = self.proxy()
                self.configure(hs.url(host="homeserver.localhost"))
                result = self.deliver(env={k: v.format(p=proxy.url()) for k, v in env.items()})
                self.assertDelivered(result, hs)
                self.assertEqual(proxy.requests, [])


class TlsTrustTest(DeliveryCase):
    def test_certificate_that_does_not_verify(self):
        cases = [
            ("CA not trusted", "main", "other"),
            ("system roots only", "main", None),
            ("host name not in the certificate", "wrong-name", "wrong-name"),
        ]
        pki("wrong-name", names=("DNS:other.example",))
        for name, server_pki, trust in cases:
            with self.subTest(name):
                hs = self.homeserver(tls=True, pki_name=server_pki)
                self.configure(hs.url())
                self.assertFailedWithPrefix(self.deliver(trust=trust), login_error_prefix(hs.url()))
                self.assertEqual(hs.requests, [])

    def test_trust_from_a_certificate_directory(self):
        directory = os.path.join(self.ws.root, "certs")
        os.makedirs(directory)
        os.symlink(pki().ca_cert, os.path.join(directory, "test-ca.pem"))
        subprocess.run(["openssl", "rehash", directory], check=True, capture_output=True)
        hs = self.homeserver(tls=True)
        self.configure(hs.url())
        self.assertDelivered(self.deliver(trust=None, env={"SSL_CERT_DIR": directory}), hs)


class ConnectionTest(DeliveryCase):
    def test_one_connection_for_the_whole_run(self):
        for tls in (False, True):
            with self.subTest(tls=tls):
                hs = self.homeserver(tls=tls)
                self.configure(hs.url())
                self.assertDelivered(self.deliver(), hs)
                self.assertEqual([r.connection for r in hs.requests], [1, 1, 1])
                self.assertEqual(hs.connection_count, 1)

    def test_new_connection_where_the_server_closes(self):
        hs = self.homeserver()
        hs.on("login", lambda r, server: Answer(body=server.default_answer(r).body, close=True))
        self.configure(hs.url())
        self.assertDelivered(self.deliver(), hs)
        self.assertEqual([r.connection for r in hs.requests], [1, 2, 2])


class TimeoutTest(DeliveryCase):
    """With the short-time-out executable; each case must end near its own
    limit, not at a longer one."""

    def test_request_errors_at_each_limit(self):
        cases = [
            ("connect", False, None, "unanswered", CONNECT),
            ("TLS handshake stalls", True, None, "stall", HANDSHAKE),
            ("answer too late", False, Answer(delay=30), None, EXCHANGE),
            ("headers never finish", False, Answer(fault="stall_headers"), None, EXCHANGE),
        ]
        for name, tls, answer, connect_fault, limit in cases:
            with self.subTest(name):
                if connect_fault == "unanswered":
                    unanswered = Unanswered()
                    self.addCleanup(unanswered.close)
                    url = f"http://127.0.0.1:{unanswered.port}"
                else:
                    hs = self.homeserver(tls=tls)
                    if connect_fault:
                        hs.on_connect(connect_fault)
                    if answer:
                        hs.on("login", answer)
                    url = hs.url()
                self.configure(url)
                result = self.deliver_short()
                self.assertFailedWithPrefix(result, login_error_prefix(url))
                self.assertGreaterEqual(self.seconds, limit * 0.9, result)
                self.assertLess(self.seconds, limit + 0.9, result)

    def test_body_that_drips_past_the_exchange_limit(self):
        for kind in ("login", "send"):
            with self.subTest(kind):
                hs = self.homeserver()
                hs.on(kind, Answer(body=b'{"event_id":"$e","access_token":"t"}' + b" " * 64,
                                   fault="drip", interval=0.4))
                self.configure(hs.url())
                result = self.deliver_short()
                self.assertFailedWithPrefix(result, "failed to read response body: ")
                self.assertLess(self.seconds, EXCHANGE + 0.9)
                self.assertEqual(len(hs.of_kind("send")), 1 if kind == "send" else 0)


if __name__ == "__main__":
    unittest.main()
