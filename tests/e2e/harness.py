"""Runs the built executable the way cron does: in a working directory whose
parent holds quellwick/config.yaml."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("VB_BINARY", "")

SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")

STAMP = re.compile(rb"^(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2}) ")


def require_binary(testcase: unittest.TestCase) -> None:
    if not BINARY or not os.access(BINARY, os.X_OK):
        testcase.fail("VB_BINARY must name the built vertretungsbot executable "
                      "(run the tests through ctest)")


def plan(entries) -> str:
    """A plan argument: the Base64 text of the JSON array of entries."""
    return base64.b64encode(json.dumps(entries, ensure_ascii=False).encode()).decode()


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
        full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC"}
        # A sanitized build reports through these; they change nothing else.
        for name in SANITIZER_VARIABLES:
            if name in os.environ:
                full_env[name] = os.environ[name]
        if env:
            full_env.update(env)
        proc = subprocess.run([binary or BINARY, *args], cwd=self.cwd, env=full_env,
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
