"""Setting the tool up without posting: --preview prints what a run would
post, --check signs in and checks the account and the room, and a configured
access token replaces the password login (and its logout)."""

import datetime
import json
import os
import re
import unittest

import harness
from e2e_support import DeliveryCase, pki
from harness import config_text, entries, plan
from testserver import (DEFAULT_PASSWORD, DEFAULT_ROOM, DEFAULT_USER, closed_port,
                        html_answer, matrix_error)

ENTRY = {"hour": "3-4", "class": "7b", "representative": "Herr Özdemir",
         "teacher": "Frau Schulze", "subject": "Deutsch", "room": "B 2.14",
         "note": "Klassenarbeit <b>verschoben</b> & Raum\ttauschen"}
STAMP = re.compile(r"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$")
TOKEN = "syt_dm9uIGRlciBBZG1pbmlu_aus_dem_Client"
BOT = "@schoolbot:localhost"

SIGNED_IN = "ok: signed in to {url} as @schoolbot:localhost"
WITH_TOKEN = SIGNED_IN + " with the configured access token"
MEMBER = f"ok: {BOT} is a member of the room {DEFAULT_ROOM}"
MAY_POST = f"ok: {BOT} may post in the room (power level 100, messages need 0)"
NOT_ENCRYPTED = "ok: the room is not encrypted"
NO_POWER_LEVELS = "ok: the room has no power levels set, so every member may post"
ENCRYPTED = ("warning: the room is encrypted: the plan will be posted unencrypted, and members' "
             "clients will mark the messages as not encrypted")
IN_PARTS = "the plan is too large for one message and would be posted in {n} parts"
WHERE_THE_ID_IS = ('(it begins with "!"; most clients show it in the room\'s settings under '
                   'Advanced)')
# The import's tests run on the real date (--check has no --today): about noon
# in the run's zone, and every weekday a school day.
ZONE, TZ = harness.local_zone()
WEEKDAYS = (("mo", "Monday"), ("tu", "Tuesday"), ("we", "Wednesday"), ("th", "Thursday"),
            ("fr", "Friday"), ("sa", "Saturday"), ("su", "Sunday"))
STATE = [("whoami", "GET"), ("joined_rooms", "GET"), ("state", "GET"), ("state", "GET")]


class PreviewTest(DeliveryCase):
    def preview(self, *args):
        return self.deliver(args=["--preview", *args])

    def test_prints_the_body_that_a_run_posts(self):
        hs = self.homeserver()
        self.configure(hs.url())
        days = [(plan([ENTRY]), plan([ENTRY, {"hour": "6"}])), ("-", "-"), ("-", plan([None]))]
        for today, next_day in days:
            with self.subTest(today=today, next_day=next_day):
                # Both stamps show the second of composition: tried again if
                # the second turned between the two.
                for _ in range(5):
                    posted_before = len(hs.events)
                    self.assertDelivered(self.deliver(today, next_day))
                    preview = self.preview(today, next_day)
                    body = hs.events[posted_before][3]["body"]
                    if preview.stdout.decode() == body + "\n":
                        break
                self.assertEqual((preview.returncode, preview.stderr), (0, b""), preview)
                self.assertEqual(preview.stdout.decode(), body + "\n")
                self.assertRegex(body, STAMP)

    def test_a_heavy_day_prints_the_parts_a_run_posts(self):
        hs = self.homeserver()
        self.configure(hs.url())
        today, next_day = plan(entries(150)), plan(entries(150, 1000))
        for _ in range(5):
            posted_before = len(hs.events)
            self.assertEqual(self.deliver(today, next_day).returncode, 0)
            preview = self.preview(today, next_day)
            bodies = [event[3]["body"] for event in hs.events[posted_before:]]
            if preview.stdout.decode() == "\n\n".join(bodies) + "\n":
                break
        self.assertEqual(len(bodies), 2)
        self.assertEqual((preview.returncode, preview.messages), (0, [IN_PARTS.format(n=2)]),
                         preview)
        self.assertEqual(preview.stdout.decode(), "\n\n".join(bodies) + "\n")
        self.assertTrue(bodies[0].startswith("**⚠️ Vertretung - Heute (Teil 1 von 2)**\n"))

        # Without a configuration the parts are sized for the longest IDs.
        os.remove(self.ws.config_path)
        unconfigured = self.preview(today, next_day)
        self.assertEqual((unconfigured.returncode, unconfigured.messages),
                         (0, [IN_PARTS.format(n=2)]), unconfigured)
        self.assertIn("(Teil 2 von 2)", unconfigured.stdout.decode())

    def test_needs_no_configuration_and_no_network(self):
        os.rmdir(self.ws.config_dir)
        result = self.preview("-", plan([ENTRY]))
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        self.assertIn("Hinweis: **Klassenarbeit **verschoben** & Raum    tauschen**",
                      result.stdout.decode())

    def test_a_day_that_cannot_be_decoded_gives_the_line_of_a_run(self):
        hs = self.homeserver()
        self.configure(hs.url())
        for today, next_day in (("", "-"), ("-", "W10"), ("kaputt!", "")):
            with self.subTest(today=today, next_day=next_day):
                run = self.deliver(today, next_day)
                self.assertEqual(run.returncode, 1, run)
                preview = self.preview(today, next_day)
                self.assertEqual((preview.returncode, preview.stdout), (1, b""), preview)
                self.assertEqual(preview.messages, run.messages[1:2])

    def test_another_number_of_arguments_is_a_usage_error(self):
        usage = ("usage: vertretungsbot --preview TODAY NEXT_DAY (each the Base64 text of a JSON "
                 "array of plan entries, or - for a day without entries)")
        for args in ((), ("-",), ("-", "-", "-")):
            with self.subTest(args=args):
                result = self.preview(*args)
                self.assertEqual((result.returncode, result.stdout, result.messages),
                                 (2, b"", [usage]), result)


class CheckTest(DeliveryCase):
    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()

    def check(self, **config):
        self.configure(self.hs.url(), **config)
        return self.deliver(args=["--check"])

    def report(self, result):
        return result.stdout.decode().splitlines()

    def requests(self):
        return [(r.kind, r.method) for r in self.hs.requests]

    def assertReport(self, result, status, *lines):
        self.assertEqual(result.returncode, status, result)
        self.assertEqual(self.report(result),
                         [line.format(url=self.hs.url()) for line in lines], result)
        self.assertNotIn("send", self.hs.kinds())

    def test_each_verdict_and_nothing_posted(self):
        def not_joined(hs):
            hs.rooms.clear()

        def low_level(hs):
            hs.power_levels["events"]["m.room.message"] = 50
            hs.power_levels["users"] = {}

        def no_levels(hs):
            hs.power_levels = None

        def encrypted(hs):
            hs.encryption = {"algorithm": "m.megolm.v1.aes-sha2"}

        login, logout = [("login", "POST")], [("logout", "POST")]
        cases = [
            ("ready", None, 0, login + STATE + logout,
             [SIGNED_IN, MEMBER, MAY_POST, NOT_ENCRYPTED]),
            ("not a member", not_joined, 1, login + STATE[:2] + logout,
             [SIGNED_IN, f"problem: {BOT} is not a member of the room {DEFAULT_ROOM}: check "
              "room_id in the configuration; if it is right, invite the account into the room "
              "and accept the invitation, for example by signing in as the bot once in a Matrix "
              "client"]),
            ("power level too low", low_level, 1, login + STATE + logout,
             [SIGNED_IN, MEMBER,
              f"problem: {BOT} may not post in the room: its power level is 0 and messages need "
              "50; in the room's settings (roles and permissions), give the account power level "
              "50 or lower the level needed to send messages", NOT_ENCRYPTED]),
            ("no power levels", no_levels, 0, login + STATE + logout,
             [SIGNED_IN, MEMBER, NO_POWER_LEVELS, NOT_ENCRYPTED]),
            ("encrypted", encrypted, 0, login + STATE + logout,
             [SIGNED_IN, MEMBER, MAY_POST, ENCRYPTED]),
        ]
        for name, script, status, requests, lines in cases:
            with self.subTest(name):
                self.hs = self.homeserver()
                if script:
                    script(self.hs)
                result = self.check()
                self.assertReport(result, status, *lines)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(self.requests(), requests)
                self.assertEqual(self.hs.tokens, {}, "the check left its session open")

    def test_the_room_id_must_be_an_id(self):
        cases = [
            ("", "problem: room_id in the configuration is empty: put the room's ID there, in "
                 "quotes " + WHERE_THE_ID_IS),
            ("#vertretung:localhost",
             'problem: room_id "#vertretung:localhost" is a room alias, which does not work here: '
             "put the room's ID there instead, in quotes " + WHERE_THE_ID_IS),
        ]
        for room_id, problem in cases:
            with self.subTest(room_id=room_id):
                self.hs = self.homeserver()
                result = self.check(room_id=room_id)
                self.assertReport(result, 1, SIGNED_IN, problem)
                self.assertEqual(self.hs.kinds(), ["login", "whoami", "logout"])

    def test_an_empty_or_missing_homeserver_url_is_named_before_any_request(self):
        configurations = [
            ("empty", config_text(user="vertretungsbot", password="x", room_id=DEFAULT_ROOM)),
            ("missing", 'bot:\n  user: "vertretungsbot"\n  password: "x"\n'
                        f'  room_id: "{DEFAULT_ROOM}"\n'),
        ]
        for name, text in configurations:
            with self.subTest(name):
                self.ws.write_config(text)
                result = self.deliver(args=["--check"])
                self.assertReport(result, 1,
                                  "problem: homeserver_url in the configuration is empty: put the "
                                  "homeserver's address there, such as "
                                  '"https://matrix.example.org"')
                # The line a run logs.
                self.assertEqual(result.messages, ['request error: Post '
                                                   '"https:///_matrix/client/r0/login": no host in '
                                                   'request URL'])
                self.assertEqual(self.hs.requests, [])

    def test_a_state_request_the_room_refuses_ends_the_check(self):
        self.hs.on("state", matrix_error(403, "M_FORBIDDEN", "You don't have permission"))
        result = self.check()
        self.assertReport(
            result, 1, SIGNED_IN, MEMBER,
            "problem: the homeserver refused the power-levels query (the log line names its "
            "reason): check homeserver_url in the configuration; if it is right, tell the "
            "homeserver's admin")
        self.assertEqual(result.messages, [
            f"failed to GET /_matrix/client/r0/rooms/{DEFAULT_ROOM}/state/m.room.power_levels: "
            "M_FORBIDDEN (HTTP 403): You don't have permission"])
        self.assertEqual(self.hs.kinds(), ["login", "whoami", "joined_rooms", "state", "logout"])

    def test_a_failed_sign_in_is_logged_as_a_run_logs_it(self):
        result = self.check(password="falsch")
        self.assertReport(result, 1,
                          "problem: the homeserver refused the login: check user and password in "
                          "the configuration; signing in once as the bot in a Matrix client shows "
                          "whether they are right")
        self.assertEqual(result.messages, ["failed to POST /_matrix/client/r0/login: M_FORBIDDEN "
                                           "(HTTP 403): Invalid username or password"])
        self.assertEqual(self.hs.kinds(), ["login"])

    def test_no_answer_and_a_proxy_page(self):
        self.configure(f"http://127.0.0.1:{closed_port()}")
        refused = self.deliver(args=["--check"])
        self.assertEqual(refused.returncode, 1, refused)
        self.assertEqual(self.report(refused), [
            "problem: no answer from the homeserver: check homeserver_url in the configuration, "
            "the network and any proxy (the log line names the reason)"])
        self.assertEqual(len(refused.messages), 1, refused)
        self.assertTrue(refused.messages[0].startswith("request error: Post "), refused)

        self.hs.on("joined_rooms", html_answer(502))
        result = self.check()
        self.assertReport(result, 1, SIGNED_IN,
                          "problem: the homeserver, or the proxy in front of it, failed at the "
                          "joined-rooms query: check again later; if it keeps failing, tell the "
                          "homeserver's admin")
        self.assertEqual(result.messages,
                         ["failed to GET /_matrix/client/r0/joined_rooms: 502 Bad Gateway"])

    def test_configuration_failures_are_those_of_a_run(self):
        """The run's line in the log, and a problem line that says so."""
        unreadable = ("problem: the configuration cannot be read (the log line names why): "
                      "--check reads ../quellwick/config.yaml relative to the working directory, "
                      "as a run does; run it where the tool runs, as its account, and correct "
                      "the file")
        os.rmdir(self.ws.config_dir)
        result = self.deliver(args=["--check"])
        self.assertEqual((result.returncode, self.report(result), result.messages),
                         (1, [unreadable], ["failed to load yaml file open "
                                            "../quellwick/config.yaml: no such file or "
                                            "directory"]), result)
        os.makedirs(self.ws.config_dir)
        self.ws.write_config(b"bot: [")
        broken = self.deliver(args=["--check"])
        self.assertEqual((broken.returncode, self.report(broken)), (1, [unreadable]), broken)
        self.assertEqual(len(broken.messages), 1, broken)
        self.assertTrue(broken.messages[0].startswith("failed to unmarshal config"), broken)
        self.assertEqual(self.hs.requests, [])

    def test_plain_http_beyond_this_machine_is_a_warning(self):
        """The password (or token) would cross the network readable: a
        warning first, the checks as usual; not for this machine's loopback."""
        warning = ('warning: homeserver_url "{url}" is plain http: the {secret} travels to the '
                   "homeserver unencrypted, readable on the way; use the homeserver's https:// "
                   "address")
        url = self.hs.url(host="homeserver.localhost")
        self.configure(url)
        result = self.deliver(args=["--check"])
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(self.report(result), [
            warning.format(url=url, secret="password"),
            SIGNED_IN.format(url=url), MEMBER, MAY_POST, NOT_ENCRYPTED])
        self.assertEqual(result.stderr, b"")

        self.hs.grant_token(TOKEN)
        self.configure(url, password="", access_token=TOKEN)
        with_token = self.deliver(args=["--check"])
        self.assertEqual(self.report(with_token)[0], warning.format(url=url, secret="access token"))
        # The wrong password comes after the warning all the same.
        self.configure(url, password="falsch")
        refused = self.deliver(args=["--check"])
        self.assertEqual(self.report(refused)[0], warning.format(url=url, secret="password"))
        self.assertEqual(refused.returncode, 1, refused)

    def test_a_certificate_that_does_not_verify_says_what_is_wrong(self):
        untrusted = ("problem: the homeserver's certificate is not trusted on this machine (the log "
                     "line names why): if the homeserver uses a certificate of the school's own CA "
                     "or a self-signed one, add that CA to the system (copy it to "
                     "/usr/local/share/ca-certificates/ and run update-ca-certificates) or name a "
                     "file of trusted CA certificates in SSL_CERT_FILE; if it is a public "
                     "certificate, the server must send its intermediate certificates too")
        wrong_name = ("problem: the homeserver's certificate is for another name than the host in "
                      "homeserver_url: put the name that the certificate names (the one Matrix "
                      "clients sign in to) into homeserver_url")
        pki("wrong-name", names=("DNS:other.example",))
        cases = [
            ("CA not trusted", "main", None, untrusted,
             "SSL certificate problem: unable to get local issuer certificate"),
            ("host name not in the certificate", "wrong-name", "wrong-name", wrong_name,
             "SSL: no alternative certificate subject name matches target host name "
             "'127.0.0.1'"),
        ]
        for name, server_pki, trust, problem, reason in cases:
            with self.subTest(name):
                hs = self.homeserver(tls=True, pki_name=server_pki)
                self.configure(hs.url())
                result = self.deliver(args=["--check"], trust=trust)
                self.assertEqual((result.returncode, self.report(result)), (1, [problem]), result)
                self.assertEqual(result.messages, [
                    f'request error: Post "{hs.url()}/_matrix/client/r0/login": {reason}'])
                self.assertEqual(hs.requests, [])


class TokenSignInTest(DeliveryCase):
    """A token that the homeserver issued elsewhere: no login, no logout (which
    would revoke it), the token on every request, and never in the output."""

    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()
        self.hs.grant_token(TOKEN)
        self.configure(self.hs.url(), password="", access_token=TOKEN)

    def assertTokenOnEveryRequest(self):
        for request in self.hs.requests:
            self.assertEqual(request.header("Authorization"), f"Bearer {TOKEN}")

    def test_a_run_posts_with_the_token_and_keeps_it(self):
        self.assertEqual(self.deliver(plan([ENTRY]), "-").messages, ["3"])
        self.assertEqual(self.hs.kinds(), ["send"])
        self.assertEqual(len(self.hs.events), 1)
        self.assertEqual(self.hs.events[0][4], TOKEN)
        self.assertTokenOnEveryRequest()
        self.assertIn(TOKEN, self.hs.tokens, "the run revoked the configured token")

    def test_check_with_the_token(self):
        result = self.deliver(args=["--check"])
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        self.assertEqual(result.stdout.decode().splitlines(),
                         [WITH_TOKEN.format(url=self.hs.url()), MEMBER, MAY_POST, NOT_ENCRYPTED])
        self.assertEqual(self.hs.kinds(), ["whoami", "joined_rooms", "state", "state"])
        self.assertTokenOnEveryRequest()
        self.assertIn(TOKEN, self.hs.tokens)

    def test_a_token_it_did_not_issue_is_refused(self):
        self.configure(self.hs.url(), access_token="syt_not_from_this_server")
        run = self.deliver()
        self.assertFailed(run, "failed to PUT /_matrix/client/r0/rooms/!abc:localhost/send/"
                          f"m.room.message/{self.hs.of_kind('send')[0].send_parts()[2]}: "
                          "M_UNKNOWN_TOKEN (HTTP 401): Invalid access token passed.")
        check = self.deliver(args=["--check"])
        self.assertEqual(check.returncode, 1, check)
        self.assertEqual(check.messages, ["failed to GET /_matrix/client/r0/account/whoami: "
                                          "M_UNKNOWN_TOKEN (HTTP 401): Invalid access token "
                                          "passed."])
        self.assertEqual(check.stdout.decode().splitlines(), [
            "problem: the homeserver does not accept the configured access_token (it was "
            "revoked, for example by signing out that session, or it has expired): get a new one "
            "and put it in the configuration"])
        self.assertEqual(self.hs.kinds(), ["send", "whoami"])

    def test_a_token_with_a_line_break_is_not_sent(self):
        self.configure(self.hs.url(), password="", access_token=TOKEN[:10] + "\n" + TOKEN[10:])
        check = self.deliver(args=["--check"])
        self.assertEqual(check.returncode, 1, check)
        self.assertEqual(check.messages, [
            f'request error: Get "{self.hs.url()}/_matrix/client/r0/account/whoami": invalid '
            "character in Authorization header value"])
        self.assertEqual(check.stdout.decode().splitlines(), [
            "problem: the configured access_token cannot be sent: it holds a line break (copied "
            "together with the end of a line, say): put it in the configuration again, on one "
            "line and in quotes"])
        self.assertEqual(self.hs.requests, [])

    def test_an_empty_token_is_a_password_login(self):
        self.configure(self.hs.url(), password=DEFAULT_PASSWORD, access_token="")
        checked = len(self.hs.requests)
        self.assertDelivered(self.deliver())
        self.assertEqual([r.kind for r in self.hs.requests[checked:]], ["login", "send", "logout"])


class CheckImportTest(DeliveryCase):
    """--check reads the import: section's export as the morning run does,
    writing nothing, and names the keys a run ignores; a day off is quiet, as
    the morning run is."""

    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()
        self.export = os.path.join(self.ws.root, "srv", "GPU014.TXT")
        os.makedirs(os.path.dirname(self.export))

    def check(self, more: str):
        self.ws.write_config(config_text(url=self.hs.url(), user=DEFAULT_USER,
                                         password=DEFAULT_PASSWORD, room_id=DEFAULT_ROOM) + more)
        return self.deliver(args=["--check"], env={"TZ": TZ})

    def import_section(self, source=None, days=harness.EVERY_DAY):
        return ("import:\n  format: \"untis-gpu014\"\n"
                f"  sources: {json.dumps(source or self.export)}\n" + days)

    def write_export(self, day, *periods):
        """A GPU014 row for 7b of `day` in each of `periods`, written now."""
        rows = [f'{n},"{day:%Y%m%d}",{period},1,1,"MUE","BAM","DE","","DE","","105","","",'
                f'"7b","","",0,"",,{day:%Y%m%d}0800,0\n' for n, period in enumerate(periods, 1)]
        with open(self.export, "w") as f:
            f.write("".join(rows))

    def assertChecked(self, result, status, before, after=()):
        self.assertEqual(result.returncode, status, result)
        self.assertEqual(result.stdout.decode().splitlines(),
                         [*before, SIGNED_IN.format(url=self.hs.url()), MEMBER, MAY_POST,
                          NOT_ENCRYPTED, *after], result)
        self.assertNotIn("send", self.hs.kinds())

    def test_a_good_import_is_one_line_with_its_dates_and_counts(self):
        today = datetime.datetime.now(ZONE).date()
        self.write_export(today, 1, 3)
        srv = os.path.dirname(self.export)
        before = os.listdir(srv), os.listdir(self.ws.cwd)
        result = self.check(self.import_section())
        line = re.fullmatch(r"ok: the import reads untis-gpu014: 2 entries for today "
                            r"(\d{4}-\d\d-\d\d), 0 entries for the next day "
                            r"(\d{4}-\d\d-\d\d)", result.stdout.decode().splitlines()[0])
        self.assertIsNotNone(line, result)
        self.assertEqual(line.group(1), today.isoformat())
        self.assertEqual(line.group(2), (today + datetime.timedelta(days=1)).isoformat())
        self.assertChecked(result, 0, [line.group(0)])
        self.assertEqual(result.messages, [])
        self.assertEqual((os.listdir(srv), os.listdir(self.ws.cwd)), before,
                         "the check wrote files")

    def test_a_day_off_is_ok_and_reads_nothing(self):
        today = datetime.datetime.now(ZONE).date()
        key, name = WEEKDAYS[today.weekday()]
        others = ", ".join(other for other, _ in WEEKDAYS if other != key)
        # The source is not there: a day off never reads it.
        missing = os.path.join(self.ws.root, "srv", "missing.TXT")
        # Every weekday a school day, so that free_days is the reason on a Sunday too.
        for days, reason in [(harness.EVERY_DAY + f"  free_days: [{today}]\n", "one of free_days"),
                             (f"  school_days: [{others}]\n", f"a {name}")]:
            with self.subTest(reason):
                result = self.check(self.import_section(missing, days))
                self.assertChecked(result, 0, [
                    f"ok: today {today} is no school day ({reason}), so the morning run posts "
                    "nothing"])
                self.assertEqual(result.messages, [])

    def test_an_import_that_fails_is_its_log_line_and_a_problem(self):
        missing = os.path.join(self.ws.root, "srv", "missing.TXT")
        result = self.check(self.import_section(missing))
        self.assertChecked(result, 1, [
            "problem: the import fails (the log line names why), so the morning run would post "
            "nothing: correct the import: section or the export it names; vertretungsbot-import "
            "--explain shows what it reads"])
        self.assertEqual(result.messages, [f"open {missing}: no such file or directory"])

    def test_an_import_section_that_cannot_be_read_is_a_problem(self):
        result = self.check("import:\n  format: \"untis\"\n")
        self.assertChecked(result, 1, [
            "problem: the configuration's import: or post_plan: section cannot be read (the log "
            "line names why): vertretungsbot-post-plan and vertretungsbot-import stop at it, "
            "though a run of vertretungsbot alone does not; correct the file"])
        self.assertEqual(result.messages, [
            "failed to unmarshal config yaml: unmarshal errors:\n  line 7: invalid value "
            "\"untis\" for format (untis-html, untis-gpu014, indiware-mobil or webuntis-monitor)"])

    def test_unknown_keys_are_warnings_and_a_run_still_ignores_them(self):
        today = datetime.datetime.now(ZONE).date()
        self.write_export(today, 3)
        more = ("  update: changed\n  colour: blue\n" + self.import_section() +
                "  source: x\npost_plan:\n  maxage: 20h\nbots: {}\n")
        result = self.check(more)
        warnings = result.stdout.decode().splitlines()[:5]
        self.assertEqual(warnings, [
            'warning: unknown key "update" under bot; did you mean "updates"?',
            'warning: unknown key "colour" under bot; a run ignores it',
            'warning: unknown key "source" under import; did you mean "sources"?',
            'warning: unknown key "maxage" under post_plan; did you mean "max_age"?',
            'warning: unknown key "bots" at the top level; did you mean "bot"?'], result)
        self.assertEqual(result.returncode, 0, result)
        # "update: changed" is no "updates": the check reads no history, and a run posts.
        self.assertNotIn("messages", self.hs.kinds())
        checked = len(self.hs.requests)
        self.assertDelivered(self.deliver())
        self.assertEqual([r.kind for r in self.hs.requests[checked:]], ["login", "send", "logout"])


if __name__ == "__main__":
    unittest.main()
