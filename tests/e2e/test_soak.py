"""A thousand runs in a row against one test homeserver, as a school's cron
would make them over months: each succeeds on its own session, and none is
much slower than the others."""

import statistics
import sys
import time
import unittest

from e2e_support import DeliveryCase
from harness import plan

RUNS = 1000
BUDGET_SECONDS = 180.0
# A run may be slower than the median by this factor, or by this much time,
# whichever is larger: a loaded machine stalls a process now and then.
SLOWEST_FACTOR = 10.0
SLOWEST_MARGIN = 0.5

TODAY = [{"hour": "2", "class": "6a", "representative": "Frau Yılmaz", "teacher": "Herr Brandt",
          "subject": "Englisch", "room": "C 104", "note": "Vokabeltest entfällt"}]


class SoakTest(DeliveryCase):
    def test_thousand_runs(self):
        hs = self.homeserver()
        self.configure(hs.url())
        today = plan(TODAY)
        durations = []
        started = time.monotonic()
        for number in range(RUNS):
            result = self.deliver(today, "-")
            durations.append(self.seconds)
            if result.returncode != 0 or result.messages != ["3"]:
                self.fail(f"run {number}: {result}")
            self.assertLess(time.monotonic() - started, BUDGET_SECONDS, f"after {number + 1} runs")
        total = time.monotonic() - started

        self.assertEqual(hs.kinds(), ["login", "send", "logout"] * RUNS)
        txns = [r.send_parts()[2] for r in hs.of_kind("send")]
        self.assertEqual(len(set(txns)), RUNS, "transaction IDs repeat")
        self.assertTrue(all(t.endswith("_1") for t in txns))
        self.assertEqual(len(set(hs.issued_tokens)), RUNS)
        self.assertEqual(hs.tokens, {}, "a run left its session open")
        self.assertEqual(len(hs.events), RUNS)

        median = statistics.median(durations)
        slowest = max(durations)
        print(f"\n{RUNS} runs in {total:.1f} s: median {median * 1000:.1f} ms, "
              f"slowest {slowest * 1000:.1f} ms", file=sys.stderr)
        self.assertLess(slowest, max(SLOWEST_FACTOR * median, median + SLOWEST_MARGIN))


if __name__ == "__main__":
    unittest.main()
