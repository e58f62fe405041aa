"""A room per class: one run posts the whole plan into room_id and each
class room's entries into that room, in one session; a class room without
entries stays quiet, a failing room does not stop the others, and --check
and --preview go through every room."""

import re
import unittest

import harness
from e2e_support import DeliveryCase
from harness import config_text, plan, plan_content
from test_updates import BOT, TZ, stamp, today_at
from testserver import DEFAULT_PASSWORD, DEFAULT_ROOM

FIVE = "!fuenf:localhost"
SIX = "!sechs:localhost"
SEVEN = "!sieben:localhost"


def entry(hour, klass, note="") -> dict:
    return {"hour": hour, "class": klass, "representative": "Frau Weiß", "teacher": "Herr Brandt",
            "subject": "Mathematik", "room": "B 1.07", "note": note}


# Entries of both classes go into both rooms; Untis's parentheses and case
# do not matter; 10E has no room of its own.
BOTH = entry("1", "05A3, 06B", "beide")
FIVE_ONLY = entry("2", "(05a3)")
SIX_ONLY = entry("3", "06A")
NOBODY = entry("4", "10E")
SIX_TOMORROW = entry("5", "06C")
TODAY = [BOTH, FIVE_ONLY, SIX_ONLY, NOBODY]
NEXT_DAY = [SIX_TOMORROW]

ROOMS = [(FIVE, ["05A3"]), (SIX, ["06*"]), (SEVEN, ["7C"])]


def rooms_text(rooms) -> str:
    text = "  rooms:\n"
    for room_id, classes in rooms:
        text += f"    - room_id: \"{room_id}\"\n      classes: [{', '.join(classes)}]\n"
    return text


def quiet(room) -> str:
    return f"room {room}: no entries for its classes: nothing posted"


class RoomsCase(DeliveryCase):
    def setUp(self):
        super().setUp()
        self.hs = self.homeserver(rooms=(DEFAULT_ROOM, FIVE, SIX, SEVEN))

    def configure_rooms(self, rooms=ROOMS, extra=""):
        self.ws.write_config(config_text(url=self.hs.url(), user="schoolbot",
                                         password=DEFAULT_PASSWORD, room_id=DEFAULT_ROOM)
                             + extra + rooms_text(rooms))

    def run_plan(self, today=TODAY, next_day=NEXT_DAY, args=None):
        return self.deliver(plan(today) if today else "-", plan(next_day) if next_day else "-",
                            args=args, env={"TZ": TZ})

    def posted(self):
        """(room, content) of each event the run sent, in order."""
        return [(room, content) for room, _, _, content, _ in self.hs.events]

    def assertPosted(self, room, content, today, next_day=()):
        self.assertEqual(content, plan_content(list(today), list(next_day), content["body"][-19:]),
                         room)


class SplitTest(RoomsCase):
    def test_each_room_receives_the_entries_of_its_classes(self):
        self.configure_rooms()
        result = self.run_plan()
        self.assertEqual((result.returncode, result.messages, result.stdout),
                         (0, ["3", quiet(SEVEN)], b""), result)
        self.assertEqual(self.hs.kinds(), ["login", "send", "send", "send", "logout"])
        (whole_room, whole), (five_room, five), (six_room, six) = self.posted()
        self.assertEqual((whole_room, five_room, six_room), (DEFAULT_ROOM, FIVE, SIX))
        self.assertPosted(DEFAULT_ROOM, whole, TODAY, NEXT_DAY)
        self.assertPosted(FIVE, five, [BOTH, FIVE_ONLY])
        self.assertPosted(SIX, six, [BOTH, SIX_ONLY], NEXT_DAY)
        # One session: every request with the one token of the login.
        self.assertEqual(len({request.header("Authorization")
                              for request in self.hs.requests[1:]}), 1)

    def test_without_entries_of_its_classes_a_room_stays_quiet_on_every_day(self):
        self.configure_rooms()
        result = self.run_plan([NOBODY], [])
        self.assertEqual(result.messages, ["3", quiet(FIVE), quiet(SIX), quiet(SEVEN)], result)
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual([room for room, _ in self.posted()], [DEFAULT_ROOM])

    def test_a_heavy_class_room_posts_in_parts_with_its_room_named(self):
        heavy = [dict(e, **{"class": "06A"}) for e in harness.entries(190)]
        self.configure_rooms()
        result = self.run_plan(heavy, [])
        parts_line = "the plan was too large for one message and was posted in {} parts"
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.messages[0], "3")
        self.assertIn(f"room {SIX}: " + parts_line.format(2), result.messages)
        self.assertIn(quiet(FIVE), result.messages)
        rooms = [room for room, _ in self.posted()]
        self.assertEqual(rooms.count(SIX), rooms.count(DEFAULT_ROOM))
        self.assertNotIn(FIVE, rooms)


class UpdatesTest(RoomsCase):
    def test_each_room_compares_with_its_own_history(self):
        self.configure_rooms(extra="  updates: changed\n")
        # Earlier today: FIVE had its entry, SIX had none posted at all.
        earlier = today_at(7, 5, 9)
        self.hs.seed(BOT, plan_content([FIVE_ONLY], [], stamp(earlier)),
                     ts=int(earlier.timestamp() * 1000), room=FIVE)
        self.hs.seed(BOT, plan_content([SIX_ONLY], [], stamp(earlier)),
                     ts=int(earlier.timestamp() * 1000), room=SIX)
        # Now FIVE's entry is gone: FIVE gets the plan without entries, SIX is
        # unchanged, SEVEN never had a plan and stays quiet.
        result = self.run_plan([SIX_ONLY, NOBODY], [])
        self.assertEqual(result.messages,
                         ["3", f"room {SIX}: the plan is unchanged since 07:05:09: nothing posted",
                          quiet(SEVEN)], result)
        self.assertEqual(result.returncode, 0, result)
        (whole_room, whole), (five_room, five) = self.posted()
        self.assertEqual((whole_room, five_room), (DEFAULT_ROOM, FIVE))
        self.assertPosted(DEFAULT_ROOM, whole, [SIX_ONLY, NOBODY])
        self.assertPosted(FIVE, five, [])
        # Each room's history was read on its own.
        self.assertEqual([request.path.split("/")[5] for request in self.hs.of_kind("messages")],
                         ["%21abc:localhost", "%21fuenf:localhost", "%21sechs:localhost",
                          "%21sieben:localhost"])

        # The next run finds FIVE's plan without entries unchanged: all quiet.
        self.hs.events.clear()
        result = self.run_plan([SIX_ONLY, NOBODY], [])
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(len(result.messages), 5, result)
        self.assertTrue(result.messages[1].startswith(f"room {DEFAULT_ROOM}: the plan is unchanged"))
        self.assertTrue(result.messages[2].startswith(f"room {FIVE}: the plan is unchanged"))
        self.assertEqual(self.posted(), [])

    def test_replace_redacts_only_in_the_room_that_got_a_new_plan(self):
        self.configure_rooms(rooms=[(FIVE, ["05A3"]), (SIX, ["06*"])], extra="  updates: replace\n")
        earlier = today_at(7, 5, 9)
        five_id = self.hs.seed(BOT, plan_content([FIVE_ONLY], [], stamp(earlier)),
                               ts=int(earlier.timestamp() * 1000), room=FIVE)
        six_id = self.hs.seed(BOT, plan_content([SIX_ONLY], [], stamp(earlier)),
                              ts=int(earlier.timestamp() * 1000), room=SIX)
        result = self.run_plan([BOTH, SIX_ONLY], [])
        self.assertEqual(result.returncode, 0, result)
        self.assertIn(f"room {FIVE}: redacted 1 earlier plan message of today", result.messages)
        self.assertIn(f"room {SIX}: redacted 1 earlier plan message of today", result.messages)
        self.assertEqual(sorted((room, event_id) for room, event_id, _, _, _ in self.hs.redactions),
                         sorted([(FIVE, five_id), (SIX, six_id)]))


class FailingRoomTest(RoomsCase):
    def test_a_failing_room_does_not_stop_the_others(self):
        self.hs.rooms.discard(FIVE)
        self.configure_rooms()
        result = self.run_plan()
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(len(result.messages), 3, result)
        self.assertEqual(result.messages[2], quiet(SEVEN))
        prefix = f"room {FIVE}: failed to PUT /_matrix/client/r0/rooms/{FIVE}/send/m.room.message/"
        self.assertTrue(result.messages[1].startswith(prefix), result)
        self.assertTrue(result.messages[1].endswith(": M_FORBIDDEN (HTTP 403): Unknown room"),
                        result)
        self.assertEqual([room for room, _ in self.posted()], [DEFAULT_ROOM, SIX])
        self.assertEqual(self.hs.kinds(), ["login", "send", "send", "send", "logout"])

    def test_a_plan_that_cannot_be_decoded_posts_nowhere(self):
        self.configure_rooms()
        result = self.deliver("kein base64", "-")
        self.assertEqual((result.returncode, result.messages),
                         (1, ["3", "illegal base64 data at input byte 4"]), result)
        self.assertEqual(self.hs.kinds(), ["login", "logout"])


class CheckAndPreviewTest(RoomsCase):
    def test_check_names_the_room_of_every_line(self):
        self.hs.rooms.discard(SEVEN)
        self.hs.room_power_levels[SIX] = dict(self.hs.power_levels, events_default=150)
        self.configure_rooms(extra="  keep_days: 7\n")
        result = self.deliver(args=["--check"])
        self.assertEqual(result.returncode, 1, result)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], f"ok: signed in to {self.hs.url()} as {BOT}")
        for room in (DEFAULT_ROOM, FIVE):
            self.assertEqual([line for line in lines if f" room {room}: " in line], [
                f"ok: room {room}: {BOT} is a member of the room {room}",
                f"ok: room {room}: {BOT} may post in the room (power level 100, messages need 0)",
                f"ok: room {room}: {BOT} may redact its own messages in the room (power level "
                "100, redactions need 0)",
                f"ok: room {room}: the room is not encrypted",
                f"ok: room {room}: the account's earlier messages in the room can be read"])
        self.assertIn(f"problem: room {SIX}: {BOT} may not post in the room: its power level is "
                      "100 and messages need 150; in the room's settings (roles and permissions), "
                      "give the account power level 150 or lower the level needed to send "
                      "messages", lines)
        self.assertEqual([line for line in lines if f" room {SEVEN}: " in line], [
            f"problem: room {SEVEN}: {BOT} is not a member of the room {SEVEN}: check room_id in "
            "the configuration; if it is right, invite the account into the room and accept the "
            "invitation, for example by signing in as the bot once in a Matrix client"])
        self.assertEqual(len(lines), 1 + 5 + 5 + 5 + 1, lines)
        self.assertEqual(self.hs.kinds().count("joined_rooms"), 1)
        self.assertEqual(self.hs.kinds()[-1], "logout")
        self.assertEqual(self.hs.events, [])

    def test_preview_prints_each_room_after_its_line(self):
        self.configure_rooms()
        result = self.run_plan(args=["--preview", plan(TODAY), plan(NEXT_DAY)])
        self.assertEqual((result.returncode, result.messages), (0, []), result)
        out = result.stdout.decode()
        # Each message ends in its time stamp, composed as the room's turn came.
        stamps = re.findall(r"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d", out)
        self.assertEqual(len(stamps), 3, out)
        want = ""
        for stamp_text, line, (today, next_day) in zip(stamps, [
                f"room {DEFAULT_ROOM}: 5 entries, the whole plan", f"room {FIVE}: 2 entries",
                f"room {SIX}: 3 entries"], [(TODAY, NEXT_DAY), ([BOTH, FIVE_ONLY], []),
                                            ([BOTH, SIX_ONLY], NEXT_DAY)]):
            want += line + "\n" + plan_content(today, next_day, stamp_text)["body"] + "\n\n"
        want += f"room {SEVEN}: no entries of its classes: nothing would be posted\n"
        self.assertEqual(out, want)
        self.assertEqual(self.hs.requests, [])


if __name__ == "__main__":
    unittest.main()
