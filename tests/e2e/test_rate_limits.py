"""A homeserver's rate limit: the request waited out and sent again as it
was, a send with its transaction ID, within the bounds of a run."""

import unittest

from e2e_support import DeliveryCase
from testserver import rate_limited

LOGIN_PATH = "/_matrix/client/r0/login"
SEND_PATH = "/_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/"
BOUNDS = "(at most 30 s a wait and 120 s in a run)"
SHORT_BOUNDS = "at most 0.3 s a wait and 0.5 s in a run"


class RateLimitTest(DeliveryCase):
    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()
        self.configure(self.hs.url())

    def test_a_send_limited_once_is_posted_once_with_its_transaction_id(self):
        self.hs.on("send", rate_limited(retry_after_ms=50))
        result = self.deliver()
        first, second = self.hs.of_kind("send")
        txn = first.send_parts()[2]
        self.assertEqual((result.returncode, result.messages),
                         (0, ["3", f"rate limited: waiting 0.1 s to send PUT {SEND_PATH}{txn} "
                                   f"again {BOUNDS}"]), result)
        self.assertEqual(second.target, first.target)
        self.assertEqual(second.body, first.body)
        self.assertEqual(len(self.hs.events), 1)
        self.assertEqual(self.hs.kinds(), ["login", "send", "send", "logout"])

    def test_the_wait_of_a_retry_after_header_and_only_the_first_wait_has_a_line(self):
        self.hs.on("login", rate_limited(retry_after="0"))
        self.hs.on("send", rate_limited(retry_after_ms=10), rate_limited(retry_after_ms=10))
        result = self.deliver()
        self.assertEqual((result.returncode, result.messages),
                         (0, ["3", f"rate limited: waiting 0.0 s to send POST {LOGIN_PATH} "
                                   f"again {BOUNDS}"]), result)
        self.assertEqual(self.hs.kinds(), ["login", "login", "send", "send", "send", "logout"])
        self.assertEqual(len({r.target for r in self.hs.of_kind("send")}), 1)
        self.assertEqual(len(self.hs.events), 1)

    def test_a_rate_limited_login_beyond_the_bounds_fails_as_before(self):
        self.hs.on("login", rate_limited(retry_after_ms=40000))
        result = self.deliver()
        self.assertFailed(result, "rate limited: not waiting 40.0 s more (at most 30 s a wait and "
                                  "120 s in a run, 0.0 s waited)",
                          f"failed to POST {LOGIN_PATH}: M_LIMIT_EXCEEDED (HTTP 429): "
                          "Too Many Requests")
        self.assertEqual(self.hs.kinds(), ["login"])

    def test_the_waits_of_a_run_end_at_their_bound(self):
        """With the short tool's bounds: two waits of 0.2 s fit, a third does
        not; the send's failure ends the run and nothing is posted."""
        self.hs.on("send", *[rate_limited(retry_after_ms=200)] * 3)
        result = self.deliver_short()
        sends = self.hs.of_kind("send")
        txn = sends[0].send_parts()[2]
        self.assertFailed(result,
                          f"rate limited: waiting 0.2 s to send PUT {SEND_PATH}{txn} again "
                          f"({SHORT_BOUNDS})",
                          f"rate limited: not waiting 0.2 s more ({SHORT_BOUNDS}, 0.4 s waited)",
                          f"failed to PUT {SEND_PATH}{txn}: M_LIMIT_EXCEEDED (HTTP 429): "
                          "Too Many Requests")
        self.assertEqual([r.send_parts()[2] for r in sends], [txn] * 3)
        self.assertEqual(self.hs.events, [])
        self.assertEqual(self.hs.kinds()[-1], "logout")


if __name__ == "__main__":
    unittest.main()
