"""The command line, the log form, the exit statuses and the configuration
file, as seen from outside the process."""

import datetime
import os
import shutil
import socket
import unittest
import zoneinfo

from harness import BINARY, E2ETestCase, config_text

MISSING = "failed to load yaml file open ../quellwick/config.yaml: no such file or directory"


class Listener:
    """A loopback port that accepts nothing by itself: a run that connects to
    it shows up as a pending connection."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.sock.settimeout(0.2)
        self.url = "http://127.0.0.1:%d" % self.sock.getsockname()[1]

    def connected(self) -> bool:
        try:
            conn, _ = self.sock.accept()
        except socket.timeout:
            return False
        conn.close()
        return True

    def close(self):
        self.sock.close()


class ArgumentCount(E2ETestCase):
    def test_wrong_count_logs_count_and_usage_and_sends_nothing(self):
        listener = Listener()
        self.addCleanup(listener.close)
        self.ws.write_config(config_text(url=listener.url, user="bot", password="pw",
                                         room_id="!abc:localhost"))
        for args, count in (((), "1"), (("-",), "2"), (("-", "-", "-"), "4")):
            with self.subTest(args=args):
                result = self.ws.run(*args)
                self.assertEqual(result.returncode, 2, result)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(len(result.messages), 2, result)
                self.assertEqual(result.messages[0], count)
                self.assertTrue(result.messages[1].startswith("usage: "), result)
                self.assertIn("TODAY NEXT_DAY", result.messages[1])
                self.assertFalse(listener.connected(), "a run with a wrong count connected")

    def test_empty_configuration_is_accepted(self):
        for text in ("", "# nothing here\n\n", "~\n", "Bot:\n  user: x\n"):
            with self.subTest(text=text):
                self.ws.write_config(text)
                result = self.ws.run()
                self.assertEqual(result.returncode, 2, result)
                self.assertEqual(result.messages[0], "1")

    def test_two_arguments_start_the_run_even_when_one_looks_like_an_option(self):
        # An empty homeserver URL fails at the login, after the count line.
        self.ws.write_config("")
        result = self.ws.run("--help", "-")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.messages[0], "3")
        self.assertEqual(len(result.messages), 2, result)
        self.assertTrue(result.messages[1].startswith("request error: Post "), result)


class HelpAndVersion(E2ETestCase):
    def test_help_and_version_need_no_configuration(self):
        for args in (("--help",), ("-h",)):
            with self.subTest(args=args):
                result = self.ws.run(*args)
                self.assertEqual(result.returncode, 0, result)
                self.assertEqual(result.stderr, b"")
                self.assertTrue(result.stdout.startswith(b"usage: vertretungsbot TODAY NEXT_DAY\n"))
        result = self.ws.run("--version")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, b"")
        self.assertRegex(result.stdout.decode(), r"^vertretungsbot \d+\.\d+\.\d+\n$")


class LogForm(E2ETestCase):
    def test_stamp_is_local_date_and_time_of_writing(self):
        self.ws.write_config("")
        for zone in ("UTC", "Europe/Berlin", "America/New_York"):
            with self.subTest(zone=zone):
                before = datetime.datetime.now(zoneinfo.ZoneInfo(zone)).replace(microsecond=0)
                result = self.ws.run(env={"TZ": zone})
                after = datetime.datetime.now(zoneinfo.ZoneInfo(zone))
                self.assertEqual(result.stderr[-1:], b"\n")
                for stamp, _ in result.entries:
                    written = datetime.datetime.strptime(stamp, "%Y/%m/%d %H:%M:%S")
                    written = written.replace(tzinfo=zoneinfo.ZoneInfo(zone))
                    self.assertLessEqual(before, written)
                    self.assertLessEqual(written, after)

    def test_line_is_stamp_blank_message_line_feed(self):
        self.ws.write_config("")
        result = self.ws.run()
        self.assertRegex(result.stderr.decode(),
                         r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d 1\n"
                         r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d usage: [^\n]*\n$")


class ConfigurationFailures(E2ETestCase):
    def assertOnlyFatal(self, result, message):
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.messages, [message])

    def test_missing_file_ends_every_run_before_the_count_line(self):
        os.rmdir(self.ws.config_dir)
        for args in ((), ("-", "-"), ("a",)):
            with self.subTest(args=args):
                self.assertOnlyFatal(self.ws.run(*args), MISSING)

    def test_directory_in_place_of_the_file(self):
        os.mkdir(self.ws.config_path)
        self.assertOnlyFatal(self.ws.run("-", "-"),
                             "failed to load yaml file read ../quellwick/config.yaml: is a directory")

    def test_unreadable_file(self):
        self.ws.write_config("bot: {}\n")
        os.chmod(self.ws.config_path, 0)
        # Root reads every file, so as root the run goes to an unprivileged user.
        user, binary = None, None
        if os.geteuid() == 0:
            user = 65534
            for directory in (self.ws.root, self.ws.cwd, self.ws.config_dir):
                os.chmod(directory, 0o755)
            # The build tree may lie where that user cannot reach.
            binary = shutil.copy(BINARY, os.path.join(self.ws.root, "vertretungsbot"))
        self.assertOnlyFatal(self.ws.run("-", "-", user=user, binary=binary),
                             "failed to load yaml file open ../quellwick/config.yaml: permission denied")

    def test_syntax_error_names_the_line(self):
        self.ws.write_config("bot:\n  homeserver_url: https://example.org\n  user: @bot:localhost\n")
        self.assertOnlyFatal(self.ws.run("-", "-"),
                             "failed to unmarshal config yaml: line 3: "
                             "found character that cannot start any token")

    def test_type_mismatches_are_listed_in_one_multi_line_fatal_line(self):
        self.ws.write_config("bot:\n  room_id:\n    a: b\n  user: [x]\n")
        result = self.ws.run("-", "-")
        self.assertOnlyFatal(result, "failed to unmarshal config yaml: unmarshal errors:\n"
                                     "  line 3: cannot unmarshal !!map into string\n"
                                     "  line 4: cannot unmarshal !!seq into string")
        # Only the first line carries the stamp.
        self.assertEqual(result.stderr.count(b"\n"), 3)
        self.assertTrue(result.stderr.split(b"\n")[1].startswith(b"  line 3: "))


if __name__ == "__main__":
    unittest.main()
