"""Helpers of bench/run-vs-curl: realistic plans, timed process runs, and the
test homeserver with a workspace that the executable can run in.

Timing and memory come from separate runs of the same command. A child's
ru_maxrss starts at the peak resident size of the process that forked it
(the kernel carries the old address space's high-water mark across exec),
so a child spawned straight from this interpreter (tens of MB, with the
homeserver in it) would report the interpreter's size. The memory runs are
therefore forked by a small shell instead, and this process, a child
subreaper, reaps them itself with os.wait4."""

import ctypes
import json
import os
import shutil
import statistics
import sys
import tempfile
import time
from dataclasses import dataclass
from typing import Optional

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "homeserver"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import harness  # noqa: E402
from testserver import (DEFAULT_PASSWORD, DEFAULT_ROOM, DEFAULT_USER,  # noqa: E402
                        TestHomeserver)
from throwaway_ca import make_pki  # noqa: E402

# Linux takes at most this many bytes in one argument, its terminating NUL
# included (MAX_ARG_STRLEN, 32 pages).
MAX_ARGUMENT_BYTES = 131072

SHELL = "/bin/sh"
PR_SET_CHILD_SUBREAPER = 36


class BenchError(Exception):
    """A run that did not do what it should; the benchmark stops with it."""


# Plans -------------------------------------------------------------------------

def _entry_json(e: dict) -> bytes:
    return json.dumps(e, ensure_ascii=False, separators=(",", ":")).encode()


def _base64_size(json_size: int) -> int:
    return (json_size + 2) // 3 * 4


def entry(i: int) -> dict:
    return harness.entry(i, varied=True)


def encode_plan(entries: list) -> str:
    """A plan argument of compact JSON, as largest_plan counts it."""
    return harness.plan(entries, compact=True)


def largest_plan(first: int, limit: int = MAX_ARGUMENT_BYTES - 1) -> list:
    """Varied entries from entry(first) on whose argument is as long as fits in
    `limit` bytes: the sequence as far as it fits, then, while any does,
    the largest of the next entries that still fits."""
    entries, size, i = [], 2, first  # size: the JSON text with its brackets
    while True:
        e = entry(i)
        grown = size + len(_entry_json(e)) + (1 if entries else 0)
        if _base64_size(grown) > limit:
            break
        entries.append(e)
        size, i = grown, i + 1
    while True:
        fitting = [(len(_entry_json(c)), c) for c in map(entry, range(i, i + 64))
                   if _base64_size(size + len(_entry_json(c)) + 1) <= limit]
        if not fitting:
            return entries
        length, e = max(fitting, key=lambda pair: pair[0])
        entries.append(e)
        size += length + 1


# Processes --------------------------------------------------------------------

@dataclass
class Run:
    """One finished process."""
    argv: list
    status: int              # the exit status, or -signal
    seconds: float           # from spawn to exit (0.0 for a memory run)
    cpu_seconds: float       # user and system time
    maxrss_kib: int
    stdout: bytes
    stderr: bytes

    def check(self, what: str) -> "Run":
        if self.status != 0:
            raise BenchError(f"{what} ended with status {self.status}: "
                             f"{self.stderr.decode('utf-8', 'replace').strip()}")
        return self


def become_subreaper() -> None:
    """Makes orphaned descendants children of this process (for memory runs)."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise BenchError(f"prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(ctypes.get_errno())}")


def _status(wait_status: int) -> int:
    return os.waitstatus_to_exitcode(wait_status)


class Runner:
    """Runs commands with standard input from /dev/null and standard output
    and error into files of a scratch directory."""

    def __init__(self, scratch: str):
        self.scratch = scratch
        self.out_path = os.path.join(scratch, "stdout")
        self.err_path = os.path.join(scratch, "stderr")

    def _file_actions(self, stdout: str):
        flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
        return [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                (os.POSIX_SPAWN_OPEN, 1, stdout, flags, 0o600),
                (os.POSIX_SPAWN_OPEN, 2, self.err_path, flags, 0o600)]

    def _finish(self, argv, wait_status, seconds, usage) -> Run:
        with open(self.out_path, "rb") as f:
            out = f.read()
        with open(self.err_path, "rb") as f:
            err = f.read()
        return Run(argv=argv, status=_status(wait_status), seconds=seconds,
                   cpu_seconds=usage.ru_utime + usage.ru_stime, maxrss_kib=usage.ru_maxrss,
                   stdout=out, stderr=err)

    def timed(self, argv: list, env: dict, cwd: Optional[str] = None) -> Run:
        """Runs argv; `seconds` spans the spawn to the reaping of the process."""
        actions = self._file_actions(self.out_path)
        if cwd is not None:
            # posix_spawn has no working-directory action in Python 3.11.
            previous = os.getcwd()
            os.chdir(cwd)
        try:
            started = time.perf_counter_ns()
            pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
            _, wait_status, usage = os.wait4(pid, 0)
            seconds = (time.perf_counter_ns() - started) / 1e9
        finally:
            if cwd is not None:
                os.chdir(previous)
        return self._finish(argv, wait_status, seconds, usage)

    def measured(self, argv: list, env: dict, cwd: Optional[str] = None) -> Run:
        """Runs argv forked by a shell and reaped here, so that ru_maxrss is
        the command's own peak (see the module comment). Needs
        become_subreaper() first."""
        pid_path = os.path.join(self.scratch, "pid")
        script = '"$@" >"$0" & echo $!'
        shell_argv = [SHELL, "-c", script, self.out_path, *argv]
        if cwd is not None:
            previous = os.getcwd()
            os.chdir(cwd)
        try:
            shell = os.posix_spawn(SHELL, shell_argv, env,
                                   file_actions=self._file_actions(pid_path))
            _, shell_status, _ = os.wait4(shell, 0)
        finally:
            if cwd is not None:
                os.chdir(previous)
        with open(pid_path, "rb") as f:
            text = f.read().strip()
        if _status(shell_status) != 0 or not text.isdigit():
            raise BenchError(f"{SHELL} did not start {argv[0]} (status {_status(shell_status)})")
        _, wait_status, usage = os.wait4(int(text), 0)
        return self._finish(argv, wait_status, 0.0, usage)


# The homeserver and the executable's workspace ---------------------------------

def tool_env() -> dict:
    """What cron would give the executable, no proxy variables among it; a
    sanitized build's report options pass through."""
    env = {"PATH": "/usr/bin:/bin"}
    for name in harness.SANITIZER_VARIABLES:
        if name in os.environ:
            env[name] = os.environ[name]
    return env


class Site:
    """A started test homeserver (plain HTTP or TLS with a throwaway CA) and
    a workspace whose ../quellwick/config.yaml points the executable at it."""

    def __init__(self, tls: bool, pki_dir: str):
        self.tls = tls
        self.pki = make_pki(pki_dir) if tls else None
        # With a real homeserver's event limit, so that a plan too large for
        # one message goes in parts, as it does in a school's room.
        self.server = TestHomeserver(tls=self.pki.tls if tls else None).start()
        self.url = self.server.url()
        self.workspace = harness.Workspace()
        self.workspace.write_config(harness.config_text(url=self.url, user=DEFAULT_USER,
                                                        password=DEFAULT_PASSWORD,
                                                        room_id=DEFAULT_ROOM))

    def tool_env(self) -> dict:
        env = tool_env()
        if self.tls:
            env["SSL_CERT_FILE"] = self.pki.ca_cert
        return env

    def requests_since(self, count: int) -> list:
        with self.server._lock:
            return list(self.server.requests[count:])

    def request_count(self) -> int:
        with self.server._lock:
            return len(self.server.requests)

    def event_count(self) -> int:
        with self.server._lock:
            return len(self.server.events)

    def events_since(self, count: int) -> list:
        with self.server._lock:
            return list(self.server.events[count:])

    def forget(self) -> None:
        """Drops what the server recorded, so that large runs do not pile up."""
        with self.server._lock:
            self.server.requests.clear()
            self.server.events.clear()
            self.server.issued_tokens.clear()
            self.server._txn_events.clear()

    def live_tokens(self) -> int:
        with self.server._lock:
            return len(self.server.tokens)

    def close(self) -> None:
        self.server.stop()
        self.workspace.cleanup()
        if self.server.errors:
            raise BenchError("the test homeserver failed:\n" + "\n".join(self.server.errors))


# Figures ------------------------------------------------------------------------

def median(values) -> float:
    return statistics.median(values)


def spread(values) -> tuple:
    """(p10, p90); with fewer than two values both are the one value."""
    values = list(values)
    if len(values) < 2:
        return values[0], values[0]
    cuts = statistics.quantiles(values, n=10, method="inclusive")
    return cuts[0], cuts[-1]


def scratch_dir() -> str:
    return tempfile.mkdtemp(prefix="vb-bench-")


def remove_tree(path: str) -> None:
    shutil.rmtree(path, ignore_errors=True)
