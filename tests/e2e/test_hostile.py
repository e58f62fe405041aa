"""Hostile input from outside: the largest arguments Linux passes, deeply
nested plans, invalid UTF-8 and a huge configuration file. Each ends with
the specified result or a clear error, in bounded time."""

import base64
import json
import time
import unittest

from e2e_support import HomeserverCase
from harness import time_bound

# Linux takes at most 128 KiB in one argument, its terminating NUL included.
MAX_ARGUMENT = 128 * 1024 - 1
LARGEST_BASE64 = MAX_ARGUMENT // 4 * 4


def largest_argument(note_filler: str) -> str:
    """Base64 of one entry whose note repeats `note_filler` up to the largest
    argument that Linux passes."""
    frame = '[{"hour":"1","note":"%s"}]'
    room = LARGEST_BASE64 // 4 * 3 - len(frame % "")
    note = (note_filler * (room // len(note_filler) + 1))[:room]
    argument = base64.b64encode((frame % note).encode()).decode()
    assert len(argument) == LARGEST_BASE64, len(argument)
    return argument


class HostileInput(HomeserverCase):
    def test_largest_arguments_of_deep_markup_are_posted(self):
        # ~98 KB in one event, above any real homeserver's limit: this is about deep markup.
        self.hs = self.homeserver(max_event_bytes=None)
        self.configure(self.hs.url())
        today = largest_argument("<b>")
        next_day = largest_argument("<div>")
        started = time.monotonic()
        result = self.deliver(today, next_day, timeout=120)
        self.assertDelivered(result, self.hs)
        self.assertLess(time.monotonic() - started, time_bound(30))
        content = self.hs.of_kind("send")[0].json()
        self.assertIn("<b><b><b>", content["formatted_body"])
        # Every <b> left open bolds the rest of the message: the body ends in
        # the closing markers of all of them.
        self.assertTrue(content["body"].endswith("**" * 1000), content["body"][-50:])

    def test_deeply_nested_plan_fails_after_the_login_and_logs_out(self):
        deep = base64.b64encode(b"[" * (LARGEST_BASE64 // 4 * 3)).decode()
        result = self.deliver(deep, "-")
        self.assertFailed(result, "JSON nesting exceeds the maximum depth of 10000")
        self.assertEqual(self.hs.kinds(), ["login", "logout"])

    def test_invalid_utf8_reaches_the_room_as_replacement_characters(self):
        document = b'[{"hour":"1","room":"A\xff\xc3(B","note":"\xed\xa0\x80x"}]'
        result = self.deliver(base64.b64encode(document).decode(), "-")
        self.assertDelivered(result, self.hs)
        body = self.hs.of_kind("send")[0].body
        body.decode("utf-8")  # valid UTF-8 on the wire
        content = json.loads(body)
        self.assertIn("Raum: **A\ufffd\ufffd(B**", content["body"])
        self.assertIn("Hinweis: **\ufffd\ufffd\ufffdx**", content["body"])

    def test_huge_configuration_file_is_read_in_bounded_time(self):
        filler = b"# " + b"x" * (100 * 1024 * 1024) + b"\n"
        self.ws.write_config(b"bot:\n  user: \"bot\"\n" + filler + b"  password: \"pw\"\n")
        started = time.monotonic()
        result = self.ws.run("-")
        self.assertEqual((result.returncode, result.messages[0]), (2, "2"), result)
        self.assertLess(time.monotonic() - started, time_bound(30))

    def test_invalid_utf8_in_the_configuration_is_a_clear_error(self):
        self.ws.write_config(b"bot:\n  user: \"b\xffot\"\n")
        result = self.ws.run("-", "-")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(len(result.messages), 1, result)
        self.assertTrue(result.messages[0].startswith("failed to unmarshal config yaml: "), result)
        self.assertIn("UTF-8", result.messages[0])


if __name__ == "__main__":
    unittest.main()
