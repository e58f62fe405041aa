"""A few whole runs under valgrind's memcheck: no invalid reads or writes, no
use of uninitialised values, no definitely lost memory, on the paths a school
sees every morning and on the ways a run fails."""

import os
import shutil
import unittest

from e2e_support import DeliveryCase
from harness import plan
from testserver import html_answer, matrix_error

VALGRIND_ERROR = 99
ENTRY = {"hour": "1", "class": "5a", "representative": "Frau B", "teacher": "Herr A",
         "subject": "Mathe <i>Kurs</i> &amp; mehr", "room": "A12", "note": "Aufgaben\nim Buch"}


class Memcheck(DeliveryCase):
    def setUp(self):
        super().setUp()
        valgrind = shutil.which("valgrind")
        if not valgrind:
            self.fail("valgrind is missing: install the Debian package valgrind (scripts/bootstrap)")
        self.log_path = os.path.join(self.ws.root, "valgrind.log")
        self.prefix = (valgrind, "--quiet", f"--error-exitcode={VALGRIND_ERROR}",
                       "--leak-check=full", "--errors-for-leak-kinds=definite",
                       "--show-leak-kinds=definite", f"--log-file={self.log_path}")

    def memcheck(self, today, next_day, **options):
        result = self.deliver(today, next_day, prefix=self.prefix, timeout=120, **options)
        with open(self.log_path) as f:
            report = f.read()
        self.assertNotEqual(result.returncode, VALGRIND_ERROR, report)
        self.assertEqual(report, "", "memcheck reported")
        return result

    def test_posting_both_days_over_tls(self):
        hs = self.homeserver(tls=True)
        self.configure(hs.url())
        result = self.memcheck(plan([ENTRY, ENTRY]), plan([ENTRY]))
        self.assertDelivered(result, hs)

    def test_failures_after_the_login(self):
        hs = self.homeserver()
        self.configure(hs.url())
        with self.subTest("malformed plan"):
            result = self.memcheck("not base64!", "-")
            self.assertFailed(result, "illegal base64 data at input byte 3")
        with self.subTest("send refused with an HTML page"):
            hs.on("send", html_answer(502))
            result = self.memcheck("-", "-")
            self.assertEqual(result.returncode, 1, result)
            self.assertTrue(result.messages[1].endswith(": 502 Bad Gateway"), result)

    def test_failed_login_and_unreachable_server(self):
        hs = self.homeserver()
        self.configure(hs.url())
        hs.on("login", matrix_error(403, "M_FORBIDDEN", "Invalid username or password"))
        result = self.memcheck("-", "-")
        self.assertEqual(result.returncode, 1, result)
        self.configure("http://127.0.0.1:1")
        result = self.memcheck("-", "-")
        self.assertTrue(result.messages[1].startswith("request error: Post "), result)


if __name__ == "__main__":
    unittest.main()
