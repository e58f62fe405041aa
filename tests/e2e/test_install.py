"""`cmake --install` of the build under test: what lands where, the installed
programs, the manual pages, and the wrapper that posts JSON plan files."""

import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness
from e2e_support import ROOT, DeliveryCase, project_version
from testserver import DEFAULT_PASSWORD, DEFAULT_ROOM, DEFAULT_USER

DOC = "share/doc/vertretungsbot"
EXAMPLES = ("config.yaml.example", "crontab.example", "vertretungsbot.service",
            "vertretungsbot.timer", "vertretungsbot-failure@.service",
            "vertretungsbot-updates.timer")
# Installed path -> the source it must equal (None: made by the build).
LAYOUT = {
    "bin/vertretungsbot": None,
    "bin/vertretungsbot-import": None,
    "bin/vertretungsbot-post-plan": None,
    "libexec/vertretungsbot-mail-failure": "contrib/vertretungsbot-mail-failure",
    "share/man/man1/vertretungsbot.1.gz": None,
    "share/man/man1/vertretungsbot-post-plan.1.gz": None,
    "share/man/man1/vertretungsbot-import.1.gz": None,
    f"{DOC}/README.md": "README.md",
    f"{DOC}/guide.md": "docs/guide.md",
    f"{DOC}/troubleshooting.md": "docs/troubleshooting.md",
    f"{DOC}/copyright": None,
    f"{DOC}/changelog.Debian.gz": None,
    **{f"{DOC}/examples/{name}": f"contrib/{name}" for name in EXAMPLES},
}
EXECUTABLES = {"bin/vertretungsbot", "bin/vertretungsbot-import", "bin/vertretungsbot-post-plan",
               "libexec/vertretungsbot-mail-failure"}
# In the guide's list, installed by the package alone (e2e.test_package checks them).
PACKAGE_ONLY = {"/lib/systemd/system/vertretungsbot.service",
                "/lib/systemd/system/vertretungsbot.timer",
                "/lib/systemd/system/vertretungsbot-failure@.service",
                "/lib/systemd/system/vertretungsbot-updates.timer",
                "/usr/share/vertretungsbot/config.yaml.example"}
MAN_SECTIONS = {
    "vertretungsbot.1.gz": ["NAME", "SYNOPSIS", "DESCRIPTION", "ARGUMENTS", "OPTIONS", "FILES",
                            "ENVIRONMENT", "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES", "SEE ALSO"],
    "vertretungsbot-post-plan.1.gz": ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                      "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"],
    "vertretungsbot-import.1.gz": ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONFIGURATION",
                                   "EXIT STATUS", "ENVIRONMENT", "EXAMPLES", "FILES", "SEE ALSO"],
}
WRAPPER = "vertretungsbot-post-plan"
# Linux's limit for one argument, the terminating NUL included.
MAX_ARG_STRLEN = 131072

TODAY = [{"hour": "1-2", "class": "5a", "representative": "Frau Öztürk", "teacher": "Herr Albrecht",
          "subject": "Mathematik", "room": "A 012", "note": "Aufgaben S. 54 & 55"},
         {"hour": "4", "class": "8c", "teacher": "Frau Wagner", "subject": "Englisch"}]
NEXT_DAY = [{"hour": "3", "class": "Q1", "representative": "", "teacher": "Herr Schäfer",
             "subject": "Sport", "room": "Turnhalle", "note": "entfällt"}]

_installed = {}


def installed_prefix() -> str:
    """The build installed into a temporary prefix, once per test process."""
    if "prefix" not in _installed:
        cmake = shutil.which("cmake")
        if cmake is None:
            raise AssertionError("cmake is not on PATH (Debian package cmake)")
        prefix = tempfile.mkdtemp(prefix="vb-install-")
        _installed["prefix"] = prefix
        proc = subprocess.run([cmake, "--install", os.path.dirname(harness.BINARY),
                               "--prefix", prefix], capture_output=True, text=True)
        _installed["failure"] = (None if proc.returncode == 0 else
                                 f"cmake --install failed:\n{proc.stdout}{proc.stderr}")
    if _installed["failure"]:
        raise AssertionError(_installed["failure"])
    return _installed["prefix"]


def tearDownModule():
    if "prefix" in _installed:
        shutil.rmtree(_installed["prefix"], ignore_errors=True)


def day_html(heading, entries) -> str:
    """A day's part of the formatted body: its heading, then each entry field by field."""
    return f"<b>⚠️ Vertretung - {heading}</b>" + "".join(map(harness.entry_html, entries))


class InstallCase(DeliveryCase):
    def setUp(self):
        super().setUp()
        self.prefix = installed_prefix()

    def path(self, relative) -> str:
        return os.path.join(self.prefix, relative)


class LayoutTest(InstallCase):
    def test_every_file_in_its_place_with_its_mode(self):
        found = set()
        for directory, _, files in os.walk(self.prefix):
            found.update(os.path.relpath(os.path.join(directory, f), self.prefix) for f in files)
        guide = f"{DOC}/troubleshooting.md"
        if guide in LAYOUT and guide not in found:
            self.fail("docs/troubleshooting.md was not installed: it is missing from the sources"
                      if not os.path.exists(os.path.join(ROOT, LAYOUT[guide])) else
                      "docs/troubleshooting.md was not installed: configure the build again")
        self.assertEqual(sorted(found), sorted(LAYOUT))
        for relative, source in LAYOUT.items():
            with self.subTest(relative):
                mode = stat.S_IMODE(os.stat(self.path(relative)).st_mode)
                self.assertEqual(oct(mode), oct(0o755 if relative in EXECUTABLES else 0o644))
                if source is not None:
                    with open(self.path(relative), "rb") as got, \
                            open(os.path.join(ROOT, source), "rb") as want:
                        self.assertEqual(got.read(), want.read())

    def test_guide_lists_the_installed_files(self):
        with open(os.path.join(ROOT, "docs", "guide.md"), encoding="utf-8") as f:
            listing = re.search(r"```text package-files\n(.*?)```", f.read(), re.S)
        self.assertIsNotNone(listing, "docs/guide.md has no package-files block")
        listed = set(listing.group(1).split())
        self.assertLessEqual(PACKAGE_ONLY, listed)
        self.assertEqual(sorted(listed - PACKAGE_ONLY),
                         sorted("/usr/" + relative for relative in LAYOUT))

    def test_installed_binaries_answer_version(self):
        for program in ("vertretungsbot", "vertretungsbot-import", WRAPPER):
            with self.subTest(program):
                proc = subprocess.run([self.path(f"bin/{program}"), "--version"],
                                      capture_output=True, cwd=self.ws.cwd, timeout=30)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                                 (0, f"{program} {project_version()}\n".encode(), b""))

    def test_manual_pages_render_without_warnings(self):
        man = shutil.which("man")
        if man is None:
            self.fail("man is not on PATH (Debian package man-db)")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8",
               "MANWIDTH": "80"}
        rendered = {}
        for page, sections in MAN_SECTIONS.items():
            with self.subTest(page):
                proc = subprocess.run([man, "--warnings", "-E", "UTF-8", "-l",
                                       self.path(f"share/man/man1/{page}")],
                                      capture_output=True, env=env, text=True, timeout=60)
                self.assertEqual((proc.returncode, proc.stderr), (0, ""))
                headings = re.findall(r"^([A-Z][A-Z ]+)$", proc.stdout, re.MULTILINE)
                self.assertEqual(headings, sections)
                rendered[page] = proc.stdout
        self.assertIn(f"/{DOC}/troubleshooting.md", rendered["vertretungsbot.1.gz"])


class WrapperTest(InstallCase):
    """The installed wrapper, found on PATH with the installed tool beside it,
    and the installed example configuration filled in."""

    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()
        with open(self.path(f"{DOC}/examples/config.yaml.example"), encoding="utf-8") as f:
            text = f.read()
        values = {"homeserver_url": self.hs.url(), "user": DEFAULT_USER,
                  "password": DEFAULT_PASSWORD, "room_id": DEFAULT_ROOM}
        for key, value in values.items():
            text, count = re.subn(rf"^(  {key}: ).*$", lambda m: m.group(1) + json.dumps(value),
                                  text, flags=re.MULTILINE)
            self.assertEqual(count, 1, f"{key} in config.yaml.example")
        self.ws.write_config(text)
        self.env = {"PATH": self.path("bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}

    def plan_file(self, name, data) -> str:
        path = os.path.join(self.ws.root, name)
        with open(path, "wb") as f:
            f.write(json.dumps(data, ensure_ascii=False).encode() if not isinstance(data, bytes)
                    else data)
        return path

    def post(self, *args):
        return self.deliver(args=list(args), binary=self.path(f"bin/{WRAPPER}"), env=self.env)

    def test_posts_exactly_the_entries_of_the_plan_files(self):
        result = self.post(self.plan_file("today.json", TODAY),
                           self.plan_file("next-day.json", NEXT_DAY))
        self.assertDelivered(result, self.hs)
        formatted = self.hs.events[0][3]["formatted_body"]
        want = day_html("Heute", TODAY) + "<br>" + day_html("Nächster Tag", NEXT_DAY) + "<br>"
        self.assertEqual(formatted[:len(want)], want)
        self.assertRegex(formatted[len(want):], r"^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$")

    def test_dash_and_the_largest_plan_that_fits(self):
        # The largest file whose Base64 text still fits in one argument.
        size = (MAX_ARG_STRLEN - 1) // 4 * 3
        largest = self.plan_file("largest.json", b"[" + b" " * (size - 2) + b"]")
        self.assertDelivered(self.post(largest, "-"), self.hs)
        self.assertIn("Keine Einträge vorhanden", self.hs.events[0][3]["body"])

    def test_unusable_plan_file_fails_before_the_tool_runs(self):
        empty = self.plan_file("empty.json", b"")
        too_large = self.plan_file("large.json", b"[" + b" " * 98300 + b"]")
        missing = os.path.join(self.ws.root, "missing.json")
        cases = [
            ("missing today", (missing, "-"),
             f"cannot read plan file {missing}: no such file"),
            ("missing next day", ("-", missing),
             f"cannot read plan file {missing}: no such file"),
            ("a directory", (self.ws.root, "-"),
             f"cannot read plan file {self.ws.root}: not a regular file"),
            ("empty", (empty, "-"),
             f"plan file {empty} is empty (a day without entries is [] or -)"),
            # Only a program that VERTRETUNGSBOT names takes the plan as an
            # argument; the wrapper's own post has no such limit.
            ("too large for one argument", ("-", too_large),
             f"plan file {too_large} is too large: its 98302 bytes give a 131072-byte "
             "argument, more than the 131071 bytes Linux allows"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                env = dict(self.env)
                if name == "too large for one argument":
                    env["VERTRETUNGSBOT"] = "vertretungsbot"
                proc = subprocess.run([self.path(f"bin/{WRAPPER}"), *args], cwd=self.ws.cwd,
                                      env=env, capture_output=True, timeout=30)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr.decode()),
                                 (1, b"", f"{WRAPPER}: {message}\n"))
        self.assertEqual(self.hs.requests, [])

    def test_preview_prints_the_body_it_would_post(self):
        files = (self.plan_file("today.json", TODAY), self.plan_file("next-day.json", NEXT_DAY))
        # The two stamps show the second of composition: tried again if it
        # turned between the run and the preview.
        for _ in range(5):
            self.assertDelivered(self.post(*files))
            body = self.hs.events[-1][3]["body"]
            preview = self.post("--preview", *files)
            if preview.stdout.decode() == body + "\n":
                break
        self.assertEqual((preview.returncode, preview.stderr), (0, b""), preview)
        self.assertEqual(preview.stdout.decode(), body + "\n")
        self.assertIn("Vertreter: **Frau Öztürk**", body)
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"] * len(self.hs.events))

    def test_preview_with_another_number_of_files_is_a_usage_error(self):
        for args in (("--preview",), ("--preview", "-"), ("--preview", "-", "-", "-")):
            with self.subTest(args=args):
                proc = subprocess.run([self.path(f"bin/{WRAPPER}"), *args], cwd=self.ws.cwd,
                                      env=self.env, capture_output=True, timeout=30)
                self.assertEqual(proc.returncode, 2, proc)
                self.assertEqual(proc.stdout, b"")
                self.assertTrue(proc.stderr.decode().startswith(
                    f"usage: {WRAPPER} [--preview] TODAY NEXT_DAY "), proc)


if __name__ == "__main__":
    unittest.main()
