"""Runs through the day with `updates` and `keep_days`: an unchanged plan is
not posted again, a changed one is, `replace` redacts today's earlier plans
once the new one is up, old plans expire, and nothing else is touched: not
another member's messages, not an earlier day's plan, not what is no plan."""

import datetime
import json
import unittest
import urllib.parse

import harness
from e2e_support import BEYOND_THE_RATE_LIMIT_BOUND, DeliveryCase
from harness import config_text, entries, plan
from test_heavy_day import POSTED
from testserver import DEFAULT_ROOM, json_answer, matrix_error

BOT = "@schoolbot:localhost"
TEACHER = "@frau.schulze:localhost"
MESSAGES_PATH = "/_matrix/client/r0/rooms/%21abc:localhost/messages"
OWN_FILTER = json.dumps({"senders": [BOT], "types": ["m.room.message"]}, separators=(",", ":"))

UNCHANGED = "the plan is unchanged since {}: nothing posted"
ANYWAY = "{}: posting the plan anyway"
REPLACED = "redacted {} of today"
REPLACE_REASON = "ersetzt durch den Plan von {}"
EXPIRED = "redacted {} older than {}"
EXPIRY_REASON = "älter als {} Tage"

TODAY = entries(2)
CHANGED = entries(3)
# More than one event holds: posted in parts.
HEAVY = entries(190)
HEAVY_CHANGED = entries(189) + entries(1, 500)


ZONE, TZ = harness.local_zone()


def today_at(hour, minute=0, second=0, days_ago=0):
    now = datetime.datetime.now(ZONE)
    return (now - datetime.timedelta(days=days_ago)).replace(hour=hour, minute=minute,
                                                             second=second, microsecond=0)


def stamp(when) -> str:
    return when.strftime("%d.%m.%Y %H:%M:%S")


def plan_content(today, when, next_day=()) -> dict:
    """The content that the tool posts for these entries at `when`."""
    return harness.plan_content(list(today), list(next_day), stamp(when))


def plural(count, one, many):
    return f"{count} {one if count == 1 else many}"


class UpdatesCase(DeliveryCase):
    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()

    def configure_updates(self, updates=None, keep_days=None, hs=None):
        text = config_text(url=(hs or self.hs).url(), user="schoolbot",
                           password="Korrekt-Pferd-42", room_id=DEFAULT_ROOM)
        if updates is not None:
            text += f"  updates: {updates}\n"
        if keep_days is not None:
            text += f"  keep_days: {keep_days}\n"
        self.ws.write_config(text)

    def run_plan(self, today=TODAY, next_day=()):
        return self.deliver(plan(today) if today else "-",
                            plan(list(next_day)) if next_day else "-", env={"TZ": TZ})

    def seed_plan(self, today, when, sender=BOT, next_day=()):
        return self.hs.seed(sender, plan_content(today, when, next_day),
                            ts=int(when.timestamp() * 1000))

    def posted_stamp(self, index=-1):
        return self.hs.events[index][3]["body"][-19:]

    def redacted(self, hs=None):
        """(event ID, reason) of each redaction of the last run, in order."""
        return [(event_id, reason) for _, event_id, _, reason, _ in (hs or self.hs).redactions]

    def assertRan(self, result, *lines, status=0):
        self.assertEqual((result.returncode, result.messages, result.stdout),
                         (status, ["3", *lines], b""), result)

    def assertIntact(self, *event_ids):
        for event_id in event_ids:
            event = self.hs.find_event(event_id)
            self.assertNotIn("redacted_by", event["unsigned"], event)
            self.assertNotEqual(event["content"], {}, event)


class ChangedTest(UpdatesCase):
    def test_an_unchanged_plan_is_not_posted_again(self):
        self.configure_updates("changed")
        self.seed_plan(TODAY, today_at(7, 5, 9))
        result = self.run_plan(TODAY)
        self.assertRan(result, UNCHANGED.format("07:05:09"))
        self.assertEqual(self.hs.kinds(), ["login", "messages", "logout"])
        self.assertEqual(self.hs.events, [])
        # One page of the account's own messages, newest first.
        (messages,) = self.hs.of_kind("messages")
        self.assertEqual(messages.target, MESSAGES_PATH + "?dir=b&filter="
                         + urllib.parse.quote(OWN_FILTER, safe="") + "&limit=10")
        self.assertTrue(messages.header("Authorization").startswith("Bearer syt_"))

    def test_with_an_access_token_the_account_comes_from_whoami(self):
        token = "syt_dm9uIGRlciBBZG1pbmlu_aus_dem_Client"
        self.hs.grant_token(token)
        self.ws.write_config(config_text(url=self.hs.url(), room_id=DEFAULT_ROOM,
                                         access_token=token) + "  updates: changed\n")
        self.seed_plan(TODAY, today_at(7, 5, 9))
        self.assertRan(self.run_plan(TODAY), UNCHANGED.format("07:05:09"))
        self.assertEqual(self.hs.kinds(), ["whoami", "messages"])

        self.hs.on("whoami", matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.",
                                          soft_logout=False))
        self.assertRan(self.run_plan(TODAY), ANYWAY.format(
            "failed to GET /_matrix/client/r0/account/whoami: M_UNKNOWN_TOKEN (HTTP 401): "
            "Invalid access token passed."))
        self.assertEqual(self.hs.kinds()[2:], ["whoami", "send"])

    def test_a_changed_plan_is_posted(self):
        cases = {
            "another entry": (TODAY, CHANGED),
            "all clear now": (TODAY, []),
            "entries now": ([], TODAY),
            "only an earlier plan of today was the same": (CHANGED, TODAY),
        }
        for name, (latest, now) in cases.items():
            with self.subTest(name):
                self.hs = self.homeserver()
                self.configure_updates("changed")
                if name.startswith("only"):
                    self.seed_plan(now, today_at(7))
                self.seed_plan(latest, today_at(8))
                self.assertRan(self.run_plan(now))
                self.assertEqual(self.hs.kinds(), ["login", "messages", "send", "logout"])
                self.assertEqual(self.hs.events[0][3], plan_content(now, self.posted_time()))
                self.assertEqual(self.hs.redactions, [])

    def posted_time(self):
        return datetime.datetime.strptime(self.posted_stamp(), "%d.%m.%Y %H:%M:%S")

    def test_the_tools_own_posts_are_recognised_run_after_run(self):
        self.configure_updates("changed")
        self.assertRan(self.run_plan(TODAY))
        first = self.posted_stamp()[-8:]
        self.assertRan(self.run_plan(TODAY), UNCHANGED.format(first))
        self.assertRan(self.run_plan([]))
        self.assertRan(self.run_plan([]), UNCHANGED.format(self.posted_stamp()[-8:]))
        self.assertEqual(len(self.hs.events), 2)

    def test_a_plan_in_parts_is_compared_part_by_part(self):
        self.configure_updates("changed")
        result = self.run_plan(HEAVY)
        self.assertRan(result, POSTED.format(n=2))
        self.assertRan(self.run_plan(HEAVY), UNCHANGED.format(self.posted_stamp()[-8:]))
        self.assertEqual(self.hs.kinds().count("send"), 2)  # the two parts, never the whole
        self.assertRan(self.run_plan(HEAVY_CHANGED), POSTED.format(n=2))

    def test_yesterdays_plan_is_not_compared(self):
        self.configure_updates("changed")
        yesterday = self.seed_plan(TODAY, today_at(14, days_ago=1))
        self.assertRan(self.run_plan(TODAY))
        self.assertEqual(self.hs.kinds(), ["login", "messages", "send", "logout"])
        self.assertIntact(yesterday)

    def test_another_members_plan_is_no_plan_of_the_account(self):
        # A homeserver that ignores the filter lists the other member's copy.
        self.configure_updates("changed")
        copy = self.seed_plan(TODAY, today_at(8), sender=TEACHER)
        self.hs.on("messages", json_answer(200, {"chunk": self.hs.timeline()[::-1],
                                                 "start": "t1-1_0"}))
        self.assertRan(self.run_plan(TODAY))
        self.assertEqual(len(self.hs.events), 1)
        self.assertIntact(copy)

    def test_history_that_cannot_be_read_does_not_stop_the_plan(self):
        failure = "failed to GET /_matrix/client/r0/rooms/!abc:localhost/messages: "
        cases = [
            (matrix_error(500, "M_UNKNOWN", "Internal server error"),
             failure + "M_UNKNOWN (HTTP 500): Internal server error"),
            (matrix_error(403, "M_FORBIDDEN", "User @schoolbot:localhost not in room "
                          "!abc:localhost, and room previews are disabled"),
             failure + "M_FORBIDDEN (HTTP 403): User @schoolbot:localhost not in room "
             "!abc:localhost, and room previews are disabled"),
            (json_answer(200, []), "failed to unmarshal response body: json: cannot unmarshal "
             "array into value of type MessagesPage"),
            (json_answer(200, {"chunk": [{"origin_server_ts": "gestern"}]}),
             "failed to unmarshal response body: json: cannot unmarshal string into field "
             "RoomEvent.origin_server_ts of type int64"),
        ]
        for answer, text in cases:
            for updates in ("changed", "replace"):
                with self.subTest(text, updates=updates):
                    self.hs = self.homeserver()
                    self.configure_updates(updates)
                    earlier = self.seed_plan(TODAY, today_at(8))
                    self.hs.on("messages", answer)
                    self.assertRan(self.run_plan(TODAY), ANYWAY.format(text))
                    self.assertEqual(self.hs.kinds(), ["login", "messages", "send", "logout"])
                    self.assertIntact(earlier)

    def test_a_room_with_a_hundred_of_todays_messages_costs_one_request(self):
        self.configure_updates("changed")
        for day in (3, 2, 1):
            self.seed_plan(TODAY, today_at(9, days_ago=day))
        for minute in range(100):
            self.seed_plan(CHANGED if minute % 2 else TODAY,
                           today_at(6 + minute // 60, minute % 60))
        self.assertRan(self.run_plan(CHANGED), UNCHANGED.format("07:39:00"))
        self.assertEqual(self.hs.kinds(), ["login", "messages", "logout"])

    def test_a_plan_in_parts_is_read_back_to_its_first_part(self):
        # The account's notes after a plan in parts push its first part onto
        # the second page: the comparison waits for it.
        self.configure_updates("changed")
        self.assertRan(self.run_plan(HEAVY), POSTED.format(n=2))
        heavy_time = self.posted_stamp()[-8:]
        for index in range(99):
            self.hs.seed(BOT, {"msgtype": "m.text", "body": f"Notiz {index}"})
        self.assertRan(self.run_plan(HEAVY), UNCHANGED.format(heavy_time))
        self.assertEqual(self.hs.kinds()[-4:], ["login", "messages", "messages", "logout"])

    def test_replace_reads_all_of_today_when_the_plan_changed(self):
        self.configure_updates("replace")
        earlier = [self.seed_plan(TODAY, today_at(6 + minute // 60, minute % 60))
                   for minute in range(120)]
        self.assertRan(self.run_plan(CHANGED), REPLACED.format("120 earlier plan messages"))
        # 10 and 100 and the last 10, then the page without a token.
        self.assertEqual(self.hs.kinds()[:6], ["login"] + ["messages"] * 4 + ["send"])
        self.assertEqual([event_id for event_id, _ in self.redacted()], earlier[::-1])

        # A later page that cannot be read: posted all the same, nothing redacted.
        self.hs = self.homeserver()
        self.configure_updates("replace")
        earlier = [self.seed_plan(TODAY, today_at(6 + minute // 60, minute % 60))
                   for minute in range(120)]
        self.hs.on("messages", None, matrix_error(500, "M_UNKNOWN", "Internal server error"))
        self.assertRan(self.run_plan(CHANGED), ANYWAY.format(
            "failed to GET /_matrix/client/r0/rooms/!abc:localhost/messages: M_UNKNOWN (HTTP 500): "
            "Internal server error"))
        self.assertEqual(self.hs.kinds(), ["login", "messages", "messages", "send", "logout"])
        self.assertEqual(self.hs.redactions, [])

    def test_pages_back_to_an_earlier_day_at_most_ten(self):
        self.configure_updates("changed")
        self.seed_plan(TODAY, today_at(5))
        for second in range(150):
            self.hs.seed(BOT, {"msgtype": "m.text", "body": f"Notiz {second}"},
                         ts=int(today_at(6, 0, second % 60).timestamp() * 1000))
        self.assertRan(self.run_plan(TODAY), UNCHANGED.format("05:00:00"))
        first, second, _ = self.hs.of_kind("messages")
        self.assertNotIn("from", first.query_params())
        # The first page's end token, as the test homeserver forms it.
        self.assertEqual(second.query_params()["from"], ["t141-141_0_0_0_0_0_0_0_0"])

        # A day of more than ten pages reads ten and finds no plan.
        self.hs = self.homeserver()
        self.configure_updates("changed")
        self.seed_plan(TODAY, today_at(5))
        for index in range(1000):
            self.hs.seed(BOT, {"msgtype": "m.text", "body": f"Notiz {index}"},
                         ts=int(today_at(6).timestamp() * 1000))
        self.assertRan(self.run_plan(TODAY))
        self.assertEqual(self.hs.kinds().count("messages"), 10)


class ReplaceTest(UpdatesCase):
    def test_replace_redacts_every_earlier_plan_of_today_after_the_new_one(self):
        self.configure_updates("replace")
        yesterday = self.seed_plan(TODAY, today_at(15, days_ago=1))
        first = self.seed_plan(TODAY, today_at(6, 30))
        note = self.hs.seed(BOT, {"msgtype": "m.text", "body": "Heute Wandertag!"},
                            ts=int(today_at(6, 40).timestamp() * 1000))
        copy = self.seed_plan(TODAY, today_at(6, 45), sender=TEACHER)
        # The account's earlier runs, the last in parts.
        self.assertRan(self.run_plan(HEAVY), POSTED.format(n=2),
                       REPLACED.format("1 earlier plan message"))
        parts = [e for e in self.hs.timeline() if e["type"] == "m.room.message"][-2:]
        heavy_time = self.posted_stamp()[-8:]
        self.assertEqual(self.redacted(), [(first, REPLACE_REASON.format(heavy_time))])

        self.assertRan(self.run_plan(HEAVY), UNCHANGED.format(heavy_time))
        self.assertEqual(len(self.hs.redactions), 1)

        self.assertRan(self.run_plan(TODAY), REPLACED.format("2 earlier plan messages"))
        new_time = self.posted_stamp()[-8:]
        # Newest first, and never the new plan.
        reason = REPLACE_REASON.format(new_time)
        self.assertEqual(self.redacted()[1:],
                         [(parts[1]["event_id"], reason), (parts[0]["event_id"], reason)])
        self.assertEqual(self.hs.kinds()[-6:],
                         ["login", "messages", "send", "redact", "redact", "logout"])
        self.assertIntact(yesterday, note, copy, self.hs.timeline()[-3]["event_id"])
        # Each redaction with its own transaction ID, after the send's.
        txns = [r.redact_parts()[2] for r in self.hs.of_kind("redact")[1:]]
        send_txn = self.hs.events[-1][2]
        self.assertTxn(send_txn, 1)
        self.assertTxn(txns[0], 2)
        self.assertTxn(txns[1], 3)
        self.assertEqual(self.hs.of_kind("redact")[1].json(),
                         {"reason": REPLACE_REASON.format(new_time)})

    def test_an_already_redacted_plan_is_passed_over(self):
        self.configure_updates("replace")
        gone = self.seed_plan(TODAY, today_at(7))
        self.hs.seed_redaction(gone, "falscher Plan")
        self.assertRan(self.run_plan(TODAY))
        self.assertEqual(self.hs.kinds(), ["login", "messages", "messages", "send", "logout"])

    def test_a_failed_redaction_ends_the_run_with_status_1_after_the_logout(self):
        self.configure_updates("replace")
        earlier = [self.seed_plan(TODAY, today_at(7)), self.seed_plan(CHANGED, today_at(8))]
        self.hs.on("redact", lambda request, hs: hs.default_answer(request),
                   matrix_error(429, "M_LIMIT_EXCEEDED", "Too Many Requests",
                                retry_after_ms=40000))
        result = self.run_plan(TODAY)
        (_, second) = self.hs.of_kind("redact")
        room, event_id, txn = second.redact_parts()
        self.assertEqual(event_id, earlier[0])
        self.assertRan(result, BEYOND_THE_RATE_LIMIT_BOUND,
                       f"failed to PUT /_matrix/client/r0/rooms/!abc:localhost/redact/{event_id}/"
                       f"{txn}: M_LIMIT_EXCEEDED (HTTP 429): Too Many Requests",
                       "the new plan was posted; redacted 1 of 2 earlier plan messages of today "
                       "before the failure", status=1)
        self.assertEqual(self.hs.kinds()[-1], "logout")
        self.assertEqual(len(self.hs.events), 1)

    def test_a_level_too_low_for_redactions(self):
        self.configure_updates("replace")
        earlier = self.seed_plan(TODAY, today_at(7))
        self.hs.power_levels["events"]["m.room.redaction"] = 101
        result = self.run_plan(CHANGED)
        (redact,) = self.hs.of_kind("redact")
        txn = redact.redact_parts()[2]
        self.assertRan(result,
                       f"failed to PUT /_matrix/client/r0/rooms/!abc:localhost/redact/{earlier}/"
                       f"{txn}: M_FORBIDDEN (HTTP 403): You don't have permission to post that to "
                       "the room. user_level (100) < send_level (101)",
                       "the new plan was posted; redacted 0 of 1 earlier plan message of today "
                       "before the failure", status=1)
        self.assertEqual(self.hs.kinds()[-1], "logout")


class KeepDaysTest(UpdatesCase):
    def test_old_plans_expire_twenty_per_run(self):
        self.configure_updates(keep_days=7)
        old = [self.seed_plan(TODAY, today_at(10, days_ago=days)) for days in range(40, 8, -1)]
        kept = [self.seed_plan(TODAY, today_at(10, days_ago=days)) for days in (7, 3)]
        old_copy = self.seed_plan(TODAY, today_at(11, days_ago=30), sender=TEACHER)
        old_note = self.hs.seed(BOT, {"msgtype": "m.text", "body": "Frohe Ferien!"},
                                ts=int(today_at(12, days_ago=30).timestamp() * 1000))
        gone = self.seed_plan(TODAY, today_at(13, days_ago=30))
        self.hs.seed_redaction(gone, "falscher Plan")

        self.assertRan(self.run_plan(TODAY), EXPIRED.format("20 plan messages", "7 days"))
        # The newest of the old first.
        self.assertEqual(self.redacted(), [(e, EXPIRY_REASON.format(7)) for e in old[::-1][:20]])
        self.assertRan(self.run_plan(TODAY), EXPIRED.format("12 plan messages", "7 days"))
        self.assertEqual(self.redacted()[20:],
                         [(e, EXPIRY_REASON.format(7)) for e in old[::-1][20:]])
        self.assertRan(self.run_plan(TODAY))
        self.assertEqual(len(self.hs.redactions), 32)
        self.assertIntact(*kept, old_copy, old_note)
        self.assertEqual([r.redact_parts()[1] for r in self.hs.of_kind("redact")].count(gone), 0)

    def test_an_unchanged_plan_still_lets_old_ones_expire(self):
        self.configure_updates("changed", keep_days=1)
        old = self.seed_plan(TODAY, today_at(9, days_ago=2))
        yesterday = self.seed_plan(TODAY, today_at(9, days_ago=1))
        self.seed_plan(TODAY, today_at(8))
        self.assertRan(self.run_plan(TODAY), UNCHANGED.format("08:00:00"),
                       EXPIRED.format("1 plan message", "1 day"))
        self.assertEqual(self.redacted(), [(old, EXPIRY_REASON.format(1))])
        self.assertIntact(yesterday)
        # The page read for today served the expiry too; the next, empty and
        # without a token, ends the history.
        self.assertEqual(self.hs.kinds(), ["login", "messages", "messages", "redact", "logout"])

    def test_expiry_that_cannot_read_or_redact_fails_the_run(self):
        self.configure_updates(keep_days=3)
        old = self.seed_plan(TODAY, today_at(9, days_ago=4))
        self.hs.on("messages", matrix_error(502, "M_UNKNOWN", "Bad Gateway"))
        self.assertRan(self.run_plan(TODAY),
                       "failed to GET /_matrix/client/r0/rooms/!abc:localhost/messages: M_UNKNOWN "
                       "(HTTP 502): Bad Gateway: no plan messages older than 3 days redacted",
                       status=1)
        self.assertEqual(self.hs.kinds(), ["login", "send", "messages", "logout"])

        self.hs.on("redact", matrix_error(404, "M_NOT_FOUND", f"Could not find event {old}"))
        result = self.run_plan(TODAY)
        txn = self.hs.of_kind("redact")[0].redact_parts()[2]
        self.assertRan(result,
                       f"failed to PUT /_matrix/client/r0/rooms/!abc:localhost/redact/{old}/{txn}: "
                       f"M_NOT_FOUND (HTTP 404): Could not find event {old}",
                       "redacted 0 of 1 plan message older than 3 days before the failure",
                       status=1)
        self.assertEqual(self.hs.kinds()[-1], "logout")


class ShortPagesTest(UpdatesCase):
    """A homeserver that filters the events it fetched answers pages that are
    short, or empty, and still have an `end`: the history goes on behind them."""

    def setUp(self):
        super().setUp()
        self.hs.filters_after_fetching = True

    def seed_others(self, count=150):
        for index in range(count):
            self.hs.seed(TEACHER, {"msgtype": "m.text", "body": f"Frage {index}"})

    def assertPaged(self, limits):
        """The pages asked for: their limits, each after the one before."""
        pages = self.hs.of_kind("messages")
        self.assertEqual([p.query_params()["limit"] for p in pages], [[n] for n in limits])
        self.assertNotIn("from", pages[0].query_params())
        self.assertTrue(all("from" in p.query_params() for p in pages[1:]))

    def test_changed_finds_the_latest_plan_behind_them(self):
        self.configure_updates("changed")
        self.seed_plan(TODAY, today_at(8))
        self.seed_others()
        self.hs.seed(BOT, {"msgtype": "m.text", "body": "Heute Wandertag!"})
        self.assertRan(self.run_plan(TODAY), UNCHANGED.format("08:00:00"))
        self.assertEqual(self.hs.events, [])
        # One note, then none, then the plan.
        self.assertPaged(["10", "100", "100"])

    def test_replace_redacts_the_earlier_plan_behind_them(self):
        self.configure_updates("replace")
        earlier = self.seed_plan(TODAY, today_at(6))
        self.seed_others()
        latest = self.seed_plan(CHANGED, today_at(7))
        self.assertRan(self.run_plan(TODAY), REPLACED.format("2 earlier plan messages"))
        reason = REPLACE_REASON.format(self.posted_stamp()[-8:])
        self.assertEqual(self.redacted(), [(latest, reason), (earlier, reason)])
        self.assertPaged(["10", "100", "100"])

    def test_keep_days_redacts_an_old_plan_behind_them(self):
        self.configure_updates(keep_days=7)
        old = self.seed_plan(TODAY, today_at(10, days_ago=10))
        self.seed_others()
        self.assertRan(self.run_plan(TODAY), EXPIRED.format("1 plan message", "7 days"))
        self.assertEqual(self.redacted(), [(old, EXPIRY_REASON.format(7))])
        self.assertEqual(self.hs.kinds()[:2], ["login", "send"])
        self.assertPaged(["10", "100", "100"])


SIGNED_IN = "ok: signed in to {url} as " + BOT
MEMBER = f"ok: {BOT} is a member of the room {DEFAULT_ROOM}"
MAY_POST = f"ok: {BOT} may post in the room (power level 100, messages need 0)"
MAY_REDACT = (f"ok: {BOT} may redact its own messages in the room (power level 100, redactions "
              "need 0)")
NOT_ENCRYPTED = "ok: the room is not encrypted"
READABLE = "ok: the account's earlier messages in the room can be read"


class CheckTest(UpdatesCase):
    def check(self, updates=None, keep_days=None, prepare=None):
        self.hs = self.homeserver()
        self.configure_updates(updates, keep_days)
        if prepare:
            prepare(self.hs)
        result = self.deliver(args=["--check"], env={"TZ": TZ})
        self.assertNotIn("send", self.hs.kinds())
        self.assertNotIn("redact", self.hs.kinds())
        return result.returncode, result.stdout.decode().splitlines(), result

    def test_the_history_and_the_level_for_redactions(self):
        def low_level(hs):
            hs.power_levels["users"] = {BOT: 10}
            hs.power_levels["events"]["m.room.redaction"] = 50

        def no_levels(hs):
            hs.power_levels = None

        low = (f"problem: {BOT} may not redact its own messages in the room: its power level is "
               "10 and redactions need 50; in the room's settings (roles and permissions), give "
               "the account power level 50 or lower the level needed to remove messages sent by "
               "oneself, or leave out updates: replace and keep_days")
        no_levels_lines = ["ok: the room has no power levels set, so every member may post",
                           "ok: the room has no power levels set, so every member may redact its "
                           "own messages"]
        cases = [
            ("changed", None, None, 0, [MAY_POST, NOT_ENCRYPTED, READABLE]),
            ("replace", None, None, 0, [MAY_POST, MAY_REDACT, NOT_ENCRYPTED, READABLE]),
            (None, 30, None, 0, [MAY_POST, MAY_REDACT, NOT_ENCRYPTED, READABLE]),
            ("always", None, None, 0, [MAY_POST, NOT_ENCRYPTED]),
            ("changed", None, low_level, 0,
             [f"ok: {BOT} may post in the room (power level 10, messages need 0)", NOT_ENCRYPTED,
              READABLE]),
            ("replace", None, low_level, 1,
             [f"ok: {BOT} may post in the room (power level 10, messages need 0)", low,
              NOT_ENCRYPTED, READABLE]),
            ("changed", 7, no_levels, 0, no_levels_lines + [NOT_ENCRYPTED, READABLE]),
        ]
        for updates, keep_days, prepare, status, lines in cases:
            with self.subTest(updates=updates, keep_days=keep_days, prepare=prepare):
                code, report, result = self.check(updates, keep_days, prepare)
                want = [SIGNED_IN.format(url=self.hs.url()), MEMBER, *lines]
                self.assertEqual((code, report), (status, want), result)
                reads = self.hs.of_kind("messages")
                self.assertEqual(len(reads), 1 if READABLE in lines else 0)
                if reads:
                    self.assertEqual(reads[0].query_params()["limit"], ["100"])

    def test_history_that_cannot_be_read_is_a_problem(self):
        code, report, result = self.check("changed", prepare=lambda hs: hs.on(
            "messages", matrix_error(500, "M_UNKNOWN", "Internal server error")))
        self.assertEqual((code, report[-1]), (1, "problem: the homeserver, or the proxy in front "
                                                 "of it, failed at the messages query: check "
                                                 "again later; if it keeps failing, tell the "
                                                 "homeserver's admin"), result)
        self.assertEqual(result.messages, [
            "failed to GET /_matrix/client/r0/rooms/!abc:localhost/messages: M_UNKNOWN (HTTP "
            "500): Internal server error"])
        self.assertEqual(self.hs.kinds()[-1], "logout")


class WithoutTheKeysTest(UpdatesCase):
    def test_without_the_keys_every_run_posts_and_reads_nothing(self):
        self.configure_updates()
        self.seed_plan(TODAY, today_at(7))
        self.assertRan(self.run_plan(TODAY))
        self.assertRan(self.run_plan(TODAY))
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"] * 2)

    def test_always_is_the_same_as_no_key(self):
        self.configure_updates("always")
        self.seed_plan(TODAY, today_at(7))
        self.assertRan(self.run_plan(TODAY))
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"])


if __name__ == "__main__":
    unittest.main()
