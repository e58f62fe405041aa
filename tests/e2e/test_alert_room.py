"""The alert room: a failure after the sign-in is told there as one notice,
then the run ends as it would have; a failure to sign in is not."""

import json
import os
import re
import subprocess
import unittest

import harness
from e2e_support import DeliveryCase
from test_post_plan import wrapper_binary
from test_rooms import rooms_text
from testserver import DEFAULT_PASSWORD, DEFAULT_ROOM, DEFAULT_USER, matrix_error

ALERT_ROOM = "!admins:localhost"
SEND_PATH = "/_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/"
UNKNOWN_ROOM = matrix_error(403, "M_FORBIDDEN", "Unknown room")
# The stamp the notice gives its failure, in the local time of the run (UTC here).
FAILED_AT = r"failed at \d{4}/\d\d/\d\d \d\d:\d\d:\d\d: "


class AlertRoomTest(DeliveryCase):
    def setUp(self):
        super().setUp()
        self.hs = self.homeserver(rooms=(DEFAULT_ROOM, ALERT_ROOM))
        self.configure_alert_room(ALERT_ROOM)

    def configure_alert_room(self, room, password=DEFAULT_PASSWORD):
        text = harness.config_text(url=self.hs.url(), user=DEFAULT_USER, password=password,
                                   room_id=DEFAULT_ROOM)
        if room is not None:
            text += f"  alert_room: {json.dumps(room)}\n"
        self.ws.write_config(text)

    def wrapper(self, *args) -> subprocess.CompletedProcess:
        """A run of the wrapper, whose own lines carry no time stamp."""
        result = subprocess.run([wrapper_binary(), *args], cwd=self.ws.cwd, env=harness.run_env(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.settle()
        return result

    def notices(self):
        return [(room, content) for room, _, _, content, _ in self.hs.events if room == ALERT_ROOM]

    def assertNotice(self, program, lines):
        (room, content), = self.notices()
        self.assertEqual(set(content), {"msgtype", "body"})
        self.assertEqual(content["msgtype"], "m.notice")
        self.assertRegex(content["body"], "^" + re.escape(program) + " " + FAILED_AT +
                         re.escape("\n".join(lines)) + r"\Z")
        self.assertNotIn(DEFAULT_PASSWORD, content["body"])

    def test_a_failed_send_is_told_in_the_alert_room(self):
        self.hs.on("send", UNKNOWN_ROOM)
        result = self.deliver()
        txn = self.hs.of_kind("send")[0].send_parts()[2]
        line = f"failed to PUT {SEND_PATH}{txn}: M_FORBIDDEN (HTTP 403): Unknown room"
        self.assertFailed(result, line)
        self.assertEqual(self.hs.kinds(), ["login", "send", "send", "logout"])
        self.assertNotice("vertretungsbot", [line])
        self.assertEqual(self.hs.of_kind("send")[1].send_parts()[2].rsplit("_", 1)[1], "2")

    def test_a_failed_decoding_after_the_sign_in_is_told(self):
        result = self.deliver("e30=", "-")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(len(result.messages), 2, result)
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"])
        self.assertNotice("vertretungsbot", [result.messages[1]])

    def test_every_failing_room_is_told_in_one_notice_after_the_last_room(self):
        five, six, seven = "!fuenf:localhost", "!sechs:localhost", "!sieben:localhost"
        self.hs.rooms.add(six)  # the account has joined neither five nor seven
        self.ws.write_config(
            harness.config_text(url=self.hs.url(), user=DEFAULT_USER, password=DEFAULT_PASSWORD,
                                room_id=DEFAULT_ROOM) + f"  alert_room: {json.dumps(ALERT_ROOM)}\n"
            + rooms_text([(five, ["05A"]), (six, ["06A"]), (seven, ["07A"])]))
        entries = [dict(e, **{"class": klass})
                   for e, klass in zip(harness.entries(3), ["05A", "06A", "07A"])]
        result = self.deliver(harness.plan(entries), "-")
        self.assertEqual(result.returncode, 1, result)
        sends = self.hs.of_kind("send")
        lines = [f"room {room}: failed to PUT /_matrix/client/r0/rooms/{room}/send/m.room.message/"
                 f"{request.send_parts()[2]}: M_FORBIDDEN (HTTP 403): Unknown room"
                 for room, request in ((five, sends[1]), (seven, sends[3]))]
        self.assertEqual(result.messages, ["3", lines[0], lines[1]], result)
        self.assertEqual([request.send_parts()[0] for request in sends],
                         [DEFAULT_ROOM, five, six, seven, ALERT_ROOM])
        self.assertEqual(self.hs.kinds()[-1], "logout")
        self.assertNotice("vertretungsbot", lines)

    def test_check_ends_with_the_alert_room_after_every_class_room(self):
        five = "!fuenf:localhost"
        self.hs.rooms.add(five)
        self.hs.room_power_levels[ALERT_ROOM] = {"users_default": 0, "events_default": 10}
        self.ws.write_config(
            harness.config_text(url=self.hs.url(), user=DEFAULT_USER, password=DEFAULT_PASSWORD,
                                room_id=DEFAULT_ROOM) + f"  alert_room: {json.dumps(ALERT_ROOM)}\n"
            + rooms_text([(five, ["05A"])]))
        result = self.deliver(args=["--check"])
        self.assertEqual(result.returncode, 1, result)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1 + 3 + 3 + 2, lines)
        self.assertTrue(lines[6].startswith(f"ok: room {five}: "), lines)
        bot = "@" + DEFAULT_USER + ":localhost"
        self.assertEqual(lines[7:], [
            f"ok: alert room {ALERT_ROOM}: {bot} is a member of the room {ALERT_ROOM}",
            f"problem: alert room {ALERT_ROOM}: {bot} may not post a notice in the room: its "
            "power level is 0 and messages need 10, so a failed run could not be told there; in "
            "the room's settings (roles and permissions), give the account power level 10 or "
            "lower the level needed to send messages"])
        self.assertEqual(self.hs.events, [])

    def test_a_failed_sign_in_is_not_told(self):
        self.configure_alert_room(ALERT_ROOM, password="falsch")
        result = self.deliver()
        self.assertFailed(result, "failed to POST /_matrix/client/r0/login: M_FORBIDDEN "
                                  "(HTTP 403): Invalid username or password")
        self.assertEqual(self.hs.kinds(), ["login"])

    def test_a_notice_that_fails_is_logged_and_changes_nothing(self):
        self.hs.on("send", UNKNOWN_ROOM, UNKNOWN_ROOM)
        result = self.deliver()
        first, notice = self.hs.of_kind("send")
        self.assertFailed(result,
                          f"failed to PUT {SEND_PATH}{first.send_parts()[2]}: M_FORBIDDEN "
                          "(HTTP 403): Unknown room",
                          "failed to post the failure to the alert room: failed to PUT "
                          f"/_matrix/client/r0/rooms/{ALERT_ROOM}/send/m.room.message/"
                          f"{notice.send_parts()[2]}: M_FORBIDDEN (HTTP 403): Unknown room")
        self.assertEqual(self.hs.kinds()[-1], "logout")

    def test_without_an_alert_room_nothing_more_is_sent(self):
        self.configure_alert_room(None)
        self.hs.on("send", UNKNOWN_ROOM)
        result = self.deliver()
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"])
        self.assertEqual(self.notices(), [])

    def test_a_success_tells_nothing(self):
        self.assertDelivered(self.deliver(), self.hs)
        self.assertEqual(self.notices(), [])

    def test_the_wrappers_failing_plan_file_is_told(self):
        plans = os.path.join(self.ws.root, "plans")
        os.makedirs(plans)
        today = os.path.join(plans, "today.json")
        with open(today, "w") as f:
            f.write('[{"Stunde": "3"}]')
        missing = os.path.join(plans, "next-day.json")
        result = self.wrapper(today, missing)
        lines = [f"plan file {today}: entry 1 has none of the keys hour, class, representative, "
                 "teacher, subject, room, note; its keys are \"Stunde\"",
                 f"cannot read plan file {missing}: no such file"]
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(result.stderr.decode(),
                         "".join(f"vertretungsbot-post-plan: {line}\n" for line in lines))
        self.assertEqual(self.hs.kinds(), ["login", "send", "logout"])
        self.assertNotice("vertretungsbot-post-plan", lines)

    def test_the_wrapper_without_an_alert_room_signs_in_nowhere(self):
        self.configure_alert_room(None)
        result = self.wrapper("/nonexistent/today.json", "-")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(self.hs.requests, [])

    def test_the_wrappers_preview_tells_nothing(self):
        result = self.wrapper("--preview", "/nonexistent/today.json", "-")
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(self.hs.requests, [])


if __name__ == "__main__":
    unittest.main()
