"""A heavy day against the test homeserver with its event limit: a plan that
one event cannot hold is posted in parts, in order, each labelled; a content
larger than any event goes to the parts without being sent whole; a plan that
fits goes as one message as always; what cannot be split fails as before."""

import json
import re
import unittest

from e2e_support import BEYOND_THE_RATE_LIMIT_BOUND, HomeserverCase
from harness import (FIELDS, TODAY_HEADING, entries, entries_content, entry_html, entry_plain,
                     plan)
from testserver import DEFAULT_ROOM, canonical_json, html_answer, matrix_error

SEND_PATH = "/_matrix/client/r0/rooms/" + DEFAULT_ROOM + "/send/m.room.message/"
STAMP = re.compile(r"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$")
POSTED = "the plan was too large for one message and was posted in {n} parts"
EVENT_LIMIT = 65536
PARTLY = "the plan was too large for one message: posted {i} of {n} parts before the failure"


def wire_json(content: dict) -> bytes:
    """The content as the tool's JSON text: its member order, "<", ">" and "&"
    escaped."""
    text = json.dumps(content, ensure_ascii=False, separators=(",", ":"))
    for character in "<>&":
        text = text.replace(character, f"\\u{ord(character):04x}")
    return text.encode()


def fragment_bytes(text: str) -> int:
    """The bytes of a piece of a string in canonical JSON."""
    return len(canonical_json(text)) - 2


def listed_entries(content: dict) -> list:
    """The entries of a received message, in order, from its HTML."""
    labels = "|".join(label for label, _ in FIELDS)
    values = re.findall(rf"<br>(?:{labels}): <b>(.*?)</b>", content["formatted_body"])
    return [dict(zip((key for _, key in FIELDS), values[i:i + 7]))
            for i in range(0, len(values), 7)]


class HeavyDayTest(HomeserverCase):
    def sends(self):
        return self.hs.of_kind("send")

    def txn_of(self, request) -> str:
        return request.send_parts()[2]

    def stamp_of(self, content: dict) -> str:
        match = STAMP.search(content["formatted_body"])
        self.assertIsNotNone(match, content["formatted_body"][-60:])
        return match.group(0)

    def assertParts(self, today, next_day, whole_first=True):
        """The stored events are the plan in labelled parts, composed with one
        stamp, each sent with the next transaction ID (after the refused whole
        message when `whole_first`); returns them."""
        sends = self.sends()
        for counter, request in enumerate(sends, start=1):
            self.assertTxn(self.txn_of(request), counter)
        stamp = self.stamp_of(sends[0].json())
        if whole_first:
            self.assertEqual(sends[0].json(), entries_content(today, next_day, stamp))
            sends = sends[1:]
        parts = [content for _, _, _, content, _ in self.hs.events]
        self.assertEqual([self.txn_of(r) for r in sends], [e[2] for e in self.hs.events])
        n = len(parts)
        rest_today, rest_next = list(today), list(next_day)
        for i, (request, content) in enumerate(zip(sends, parts), start=1):
            with self.subTest(part=i):
                listed = listed_entries(content)
                held_today, rest_today = rest_today[:len(listed)], rest_today[len(listed):]
                held_next = rest_next[:len(listed) - len(held_today)]
                rest_next = rest_next[len(held_next):]
                want = entries_content(held_today, held_next, stamp, f" (Teil {i} von {n})")
                self.assertEqual(content, want)
                self.assertEqual(request.body, wire_json(want))
        self.assertEqual((rest_today, rest_next), ([], []), "entries left out")
        return parts

    def test_a_plan_that_fits_goes_as_one_message_as_before(self):
        today, next_day = entries(70), entries(70, 1000)
        result = self.deliver(plan(today), plan(next_day))
        self.assertDelivered(result, self.hs)
        (send,) = self.sends()
        self.assertTxn(self.txn_of(send))
        want = entries_content(today, next_day, self.stamp_of(send.json()))
        self.assertEqual(send.body, wire_json(want))
        self.assertLess(len(canonical_json(want)), self.hs.largest_content_bytes(DEFAULT_ROOM))

    def test_a_heavy_day_goes_in_the_fewest_parts_the_limit_allows(self):
        """Content larger than any event: the parts at once, without the send
        of the whole message that must fail."""
        today, next_day = entries(150), entries(150, 1000)
        result = self.deliver(plan(today), plan(next_day))
        self.assertEqual((result.returncode, result.messages), (0, ["3", POSTED.format(n=2)]),
                         result)
        self.assertEqual(self.hs.kinds(), ["login", "send", "send", "logout"])
        parts = self.assertParts(today, next_day, whole_first=False)
        largest = self.hs.largest_content_bytes(DEFAULT_ROOM)
        whole = entries_content(today, next_day, self.stamp_of(parts[0]))
        self.assertGreater(len(canonical_json(whole)), EVENT_LIMIT)

        # Fewer parts would not do, even at the server's own limit: each entry
        # adds its HTML block and its lines of plain text to whichever message
        # holds it (the parts above are exactly such pieces put together), and
        # no message takes fewer bytes besides its entries than one without a
        # label that has only today's heading: `least`. So n - 1 events hold
        # at most (n - 1) * (largest - least) bytes of entries.
        stamp = self.stamp_of(parts[0])
        least = len(canonical_json({"msgtype": "m.text", "body": f"**{TODAY_HEADING}**\n{stamp}",
                                    "format": "org.matrix.custom.html",
                                    "formatted_body": f"<b>{TODAY_HEADING}</b><br>{stamp}"}))
        entry_bytes = sum(fragment_bytes(entry_html(e)) + fragment_bytes(entry_plain(e))
                          for e in today + next_day)
        self.assertGreater(entry_bytes, (len(parts) - 1) * (largest - least))

    def test_a_content_within_the_limit_is_sent_whole_first(self):
        """Content that only the homeserver's own fields of the event push
        over its limit: sent whole, refused with M_TOO_LARGE, then in parts."""
        today = entries(165)
        largest = self.hs.largest_content_bytes(DEFAULT_ROOM)
        size = len(canonical_json(entries_content(today, [], "21.12.2026 06:45:02")))
        self.assertLess(size, largest)
        # Each character of a plain note counts twice: in the HTML and the body.
        today[-1]["note"] += "x" * ((largest - size) // 2 + 1)
        size = len(canonical_json(entries_content(today, [], "21.12.2026 06:45:02")))
        self.assertTrue(largest < size <= EVENT_LIMIT, size)
        result = self.deliver(plan(today), "-")
        self.assertEqual((result.returncode, result.messages), (0, ["3", POSTED.format(n=2)]),
                         result)
        self.assertEqual(self.hs.kinds(), ["login", "send", "send", "send", "logout"])
        self.assertEqual(len(self.assertParts(today, [])), 2)

    def test_a_proxys_413_page_also_leads_to_parts(self):
        today, next_day = entries(70), entries(70, 1000)
        self.hs.on("send", html_answer(413))
        result = self.deliver(plan(today), plan(next_day))
        self.assertEqual((result.returncode, result.messages), (0, ["3", POSTED.format(n=2)]),
                         result)
        self.assertEqual(len(self.assertParts(today, next_day)), 2)
        self.assertEqual(self.hs.kinds()[-1], "logout")

    def test_a_part_that_fails_ends_the_run(self):
        """The part's failure, then how many parts were posted; the posted
        ones stay, nothing is sent again."""
        limited = matrix_error(429, "M_LIMIT_EXCEEDED", "Too Many Requests", retry_after_ms=40000)
        too_large = matrix_error(413, "M_TOO_LARGE", "event too large")
        cases = [
            ("second part rate-limited", limited, 1,
             "M_LIMIT_EXCEEDED (HTTP 429): Too Many Requests"),
            ("first part too large again", too_large, 0,
             "M_TOO_LARGE (HTTP 413): event too large"),
        ]
        today, next_day = entries(150), entries(150, 1000)
        for name, refusal, posted, text in cases:
            with self.subTest(name):
                self.hs = self.homeserver()
                self.configure(self.hs.url())
                # Too large to be sent whole: the parts before the refused one go through.
                self.hs.on("send", *[lambda request, hs: hs.default_answer(request)] * posted,
                           refusal)
                result = self.deliver(plan(today), plan(next_day))
                failed = self.sends()[posted]
                self.assertFailed(result, *([BEYOND_THE_RATE_LIMIT_BOUND] if refusal is limited else []),
                                  f"failed to PUT {SEND_PATH}{self.txn_of(failed)}: {text}",
                                  PARTLY.format(i=posted, n=2))
                self.assertEqual(self.hs.kinds(),
                                 ["login"] + ["send"] * (posted + 1) + ["logout"])
                self.assertTxn(self.txn_of(failed), posted + 1)
                self.assertEqual(len(self.hs.events), posted)

    def test_what_cannot_be_split_fails_as_one_message_does(self):
        """No parts are tried: the refused send's line, the logout, nothing
        posted."""
        huge = entries(1)[0] | {"note": "x" * 70000}
        cases = [
            ("an entry too large alone", (plan(entries(5) + [huge]), plan(entries(5))), None,
             "M_TOO_LARGE (HTTP 413): event too large"),
            ("no entries, a proxy's 413", ("-", "-"), html_answer(413),
             "413 Request Entity Too Large"),
            ("another errcode with 413", (plan(entries(3)), "-"),
             matrix_error(413, "M_UNKNOWN", "Upload too large"),
             "M_UNKNOWN (HTTP 413): Upload too large"),
        ]
        for name, args, answer, text in cases:
            with self.subTest(name):
                self.hs = self.homeserver()
                self.configure(self.hs.url())
                if answer:
                    self.hs.on("send", answer)
                result = self.deliver(*args)
                (send,) = self.sends()
                self.assertFailed(result, f"failed to PUT {SEND_PATH}{self.txn_of(send)}: {text}")
                self.assertEqual(self.hs.kinds(), ["login", "send", "logout"])
                self.assertEqual(self.hs.events, [])


if __name__ == "__main__":
    unittest.main()
