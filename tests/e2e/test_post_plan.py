"""vertretungsbot-post-plan against the test homeserver: what it posts from
plan files, and the plan files it refuses before anything is sent."""

import base64
import json
import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "homeserver"))

import harness  # noqa: E402
import test_import as imported  # noqa: E402  (what each import fixture holds)
from e2e_support import ROOT, DeliveryCase, project_version  # noqa: E402

NAME = "vertretungsbot-post-plan"
KEYS = "hour, class, representative, teacher, subject, room, note"

TODAY = [{"hour": "1-2", "class": "5a", "representative": "Frau Öztürk", "teacher": "Herr Albrecht",
          "subject": "Mathematik", "room": "A 012", "note": "Aufgaben S. 54 & 55"},
         {"hour": "4", "class": "8c", "teacher": "Frau Wagner", "subject": "Englisch",
          "note": "entfällt"}]


def wrapper_binary() -> str:
    return harness.built_binary(NAME)


def without_stamp(body: str) -> str:
    """A message body without its last line, the time it was composed."""
    head, _, stamp = body.rpartition("\n")
    return head


class PostPlanCase(DeliveryCase):
    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()
        self.configure(self.hs.url())
        self.plans = os.path.join(self.ws.root, "plans")
        os.makedirs(self.plans)

    def plan_file(self, name, data, age=0.0) -> str:
        """A plan file (bytes as they are, anything else as its JSON) last
        changed `age` seconds ago."""
        path = os.path.join(self.plans, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else json.dumps(data, ensure_ascii=False).encode())
        if age:
            when = time.time() - age
            os.utime(path, (when, when))
        return path

    def post(self, *args, env=None):
        """A run that gets as far as the post, whose log it then is."""
        return self.deliver(args=list(args), binary=wrapper_binary(), env=env)

    def refused(self, *args) -> subprocess.CompletedProcess:
        """A run that ends in the wrapper, whose lines carry no time stamp."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC"}
        for name in harness.SANITIZER_VARIABLES:
            if name in os.environ:
                env[name] = os.environ[name]
        return subprocess.run([wrapper_binary(), *args], cwd=self.ws.cwd, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def composed(self, today="-", next_day="-") -> str:
        """The body the tool composes for these plan arguments, without its stamp."""
        result = self.ws.run("--preview", today, next_day)
        self.assertEqual(result.returncode, 0, result)
        return without_stamp(result.stdout.decode().removesuffix("\n"))

    def assertRefused(self, result, *lines):
        """Exit status 1, exactly these lines of the wrapper, and nothing sent."""
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (1, b"", "".join(f"{NAME}: {line}\n" for line in lines)))
        self.assertEqual(self.hs.requests, [])


class PostsThePlanFilesTest(PostPlanCase):
    def test_byte_order_mark_is_dropped_and_the_entries_posted(self):
        text = json.dumps(TODAY, ensure_ascii=False, indent=1).encode()
        today = self.plan_file("today.json", b"\xef\xbb\xbf" + text)
        next_day = self.plan_file("next-day.json", b"\xef\xbb\xbf[]\r\n")
        self.assertDelivered(self.post(today, next_day), self.hs)
        content = self.hs.events[0][3]
        self.assertEqual(without_stamp(content["body"]),
                         self.composed(base64.b64encode(text).decode(), "-"))
        self.assertIn("Vertreter: **Frau Öztürk**", content["body"])

    def test_max_age_lets_an_older_file_through(self):
        today = self.plan_file("today.json", TODAY, age=30 * 3600)
        self.assertDelivered(self.post("--max-age", "2d", today, "-"), self.hs)
        self.assertIn("Klasse: **8c**", self.hs.events[0][3]["body"])


class ConfigurationTest(PostPlanCase):
    def test_max_age_of_the_post_plan_section_and_the_option_over_it(self):
        self.ws.write_config(harness.config_text(url=self.hs.url(), user="vertretungsbot",
                                                 password="x", room_id="!r:localhost")
                             + "post_plan:\n  max_age: \"90m\"\n")
        today = self.plan_file("today.json", TODAY, age=2 * 3600)
        result = self.refused(today, "-")
        self.assertEqual(result.returncode, 1, result)
        self.assertRegex(result.stderr.decode(),
                         rf"^{NAME}: plan file {re.escape(today)} is stale: .*, 2h ago, "
                         r"and max_age is 90m\n\Z")
        self.assertEqual(self.hs.requests, [])
        self.configure(self.hs.url())
        with open(self.ws.config_path, "a") as f:
            f.write("post_plan:\n  max_age: \"90m\"\n")
        self.assertDelivered(self.post("--max-age", "3h", today, "-"), self.hs)

    def test_a_configuration_the_run_cannot_read_is_the_runs_to_report(self):
        self.ws.write_config("bot:\n  user: @vertretungsbot\npost_plan: {max_age: \"x\"}\n")
        result = self.post(self.plan_file("today.json", TODAY), "-")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(len(result.messages), 1, result)
        self.assertTrue(result.messages[0].startswith("failed to unmarshal config"), result)
        self.assertEqual(self.hs.requests, [])


class RefusesBeforeSigningInTest(PostPlanCase):
    def test_each_problem_is_one_line_and_nothing_is_sent(self):
        cases = [
            ("not UTF-8", "today.json", "[{\"note\": \"entf\xe4llt\"}]".encode("cp1252"), 0, (),
             "plan file {path} is not UTF-8: invalid byte 0xe4 at offset 15; it looks like "
             "Windows-1252, where 0xe4 is \"ä\" (U+00E4): save it as UTF-8"),
            ("syntax error", "today.json", b'[\n  {"hour": "3"},\n  {"hour": "4",}\n]', 0, (),
             "plan file {path} is not valid JSON: line 3, column 16: invalid character '}}' "
             "looking for beginning of object key string"),
            ("German keys", "today.json", [{"Stunde": "3", "Klasse": "7b", "Lehrer": "Kaya"}], 0,
             (), f"plan file {{path}}: entry 1 has none of the keys {KEYS}; its keys are "
             "\"Stunde\", \"Klasse\", \"Lehrer\""),
            ("stale", "today.json", TODAY, 3 * 86400 + 7260, (),
             "plan file {path} is stale: it was last changed {stamp}, 3d 2h ago, "
             "and max_age is 20h"),
            ("stale by --max-age", "today.json", TODAY, 2 * 3600, ("--max-age", "90m"),
             "plan file {path} is stale: it was last changed {stamp}, 2h ago, "
             "and max_age is 90m"),
            ("missing", None, None, 0, (), "cannot read plan file {path}: no such file"),
            ("preview checks the same", "today.json", [{"Stunde": "3"}], 0, ("--preview",),
             f"plan file {{path}}: entry 1 has none of the keys {KEYS}; its keys are \"Stunde\""),
        ]
        for name, file_name, data, age, options, line in cases:
            with self.subTest(name):
                if file_name is None:
                    path = os.path.join(self.plans, "missing.json")
                else:
                    path = self.plan_file(file_name, data, age)
                stamp = (time.strftime("%Y/%m/%d %H:%M:%S", time.gmtime(os.stat(path).st_mtime))
                         if os.path.exists(path) else "")
                self.assertRefused(self.refused(*options, path, "-"),
                                   line.format(path=path, stamp=stamp))

    def test_both_files_are_named(self):
        today = self.plan_file("today.json", [{"Stunde": "3"}])
        next_day = self.plan_file("next-day.json", b"[{\"hour\": \"3\"}")
        self.assertRefused(
            self.refused(today, next_day),
            f"plan file {today}: entry 1 has none of the keys {KEYS}; its keys are \"Stunde\"",
            f"plan file {next_day} is not valid JSON: line 1, column 15: "
            "unexpected end of JSON input")

    def test_a_duration_that_is_none_is_a_usage_error(self):
        result = self.refused("--max-age", "20 hours", "-", "-")
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (2, b"", f"{NAME}: --max-age 20 hours: not a duration (a number and a "
                          "unit: 20h, 90m, 2d or 3600s)\n"))
        self.assertEqual(self.hs.requests, [])

    def test_today_without_from_or_auto_is_a_usage_error_with_its_reason(self):
        result = self.refused("--today", "2026-12-22", "-", "-")
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (2, b"", f"{NAME}: --today needs --from or --auto\n"))
        self.assertEqual(self.hs.requests, [])

    def test_version_is_the_programs_name_and_version(self):
        result = self.refused("--version")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, f"{NAME} {project_version()}\n".encode(), b""))


FIXTURES = os.path.join(ROOT, "tests", "fixtures", "import")
# The fixtures' today, a Monday; the next school day is the Tuesday.
FIXTURE_TODAY = "2026-12-21"


def fixture(*parts) -> str:
    return os.path.join(FIXTURES, *parts)


def b64(entries) -> str:
    return base64.b64encode(json.dumps(entries, ensure_ascii=False).encode()).decode()


class ImportCase(PostPlanCase):
    """A run whose import goes into a TMPDIR of the test's own."""

    def setUp(self):
        super().setUp()
        self.tmp = os.path.join(self.ws.root, "tmp")
        os.makedirs(self.tmp)

    def configure_import(self, fmt, sources, more=""):
        """An import: section of `fmt` and `sources`, then the keys `more`."""
        self.configure(self.hs.url())
        with open(self.ws.config_path, "a", encoding="utf-8") as f:
            f.write(f"import:\n  format: {json.dumps(fmt)}\n"
                    f"  sources: {json.dumps(sources, ensure_ascii=False)}\n" + more)


class FromImportTest(ImportCase):
    """--from: the import's files, posted as two plan files are, with the
    private directory gone afterwards."""

    def from_import(self, *options):
        return self.deliver(args=[*options, "--today", FIXTURE_TODAY, "--from"],
                            binary=wrapper_binary(), env={"TMPDIR": self.tmp})

    def test_each_format_posts_exactly_the_entries_of_its_fixture(self):
        cases = [
            ("untis-gpu014", [fixture("untis-gpu014", "commas", "GPU014.TXT")],
             imported.GPU014_TODAY, imported.GPU014_NEXT_DAY),
            ("untis-html", [fixture("untis-html", "class-view")],
             imported.CLASS_VIEW_TODAY, imported.CLASS_VIEW_NEXT_DAY),
            ("indiware-mobil", [fixture("indiware-mobil", "days")],
             imported.INDIWARE_TODAY, imported.INDIWARE_NEXT_DAY),
        ]
        for fmt, sources, today, next_day in cases:
            with self.subTest(fmt):
                self.configure_import(fmt, sources)
                sent = len(self.hs.events)
                result = self.from_import()
                self.assertEqual(
                    (result.returncode, result.messages, result.stdout),
                    (0, [imported.summary(fmt, len(today), len(next_day)), "3"], b""), result)
                self.assertEqual(len(self.hs.events), sent + 1)
                self.assertEqual(without_stamp(self.hs.events[-1][3]["body"]),
                                 self.composed(b64(today), b64(next_day)))
                self.assertEqual(os.listdir(self.tmp), [])

    def test_preview_shows_the_import_and_sends_nothing(self):
        self.configure_import("indiware-mobil", [fixture("indiware-mobil", "days")])
        result = self.from_import("--preview")
        self.assertEqual((result.returncode, result.messages),
                         (0, [imported.summary("indiware-mobil", 5, 1)]), result)
        self.assertEqual(without_stamp(result.stdout.decode().removesuffix("\n")),
                         self.composed(b64(imported.INDIWARE_TODAY),
                                       b64(imported.INDIWARE_NEXT_DAY)))
        self.assertEqual(self.hs.requests, [])
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_failed_import_posts_nothing(self):
        binary = fixture("binary", "plan.bin")
        self.configure_import("untis-gpu014", [binary])
        for options in ((), ("--preview",)):
            with self.subTest(options=options):
                result = self.from_import(*options)
                self.assertEqual(
                    (result.returncode, result.messages, result.stdout),
                    (1, [f"{binary}: byte 8: a NUL byte: binary data, not text"], b""), result)
        self.assertEqual(self.hs.requests, [])
        self.assertEqual(os.listdir(self.tmp), [])

    def test_the_configuration_must_say_what_to_import(self):
        self.configure(self.hs.url())
        result = self.refused("--from")
        self.assertRefused(result, "--from needs an import: section in ../quellwick/config.yaml")
        os.remove(self.ws.config_path)
        self.assertRefused(self.refused("--from"), "failed to load yaml file open "
                           "../quellwick/config.yaml: no such file or directory")


    def test_a_day_off_signs_in_to_nothing(self):
        # The source is not there: a day off reads nothing, posts nothing,
        # alerts nobody.
        self.configure_import("untis-gpu014", [os.path.join(self.ws.root, "nowhere")])
        missing = os.path.join(self.plans, "missing.json")
        line = f"{NAME}: today 2026-12-26 is no school day (a Saturday): nothing posted\n"
        for name, args, env in [
                ("--from", ("--today", "2026-12-26", "--from"), {}),
                ("--auto", ("--today", "2026-12-26", "--auto", missing, missing), {}),
                ("--preview", ("--preview", "--today", "2026-12-26", "--from"), {}),
                ("another program", ("--today", "2026-12-26", "--from"),
                 {"VERTRETUNGSBOT": harness.BINARY})]:
            with self.subTest(name):
                result = self.refused(*args) if not env else subprocess.run(
                    [wrapper_binary(), *args], cwd=self.ws.cwd,
                    env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC",
                         "TMPDIR": self.tmp, **env,
                         **{name: os.environ[name] for name in harness.SANITIZER_VARIABLES
                            if name in os.environ}},
                    stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (0, b"", line), result)
        self.assertEqual(self.hs.requests, [])
        self.assertEqual(os.listdir(self.tmp), [])


class AutoTest(ImportCase):
    """--auto TODAY NEXT_DAY, the form of the service and the crontab line:
    --from where the configuration has an import: section, and where it has
    none the two files, exactly as without --auto."""

    def auto(self, *args):
        return self.deliver(args=list(args), binary=wrapper_binary(), env={"TMPDIR": self.tmp})

    def test_with_an_import_section_it_imports_and_reads_neither_file(self):
        self.configure_import("untis-gpu014", [fixture("untis-gpu014", "commas", "GPU014.TXT")])
        missing = os.path.join(self.plans, "missing.json")
        line = imported.summary("untis-gpu014", len(imported.GPU014_TODAY),
                                len(imported.GPU014_NEXT_DAY))
        want = self.composed(b64(imported.GPU014_TODAY), b64(imported.GPU014_NEXT_DAY))
        result = self.auto("--today", FIXTURE_TODAY, "--auto", missing, missing)
        self.assertEqual((result.returncode, result.messages, result.stdout),
                         (0, [line, "3"], b""), result)
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"])
        self.assertEqual(without_stamp(self.hs.events[0][3]["body"]), want)
        result = self.auto("--preview", "--auto", f"--today={FIXTURE_TODAY}", missing, missing)
        self.assertEqual((result.returncode, result.messages), (0, [line]), result)
        self.assertEqual(without_stamp(result.stdout.decode().removesuffix("\n")), want)
        self.assertEqual(len(self.hs.requests), 3)
        self.assertEqual(os.listdir(self.tmp), [])

    def outcome(self, *args, env=None):
        """Status, standard output and error without the stamps, and the
        bodies sent (without theirs), of one run."""
        before = len(self.hs.events)
        proc = subprocess.run(
            [wrapper_binary(), *args], cwd=self.ws.cwd, stdin=subprocess.DEVNULL,
            env=harness.run_env({"TMPDIR": self.tmp, **(env or {})}),
            capture_output=True, timeout=60)
        self.settle()
        return (proc.returncode, without_stamp(proc.stdout.decode().removesuffix("\n")),
                re.sub(r"(?m)^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ", "", proc.stderr.decode()),
                [without_stamp(event[3]["body"]) for event in self.hs.events[before:]])

    def test_without_one_it_runs_as_with_the_two_files(self):
        """The same status, lines and message as the files given alone: a
        good run, a preview, a refused file, a configuration the run cannot
        read."""
        good = self.plan_file("today.json", TODAY)
        stale = self.plan_file("stale.json", TODAY, age=3 * 86400)
        posted = [self.composed(b64(TODAY), "-")]
        cases = [("posted", (), (good, "-"), (0, "", "3\n", posted)),
                 ("preview", ("--preview",), (good, "-"), (0, posted[0], "", [])),
                 ("refused", (), (stale, good), 1),
                 ("no configuration", (), (good, "-"), 1)]
        for name, options, files, want in cases:
            with self.subTest(name):
                if name == "no configuration":
                    os.remove(self.ws.config_path)
                alone = self.outcome(*options, *files)
                self.assertEqual(self.outcome(*options, "--auto", *files), alone)
                if isinstance(want, int):
                    self.assertEqual((alone[0], alone[3]), (want, []), alone)
                else:
                    self.assertEqual(alone, want)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_today_needs_an_import_section(self):
        self.assertRefused(self.refused("--today", FIXTURE_TODAY, "--auto", "-", "-"),
                           "--today needs an import: section in ../quellwick/config.yaml")

    def test_a_broken_import_section_posts_nothing(self):
        self.configure_import("untis-pdf", [fixture("untis-gpu014", "commas", "GPU014.TXT")])
        for options in ((), ("--preview",)):
            with self.subTest(options=options):
                self.assertRefused(
                    self.refused(*options, "--auto", self.plan_file("today.json", TODAY), "-"),
                    "failed to unmarshal config yaml: unmarshal errors:\n  line 7: invalid value "
                    "\"untis-pdf\" for format (untis-html, untis-gpu014, indiware-mobil or webuntis-monitor)")
        self.assertEqual(os.listdir(self.tmp), [])


class HeavyDayTest(PostPlanCase):
    """A day far above what one command-line argument holds: posted in this
    process, in parts, as the tool posts any heavy day."""

    def test_a_day_of_1500_entries_posts_in_parts(self):
        day = harness.entries(1500)
        today = self.plan_file("today.json", day)
        self.assertGreater(os.path.getsize(today), 98302)
        result = self.post(today, "-")
        parts = len(self.hs.events)
        self.assertGreater(parts, 2)
        self.assertEqual(
            (result.returncode, result.messages, self.hs.kinds()),
            (0, ["3", f"the plan was too large for one message and was posted in {parts} parts"],
             ["login", *["send"] * parts, "logout"]), result)
        # Every entry once, in order, across the parts.
        labels = "|".join(label for label, _ in harness.FIELDS)
        posted = [dict(zip((key for _, key in harness.FIELDS), values))
                  for event in self.hs.events
                  for values in zip(*[iter(re.findall(rf"<br>(?:{labels}): <b>(.*?)</b>",
                                                      event[3]["formatted_body"]))] * 7)]
        self.assertEqual(posted, day)


class AnotherProgramTest(ImportCase):
    """VERTRETUNGSBOT names the program to run in the wrapper's place with the
    plan as Base64 arguments: the same run as in the wrapper's own process,
    within the limit of one argument."""

    def test_it_runs_as_in_this_process(self):
        good = self.plan_file("today.json", TODAY)
        self.configure_import("indiware-mobil", [fixture("indiware-mobil", "days")])
        for name, args in [("files", (good, "-")), ("preview", ("--preview", good, "-")),
                           ("import", ("--today", FIXTURE_TODAY, "--from")),
                           ("import preview", ("--preview", "--today", FIXTURE_TODAY, "--from"))]:
            with self.subTest(name):
                here = AutoTest.outcome(self, *args)
                self.assertEqual(AutoTest.outcome(self, *args,
                                                  env={"VERTRETUNGSBOT": harness.BINARY}), here)
                self.assertEqual(here[0], 0, here)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_file_too_large_for_one_argument_is_refused(self):
        large = self.plan_file("large.json", b"[" + b" " * 98300 + b"]")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "VERTRETUNGSBOT": harness.BINARY}
        result = subprocess.run([wrapper_binary(), "-", large], cwd=self.ws.cwd, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertRefused(result, f"plan file {large} is too large: its 98302 bytes give a "
                           "131072-byte argument, more than the 131071 bytes Linux allows")
        self.assertDelivered(self.post("-", large), self.hs)


if __name__ == "__main__":
    unittest.main()
