"""vertretungsbot-import from outside: the fixtures of each format imported
to exactly the entries they hold, URL sources with their refresh chain from a
loopback web server, --explain, and every bad source refused with one line
while the plan files stay byte for byte as they were."""

import base64
import calendar
import http.server
import json
import os
import re
import shutil
import threading
import unittest

import harness
from e2e_support import ROOT

FIXTURES = os.path.join(ROOT, "tests", "fixtures", "import")
# The fixtures' today, a Monday; the next school day is the Tuesday.
TODAY = "2026-12-21"
NEXT_DAY = "2026-12-22"
KEYS = ("hour", "class", "representative", "teacher", "subject", "room", "note")
# The files a failed import must leave alone.
OLD_TODAY = b'[{"hour": "1", "class": "5a", "note": "the plan of the run before"}]\n'
OLD_NEXT_DAY = b"[]\n"


def fixture(*parts) -> str:
    return os.path.join(FIXTURES, *parts)


def entries(*rows) -> list:
    """Entries written as the readers' tests show them:
    "hour | class | representative | teacher | subject | room | note"."""
    result = []
    for row in rows:
        values = [value.strip() for value in row.split("|")]
        if len(values) != len(KEYS):
            raise AssertionError(f"not seven fields: {row!r}")
        result.append(dict(zip(KEYS, values)))
    return result


def summary(fmt, today_count, next_count, today=TODAY, next_day=NEXT_DAY) -> str:
    def count(n):
        return f"{n} entry" if n == 1 else f"{n} entries"
    return (f"imported {fmt}: {count(today_count)} for today {today}, "
            f"{count(next_count)} for the next day {next_day}")


# What each fixture holds for the two days, in the order of the files.
GPU014_TODAY = entries(
    "3-4 | 08C2, 08F3 | BAM | MÜL | DE | 105 | Aufgaben S. 42",
    "5 | 09B | | MÜL | PH | B12 | Entfall",
    "2 | 10A | SCH | SCH | BIO | Aula | Raumänderung")
GPU014_NEXT_DAY = entries(
    "2 | 05B | | BAM | MA | 112 | verlegt",
    "3 | 06C | | MÜL | DE | 110 | Entfall: Selbstlernzeit",
    '6 | 11 | ÖZK | KRÄ | EN | 201 | Vokabeltest "Unit 3" verschoben')
TEACHER_VIEW_TODAY = entries(
    "4 | 5B | | SCH | | | Entfall",
    "1 | 06C | SCH | SCH | | 101 | Veranstaltung: Weihnachtsbasar",
    "2 | 07A | MAJ → BAM | MÜL | | 104 | Aufgaben: Seite 42",
    "3-4 | 08C2, 08F3 | BAM | BAM | | 201 → Aula | Raumänderung",
    "5 | 09B | | MÜL | | | Entfall: Aufgaben im Lernportal",
    "6 | 10A | | MÜL | | 305 | selbständig arbeiten")
CLASS_VIEW_TODAY = entries(
    "1 | 5a | BAM | | MA → DE | 110 |",
    "3-4 | 5a | | | | | Entfall: Aufgaben über Moodle, Seite 5–7 lösen",
    "2 | 10b | KRÄ | | PH | 214 | für Müller",
    "5 | 10b | | | BIO | B12 | Entfall",
    "6 | 11 | HUB | | SPO | R101 → Turnhalle | Grüße: Schuhe mitbringen")
CLASS_VIEW_NEXT_DAY = entries(
    "1 | 5a | BAM | MÜL | DE | 110 |",
    "2-3 | 7c, 8a | | MÜL | Mathe | 112 | Entfall",
    "4 | 9b | ÖZK | ÄRN | FR | 003 |")
INDIWARE_TODAY = entries(
    "2 | 5a | | Mül | DE | | Entfall: DE Herr Müller fällt aus",
    "3 | 5a | Bam | Sch | EN | 101 | für EN Herr Schulz",
    "4 | 5a | | Her | MA | Aula | Raumänderung",
    "5 | 10b | Krä | Frau Herkt | PH | | für Mat Frau Herkt",
    "6 | 10b | | Hub | SP | TH | verlegt von St.7-8")
INDIWARE_NEXT_DAY = entries("2 | 7c | Öz | Grü | BIO | B12 | für BIO Frau Grün")
# Never written, whatever the source: absence reasons and day messages.
PRIVATE_WORDS = ("krank", "Fortbildung", "Arzttermin", "Kur", "Abwesende")


class ImportCase(harness.E2ETestCase):
    """Runs vertretungsbot-import in the workspace, which holds the plan
    files of an earlier run."""

    def setUp(self):
        super().setUp()
        self.binary = harness.import_binary()
        self.out = self.ws.cwd
        self.write("today.json", OLD_TODAY)
        self.write("next-day.json", OLD_NEXT_DAY)

    def write(self, name, data: bytes) -> str:
        path = os.path.join(self.out, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run_import(self, *args, env=None, user=None, binary=None):
        return self.ws.run(*args, binary=binary or self.binary, env=env, user=user)

    def plan_file(self, name) -> bytes:
        with open(os.path.join(self.out, name), "rb") as f:
            return f.read()

    def assertPlanFile(self, name, want):
        """The file holds exactly `want`, in the form the tool reads: UTF-8
        without BOM, an array of objects of the seven texts, with markup
        written as character references."""
        data = self.plan_file(name)
        self.assertFalse(data.startswith(b"\xef\xbb\xbf"), name)
        self.assertTrue(data.endswith(b"\n"), name)
        got = json.loads(data.decode("utf-8"))
        for item in got:
            self.assertEqual(tuple(item), KEYS, item)
            for value in item.values():
                self.assertIsInstance(value, str)
                self.assertNotIn("<", value)
                self.assertNotIn(">", value)
            for word in PRIVATE_WORDS:
                self.assertNotIn(word, json.dumps(item, ensure_ascii=False))
        self.assertEqual(got, want, name)

    def assertImported(self, result, line, today, next_day):
        self.assertEqual((result.returncode, result.stdout, result.messages), (0, b"", [line]),
                         result)
        self.assertPlanFile("today.json", today)
        self.assertPlanFile("next-day.json", next_day)
        self.assertEqual(sorted(os.listdir(self.out)), ["next-day.json", "today.json"])

    def assertRefused(self, result, line):
        """One log line, exit 1, the plan files untouched, nothing left over."""
        self.assertEqual((result.returncode, result.stdout, result.messages), (1, b"", [line]),
                         result)
        self.assertEqual(self.plan_file("today.json"), OLD_TODAY)
        self.assertEqual(self.plan_file("next-day.json"), OLD_NEXT_DAY)
        self.assertEqual(sorted(os.listdir(self.out)), ["next-day.json", "today.json"])


class FormatsTest(ImportCase):
    def test_each_format_imports_exactly_what_its_fixture_holds(self):
        cases = [
            ("untis-gpu014", [fixture("untis-gpu014", "commas", "GPU014.TXT")],
             GPU014_TODAY, GPU014_NEXT_DAY),
            ("untis-gpu014", ["--separator", ";", fixture("untis-gpu014", "semicolons")],
             entries("1-2 | 07A | BAM | MÜL | MA | 104 | Bitte Hefte mitbringen"),
             entries("4 | 12, 13 | | ÄRN | CH | C1 | Entfall: Klausur verschoben",
                     "5 | 12 | GRÜ | ÄRN | CH | C2 | Versuch; Schutzbrille")),
            # A teacher view lists each substitution twice: written once.
            ("untis-html", [fixture("untis-html", "teacher-view")], TEACHER_VIEW_TODAY, []),
            # One day over two pages in both encodings, the next on a third.
            ("untis-html", [fixture("untis-html", "class-view")],
             CLASS_VIEW_TODAY, CLASS_VIEW_NEXT_DAY),
            ("untis-html", [fixture("untis-html", "class-view", name)
                            for name in ("subst_003.htm", "subst_001.htm", "subst_002.htm")],
             CLASS_VIEW_TODAY, CLASS_VIEW_NEXT_DAY),
            ("indiware-mobil", [fixture("indiware-mobil", "days")],
             INDIWARE_TODAY, INDIWARE_NEXT_DAY),
            ("indiware-mobil", [fixture("indiware-mobil", "windows-1252")], INDIWARE_TODAY, []),
        ]
        for fmt, sources, today, next_day in cases:
            with self.subTest(fmt=fmt, sources=sources):
                result = self.run_import("--format", fmt, "--today", TODAY, *sources)
                self.assertImported(result, summary(fmt, len(today), len(next_day)),
                                    today, next_day)

    def test_markup_in_a_value_is_written_as_character_references(self):
        fields = [""] * 22
        fields[:3] = ["1", '"20261221"', "3"]
        fields[5:8] = ['"MÜL"', '"BAM"', '"MA"']
        fields[11], fields[14], fields[16] = '"104"', '"7a"', '"<b>Test</b> & Quiz"'
        row = ",".join(fields) + "\n"
        source = os.path.join(self.ws.root, "GPU014.TXT")
        with open(source, "w", encoding="utf-8") as f:
            f.write(row)
        result = self.run_import("--format", "untis-gpu014", "--today", TODAY, source)
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(b'"note":"\\u0026lt;b\\u0026gt;Test\\u0026lt;/b\\u0026gt; \\u0026amp; Quiz"',
                      self.plan_file("today.json"))
        self.assertPlanFile("today.json", entries(
            "3 | 7a | BAM | MÜL | MA | 104 | &lt;b&gt;Test&lt;/b&gt; &amp; Quiz"))

    def test_the_next_day_skips_weekends_and_free_days(self):
        gpu014 = fixture("untis-gpu014", "commas", "GPU014.TXT")
        cases = [
            # Friday: the next school day is Monday.
            (("untis-gpu014", "--today", "2026-12-18", gpu014), "2026-12-18", "2026-12-21",
             entries("3 | 07A | BAM | MÜL | MA | 104 |"), GPU014_TODAY),
            # A free Tuesday: Wednesday comes next.
            (("untis-gpu014", "--today", TODAY, "--free-days", "2026-12-22", gpu014),
             TODAY, "2026-12-23", GPU014_TODAY, entries("1 | 07A | BAM | MÜL | MA | 104 |")),
            # Only Mondays and Wednesdays are school days.
            (("untis-gpu014", "--today", TODAY, "--school-days", "monday,wednesday", gpu014),
             TODAY, "2026-12-23", GPU014_TODAY, entries("1 | 07A | BAM | MÜL | MA | 104 |")),
            # Indiware's own free days: the holidays until 1 January.
            (("indiware-mobil", "--today", NEXT_DAY, fixture("indiware-mobil", "days")),
             NEXT_DAY, "2027-01-04", INDIWARE_NEXT_DAY, []),
        ]
        for (fmt, *args), today, next_day, want_today, want_next in cases:
            with self.subTest(args=args):
                result = self.run_import("--format", fmt, *args)
                self.assertImported(
                    result, summary(fmt, len(want_today), len(want_next), today, next_day),
                    want_today, want_next)

    def test_long_names_replace_the_short_ones(self):
        master = fixture("untis-master-data")
        result = self.run_import("--format", "untis-gpu014", "--today", TODAY,
                                 "--long-names", os.path.join(master, "GPU004.TXT"),
                                 "--long-names", os.path.join(master, "GPU005.TXT"),
                                 fixture("untis-gpu014", "commas"))
        self.assertEqual(result.returncode, 0, result)
        today = json.loads(self.plan_file("today.json"))
        self.assertEqual([(e["representative"], e["teacher"], e["room"]) for e in today],
                         [("Bamberger", "Müller", "105"), ("", "Müller", "B12"),
                          ("Schmidt", "Schmidt", "Große Aula")])

    def test_settings_come_from_the_configuration(self):
        self.ws.write_config(harness.config_text() + "import:\n"
                             "  format: untis-gpu014\n"
                             f"  sources: [{json.dumps(fixture('untis-gpu014', 'semicolons'))}]\n"
                             "  separator: \";\"\n")
        result = self.run_import("--today", TODAY)
        self.assertEqual(result.messages, [summary("untis-gpu014", 1, 2)], result)
        # The command line wins over the configuration.
        result = self.run_import("--today", TODAY, "--separator", ",",
                                 fixture("untis-gpu014", "commas"))
        self.assertImported(result, summary("untis-gpu014", 3, 3), GPU014_TODAY, GPU014_NEXT_DAY)

    def test_output_directory(self):
        out = os.path.join(self.ws.root, "plan")
        os.mkdir(out)
        result = self.run_import("--format", "indiware-mobil", "--today", TODAY,
                                 "--output-dir", out, fixture("indiware-mobil", "days"))
        self.assertEqual(result.messages, [summary("indiware-mobil", 5, 1)], result)
        self.assertEqual(sorted(os.listdir(out)), ["next-day.json", "today.json"])
        self.assertEqual(self.plan_file("today.json"), OLD_TODAY)


class BadSourcesTest(ImportCase):
    def test_each_bad_source_is_one_line_and_changes_nothing(self):
        truncated = fixture("untis-html", "bad", "truncated.htm")
        binary = fixture("binary", "plan.bin")
        gpu014_bad = fixture("untis-gpu014", "bad", "GPU014.TXT")
        bomb = fixture("indiware-mobil", "bad", "bomb.xml")
        external = fixture("indiware-mobil", "bad", "external-entity.xml")
        external_dtd = fixture("indiware-mobil", "bad", "external-dtd.xml")
        unknown = fixture("untis-html", "bad", "unknown-column.htm")
        other_page = fixture("untis-html", "bad", "not-a-monitor-page.htm")
        missing = os.path.join(self.ws.root, "subst_001.htm")
        empty_dir = os.path.join(self.ws.root, "export")
        os.mkdir(empty_dir)
        cases = [
            ("truncated HTML", ("untis-html", truncated),
             f"{truncated}: byte {os.path.getsize(truncated)}: the page ends before </html>: "
             "truncated"),
            ("binary data as a page", ("untis-html", binary),
             f"{binary}: byte 8: a NUL byte: binary data, not text"),
            ("binary data as GPU014", ("untis-gpu014", binary),
             f"{binary}: byte 8: a NUL byte: binary data, not text"),
            ("binary data as XML", ("indiware-mobil", binary),
             f"{binary}: byte 8: a NUL byte: binary data, not text"),
            ("a GPU014 row with too few fields", ("untis-gpu014", gpu014_bad),
             f"{gpu014_bad}: line 2: 12 fields where a GPU014 row has 20 or more (separator ',')"),
            ("an XML bomb", ("indiware-mobil", bomb),
             f"{bomb}: line 2: a document type declaration with an internal subset: entity "
             "declarations are refused"),
            ("an external entity", ("indiware-mobil", external),
             f"{external}: line 2: a document type declaration with an internal subset: entity "
             "declarations are refused"),
            ("an external DTD", ("indiware-mobil", external_dtd),
             f"{external_dtd}: line 4: the entity \"secret\" is not known"),
            ("an unknown column", ("untis-html", unknown),
             f"{unknown}: line 21: unknown column \"Kommentar\": map it to a field, or to "
             "ignore, under columns in the import section"),
            ("another kind of page", ("untis-html", other_page),
             f"{other_page}: no div.mon_title with a date: not an Untis monitor page"),
            ("a file of another format", ("indiware-mobil", fixture("untis-html", "class-view",
                                                                   "subst_003.htm")),
             f"{fixture('untis-html', 'class-view', 'subst_003.htm')}: the root element is "
             "<html>, not <VpMobil>: not an Indiware mobile plan (it reads as an export of "
             "format untis-html: set format: untis-html)"),
            ("a stale export", ("untis-gpu014", "--today", "2027-01-11",
                                fixture("untis-gpu014", "commas", "GPU014.TXT")),
             f"{fixture('untis-gpu014', 'commas', 'GPU014.TXT')}: stale export: its newest date "
             "2026-12-23 is before today 2027-01-11"),
            ("a missing file", ("untis-html", missing),
             f"open {missing}: no such file or directory"),
            ("a directory without the format's files", ("untis-gpu014", empty_dir),
             f"{empty_dir}: no GPU014.TXT files in the directory"),
            # Its title says a day has two pages: one alone is half a plan.
            ("a day's page missing", ("untis-html", fixture("untis-html", "class-view",
                                                             "subst_001.htm"),
                                      fixture("untis-html", "class-view", "subst_003.htm")),
             f"{fixture('untis-html', 'class-view', 'subst_001.htm')}: page 2 of 2 of "
             "2026-12-21 (\"Seite 2 / 2\") is missing: the day would be incomplete"),
            # The first bad page fails the whole import, good pages or not.
            ("a bad page among good ones", ("untis-html", fixture("untis-html", "class-view"),
                                            truncated),
             f"{truncated}: byte {os.path.getsize(truncated)}: the page ends before </html>: "
             "truncated"),
        ]
        for name, (fmt, *args), line in cases:
            with self.subTest(name):
                if "--today" not in args:
                    args = ["--today", TODAY, *args]
                self.assertRefused(self.run_import("--format", fmt, *args), line)

    def test_an_unreadable_file(self):
        source = os.path.join(self.ws.root, "GPU014.TXT")
        shutil.copy(fixture("untis-gpu014", "commas", "GPU014.TXT"), source)
        os.chmod(source, 0)
        user = binary = None
        if os.geteuid() == 0:
            # Root reads every file: the run goes to an unprivileged user,
            # who may write the plan files.
            user = 65534
            for path in (self.ws.root, self.out):
                os.chmod(path, 0o777)
            for name in ("today.json", "next-day.json"):
                os.chmod(os.path.join(self.out, name), 0o666)
            binary = shutil.copy(self.binary, os.path.join(self.ws.root, "vertretungsbot-import"))
        result = self.run_import("--format", "untis-gpu014", "--today", TODAY, source,
                                 user=user, binary=binary)
        self.assertRefused(result, f"open {source}: permission denied")

    def test_an_output_directory_that_cannot_take_the_files(self):
        out = os.path.join(self.ws.root, "missing")
        result = self.run_import("--format", "indiware-mobil", "--today", TODAY,
                                 "--output-dir", out, fixture("indiware-mobil", "days"))
        self.assertRefused(result, f"cannot write {out}/today.json: no such file or directory")

    def test_missing_settings(self):
        cases = [
            ((fixture("untis-gpu014", "commas"),),
             "import: no format set (untis-html, untis-gpu014, indiware-mobil or webuntis-monitor)"),
            (("--format", "untis-gpu014"),
             "import: no sources set (the files, directories or URLs of the export)"),
            (("--format", "untis-gpu014", fixture("untis-gpu014", "commas", "GPU014.TXT"), ""),
             'import: an empty source ("" or ~ in sources): name a file, a directory or a URL'),
        ]
        for args, line in cases:
            with self.subTest(line):
                self.assertRefused(self.run_import("--today", TODAY, *args), line)


# The entries of tests/fixtures/import/exports/: the current export's two
# days, and the two-column monitor's today over its f1/ chain.
EXPORT_TODAY = entries("1 | 5a | BAM | MUL | DE | 110 |")
EXPORT_NEXT_DAY = entries("3 | 7b | KRA | SCH | PH | 214 |")
TWO_COLUMNS_TODAY = entries("1 | 5a | BAM | MUL | DE | 110 |", "2 | 6c | ROT | KLE | EN | 007 |")


class ExportPagesTest(ImportCase):
    """Only the pages of the current export, only a current export, and
    nothing on a day off."""

    def copy_export(self, name) -> str:
        """The fixture export `name`, copied into the workspace."""
        target = os.path.join(self.ws.root, "export-" + name)
        shutil.copytree(fixture("exports", name), target)
        return target

    def test_a_directory_is_its_export_s_refresh_chain(self):
        cases = [
            # An earlier, longer export left pages 3 and 4 with other entries.
            ("stale-pages", EXPORT_TODAY, EXPORT_NEXT_DAY),
            # A frameset: the days of the f1/ and f2/ chains, each by its date.
            ("two-columns", TWO_COLUMNS_TODAY, EXPORT_NEXT_DAY),
        ]
        for name, want_today, want_next in cases:
            with self.subTest(name):
                result = self.run_import("--format", "untis-html", "--today", TODAY,
                                         fixture("exports", name))
                self.assertImported(result, summary("untis-html", len(want_today),
                                                    len(want_next)), want_today, want_next)

    def test_explain_names_the_pages_left_out(self):
        source = fixture("exports", "stale-pages")
        result = self.run_import("--format", "untis-html", "--today", TODAY, "--explain", source)
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(f"files read:\n  {source}/subst_001.htm\n  {source}/subst_002.htm\n"
                      f"left out (not in the chain of pages from subst_001.htm):\n"
                      f"  {source}/subst_003.htm\n  {source}/subst_004.htm\n",
                      result.stdout.decode())

    def test_an_incomplete_mixed_or_old_export_is_refused(self):
        exports = fixture("exports")
        columns = self.copy_export("two-columns")
        os.remove(os.path.join(columns, "f2", "subst_001.htm"))
        gpu014 = os.path.join(self.ws.root, "GPU014.TXT")
        with open(gpu014, "w") as f:
            f.write(f'1,"{TODAY.replace("-", "")}",1,1,1,"MUL","BAM","DE","","DE","","105","","",'
                    '"7b","","",0,"",,202612210800,0\n')
        # Changed on Wednesday 2026-12-16 at noon (the runs' TZ is UTC).
        wednesday = calendar.timegm((2026, 12, 16, 12, 0, 0))
        os.utime(gpu014, (wednesday, wednesday))
        cases = [
            ("a page the chain names is missing", ("untis-html", f"{exports}/missing-page"),
             f"{exports}/missing-page/subst_002.htm: missing, though the refresh of "
             f"{exports}/missing-page/subst_001.htm names it: the export is incomplete"),
            ("a frame is missing", ("untis-html", columns),
             f"{columns}/f2/subst_001.htm: missing, though a frame of {columns}/subst_001.htm "
             "names it: the export is incomplete"),
            ("a directory without a first page", ("untis-html", fixture("untis-html", "bad")),
             f"{fixture('untis-html', 'bad')}: no subst_001.htm in the directory, where the "
             "export's chain of pages begins"),
            ("two Stands of one day", ("untis-html", f"{exports}/two-stands"),
             f"{exports}/two-stands/subst_001.htm (written 2026-12-21 07:42) and "
             f"{exports}/two-stands/subst_002.htm (written 2026-12-18 15:10) hold 2026-12-21 "
             "from two exports, which are never mixed: a later run reads the export once it is "
             "written whole"),
            ("a Stand before the previous school day", ("untis-html", f"{exports}/old"),
             f"{exports}/old/subst_001.htm: old export: written 2026-12-16 07:42, before the "
             "previous school day 2026-12-18 (max_age under import: allows older ones)"),
            ("older than max_age", ("untis-html", "--max-age", "3d", f"{exports}/old"),
             f"{exports}/old/subst_001.htm: old export: written 2026-12-16 07:42, more than "
             "max_age 3d ago"),
            ("a file changed before the previous school day", ("untis-gpu014", gpu014),
             f"{gpu014}: old export: written 2026-12-16 12:00, before the previous school day "
             "2026-12-18 (max_age under import: allows older ones)"),
            ("a frameset named alone", ("untis-html", f"{exports}/two-columns/subst_001.htm"),
             f"{exports}/two-columns/subst_001.htm: a frameset of a two-column monitor "
             "(f1/subst_001.htm, f2/subst_001.htm): name its directory or URL as the source, to "
             "read the pages of its frames"),
        ]
        for name, (fmt, *args), line in cases:
            with self.subTest(name):
                if "--today" not in args:
                    args = ["--today", TODAY, *args]
                self.assertRefused(self.run_import("--format", fmt, *args), line)

    def test_max_age_allows_an_older_export(self):
        result = self.run_import("--format", "untis-html", "--today", TODAY, "--max-age", "10d",
                                 fixture("exports", "old"))
        self.assertImported(result, summary("untis-html", 1, 0), EXPORT_TODAY, [])

    def test_friday_s_export_serves_monday(self):
        source = self.copy_export("old")
        page = os.path.join(source, "subst_001.htm")
        with open(page) as f:
            text = f.read()
        with open(page, "w") as f:
            f.write(text.replace("Stand: 16.12.2026 07:42", "Stand: 18.12.2026 15:10"))
        result = self.run_import("--format", "untis-html", "--today", TODAY, source)
        self.assertImported(result, summary("untis-html", 1, 0), EXPORT_TODAY, [])

    def test_a_day_off_reads_nothing(self):
        cases = [
            (("--today", "2026-12-26"), "a Saturday"),
            (("--today", TODAY, "--free-days", "2026-12-21..2026-12-22"), "one of free_days"),
            (("--today", "2026-12-23", "--school-days", "mo,tu,th,fr"), "a Wednesday"),
        ]
        for args, reason in cases:
            with self.subTest(reason):
                # A source that is not there: a day off never reads it.
                result = self.run_import("--format", "untis-html", *args,
                                         os.path.join(self.ws.root, "nowhere"))
                today = args[1]
                self.assertEqual((result.returncode, result.stdout, result.messages),
                                 (0, b"", [f"today {today} is no school day ({reason}): nothing "
                                           "imported, the plan files are left as they are"]),
                                 result)
                self.assertEqual(self.plan_file("today.json"), OLD_TODAY)
                self.assertEqual(self.plan_file("next-day.json"), OLD_NEXT_DAY)

    def test_indiware_s_own_free_days_make_a_day_off(self):
        # The file of 2026-12-21 names 2026-12-23 .. 2027-01-01 as free days.
        days = fixture("indiware-mobil", "days")
        result = self.run_import("--format", "indiware-mobil", "--today", "2026-12-28", days)
        self.assertEqual((result.returncode, result.messages),
                         (0, [f"today 2026-12-28 is no school day (a free day of "
                              f"{days}/PlanKl20261221.xml): nothing imported, the plan files are "
                              "left as they are"]), result)
        self.assertEqual(self.plan_file("today.json"), OLD_TODAY)


class Pages(http.server.ThreadingHTTPServer):
    """A school's web server on 127.0.0.1: serves `files` (path -> bytes),
    asks for `credentials` when given, and records each request's path and
    Authorization header."""

    def __init__(self, files, credentials=None):
        self.files = files
        self.credentials = credentials
        self.requests = []
        super().__init__(("127.0.0.1", 0), PageHandler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path, userinfo="") -> str:
        return f"http://{userinfo}127.0.0.1:{self.server_address[1]}{path}"

    def stop(self):
        self.shutdown()
        self.server_close()


class PageHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        authorization = self.headers.get("Authorization")
        self.server.requests.append((self.path, authorization))
        if self.server.credentials is not None:
            expected = "Basic " + base64.b64encode(self.server.credentials.encode()).decode()
            if authorization != expected:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="plan"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        body = self.server.files.get(self.path)
        if body is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=iso-8859-1")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def read_fixture(*parts) -> bytes:
    with open(fixture(*parts), "rb") as f:
        return f.read()


class UrlSourceTest(ImportCase):
    def serve(self, files, credentials=None) -> Pages:
        server = Pages(files, credentials)
        self.addCleanup(server.stop)
        return server

    def class_view(self):
        return {f"/vp/subst_00{n}.htm": read_fixture("untis-html", "class-view", f"subst_00{n}.htm")
                for n in (1, 2, 3)}

    def test_the_refresh_chain_from_the_first_page_with_credentials(self):
        server = self.serve(self.class_view(), credentials="web:geheim")
        result = self.run_import("--format", "untis-html", "--today", TODAY,
                                 server.url("/vp/subst_001.htm", "web:geheim@"))
        self.assertImported(result, summary("untis-html", 5, 3),
                            CLASS_VIEW_TODAY, CLASS_VIEW_NEXT_DAY)
        # Each page once, along the chain 001 -> 002 -> 003 -> 001.
        basic = "Basic " + base64.b64encode(b"web:geheim").decode()
        self.assertEqual(server.requests, [("/vp/subst_001.htm", basic),
                                           ("/vp/subst_002.htm", basic),
                                           ("/vp/subst_003.htm", basic)])

    def test_a_two_column_monitor_over_http(self):
        root = fixture("exports", "two-columns")
        files = {}
        for directory, _, names in os.walk(root):
            for name in names:
                path = os.path.join(directory, name)
                files["/vp/" + os.path.relpath(path, root)] = read_fixture(path)
        server = self.serve(files, credentials="web:geheim")
        result = self.run_import("--format", "untis-html", "--today", TODAY,
                                 server.url("/vp/subst_001.htm", "web:geheim@"))
        self.assertImported(result, summary("untis-html", 2, 1), TWO_COLUMNS_TODAY,
                            EXPORT_NEXT_DAY)
        self.assertEqual([path for path, _ in server.requests],
                         ["/vp/subst_001.htm", "/vp/f1/subst_001.htm", "/vp/f1/subst_002.htm",
                          "/vp/f2/subst_001.htm"])

    def test_a_frame_on_another_server_is_never_asked(self):
        page = (b'<html><frameset><frame name="firstframe" '
                b'src="http://10.0.0.1/f1/subst_001.htm"></frameset></html>')
        server = self.serve({"/vp/subst_001.htm": page})
        result = self.run_import("--format", "untis-html", "--today", TODAY,
                                 server.url("/vp/subst_001.htm"))
        self.assertRefused(result, server.url("/vp/subst_001.htm") + ': the frame '
                           '"http://10.0.0.1/f1/subst_001.htm" is on another server than the '
                           "first page")

    def test_a_password_with_a_slash_gets_a_hint(self):
        result = self.run_import("--format", "untis-html", "--today", TODAY,
                                 "http://web:ge/heim@127.0.0.1:9/vp/subst_001.htm")
        self.assertRefused(result, "http://web:***@127.0.0.1:9/vp/subst_001.htm: no host in the "
                           'URL (the password holds ":", "@", "/" or "#": write each '
                           "percent-encoded, as %3A, %40, %2F and %23)")

    def test_a_missing_page_names_its_url_without_the_password(self):
        files = self.class_view()
        del files["/vp/subst_002.htm"]
        server = self.serve(files, credentials="web:geheim")
        result = self.run_import("--format", "untis-html", "--today", TODAY,
                                 server.url("/vp/subst_001.htm", "web:geheim@"))
        self.assertRefused(result, server.url("/vp/subst_002.htm", "web:***@") +
                           ": the server answered 404 Not Found")
        self.assertNotIn(b"geheim", result.stderr)

    def test_wrong_credentials(self):
        server = self.serve(self.class_view(), credentials="web:geheim")
        url = server.url("/vp/subst_001.htm", "web:falsch@")
        result = self.run_import("--format", "untis-html", "--today", TODAY, url)
        self.assertRefused(result, server.url("/vp/subst_001.htm", "web:***@") +
                           ": the server answered 401 Unauthorized")

    def test_a_chain_that_never_comes_back_stops_after_100_pages(self):
        page = read_fixture("untis-html", "class-view", "subst_003.htm")
        files = {f"/p{n}.htm": page.replace(b"URL=subst_001.htm", f"URL=p{n + 1}.htm".encode())
                 for n in range(1, 102)}
        self.assertNotEqual(files["/p1.htm"], page)
        server = self.serve(files)
        result = self.run_import("--format", "untis-html", "--today", TODAY,
                                 server.url("/p1.htm"))
        self.assertRefused(result, server.url("/p1.htm") + ": the refresh chain does not return "
                           "to the first page within 100 pages")
        self.assertEqual(len(server.requests), 100)

    def test_a_refresh_target_must_be_a_web_address(self):
        page = read_fixture("untis-html", "class-view", "subst_003.htm")
        for target in (b"file:///etc/passwd", b"ftp://127.0.0.1/subst_002.htm"):
            with self.subTest(target):
                server = self.serve({"/p1.htm": page.replace(b"URL=subst_001.htm",
                                                             b"URL=" + target)})
                result = self.run_import("--format", "untis-html", "--today", TODAY,
                                         server.url("/p1.htm"))
                self.assertRefused(result, server.url("/p1.htm") + ": the refresh target \"" +
                                   target.decode() + "\" is no http or https URL")

    def test_a_refresh_target_must_stay_on_the_first_pages_server(self):
        page = read_fixture("untis-html", "class-view", "subst_003.htm")
        server = self.serve({})
        # The same loopback server under another name is another server.
        target = server.url("/p2.htm").replace("127.0.0.1", "localhost")
        server.files["/p1.htm"] = page.replace(b"URL=subst_001.htm", b"URL=" + target.encode())
        result = self.run_import("--format", "untis-html", "--today", TODAY,
                                 server.url("/p1.htm"))
        self.assertRefused(result, server.url("/p1.htm") + ": the refresh target \"" + target +
                           "\" is on another server than the first page")
        self.assertEqual(len(server.requests), 1)

    def test_a_source_of_another_scheme_is_no_file_and_keeps_its_password(self):
        # Opened as a path, "ftp://web:geheim@..." would be logged whole as a
        # missing file.
        gpu014 = fixture("untis-gpu014", "commas", "GPU014.TXT")
        for args, shown in (
                (("untis-html", "ftp://web:geheim@127.0.0.1/subst_001.htm"),
                 "ftp://web:***@127.0.0.1/subst_001.htm"),
                (("untis-gpu014", "htps://web:geheim@127.0.0.1/GPU014.TXT"),
                 "htps://web:***@127.0.0.1/GPU014.TXT"),
                (("indiware-mobil", "file:///srv/PlanKl20261221.xml"),
                 "file:///srv/PlanKl20261221.xml"),
                (("untis-gpu014", "--long-names", "ftp://web:geheim@127.0.0.1/GPU004.TXT",
                  gpu014), "ftp://web:***@127.0.0.1/GPU004.TXT")):
            with self.subTest(args):
                result = self.run_import("--today", TODAY, "--format", *args)
                self.assertRefused(result, shown + ": not an http:// or https:// URL, the only "
                                   "ones fetched (a local file is named by its path)")
                self.assertNotIn(b"geheim", result.stderr)

    def test_other_formats_read_one_file_per_url(self):
        server = self.serve({"/GPU014.TXT": read_fixture("untis-gpu014", "commas", "GPU014.TXT")})
        result = self.run_import("--format", "untis-gpu014", "--today", TODAY,
                                 server.url("/GPU014.TXT"))
        self.assertImported(result, summary("untis-gpu014", 3, 3), GPU014_TODAY, GPU014_NEXT_DAY)

    def test_no_web_server(self):
        server = self.serve({})
        url = server.url("/subst_001.htm")
        server.stop()
        result = self.run_import("--format", "untis-html", "--today", TODAY, url)
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(len(result.messages), 1, result)
        self.assertTrue(result.messages[0].startswith(url + ": no answer: "), result)


class ExplainTest(ImportCase):
    def test_explain_shows_what_would_be_written_and_writes_nothing(self):
        result = self.run_import("--format", "untis-html", "--today", TODAY, "--explain",
                                 fixture("untis-html", "class-view"))
        self.assertEqual((result.returncode, result.messages), (0, []), result)
        self.assertEqual(self.plan_file("today.json"), OLD_TODAY)
        text = result.stdout.decode()
        view = fixture("untis-html", "class-view")
        self.assertTrue(text.startswith(
            "files read:\n"
            f"  {view}/subst_001.htm\n  {view}/subst_002.htm\n  {view}/subst_003.htm\n"
            "dates found: 2026-12-21 2026-12-22\n"
            f"columns of {view}/subst_001.htm:\n"
            "  Stunde -> hour\n"), text)
        self.assertIn("  Vertreter -> representative\n", text)
        self.assertIn("today 2026-12-21: 5 entries\n", text)
        self.assertIn("next day 2026-12-22: 3 entries\n"
                      '  {"hour":"1","class":"5a","representative":"BAM","teacher":"MÜL",'
                      '"subject":"DE","room":"110","note":""}\n', text)
        self.assertTrue(text.endswith('"note":""}\n'), text)

    def test_explain_fails_as_the_import_would(self):
        truncated = fixture("untis-html", "bad", "truncated.htm")
        result = self.run_import("--format", "untis-html", "--today", TODAY, "--explain",
                                 truncated)
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(len(result.messages), 1, result)


class CommandLineTest(ImportCase):
    def test_usage_errors(self):
        cases = [
            (("--fromat", "untis-html"), "unknown option --fromat"),
            (("--today",), "--today needs a value"),
            (("--today", "21.12.2026"), "--today: not a date YYYY-MM-DD: 21.12.2026"),
        ]
        for args, reason in cases:
            with self.subTest(args):
                result = self.run_import(*args)
                self.assertEqual((result.returncode, result.stdout), (2, b""), result)
                self.assertEqual(result.messages, [
                    "usage: vertretungsbot-import [--format FORMAT] [--today YYYY-MM-DD] "
                    f"[--output-dir DIR] [--explain] [OPTION...] [SOURCE...] ({reason})"])
                self.assertEqual(self.plan_file("today.json"), OLD_TODAY)

    def test_help_and_version(self):
        result = self.run_import("--help")
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        self.assertTrue(result.stdout.startswith(b"usage: vertretungsbot-import "), result)
        for option in (b"--format", b"--today", b"--output-dir", b"--explain", b"--config",
                       b"--encoding", b"--separator", b"--quote", b"--column", b"--skip",
                       b"--school-days", b"--free-days", b"--long-names"):
            self.assertIn(b"  " + option + b" ", result.stdout)
        result = self.run_import("--version")
        self.assertEqual(result.returncode, 0, result)
        self.assertRegex(result.stdout.decode(), r"^vertretungsbot-import \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
