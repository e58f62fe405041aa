"""A homeserver's rate limit: the request waited out and sent again as it
was, a send with its transaction ID, within the bounds of a run."""

import collections
import unittest

import harness
from e2e_support import DeliveryCase
from test_rooms import rooms_text
from testserver import DEFAULT_PASSWORD, DEFAULT_ROOM, rate_limited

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


class FortyRoomsTest(DeliveryCase):
    def test_forty_class_rooms_behind_a_default_message_limit_are_all_posted(self):
        """A burst of 10, then one event every 0.1 s: to the short tool's
        bounds what a homeserver's default limit (one every 5 s) is to the
        real ones. 41 events need about 3 s of waiting, far past the 0.5 s of
        a run into one room; the bound grows by 0.1 s an event."""
        classes = [f"{grade:02d}{letter}" for grade in range(5, 15) for letter in "ABCD"]
        rooms = [(f"!klasse{klass}:localhost", [klass]) for klass in classes]
        hs = self.homeserver(rooms=[DEFAULT_ROOM] + [room for room, _ in rooms])
        hs.limit_messages(burst=10, seconds_per_event=0.1)
        self.ws.write_config(harness.config_text(url=hs.url(), user="schoolbot",
                                                 password=DEFAULT_PASSWORD, room_id=DEFAULT_ROOM)
                             + rooms_text(rooms))
        entries = [dict(e, **{"class": klass})
                   for e, klass in zip(harness.entries(len(classes)), classes)]
        result = self.deliver_short(harness.plan(entries), "-")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(len(result.messages), 2, result)
        self.assertRegex(result.messages[1],
                         r"^room !klasse\w+:localhost: rate limited: waiting 0\.1 s to send PUT "
                         r"/_matrix/client/r0/rooms/!klasse\w+:localhost/send/m\.room\.message/"
                         r"vertretungsbot_\d+_\d+ again \(at most 0\.3 s a wait and 0\.5 s in a "
                         r"run plus 0\.1 s for each event it sends, up to 4\.8 s\)$")
        # Every room its one event, each class room its own entry.
        self.assertEqual([room for room, _, _, _, _ in hs.events],
                         [DEFAULT_ROOM] + [room for room, _ in rooms])
        for (room, _, _, content, _), klass in zip(hs.events[1:], classes):
            self.assertIn(klass, content["body"], room)
        # Each send its own transaction ID; a limited send came again with its
        # own, the same request, and was posted once.
        sends = hs.of_kind("send")
        by_txn = collections.defaultdict(list)
        for request in sends:
            by_txn[request.send_parts()[2]].append(request)
        self.assertEqual(len(by_txn), 41)
        self.assertEqual(sorted(txn for _, _, txn, _, _ in hs.events), sorted(by_txn))
        self.assertGreaterEqual(len(hs.limited), 20)
        for txn, requests in by_txn.items():
            self.assertEqual({(r.target, r.body) for r in requests}, {(requests[0].target,
                                                                       requests[0].body)}, txn)
        self.assertEqual(sum(len(requests) - 1 for requests in by_txn.values()), len(hs.limited))
        self.assertEqual(hs.kinds()[-1], "logout")


if __name__ == "__main__":
    unittest.main()
