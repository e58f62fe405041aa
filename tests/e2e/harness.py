"""Runs the built executable the way cron does: in a working directory whose
parent holds quellwick/config.yaml."""

import base64
import datetime
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("VB_BINARY", "")

SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")

# The sanitizers the binaries under test were built with (ctest passes the
# build's VB_SANITIZE); empty for a normal build.
SANITIZED = bool(os.environ.get("VB_SANITIZE"))


def time_bound(seconds: float) -> float:
    """A bound on a run's wall-clock time, as a normal build must keep it; a
    build with the sanitizers runs the same work about four times slower."""
    return seconds * 4 if SANITIZED else seconds

STAMP = re.compile(rb"^(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) ")


def require_binary(testcase: unittest.TestCase) -> None:
    if not BINARY or not os.access(BINARY, os.X_OK):
        testcase.fail("VB_BINARY must name the built vertretungsbot executable "
                      "(run the tests through ctest)")


def built_binary(name: str) -> str:
    """The executable of the CMake target `name`, built beside the tool."""
    path = os.path.join(os.path.dirname(BINARY), name)
    if not os.access(path, os.X_OK):
        raise AssertionError(f"{path} is missing: build the CMake target {name}")
    return path


def import_binary() -> str:
    """vertretungsbot-import, built beside the tool."""
    return built_binary("vertretungsbot-import")


def run_env(env=None) -> dict:
    """The environment of a run: PATH, TZ=UTC, a sanitized build's report
    options (they change nothing else), then `env`."""
    full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC"}
    for name in SANITIZER_VARIABLES:
        if name in os.environ:
            full_env[name] = os.environ[name]
    full_env.update(env or {})
    return full_env


# The real date ------------------------------------------------------------------

def local_zone():
    """A fixed zone in which it is about noon now, so that "today" holds for
    the whole test, with its POSIX name for TZ."""
    hours = (12 - datetime.datetime.now(datetime.timezone.utc).hour + 12) % 24 - 12
    sign = "-" if hours >= 0 else "+"  # POSIX counts west of Greenwich as positive
    return datetime.timezone(datetime.timedelta(hours=hours)), f"VBT{sign}{abs(hours)}"


# The key of an import: section that makes every weekday a school day: a run
# on the real date (--check has no --today) then reads the same export on a
# Saturday as on a Monday.
EVERY_DAY = "  school_days: [mo, tu, we, th, fr, sa, su]\n"


# Plans -------------------------------------------------------------------------

# The seven fields of an entry in the order of the message, with their labels.
FIELDS = (("Stunde", "hour"), ("Klasse", "class"), ("Vertreter", "representative"),
          ("Lehrer", "teacher"), ("Fach", "subject"), ("Raum", "room"), ("Hinweis", "note"))


def plan(entries, compact=False) -> str:
    """A plan argument: the Base64 text of the JSON array of entries;
    `compact` without spaces after the separators."""
    separators = (",", ":") if compact else None
    return base64.b64encode(json.dumps(entries, ensure_ascii=False,
                                       separators=separators).encode()).decode()


def entry_html(e) -> str:
    """An entry's block of the formatted body; an absent field shows empty."""
    return "".join(f"<br>{label}: <b>{e.get(key, '')}</b>" for label, key in FIELDS) + "<br>"


def entry_plain(e) -> str:
    """An entry's lines of the plain-text body."""
    return "".join(f"\n{label}: **{e.get(key, '')}**" for label, key in FIELDS) + "\n"


ALL_CLEAR_HEADING = "✅ Vertretung - Keine Einträge vorhanden"
TODAY_HEADING = "⚠️ Vertretung - Heute"
NEXT_DAY_HEADING = "⚠️ Vertretung - Nächster Tag"


def plan_content(today, next_day, stamp: str) -> dict:
    """The content that the tool posts for these entries (values without
    markup) stamped "dd.mm.yyyy HH:MM:SS", the all-clear message for none:
    what a test puts in a room as an earlier run's plan."""
    if not today and not next_day:
        return {"msgtype": "m.text", "body": f"**{ALL_CLEAR_HEADING}**\n{stamp}",
                "format": "org.matrix.custom.html",
                "formatted_body": f"<b>{ALL_CLEAR_HEADING}</b><br>{stamp}"}
    return entries_content(today, next_day, stamp)


def entries_content(today, next_day, stamp: str, label: str = "") -> dict:
    """The content composed for these entries, never the all-clear message,
    `label` (a part's " (Teil 1 von 2)") in the first heading."""
    html, body = "", ""
    if today:
        html += f"<b>{TODAY_HEADING}{label}</b>" + "".join(map(entry_html, today))
        body += f"**{TODAY_HEADING}{label}**" + "".join(map(entry_plain, today))
        label = ""
    if next_day:
        html += f"<br><b>{NEXT_DAY_HEADING}{label}</b>" + "".join(map(entry_html, next_day))
        body += ("\n" if body else "") + f"**{NEXT_DAY_HEADING}{label}**"
        body += "".join(map(entry_plain, next_day))
    return {"msgtype": "m.text", "body": body + "\n" + stamp, "format": "org.matrix.custom.html",
            "formatted_body": html + "<br>" + stamp}


_PEOPLE = ("Frau Schäfer-Müller", "Herr Öztürk", "Frau Weiß", "Herr Großmann", "Frau Jäger")
_SUBJECTS = ("Mathematik", "Deutsch", "Englisch", "Erdkunde", "Physik", "Französisch")

_VARIED_CLASSES = ("5a", "5b", "6c", "7a", "8b", "9d", "10e", "Q1", "Q2")
_VARIED_PEOPLE = ("Frau Müller", "Herr Öztürk", "Frau Weiß", "Herr Schäfer", "Frau Jäger-Ließ",
                  "Herr Brandt", "Frau Yılmaz", "Herr Großmann")
_VARIED_SUBJECTS = ("Mathematik", "Deutsch", "Englisch", "Erdkunde", "Sport", "Physik",
                    "Französisch", "Geschichte", "Kunst", "Musik", "Biologie", "Chemie")
_VARIED_ROOMS = ("A 012", "B 1.07", "Turnhalle", "R 204", "Aula", "C 104", "Bü 2")
_VARIED_NOTES = (
    "Aufgaben im Buch S. 54, Nr. 3–7",
    "entfällt",
    "",
    "Vokabeltest wird verschoben – bitte Hefte mitbringen",
    "<i>Raumänderung</i>, siehe <a href=\"https://schule.example/plan\">Plan</a>",
    "<b>Klausur</b> findet statt",
    "Selbstständiges Arbeiten (Übungsblatt 4)",
    "Treffpunkt vor der Mensa &amp; Sportzeug",
)


def entry(i: int, varied=False) -> dict:
    """The i-th entry of an endless sequence, each different from the others.
    Plain ones are text without markup, every field filled, so that a message
    of them can be written out with entry_html and entry_plain; `varied` ones
    are as a school's plan is: markup in notes, hour ranges, empty fields."""
    if not varied:
        return {"hour": str(i % 8 + 1), "class": f"{i % 9 + 5}{'abcd'[i % 4]}",
                "representative": _PEOPLE[i % 5], "teacher": _PEOPLE[(i + 2) % 5],
                "subject": _SUBJECTS[i % 6], "room": f"B {i % 3}.{i % 20 + 1:02}",
                "note": f"Aufgaben im Buch S. {i % 90 + 10}, Nr. {i % 7 + 1}-{i % 7 + 5}"}
    hour = str(i % 8 + 1)
    if i % 3 == 0:
        hour += f"-{i % 8 + 2}"
    return {
        "hour": hour,
        "class": _VARIED_CLASSES[i % len(_VARIED_CLASSES)],
        "representative": "" if i % 7 == 0 else _VARIED_PEOPLE[i % len(_VARIED_PEOPLE)],
        "teacher": _VARIED_PEOPLE[(i + 3) % len(_VARIED_PEOPLE)],
        "subject": _VARIED_SUBJECTS[i % len(_VARIED_SUBJECTS)],
        "room": _VARIED_ROOMS[i % len(_VARIED_ROOMS)],
        "note": _VARIED_NOTES[i % len(_VARIED_NOTES)],
    }


def entries(count: int, first: int = 0, varied=False) -> list:
    """`count` entries of the sequence from entry(first) on."""
    return [entry(i, varied) for i in range(first, first + count)]


def config_text(url="", user="", password="", room_id="", access_token=None) -> str:
    """A configuration file with every value quoted as a JSON (and so YAML)
    string; access_token only when given."""
    return ("bot:\n"
            f"  homeserver_url: {json.dumps(url)}\n"
            f"  user: {json.dumps(user)}\n"
            f"  password: {json.dumps(password)}\n"
            f"  room_id: {json.dumps(room_id)}\n"
            + (f"  access_token: {json.dumps(access_token)}\n" if access_token is not None else ""))


class Completed:
    def __init__(self, proc: subprocess.CompletedProcess):
        self.returncode = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.entries = split_log(proc.stderr)

    @property
    def messages(self):
        """The log messages, without their stamps, multi-line ones whole."""
        return [message for _, message in self.entries]

    def __repr__(self):
        return (f"<exit {self.returncode}, stdout {self.stdout!r}, "
                f"stderr {self.stderr.decode('utf-8', 'replace')!r}>")


def split_log(stderr: bytes):
    """Splits standard error into (stamp, message) pairs. A line without a stamp
    continues the message before it; text before the first stamp is an error."""
    entries = []
    if not stderr:
        return entries
    if not stderr.endswith(b"\n"):
        raise AssertionError(f"log does not end in a line feed: {stderr!r}")
    for line in stderr[:-1].split(b"\n"):
        match = STAMP.match(line)
        if match:
            entries.append((match.group(0)[:-1].decode(), line[match.end():].decode("utf-8", "replace")))
        elif entries:
            stamp, message = entries[-1]
            entries[-1] = (stamp, message + "\n" + line.decode("utf-8", "replace"))
        else:
            raise AssertionError(f"log line without date and time: {line!r}")
    return entries


class Workspace:
    """A temporary tree: ROOT/work is the working directory, ROOT/quellwick
    holds config.yaml."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vb-e2e-")
        self.cwd = os.path.join(self.root, "work")
        self.config_dir = os.path.join(self.root, "quellwick")
        self.config_path = os.path.join(self.config_dir, "config.yaml")
        os.makedirs(self.cwd)
        os.makedirs(self.config_dir)

    def write_config(self, text) -> None:
        data = text.encode() if isinstance(text, str) else text
        with open(self.config_path, "wb") as f:
            f.write(data)

    def run(self, *args, env=None, binary=None, timeout=60, user=None) -> Completed:
        proc = subprocess.run([binary or BINARY, *args], cwd=self.cwd, env=run_env(env),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout,
                              user=user)
        return Completed(proc)

    def cleanup(self) -> None:
        shutil.rmtree(self.root, ignore_errors=True)


class E2ETestCase(unittest.TestCase):
    """Gives each test its own workspace."""

    def setUp(self):
        require_binary(self)
        self.ws = Workspace()
        self.addCleanup(self.ws.cleanup)
