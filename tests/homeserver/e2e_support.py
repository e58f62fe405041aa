"""Glue between the test homeserver and the end-to-end harness: a test case
that starts servers, writes the configuration, runs the executable and
checks what the servers received."""

import atexit
import os
import re
import shutil
import subprocess
import tempfile
import time

# ctest puts tests/e2e and tests/homeserver on PYTHONPATH.
import harness
from testserver import DEFAULT_PASSWORD, DEFAULT_ROOM, DEFAULT_USER, FakeProxy, TestHomeserver
from throwaway_ca import DEFAULT_NAMES, make_pki

HERE = os.path.dirname(os.path.abspath(__file__))

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SHORT_TIMEOUTS_NAME = "vertretungsbot_short_timeouts"
TXN = re.compile(r"^vertretungsbot_(\d+)_(\d+)$")


def project_version() -> str:
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        match = re.search(r"project\(vertretungsbot\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise AssertionError("no project version in CMakeLists.txt")
    return match.group(1)


USER_AGENT = "vertretungsbot/" + project_version()

_pki_dir = tempfile.mkdtemp(prefix="vb-pki-")
atexit.register(shutil.rmtree, _pki_dir, True)
_pkis = {}


def pki(name="main", names=DEFAULT_NAMES):
    """A throwaway CA with a server certificate, made once per test process."""
    if name not in _pkis:
        _pkis[name] = make_pki(os.path.join(_pki_dir, name), names)
    return _pkis[name]


def short_timeouts_binary() -> str:
    """The executable built with test-length time-outs, beside the real one."""
    return harness.built_binary(SHORT_TIMEOUTS_NAME)


# The line of a run whose homeserver asks for a wait of 40 s after a 429:
# longer than the run waits at a time.
BEYOND_THE_RATE_LIMIT_BOUND = (
    "rate limited: not waiting 40.0 s more (at most 30 s a wait and 120 s in a run, 0.0 s waited)")


class DeliveryCase(harness.E2ETestCase):
    """An end-to-end test against test homeservers that it starts itself."""

    def setUp(self):
        super().setUp()
        self.servers = []

    def homeserver(self, tls=False, pki_name="main", **options) -> TestHomeserver:
        return self._started(TestHomeserver(tls=pki(pki_name).tls if tls else None, **options))

    def proxy(self, tunnel_to=None) -> FakeProxy:
        return self._started(FakeProxy(tunnel_to=tunnel_to))

    def _started(self, server):
        server.start()
        self.servers.append(server)
        # Cleanups run last first: stop, then look for errors inside the server.
        self.addCleanup(lambda: self.assertEqual(server.errors, [], "the test server failed"))
        self.addCleanup(server.stop)
        return server

    def configure(self, url, user=DEFAULT_USER, password=DEFAULT_PASSWORD, room_id=DEFAULT_ROOM,
                  access_token=None):
        self.ws.write_config(harness.config_text(url=url, user=user, password=password,
                                                 room_id=room_id, access_token=access_token))

    def deliver(self, today="-", next_day="-", *, args=None, env=None, binary=None,
                timeout=60, trust="main", prefix=()) -> harness.Completed:
        """Runs the executable with two plan arguments (or `args`), standard
        error into a file so that a server hook can read what is logged
        already. `trust` names the CA given by SSL_CERT_FILE (None: none);
        `prefix` is a command that runs the executable (valgrind)."""
        full_env = harness.run_env({"SSL_CERT_FILE": pki(trust).ca_cert} if trust else None)
        full_env.update(env or {})
        argv = [*prefix, binary or harness.BINARY,
                *(args if args is not None else (today, next_day))]
        self.stderr_path = os.path.join(self.ws.root, "stderr")
        with open(self.stderr_path, "wb") as stderr:
            self.started_ns = time.time_ns()
            started = time.monotonic()
            proc = subprocess.run(argv, cwd=self.ws.cwd, env=full_env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=stderr, timeout=timeout)
            self.seconds = time.monotonic() - started
            self.ended_ns = time.time_ns()
        with open(self.stderr_path, "rb") as f:
            result = harness.Completed(subprocess.CompletedProcess(argv, proc.returncode,
                                                                   proc.stdout, f.read()))
        if result.returncode != 0:
            self.settle()
        return result

    def deliver_short(self, *args, **options) -> harness.Completed:
        """deliver() with the executable of test-length time-outs."""
        return self.deliver(*args, binary=short_timeouts_binary(), timeout=30, **options)

    def logged_so_far(self) -> bytes:
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def settle(self) -> None:
        """Waits until no server records anything new for a moment: a request
        that the run sent just before it ended may still be on its way."""
        for _ in range(20):
            before = [len(s.requests) for s in self.servers]
            time.sleep(0.05)
            if before == [len(s.requests) for s in self.servers]:
                return

    # Checks ---------------------------------------------------------------------

    def assertDelivered(self, result, hs=None):
        self.assertEqual((result.returncode, result.messages, result.stdout), (0, ["3"], b""),
                         result)
        if hs is not None:
            self.assertEqual(hs.kinds(), ["login", "send", "logout"])

    def assertFailed(self, result, line, *more):
        """Exit status 1 and, after the argument-count line, exactly these lines."""
        self.assertEqual((result.returncode, result.messages, result.stdout),
                         (1, ["3", line, *more], b""), result)

    def assertFailedWithPrefix(self, result, prefix):
        self.assertEqual(result.returncode, 1, result)
        self.assertEqual(len(result.messages), 2, result)
        self.assertEqual(result.messages[0], "3", result)
        self.assertTrue(result.messages[1].startswith(prefix),
                        f"{result.messages[1]!r} does not start with {prefix!r}")
        return result.messages[1][len(prefix):]

    def assertTxn(self, txn, counter=1):
        """A transaction ID formed during the last run."""
        match = TXN.match(txn)
        self.assertIsNotNone(match, txn)
        self.assertTrue(self.started_ns <= int(match.group(1)) <= self.ended_ns,
                        f"{txn}: nanoseconds outside the run [{self.started_ns}, {self.ended_ns}]")
        self.assertEqual(int(match.group(2)), counter, txn)


class HomeserverCase(DeliveryCase):
    """A DeliveryCase whose test homeserver, `self.hs`, is started and
    configured before each test."""

    def setUp(self):
        super().setUp()
        self.hs = self.homeserver()
        self.configure(self.hs.url())
