"""The scheduling examples of contrib/ without a running systemd or cron: the
units as systemd-analyze reads them, the timer's hour in the school's zone
whatever the machine's, the crontab line run by sh with stubs on PATH, and the
failure mail with stand-ins for systemctl, journalctl, sendmail and mail."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from e2e_support import ROOT

CONTRIB = os.path.join(ROOT, "contrib")
MAIL_FAILURE = os.path.join(CONTRIB, "vertretungsbot-mail-failure")
UNIT = "vertretungsbot.service"
INVOCATION = "0123456789abcdef0123456789abcdef"
# The journal's matches for the lines of that run.
MATCHES = f"_SYSTEMD_INVOCATION_ID={INVOCATION} + INVOCATION_ID={INVOCATION}"
# What the journalctl stand-in prints: the lines of a failed run.
JOURNAL = ("2026-12-21T06:45:01+01:00 schule vertretungsbot-post-plan[812]: "
           "2026/12/21 06:45:01 failed to POST /_matrix/client/r0/login: M_FORBIDDEN "
           "(HTTP 403): Invalid username or password\n"
           "2026-12-21T06:45:01+01:00 schule systemd[1]: vertretungsbot.service: "
           "Failed with result 'exit-code'.\n")


def tool(name, package) -> str:
    path = shutil.which(name)
    if path is None:
        raise AssertionError(f"{name} is not on PATH (Debian package {package})")
    return path


def read(path) -> str:
    with open(path, encoding="utf-8") as f:
        return f.read()


def unit_value(text, key) -> str:
    (value,) = re.findall(rf"^{key}=(.*)$", text, re.M)
    return value


class Stubs:
    """A directory of stand-in programs first on PATH. Each records its
    command line and standard input under NAME.calls and exits with the
    status in NAME.status (0 unless written)."""

    RECORDER = """#!/bin/sh
{{ printf '%s' "${{0##*/}}"; for arg; do printf ' [%s]' "$arg"; done; echo; }} >>"{dir}/${{0##*/}}.calls"
{body}
"""

    def __init__(self, testcase):
        self.dir = tempfile.mkdtemp(prefix="vb-stubs-")
        testcase.addCleanup(shutil.rmtree, self.dir, True)

    def add(self, name, body="", reads_input=False):
        if reads_input:
            body = f'cat >>"{self.dir}/{name}.input"\n' + body
        body += f'\nexit "$(cat "{self.dir}/{name}.status" 2>/dev/null || echo 0)"'
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(self.RECORDER.format(dir=self.dir, body=body))
        os.chmod(path, 0o755)

    def link(self, name):
        """The real program, so that a PATH of stubs alone still has it."""
        os.symlink(tool(name, "coreutils"), os.path.join(self.dir, name))

    def fail(self, name, status):
        with open(os.path.join(self.dir, f"{name}.status"), "w") as f:
            f.write(str(status))

    def calls(self, name) -> list:
        path = os.path.join(self.dir, f"{name}.calls")
        return read(path).splitlines() if os.path.exists(path) else []

    def input(self, name) -> str:
        return read(os.path.join(self.dir, f"{name}.input"))


class UnitsTest(unittest.TestCase):
    def test_systemd_analyze_verifies_the_units(self):
        """With the programs they start pointed at the build and the sources:
        no error and no warning (an unknown key is only a warning)."""
        harness.require_binary(self)
        analyze = tool("systemd-analyze", "systemd")
        sources = {
            "/usr/bin/vertretungsbot-post-plan": os.path.join(os.path.dirname(harness.BINARY),
                                                              "vertretungsbot-post-plan"),
            "/usr/libexec/vertretungsbot-mail-failure": MAIL_FAILURE,
        }
        with tempfile.TemporaryDirectory(prefix="vb-units-") as units:
            names = sorted(n for n in os.listdir(CONTRIB) if n.endswith((".service", ".timer")))
            self.assertLessEqual({"vertretungsbot.service", "vertretungsbot.timer",
                                  "vertretungsbot-failure@.service"}, set(names))
            for name in names:
                text = read(os.path.join(CONTRIB, name))
                for installed, source in sources.items():
                    text = text.replace(installed, source)
                with open(os.path.join(units, name), "w") as f:
                    f.write(text)
            # The instance that the service's OnFailure= names, as systemd makes it.
            on_failure = unit_value(read(os.path.join(CONTRIB, UNIT)), "OnFailure")
            instance = on_failure.replace("%n", UNIT)
            self.assertEqual(instance, "vertretungsbot-failure@vertretungsbot.service.service")
            shutil.copy(os.path.join(units, "vertretungsbot-failure@.service"),
                        os.path.join(units, instance))
            proc = subprocess.run([analyze, "verify", "--man=no",
                                   *(os.path.join(units, n) for n in names + [instance])],
                                  capture_output=True, text=True, timeout=60,
                                  env=dict(os.environ, SYSTEMD_UNIT_PATH=units + ":"))
            self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, "", ""))

    def test_timer_fires_at_quarter_to_seven_in_berlin_in_any_machine_zone(self):
        analyze = tool("systemd-analyze", "systemd")
        calendar = unit_value(read(os.path.join(CONTRIB, "vertretungsbot.timer")), "OnCalendar")
        cases = [
            # machine zone, base time, the next two runs in UTC
            ("UTC", "2026-01-09 12:00 UTC", ["Mon 2026-01-12 05:45:00", "Tue 2026-01-13 05:45:00"]),
            ("UTC", "2026-07-03 12:00 UTC", ["Mon 2026-07-06 04:45:00", "Tue 2026-07-07 04:45:00"]),
            # Sunday evening in Honolulu is Monday morning in Berlin.
            ("Pacific/Honolulu", "2026-01-11 12:00 UTC",
             ["Mon 2026-01-12 05:45:00", "Tue 2026-01-13 05:45:00"]),
            ("Europe/Berlin", "2026-03-27 12:00 UTC",
             ["Mon 2026-03-30 04:45:00", "Tue 2026-03-31 04:45:00"]),
        ]
        for zone, base, want in cases:
            with self.subTest(zone=zone, base=base):
                proc = subprocess.run([analyze, "calendar", "--iterations=2",
                                       f"--base-time={base}", calendar],
                                      capture_output=True, text=True, timeout=60,
                                      env=dict(os.environ, TZ=zone))
                self.assertEqual(proc.returncode, 0, proc.stderr)
                runs = re.findall(r"^\s+(?:Next elapse|\(in UTC\)|Iter\. #2): (.*)$",
                                  proc.stdout, re.M)
                # Outside UTC each run shows in the machine's zone, then in UTC.
                in_utc = [r.removesuffix(" UTC") for r in runs if r.endswith(" UTC")]
                self.assertEqual(in_utc, want, proc.stdout)

    def test_service_sets_the_schools_zone_for_stamp_and_log(self):
        self.assertEqual(
            unit_value(read(os.path.join(CONTRIB, UNIT)), "Environment"), "TZ=Europe/Berlin")


class CrontabTest(unittest.TestCase):
    """The crontab line as cron runs it: its command through /bin/sh with the
    crontab's variables, every hour at minute 45."""

    def setUp(self):
        text = read(os.path.join(CONTRIB, "crontab.example"))
        lines = [line for line in text.splitlines() if line and not line.startswith("#")]
        self.variables = dict(line.split("=", 1) for line in lines if re.match(r"^\w+=", line))
        (entry,) = [line for line in lines if not re.match(r"^\w+=", line)]
        fields = entry.split(None, 5)
        self.schedule, command = fields[:5], fields[5]
        # cron turns an unescaped % into a line break; the line escapes each one.
        self.assertNotRegex(command, r"(?<!\\)%")
        self.command = command.replace("\\%", "%")
        self.stubs = Stubs(self)
        self.top = tempfile.mkdtemp(prefix="vb-cron-")
        self.addCleanup(shutil.rmtree, self.top, True)
        for place in ("etc/quellwick", "var/lib/vertretungsbot", "var/log/vertretungsbot"):
            os.makedirs(os.path.join(self.top, place))
            self.command = self.command.replace("/" + place, os.path.join(self.top, place))
        self.log = os.path.join(self.top, "var/log/vertretungsbot/vertretungsbot.log")
        # The wrapper's stand-in logs a line with its working directory and TZ.
        self.stubs.add("vertretungsbot-post-plan",
                       'echo "2026/12/21 06:45:01 in $PWD, TZ=$TZ, $#" >&2')
        self.stubs.add("date", 'echo "$VB_NOW"')

    def run_at(self, now, status=0):
        """Runs the command at `now` (date +%u%H: weekday, hour in TZ)."""
        self.stubs.fail("vertretungsbot-post-plan", status)
        env = {**self.variables, "PATH": self.stubs.dir + ":" + self.variables["PATH"],
               "VB_NOW": now, "HOME": self.top}
        return subprocess.run(["/bin/sh", "-c", self.command], capture_output=True, text=True,
                              env=env, timeout=60, cwd=self.top)

    def logged(self) -> str:
        """The stand-in's log line: run in /etc/quellwick, TZ passed on, three
        arguments (--auto and the two files)."""
        quellwick = os.path.join(self.top, "etc/quellwick")
        return f"2026/12/21 06:45:01 in {quellwick}, TZ=Europe/Berlin, 3\n"

    def test_schedule_and_variables(self):
        self.assertEqual(self.schedule, ["45", "*", "*", "*", "*"])
        self.assertEqual(self.variables["TZ"], "Europe/Berlin")
        self.assertEqual(self.variables["MAILTO"], "root")

    def test_runs_on_weekday_mornings_only(self):
        for now, runs in [("106", True), ("506", True), ("606", False), ("706", False),
                          ("105", False), ("107", False), ("116", False)]:
            with self.subTest(now):
                before = len(self.stubs.calls("vertretungsbot-post-plan"))
                proc = self.run_at(now)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, "", ""))
                self.assertEqual(len(self.stubs.calls("vertretungsbot-post-plan")) - before,
                                 int(runs))
        self.assertEqual(self.stubs.calls("date"), ["date [+%u%H]"] * 7)

    def test_a_good_run_is_logged_and_mails_nothing(self):
        proc = self.run_at("306")
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, "", ""))
        self.assertEqual(read(self.log), self.logged())
        (call,) = self.stubs.calls("vertretungsbot-post-plan")
        plans = os.path.join(self.top, "var/lib/vertretungsbot")
        self.assertEqual(call, f"vertretungsbot-post-plan [--auto] [{plans}/today.json] "
                               f"[{plans}/next-day.json]")

    def test_a_failed_run_is_logged_and_its_lines_go_to_cron_to_mail(self):
        self.run_at("306")
        proc = self.run_at("406", status=1)
        line = self.logged()
        self.assertEqual((proc.stdout, proc.stderr), (line, ""))
        self.assertEqual(read(self.log), line * 2)

    def test_runs_the_services_command(self):
        """The wrapper's command line is the service's ExecStart, so that
        both post the files, or import, alike."""
        (active,) = [line for line in read(os.path.join(CONTRIB, "crontab.example")).splitlines()
                     if re.match(r"^\d", line)]
        (command,) = re.findall(r"cd /etc/quellwick && (.*?) 2>&1", active)
        service = unit_value(read(os.path.join(CONTRIB, UNIT)), "ExecStart")
        self.assertEqual(command, service.removeprefix("/usr/bin/"))
        self.assertEqual(command.split()[:2], ["vertretungsbot-post-plan", "--auto"])


class MailFailureTest(unittest.TestCase):
    def setUp(self):
        self.stubs = Stubs(self)
        self.stubs.add("systemctl", f'echo "${{VB_INVOCATION-{INVOCATION}}}"')
        with open(os.path.join(self.stubs.dir, "journal"), "w", encoding="utf-8") as f:
            f.write(JOURNAL)
        self.stubs.add("journalctl", f'cat "{self.stubs.dir}/journal"')
        for name in ("uname", "cat"):
            self.stubs.link(name)

    def mail_failure(self, *args, env=None):
        # Only the stubs on PATH: no real mail program can be found.
        full_env = {"PATH": self.stubs.dir, **(env or {})}
        return subprocess.run([tool("sh", "dash"), MAIL_FAILURE, *args], capture_output=True,
                              text=True, env=full_env, timeout=60)

    def outcome(self, *args):
        proc = self.mail_failure(*args)
        return proc.returncode, proc.stdout, proc.stderr

    def assertBody(self, body, matches):
        self.assertIn(f"{UNIT} failed on {os.uname().nodename}: the room has no plan this "
                      "morning, or only part of it.\n", body)
        self.assertIn(f"Its lines in the journal (journalctl {matches}):\n\n{JOURNAL}\n", body)
        self.assertIn(f"Post again once it is fixed: systemctl start {UNIT}\n", body)

    def test_mails_the_failed_runs_lines_through_sendmail(self):
        self.stubs.add("sendmail", reads_input=True)
        self.stubs.add("mail", reads_input=True)
        proc = self.mail_failure(UNIT, env={"VB_ALERT_TO": "it@example-schule.de"})
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        self.assertEqual(proc.stdout, "vertretungsbot-mail-failure: mailed the lines of the "
                                      f"failed run of {UNIT} to it@example-schule.de\n")
        self.assertEqual(self.stubs.calls("systemctl"),
                         [f"systemctl [show] [--property=InvocationID] [--value] [--] [{UNIT}]"])
        self.assertEqual(self.stubs.calls("journalctl"),
                         ["journalctl [--no-pager] [--quiet] [--output=short-iso] "
                          f"[_SYSTEMD_INVOCATION_ID={INVOCATION}] [+] "
                          f"[INVOCATION_ID={INVOCATION}]"])
        self.assertEqual(self.stubs.calls("sendmail"), ["sendmail [-oi] [-t]"])
        self.assertEqual(self.stubs.calls("mail"), [])
        head, body = self.stubs.input("sendmail").split("\n\n", 1)
        self.assertEqual(head.splitlines(), [
            "To: it@example-schule.de",
            f"Subject: vertretungsbot: {UNIT} failed on {os.uname().nodename}",
            "MIME-Version: 1.0", "Content-Type: text/plain; charset=UTF-8",
            "Content-Transfer-Encoding: 8bit"])
        self.assertBody(body, MATCHES)

    def test_mail_without_sendmail_to_root_by_default(self):
        self.stubs.add("mail", reads_input=True)
        proc = self.mail_failure(UNIT)
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        self.assertEqual(self.stubs.calls("mail"),
                         [f"mail [-s] [vertretungsbot: {UNIT} failed on {os.uname().nodename}] "
                          "[root]"])
        self.assertBody(self.stubs.input("mail"), MATCHES)

    def test_unmailed_lines_stay_in_the_journal(self):
        """No mail program: status 3, a failing one: status 1, so that the
        alert unit fails too when nobody was told; nothing is lost."""
        self.assertEqual(
            self.outcome(UNIT),
            (3, "", "vertretungsbot-mail-failure: no mail program (sendmail or mail) is "
             f"installed, so nobody was mailed about {UNIT}; its lines are in the journal: "
             f"journalctl {MATCHES}\n"))
        self.stubs.add("sendmail", reads_input=True)
        self.stubs.fail("sendmail", 75)
        self.assertEqual(
            self.outcome(UNIT),
            (1, "", "vertretungsbot-mail-failure: sendmail failed (exit status 75) to mail root "
             f"about {UNIT}; its lines are in the journal: journalctl {MATCHES}\n"))

    def test_without_an_invocation_id_the_units_last_lines(self):
        """An ID systemd does not know (or an odd answer) falls back to the
        unit's last lines."""
        self.stubs.add("sendmail", reads_input=True)
        for answer in ("", "--lines=1;x"):
            with self.subTest(answer=answer):
                proc = self.mail_failure(UNIT, env={"VB_INVOCATION": answer})
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(self.stubs.calls("journalctl")[-1],
                                 "journalctl [--no-pager] [--quiet] [--output=short-iso] "
                                 f"[--unit={UNIT}] [--lines=50]")
        self.assertBody(self.stubs.input("sendmail"), f"--unit={UNIT} --lines=50")

    def test_wrong_calls(self):
        for args in ((), ("",), (UNIT, "more")):
            with self.subTest(args=args):
                self.assertEqual(self.outcome(*args),
                                 (2, "", "usage: vertretungsbot-mail-failure UNIT\n"))


if __name__ == "__main__":
    unittest.main()
