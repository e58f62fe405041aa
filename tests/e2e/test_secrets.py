"""No failure path shows a secret: the account's password, the access token
(of the login, or the one configured), the password in the URL's user
information (only ever as ***) and a proxy's password never appear in what the
run or --check writes."""

import unittest

from e2e_support import DeliveryCase
from testserver import (Answer, closed_port, html_answer, json_answer,
                        matrix_error, raw_answer, redirect)

PASSWORD = "Pw-7f3a-GEHEIM"
TOKEN_PREFIX = "Tok-91bd-GEHEIM-"
URL_PASSWORD = "Url-c2e8-GEHEIM"
PROXY_PASSWORD = "Proxy-5e0b-GEHEIM"
CONFIGURED_TOKEN = "syt_Conf-44d1-GEHEIM"
SECRETS = [PASSWORD, TOKEN_PREFIX, URL_PASSWORD, PROXY_PASSWORD, CONFIGURED_TOKEN]


def echo_token(request, server):
    """A login answer that carries a token and then fails to decode."""
    answer = server.default_answer(request)
    return json_answer(200, dict(answer.body, user_id=7))


class SecretsTest(DeliveryCase):
    def assertNoSecret(self, result):
        output = result.stdout + result.stderr
        for secret in SECRETS:
            self.assertNotIn(secret.encode(), output, result)

    def test_failure_paths_show_no_secret(self):
        cases = [
            # name, where the answer goes, answer, URL with user information, arguments
            ("wrong password", "login", matrix_error(403, "M_FORBIDDEN", "Invalid username or password")),
            ("login answer undecodable with a token in it", "login", echo_token),
            ("login answer null", "login", json_answer(200, None)),
            ("login request error", "login", Answer(fault="reset")),
            ("login body cut short", "login", Answer(body=b'{"access_token":"' + TOKEN_PREFIX.encode() + b'x"}',
                                                     fault="short_body", cut=30)),
            ("login redirected in a loop", "any", *[redirect("/_matrix/client/r0/login")] * 10),
            ("decode failure after the login", None, None),
            ("send refused", "send", matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.")),
            ("send proxy page", "send", html_answer(502)),
            ("send answer undecodable", "send", json_answer(200, {"event_id": 5})),
            ("send request error", "send", redirect("gopher://127.0.0.1:1/")),
            ("send redirected elsewhere", "send", lambda r, s: redirect(f"http://localhost:{s.port}{r.target}")),
            ("logout refused", "logout", html_answer(500)),
            ("logout request error", "logout", raw_answer(b"HTTP/1.1 abc\r\n\r\n")),
        ]
        for name, kind, *answers in cases:
            for with_url_password in (False, True):
                with self.subTest(name, url_password=with_url_password):
                    hs = self.homeserver(password=PASSWORD, token_prefix=TOKEN_PREFIX)
                    if kind:
                        hs.on(kind, *answers)
                    user_info = f"schul:{URL_PASSWORD}@" if with_url_password else ""
                    self.configure(f"http://{user_info}127.0.0.1:{hs.port}", password=PASSWORD)
                    args = ("-", "kaputt!") if name.startswith("decode") else ("-", "-")
                    result = self.deliver(*args)
                    self.assertNotEqual(result.messages[1:], [], result)
                    self.assertNoSecret(result)
                    if kind != "login" and kind != "any":
                        self.assertTrue(hs.issued_tokens[0].startswith(TOKEN_PREFIX))

    def test_configured_token_is_never_shown(self):
        cases = [
            # name, arguments, where the answer goes, answer (None: the homeserver's own)
            ("posted", ("-", "-"), None, None),
            ("decode failure", ("-", "kaputt!"), None, None),
            ("send refused", ("-", "-"), "send",
             matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.")),
            ("send request error", ("-", "-"), "send", Answer(fault="reset")),
            ("checked", ("--check",), None, None),
            ("check refused", ("--check",), "whoami",
             matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.")),
            ("check answer undecodable", ("--check",), "joined_rooms",
             json_answer(200, {"joined_rooms": CONFIGURED_TOKEN})),
            ("check request error", ("--check",), "state", Answer(fault="close")),
        ]
        for name, args, kind, answer in cases:
            for with_url_password in (False, True):
                with self.subTest(name, url_password=with_url_password):
                    hs = self.homeserver(password=PASSWORD)
                    hs.grant_token(CONFIGURED_TOKEN)
                    if kind:
                        hs.on(kind, answer)
                    user_info = f"schul:{URL_PASSWORD}@" if with_url_password else ""
                    self.configure(f"http://{user_info}127.0.0.1:{hs.port}", password=PASSWORD,
                                   access_token=CONFIGURED_TOKEN)
                    result = self.deliver(args=list(args))
                    self.assertNotEqual(result.stdout + result.stderr, b"", result)
                    self.assertNoSecret(result)
                    self.assertNotIn("login", hs.kinds())

    def test_url_password_shows_only_as_stars(self):
        hs = self.homeserver(tls=True)
        cases = [
            ("connection refused", f"http://schul:{URL_PASSWORD}@127.0.0.1:{closed_port()}", None),
            ("certificate not trusted", f"https://schul:{URL_PASSWORD}@127.0.0.1:{hs.port}", "other"),
            ("unsupported scheme", f"gopher://schul:{URL_PASSWORD}@127.0.0.1:1", None),
        ]
        for name, url, trust in cases:
            with self.subTest(name):
                self.configure(url, password=PASSWORD)
                shown = url.replace(URL_PASSWORD, "***")
                result = self.deliver(trust=trust or "main")
                self.assertFailedWithPrefix(result, f'request error: Post "{shown}/_matrix/client/r0/login": ')
                self.assertNoSecret(result)

    def test_unparsable_url_shows_its_password_only_as_stars(self):
        cases = [
            # configured URL, the log line; the password holds a character an address cannot
            (f"https://schul:{URL_PASSWORD}@matrix.example-schule.de ",
             'parse "https://schul:***@matrix.example-schule.de ": invalid byte 0x20 at offset 42'),
            (f"https://schul:{URL_PASSWORD}#1@matrix.example-schule.de",
             'parse "https://schul:***@matrix.example-schule.de": invalid character in the password'),
        ]
        for url, line in cases:
            for args in (["-", "-"], ["--check"]):
                with self.subTest(url, args=args):
                    self.configure(url, password=PASSWORD)
                    result = self.deliver(args=args)
                    self.assertEqual(result.returncode, 1, result)
                    self.assertEqual(result.messages[-1], line, result)
                    self.assertNoSecret(result)

    def test_proxy_password_is_not_shown(self):
        proxy = self.proxy()
        proxy.on("any", Answer(status=407, reason="Proxy Authentication Required", body=b""))
        for variable, scheme in (("HTTP_PROXY", "http"), ("HTTPS_PROXY", "https")):
            with self.subTest(variable):
                self.configure(f"{scheme}://homeserver.localhost:1", password=PASSWORD)
                proxy_url = f"http://proxyuser:{PROXY_PASSWORD}@127.0.0.1:{proxy.port}"
                result = self.deliver(env={variable: proxy_url})
                self.assertEqual(result.returncode, 1, result)
                self.assertNoSecret(result)


if __name__ == "__main__":
    unittest.main()
