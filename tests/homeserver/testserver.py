"""A small Matrix homeserver on 127.0.0.1 for the end-to-end tests.

Each test starts its own server and scripts it: answers are queued per kind of
request ("login", "send", "logout", "whoami", "joined_rooms", "state",
"messages", "redact", "other" or "any") and taken in order; once a queue is empty the server answers like a
real homeserver. Every request is
recorded exactly as it arrived, with the number of the connection it came on.
Standard library only.
"""

import collections
import http
import json
import math
import re
import secrets
import socket
import ssl
import string
import struct
import threading
import time
import traceback
import urllib.parse
from dataclasses import dataclass, field
from typing import Callable, Optional, Union

API = "/_matrix/client/r0"
DEFAULT_USER = "schoolbot"
DEFAULT_PASSWORD = "Korrekt-Pferd-42"
DEFAULT_ROOM = "!abc:localhost"
SERVER_NAME = "localhost"

# Long enough for any test, short enough that a forgotten stall ends by itself.
STALL_SECONDS = 120.0
MAX_HEAD_BYTES = 64 * 1024
# The most bytes an event may take as canonical JSON, with the homeserver's
# own fields; a send above it is refused.
MAX_EVENT_BYTES = 65536

_LOGIN = re.compile(r"/_matrix/client/r0/login$")
_LOGOUT = re.compile(r"/_matrix/client/r0/logout$")
_SEND = re.compile(r"/_matrix/client/r0/rooms/([^/]*)/send/([^/]*)/([^/]*)$")
_WHOAMI = re.compile(r"/_matrix/client/r0/account/whoami$")
_JOINED_ROOMS = re.compile(r"/_matrix/client/r0/joined_rooms$")
_STATE = re.compile(r"/_matrix/client/r0/rooms/([^/]*)/state/([^/]*)/?$")
_MESSAGES = re.compile(r"/_matrix/client/r0/rooms/([^/]*)/messages$")
_REDACT = re.compile(r"/_matrix/client/r0/rooms/([^/]*)/redact/([^/]*)/([^/]*)$")


def default_power_levels(user_id: str) -> dict:
    """The power levels of a room that `user_id` created, as a real homeserver
    gives them."""
    return {"users": {user_id: 100}, "users_default": 0,
            "events": {"m.room.name": 50, "m.room.power_levels": 100,
                       "m.room.history_visibility": 100, "m.room.canonical_alias": 50,
                       "m.room.avatar": 50, "m.room.tombstone": 100, "m.room.server_acl": 100,
                       "m.room.encryption": 100},
            "events_default": 0, "state_default": 50, "ban": 50, "kick": 50, "redact": 50,
            "invite": 0, "historical": 100}


@dataclass
class Request:
    """One request as it arrived on the wire."""
    connection: int          # 1 for the first connection the server accepted
    index: int               # 0 for the first request of the server
    request_line: bytes      # without its line end
    headers: list            # (name, value) text pairs, original order and case
    body: bytes              # chunked bodies already joined
    head: bytes              # request line and headers exactly as received
    chunked: bool = False
    tls: bool = False
    arrived: float = 0.0     # time.monotonic()

    @property
    def method(self) -> str:
        return self.request_line.split(b" ")[0].decode("latin-1")

    @property
    def target(self) -> str:
        parts = self.request_line.split(b" ")
        return parts[1].decode("latin-1") if len(parts) > 1 else ""

    @property
    def path(self) -> str:
        """The raw path, still escaped, without query."""
        return self.target.split("?", 1)[0]

    @property
    def query(self) -> Optional[str]:
        parts = self.target.split("?", 1)
        return parts[1] if len(parts) == 2 else None

    @property
    def kind(self) -> str:
        return classify(self.path)

    def header(self, name: str) -> Optional[str]:
        """The value of a header given once; None when absent. A repeated
        header is an error, so that a test never reads only one of two."""
        values = self.header_values(name)
        if len(values) > 1:
            raise AssertionError(f"header {name} sent {len(values)} times: {values}")
        return values[0] if values else None

    def header_values(self, name: str) -> list:
        return [v for n, v in self.headers if n.lower() == name.lower()]

    def header_dict(self) -> dict:
        """Lower-case names to values; fails on a repeated header."""
        result = {}
        for name, value in self.headers:
            if name.lower() in result:
                raise AssertionError(f"header {name} sent twice: {self.headers}")
            result[name.lower()] = value
        return result

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def send_parts(self):
        """(room ID, event type, transaction ID), decoded, of a send request."""
        match = _SEND.search(self.path)
        if not match:
            raise AssertionError(f"not a send request: {self.request_line!r}")
        return tuple(urllib.parse.unquote(p, errors="strict") for p in match.groups())

    def redact_parts(self):
        """(room ID, event ID, transaction ID), decoded, of a redact request."""
        match = _REDACT.search(self.path)
        if not match:
            raise AssertionError(f"not a redact request: {self.request_line!r}")
        return tuple(urllib.parse.unquote(p, errors="strict") for p in match.groups())

    def query_params(self) -> dict:
        """The query's parameters, decoded: name -> list of values. Fails on
        an escape that is not UTF-8, which no client should send."""
        return urllib.parse.parse_qs(self.query or "", keep_blank_values=True, strict_parsing=False,
                                     errors="strict")

    def to_json(self) -> dict:
        return {"connection": self.connection,
                "request_line": self.request_line.decode("latin-1"),
                "headers": self.headers,
                "body": self.body.decode("utf-8", "replace")}


def classify(raw_path: str) -> str:
    for pattern, kind in ((_LOGIN, "login"), (_LOGOUT, "logout"), (_SEND, "send"),
                          (_WHOAMI, "whoami"), (_JOINED_ROOMS, "joined_rooms"), (_STATE, "state"),
                          (_MESSAGES, "messages"), (_REDACT, "redact")):
        if pattern.search(raw_path):
            return kind
    return "other"


@dataclass
class Answer:
    """One scripted answer. By default a complete HTTP/1.1 response with
    Content-Length; `fault` turns it into a misbehaving one:

    reset         abort the connection (RST) instead of answering
    close         close the connection without a byte of answer
    stall_headers send the status line and one header, then nothing
    short_body    announce len(body) bytes, send `cut` of them, close
    drip          send the body one byte every `interval` seconds
    raw           send `body` as the whole response, then close
    """
    status: int = 200
    reason: Optional[str] = None
    status_line: Optional[bytes] = None   # replaces the formed status line
    headers: list = field(default_factory=list)
    body: Union[bytes, str, dict, list, None] = b""
    content_type: Optional[str] = "application/json"
    content_length: bool = True
    delay: float = 0.0
    close: bool = False
    fault: Optional[str] = None
    cut: int = 0
    interval: float = 0.0

    def body_bytes(self) -> bytes:
        if isinstance(self.body, bytes):
            return self.body
        if isinstance(self.body, str):
            return self.body.encode("utf-8")
        return json.dumps(self.body, separators=(",", ":")).encode("utf-8")

    def head_bytes(self) -> bytes:
        if self.status_line is not None:
            line = self.status_line
        else:
            reason = self.reason if self.reason is not None else http.HTTPStatus(self.status).phrase
            line = f"HTTP/1.1 {self.status} {reason}".encode("latin-1")
        lines = [line]
        names = {name.lower() for name, _ in self.headers}
        body = self.body_bytes()
        if self.content_type and body and "content-type" not in names:
            lines.append(f"Content-Type: {self.content_type}".encode())
        if self.content_length and "content-length" not in names:
            lines.append(f"Content-Length: {len(body)}".encode())
        if self.close and "connection" not in names:
            lines.append(b"Connection: close")
        for name, value in self.headers:
            lines.append(f"{name}: {value}".encode("latin-1"))
        return b"\r\n".join(lines) + b"\r\n\r\n"


# Answers that tests use often. ------------------------------------------------

def json_answer(status: int, obj, **kw) -> Answer:
    return Answer(status=status, body=obj, **kw)


def matrix_error(status: int, errcode: str, error: Optional[str] = None, **extra) -> Answer:
    body = {"errcode": errcode}
    if error is not None:
        body["error"] = error
    body.update(extra)
    return Answer(status=status, body=body)


def rate_limited(retry_after_ms: Optional[int] = None,
                 retry_after: Optional[str] = None) -> Answer:
    """A homeserver's 429 for its rate limit, with the wait in the body
    (retry_after_ms), in a Retry-After header, both or neither."""
    answer = matrix_error(429, "M_LIMIT_EXCEEDED", "Too Many Requests",
                          **({} if retry_after_ms is None else {"retry_after_ms": retry_after_ms}))
    if retry_after is not None:
        answer.headers.append(("Retry-After", retry_after))
    return answer


def html_answer(status: int, reason: Optional[str] = None) -> Answer:
    phrase = reason or http.HTTPStatus(status).phrase
    page = f"<html><head><title>{status} {phrase}</title></head><body><h1>{phrase}</h1></body></html>"
    return Answer(status=status, reason=reason, body=page, content_type="text/html")


def redirect(location: Optional[str], status: int = 307) -> Answer:
    headers = [("Location", location)] if location is not None else []
    return Answer(status=status, headers=headers, body=b"", content_type=None)


def raw_answer(data: bytes) -> Answer:
    return Answer(fault="raw", body=data)


Script = Union[Answer, Callable[["Request", "TestHomeserver"], Answer]]


class _Connection:
    """A socket with a read buffer."""

    def __init__(self, sock, number: int, tls: bool):
        self.sock = sock
        self.number = number
        self.tls = tls
        self.buffer = b""

    def fill(self) -> bool:
        data = self.sock.recv(65536)
        if not data:
            return False
        self.buffer += data
        return True

    def read_head(self) -> Optional[bytes]:
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD_BYTES:
                raise ConnectionError("request head too large")
            if not self.fill():
                if self.buffer:
                    raise ConnectionError("connection closed inside a request head")
                return None
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        return head + b"\r\n\r\n"

    def read_exact(self, count: int) -> bytes:
        while len(self.buffer) < count:
            if not self.fill():
                raise ConnectionError("connection closed inside a request body")
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def read_line(self) -> bytes:
        while b"\r\n" not in self.buffer:
            if not self.fill():
                raise ConnectionError("connection closed inside a chunked body")
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line

    def read_chunked(self) -> bytes:
        body = b""
        while True:
            size = int(self.read_line().split(b";")[0], 16)
            if size == 0:
                while self.read_line():  # trailers
                    pass
                return body
            body += self.read_exact(size)
            self.read_line()


class TestHomeserver:
    """The scripted homeserver. Plain HTTP, or TLS when `tls` holds a
    (certificate file, key file) pair. Start with start(), stop with stop()."""

    __test__ = False  # not a unittest case

    def __init__(self, tls=None, user=DEFAULT_USER, password=DEFAULT_PASSWORD,
                 rooms=(DEFAULT_ROOM,), token_prefix="syt_", server_name=SERVER_NAME,
                 max_event_bytes: Optional[int] = MAX_EVENT_BYTES):
        self.user = user
        self.password = password
        self.rooms = set(rooms)         # the rooms the bot's account has joined
        self.token_prefix = token_prefix
        self.server_name = server_name
        self.user_id = f"@{user}:{server_name}"
        self.max_event_bytes = max_event_bytes  # None: events of any size
        # As a homeserver that fetches `limit` events of the timeline and then
        # filters them: a page of messages may then be short, or empty, and
        # still have an `end` while older events remain.
        self.filters_after_fetching = False
        # The state of every joined room: its power-level content (None: the
        # room has none) and its encryption content (None: not encrypted).
        self.power_levels: Optional[dict] = default_power_levels(self.user_id)
        self.encryption: Optional[dict] = None
        # A room's own state where it differs from the above: room ID -> content
        # (None: the room has none).
        self.room_power_levels: dict = {}
        self.room_encryption: dict = {}
        self.requests: list = []
        self.events: list = []          # (room ID, event type, txn, content, token)
        self.tokens: dict = {}          # live access token -> device ID
        self.issued_tokens: list = []
        self.connection_count = 0
        self.errors: list = []          # tracebacks of exceptions while serving
        self._queues = collections.defaultdict(collections.deque)
        self._connect_faults = collections.deque()
        self._on_request: list = []
        self._txn_events: dict = {}
        # Each room's timeline, oldest first, as a homeserver keeps it: the
        # events that tests seed and the ones the bot sends, redactions
        # included. An event is a dict with the fields a homeserver lists.
        self.timelines = collections.defaultdict(list)
        self.redactions: list = []      # (room ID, event ID, txn, reason, token)
        self._txn_redactions: dict = {}
        # The message limit of limit_messages(): (burst, seconds per event),
        # the events it has in hand and when it last counted; None: no limit.
        self._message_limit: Optional[tuple] = None
        self._message_allowance = 0.0
        self._message_counted = 0.0
        self.limited: list = []         # the requests answered 429 by the message limit
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self._threads: list = []
        self._sockets: set = set()
        self._tls_context = None
        if tls:
            self._tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self._tls_context.load_cert_chain(*tls)
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]

    # Life cycle ----------------------------------------------------------------

    def start(self) -> "TestHomeserver":
        self._listener.listen(64)
        thread = threading.Thread(target=self._accept_loop, daemon=True)
        thread.start()
        self._threads.append(thread)
        return self

    def stop(self) -> None:
        self._stopping.set()
        try:
            self._listener.shutdown(socket.SHUT_RDWR)  # wakes the blocked accept()
        except OSError:
            pass
        self._listener.close()
        with self._lock:
            live = list(self._sockets)
        for sock in live:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for thread in self._threads:
            thread.join(timeout=5)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def scheme(self) -> str:
        return "https" if self._tls_context else "http"

    def url(self, host: str = "127.0.0.1", path: str = "") -> str:
        return f"{self.scheme}://{host}:{self.port}{path}"

    # Scripting -----------------------------------------------------------------

    def on(self, kind: str, *answers: Script) -> None:
        """Queues answers for the next requests of a kind: "login", "send",
        "logout", "whoami", "joined_rooms", "state", "messages", "redact",
        "other", or "any" (checked first, whatever the kind)."""
        with self._lock:
            self._queues[kind].extend(answers)

    def on_connect(self, *faults: Optional[str]) -> None:
        """Faults for the next accepted connections, in order: "reset" and
        "close" end the connection at once; "stall" holds it without a byte
        (for TLS: the handshake never starts); None serves it normally."""
        with self._lock:
            self._connect_faults.extend(faults)

    def grant_token(self, token: str) -> None:
        """Makes `token` a live access token of the bot's account, as one that
        an admin got from a single sign-on in a Matrix client."""
        with self._lock:
            self.tokens[token] = _random_text(10, string.ascii_uppercase)

    def limit_messages(self, burst: int = 10, seconds_per_event: float = 5.0) -> None:
        """Limits the events the account sends (messages and redactions) as a
        homeserver's default limit does: `burst` at once, then one every
        `seconds_per_event`; an event beyond it is answered 429
        M_LIMIT_EXCEEDED with the milliseconds until the next in
        retry_after_ms. The same transaction again, once its event is
        stored, is answered from the transaction as before, unlimited."""
        with self._lock:
            self._message_limit = (burst, seconds_per_event)
            self._message_allowance = float(burst)
            self._message_counted = time.monotonic()

    def _over_message_limit(self, request: Request) -> Optional[Answer]:
        """The 429 of the message limit for an event not yet stored, or None
        (and one event of the allowance spent). Called with the lock held."""
        if self._message_limit is None:
            return None
        burst, seconds = self._message_limit
        now = time.monotonic()
        self._message_allowance = min(float(burst), self._message_allowance
                                      + (now - self._message_counted) / seconds)
        self._message_counted = now
        if self._message_allowance >= 1.0:
            self._message_allowance -= 1.0
            return None
        self.limited.append(request)
        wait_ms = math.ceil((1.0 - self._message_allowance) * seconds * 1000)
        return matrix_error(429, "M_LIMIT_EXCEEDED", "Too Many Requests", retry_after_ms=wait_ms)

    def seed(self, sender: str, content: dict, ts: Optional[int] = None, room: str = DEFAULT_ROOM,
             event_type: str = "m.room.message") -> str:
        """Adds an event to the end of the room's timeline, as if `sender` had
        sent it at `ts` (milliseconds since the epoch; default now), and
        gives its event ID. Seed in the order the events happened."""
        event = {"type": event_type, "room_id": room, "sender": sender, "content": content,
                 "origin_server_ts": int(time.time() * 1000) if ts is None else ts,
                 "event_id": _new_event_id()}
        with self._lock:
            self.timelines[room].append(event)
        return event["event_id"]

    def seed_redaction(self, event_id: str, reason: str = "", sender: Optional[str] = None,
                       room: str = DEFAULT_ROOM) -> str:
        """Redacts a seeded event as `sender` (default: the bot's account) had
        done it before; gives the redaction's event ID."""
        with self._lock:
            return self._redact_event(room, event_id, reason, sender or self.user_id)

    def timeline(self, room: str = DEFAULT_ROOM) -> list:
        """The room's events, oldest first, as the messages endpoint lists them."""
        with self._lock:
            return [self._listed(e) for e in self.timelines[room]]

    def find_event(self, event_id: str, room: str = DEFAULT_ROOM) -> Optional[dict]:
        with self._lock:
            for event in self.timelines[room]:
                if event["event_id"] == event_id:
                    return self._listed(event)
        return None

    def on_request(self, hook: Callable[[Request], None]) -> None:
        """Calls hook with every request as it arrives, before it is answered."""
        self._on_request.append(hook)

    # What arrived --------------------------------------------------------------

    def kind_of(self, request: Request) -> str:
        """The kind under which a request takes its scripted answer and is
        listed: for a homeserver, what the request's path asks for."""
        return request.kind

    def of_kind(self, kind: str) -> list:
        with self._lock:
            return [r for r in self.requests if self.kind_of(r) == kind]

    def kinds(self) -> list:
        with self._lock:
            return [self.kind_of(r) for r in self.requests]

    def wait_for(self, count: int, timeout: float = 5.0) -> None:
        """Waits until `count` requests have arrived (for runs that end before
        the server thread has recorded the last one)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self._lock:
                if len(self.requests) >= count:
                    return
            time.sleep(0.01)

    # Serving -------------------------------------------------------------------

    def _accept_loop(self) -> None:
        while not self._stopping.is_set():
            try:
                sock, _ = self._listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self._lock:
                self.connection_count += 1
                number = self.connection_count
                fault = self._connect_faults.popleft() if self._connect_faults else None
                self._sockets.add(sock)
            thread = threading.Thread(target=self._serve, args=(sock, number, fault), daemon=True)
            thread.start()
            self._threads.append(thread)

    def _serve(self, sock, number: int, fault: Optional[str]) -> None:
        try:
            if fault == "reset":
                _reset(sock)
                return
            if fault == "close":
                return
            if fault == "stall":
                self._stopping.wait(STALL_SECONDS)
                return
            if self._tls_context:
                sock.settimeout(10)
                plain = sock
                sock = self._tls_context.wrap_socket(plain, server_side=True)
                sock.settimeout(None)
                with self._lock:
                    self._sockets.discard(plain)
                    self._sockets.add(sock)
            self.serve_connection(_Connection(sock, number, self._tls_context is not None))
        except (OSError, ConnectionError, ssl.SSLError):
            pass  # the client went away or broke the protocol: its test will tell
        except Exception:  # a fault of the server or of a test's script
            self.errors.append(traceback.format_exc())
        finally:
            with self._lock:
                self._sockets.discard(sock)
            try:
                sock.close()
            except OSError:
                pass

    def adopt(self, sock) -> None:
        """Serves a connection that another server accepted (a proxy tunnel)."""
        with self._lock:
            self.connection_count += 1
            number = self.connection_count
            self._sockets.add(sock)
        self._serve(sock, number, None)

    def serve_connection(self, conn: _Connection) -> None:
        """Answers requests on one connection until either side closes it."""
        while not self._stopping.is_set():
            request = self._read_request(conn)
            if request is None:
                return
            for hook in self._on_request:
                hook(request)
            answer = self._answer_for(request)
            if not self._write_answer(conn, answer):
                return
            connection_header = (request.header_values("Connection") or [""])[0].lower()
            if answer.close or connection_header == "close" or request.request_line.endswith(b"HTTP/1.0"):
                return

    def _read_request(self, conn: _Connection) -> Optional[Request]:
        head = conn.read_head()
        if head is None:
            return None
        lines = head[:-4].split(b"\r\n")
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            headers.append((name.decode("latin-1"), value.strip().decode("latin-1")))
        request = Request(connection=conn.number, index=0, request_line=lines[0],
                          headers=headers, body=b"", head=head, tls=conn.tls,
                          arrived=time.monotonic())
        if (request.header_values("Expect") or [""])[0].lower() == "100-continue":
            conn.sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        if (request.header_values("Transfer-Encoding") or [""])[0].lower() == "chunked":
            request.chunked = True
            request.body = conn.read_chunked()
        else:
            length = request.header_values("Content-Length")
            if length:
                request.body = conn.read_exact(int(length[0]))
        with self._lock:
            request.index = len(self.requests)
            self.requests.append(request)
        return request

    def _answer_for(self, request: Request) -> Answer:
        with self._lock:
            queue = self._queues["any"] or self._queues[self.kind_of(request)]
            script = queue.popleft() if queue else None
        if script is None:
            return self.default_answer(request)
        if callable(script):
            return script(request, self)
        return script

    def _write_answer(self, conn: _Connection, answer: Answer) -> bool:
        """Sends the answer; False when the connection must end after it."""
        sock = conn.sock
        if answer.delay and self._stopping.wait(answer.delay):
            return False
        body = answer.body_bytes()
        if answer.fault == "reset":
            _reset(sock)
            return False
        if answer.fault == "close":
            return False
        if answer.fault == "raw":
            sock.sendall(body)
            return False
        head = answer.head_bytes()
        if answer.fault == "stall_headers":
            sock.sendall(head.split(b"\r\n")[0] + b"\r\nContent-Type: application/json\r\n")
            self._stopping.wait(STALL_SECONDS)
            return False
        if answer.fault is None:
            sock.sendall(head + body)  # one write: no Nagle delay between head and body
            return True
        sock.sendall(head)
        if answer.fault == "short_body":
            sock.sendall(body[:answer.cut])
            return False
        if answer.fault == "drip":
            for i in range(len(body)):
                if self._stopping.wait(answer.interval):
                    return False
                sock.sendall(body[i:i + 1])
            return True
        raise ValueError(f"unknown fault {answer.fault!r}")

    # The homeserver proper -------------------------------------------------------

    def default_answer(self, request: Request) -> Answer:
        """What a real homeserver answers (homeserver-answers.md)."""
        kind = request.kind
        if kind == "login" and request.method == "POST":
            return self._login(request)
        if kind == "login" and request.method == "GET":
            return json_answer(200, {"flows": [{"type": "m.login.password"}]})
        if kind == "send" and request.method == "PUT":
            return self._send(request)
        if kind == "logout" and request.method == "POST":
            token, refusal = self._authorise(request)
            if refusal:
                return refusal
            with self._lock:
                self.tokens.pop(token, None)
            return json_answer(200, {})
        if kind in ("whoami", "joined_rooms", "state") and request.method == "GET":
            return self._account_or_state(request)
        if kind == "messages" and request.method == "GET":
            return self._messages(request)
        if kind == "redact" and request.method == "PUT":
            return self._redact(request)
        return matrix_error(400, "M_UNRECOGNIZED", "Unrecognized request")

    def _account_or_state(self, request: Request) -> Answer:
        token, refusal = self._authorise(request)
        if refusal:
            return refusal
        with self._lock:
            device = self.tokens[token]
        if request.kind == "whoami":
            return json_answer(200, {"user_id": self.user_id, "is_guest": False,
                                     "device_id": device})
        if request.kind == "joined_rooms":
            return json_answer(200, {"joined_rooms": sorted(self.rooms)})
        room, event_type = (urllib.parse.unquote(p) for p in _STATE.search(request.path).groups())
        if room not in self.rooms:
            return matrix_error(403, "M_FORBIDDEN", f"User {self.user_id} not in room {room}, "
                                                    "and room previews are disabled")
        content = {"m.room.power_levels": self.room_power_levels.get(room, self.power_levels),
                   "m.room.encryption": self.room_encryption.get(room, self.encryption)
                   }.get(event_type)
        if content is None:
            return matrix_error(404, "M_NOT_FOUND", "Event not found.")
        return json_answer(200, content)

    def _login(self, request: Request) -> Answer:
        try:
            body = request.json()
        except ValueError:
            return matrix_error(400, "M_NOT_JSON", "Content not JSON.")
        if not isinstance(body, dict):
            return matrix_error(400, "M_BAD_JSON", "Content must be a JSON object.")
        identifier = body.get("identifier")
        user = identifier.get("user") if isinstance(identifier, dict) else None
        if (body.get("type") != "m.login.password"
                or user not in (self.user, self.user_id)
                or body.get("password") != self.password):
            return matrix_error(403, "M_FORBIDDEN", "Invalid username or password")
        token = self.token_prefix + _random_text(24)
        device = _random_text(10, string.ascii_uppercase)
        with self._lock:
            self.tokens[token] = device
            self.issued_tokens.append(token)
        return json_answer(200, {"user_id": self.user_id, "access_token": token,
                                 "home_server": self.server_name, "device_id": device})

    def _authorise(self, request: Request):
        authorization = request.header("Authorization")
        if not authorization or not authorization.startswith("Bearer "):
            return None, matrix_error(401, "M_MISSING_TOKEN", "Missing access token")
        token = authorization[len("Bearer "):]
        with self._lock:
            known = token in self.tokens
        if not known:
            return None, matrix_error(401, "M_UNKNOWN_TOKEN", "Invalid access token passed.",
                                      soft_logout=False)
        return token, None

    def _send(self, request: Request) -> Answer:
        token, refusal = self._authorise(request)
        if refusal:
            return refusal
        room, event_type, txn = request.send_parts()
        if room not in self.rooms:
            return matrix_error(403, "M_FORBIDDEN", "Unknown room")
        try:
            content = request.json()
        except ValueError:
            return matrix_error(400, "M_NOT_JSON", "Content not JSON.")
        if (self.max_event_bytes is not None
                and len(canonical_json(self.stored_event(room, event_type, content)))
                > self.max_event_bytes):
            return Answer(status=413, reason="Request Entity Too Large",
                          body={"errcode": "M_TOO_LARGE", "error": "event too large"})
        with self._lock:
            key = (token, txn)
            if key not in self._txn_events and (limited := self._over_message_limit(request)):
                return limited
            if key not in self._txn_events:
                self._txn_events[key] = "$" + _random_text(43, string.ascii_letters + string.digits + "_")
                self.events.append((room, event_type, txn, content, token))
                self.timelines[room].append({
                    "type": event_type, "room_id": room, "sender": self.user_id,
                    "content": content, "origin_server_ts": int(time.time() * 1000),
                    "event_id": self._txn_events[key]})
            event_id = self._txn_events[key]
        return json_answer(200, {"event_id": event_id})

    def _not_in_room(self, room: str) -> Answer:
        return matrix_error(403, "M_FORBIDDEN", f"User {self.user_id} not in room {room}, "
                                                "and room previews are disabled")

    def _messages(self, request: Request) -> Answer:
        """GET .../rooms/ROOM/messages: the events before (dir=b) or after
        (dir=f) the `from` token, those that the filter's "senders" and
        "types" let through, at most `limit` (default 10); `end` is the token
        of the next page and is left out when the page is empty. With
        `filters_after_fetching`, of the next `limit` events those that the
        filter lets through, and `end` while older events remain."""
        token, refusal = self._authorise(request)
        if refusal:
            return refusal
        room = urllib.parse.unquote(_MESSAGES.search(request.path).group(1))
        if room not in self.rooms:
            return self._not_in_room(room)
        params = {name: values[-1] for name, values in request.query_params().items()}
        direction = params.get("dir")
        if direction is None:
            return matrix_error(400, "M_MISSING_PARAM", "Missing string query parameter 'dir'")
        if direction not in ("b", "f"):
            return matrix_error(400, "M_INVALID_PARAM", "Unknown direction")
        try:
            limit = min(int(params.get("limit", "10")), 1000)
        except ValueError:
            return matrix_error(400, "M_INVALID_PARAM", "Query parameter 'limit' must be an integer")
        try:
            event_filter = json.loads(params.get("filter", "{}"))
            senders = event_filter.get("senders")
            types = event_filter.get("types")
        except (ValueError, AttributeError):
            return matrix_error(500, "M_UNKNOWN", "Internal server error")
        with self._lock:
            events = self.timelines[room]
            position = len(events) if direction == "b" else 0
            if "from" in params:
                match = re.fullmatch(r"t(\d+)-\d+(?:_0)+", params["from"])
                if not match or int(match.group(1)) > len(events):
                    return matrix_error(400, "M_INVALID_PARAM", "Invalid stream token")
                position = int(match.group(1))
            start = position
            chunk = []
            fetched = 0

            def remain():
                return position > 0 if direction == "b" else position < len(events)

            while (fetched if self.filters_after_fetching else len(chunk)) < limit and remain():
                event = events[position - 1] if direction == "b" else events[position]
                position += -1 if direction == "b" else 1
                fetched += 1
                if ((senders is None or event["sender"] in senders)
                        and (types is None or event["type"] in types)):
                    chunk.append(self._listed(event))
            more = remain() if self.filters_after_fetching else bool(chunk)
        page = {"chunk": chunk, "start": _stream_token(start)}
        if more:
            page["end"] = _stream_token(position)
        return json_answer(200, page)

    def _redact(self, request: Request) -> Answer:
        """PUT .../rooms/ROOM/redact/EVENT/TXN with {"reason": ...}: the same
        transaction ID of the same token gives the same redaction again."""
        token, refusal = self._authorise(request)
        if refusal:
            return refusal
        room, event_id, txn = request.redact_parts()
        if room not in self.rooms:
            return self._not_in_room(room)
        try:
            body = request.json()
        except ValueError:
            return matrix_error(400, "M_NOT_JSON", "Content not JSON.")
        with self._lock:
            key = (token, txn)
            if key in self._txn_redactions:
                return json_answer(200, {"event_id": self._txn_redactions[key]})
            if limited := self._over_message_limit(request):
                return limited
            target = next((e for e in self.timelines[room] if e["event_id"] == event_id), None)
            if target is None:
                return matrix_error(404, "M_NOT_FOUND", f"Could not find event {event_id}")
            levels = self.power_levels or {}
            level = levels.get("users", {}).get(self.user_id, levels.get("users_default", 0))
            needed = levels.get("events", {}).get("m.room.redaction",
                                                  levels.get("events_default", 0))
            if self.power_levels is not None and level < needed:
                return matrix_error(403, "M_FORBIDDEN",
                                    "You don't have permission to post that to the room. "
                                    f"user_level ({level}) < send_level ({needed})")
            if (self.power_levels is not None and target["sender"] != self.user_id
                    and level < levels.get("redact", 50)):
                return matrix_error(403, "M_FORBIDDEN", "You don't have permission to redact events")
            reason = body.get("reason") if isinstance(body, dict) else None
            redaction_id = self._redact_event(room, event_id, reason, self.user_id)
            self._txn_redactions[key] = redaction_id
            self.redactions.append((room, event_id, txn, reason, token))
        return json_answer(200, {"event_id": redaction_id})

    def _redact_event(self, room: str, event_id: str, reason: Optional[str], sender: str) -> str:
        """Adds the redaction of `event_id` to the room; the lock is held."""
        target = next(e for e in self.timelines[room] if e["event_id"] == event_id)
        redaction = {"type": "m.room.redaction", "room_id": room, "sender": sender,
                     "content": {} if reason is None else {"reason": reason},
                     "redacts": event_id, "origin_server_ts": int(time.time() * 1000),
                     "event_id": _new_event_id()}
        self.timelines[room].append(redaction)
        target.setdefault("redacted_because", redaction)
        return redaction["event_id"]

    def _listed(self, event: dict) -> dict:
        """An event as the messages endpoint lists it: a redacted one with
        its content emptied and the redaction in "unsigned"."""
        age = max(0, int(time.time() * 1000) - event["origin_server_ts"])
        listed = {key: value for key, value in event.items() if key != "redacted_because"}
        listed["unsigned"] = {"age": age}
        because = event.get("redacted_because")
        if because is not None:
            listed["content"] = {}
            listed["unsigned"]["redacted_by"] = because["event_id"]
            listed["unsigned"]["redacted_because"] = dict(because, unsigned={"age": age})
        listed["user_id"] = event["sender"]
        listed["age"] = age
        return listed

    def stored_event(self, room: str, event_type: str, content) -> dict:
        """The event as a homeserver stores it and measures it against its
        limit: the content with the server's own fields, shaped as a real
        server's (room version 10). They grow with the room ID and the
        sender's user ID; the signing key's ID is as long as makes them take
        the 649 bytes that a real homeserver's took in the room
        !VFkjXdUrHxwtgBkTjN:localhost from @schoolbot:localhost."""
        event_id = "$" + "E" * 43  # a hash of the event, unpadded Base64
        return {"auth_events": [event_id] * 3,  # create, power levels, membership
                "content": content, "depth": 12,
                "hashes": {"sha256": "H" * 43}, "origin": self.server_name,
                "origin_server_ts": 1671000000000, "prev_events": [event_id],
                "room_id": room, "sender": self.user_id,
                "signatures": {self.server_name: {_SIGNING_KEY_ID: "S" * 86}},
                "type": event_type, "unsigned": {"age_ts": 1671000000000}}

    def largest_content_bytes(self, room: str) -> Optional[int]:
        """The most bytes of canonical JSON an event's content may take in
        `room` (None: no limit)."""
        if self.max_event_bytes is None:
            return None
        fields = len(canonical_json(self.stored_event(room, "m.room.message", {})))
        return self.max_event_bytes - (fields - len(canonical_json({})))


class FakeProxy(TestHomeserver):
    """A proxy on 127.0.0.1 that forwards nothing: it records each request
    (an absolute-form request line, or a CONNECT) and gives the scripted
    answer, by default 502 for a request and 403 for a CONNECT. With
    `tunnel_to` a CONNECT is granted and the tunnel ends in that test
    homeserver itself, so that https URLs of any host name can be served."""

    def __init__(self, tunnel_to: Optional[TestHomeserver] = None):
        super().__init__()
        self.tunnel_to = tunnel_to

    def serve_connection(self, conn: _Connection) -> None:
        while not self._stopping.is_set():
            request = self._read_request(conn)
            if request is None:
                return
            if request.method == "CONNECT":
                with self._lock:
                    queue = self._queues["any"]
                    script = queue.popleft() if queue else None
                if script is None and self.tunnel_to is not None:
                    conn.sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    self.tunnel_to.adopt(conn.sock)
                    return
                answer = script or Answer(status=403, body=b"", content_type=None)
                self._write_answer(conn, answer)
                return
            with self._lock:
                queue = self._queues["any"]
                script = queue.popleft() if queue else None
            answer = script or html_answer(502)
            if not self._write_answer(conn, answer):
                return


def _reset(sock) -> None:
    """Closes with RST instead of FIN."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


_SIGNING_KEY_ID = "ed25519:a_" + "K" * 21


def canonical_json(value) -> bytes:
    """The form in which a homeserver stores an event: sorted keys, no white
    space, UTF-8 unescaped."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True).encode()


def _new_event_id() -> str:
    return "$" + _random_text(43, string.ascii_letters + string.digits + "_")


def _stream_token(position: int) -> str:
    """A pagination token shaped like a real homeserver's."""
    return f"t{position}-{position}_0_0_0_0_0_0_0_0"


def _random_text(length: int, alphabet: str = string.ascii_letters) -> str:
    return "".join(secrets.choice(alphabet) for _ in range(length))


def closed_port() -> int:
    """A loopback port on which nothing listens: a connection to it is
    refused, and a server that a test starts may bind it."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    return port


class Unanswered:
    """A loopback port whose accept queue is full, so that a new connection is
    never set up: the client's connect time-out decides. Also records whether
    anything connected at all (for targets that must never be reached)."""

    def __init__(self):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(0)
        self.port = self._listener.getsockname()[1]
        self._fillers = []
        for _ in range(4):
            filler = socket.socket()
            filler.setblocking(False)
            try:
                filler.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
            self._fillers.append(filler)
        time.sleep(0.05)

    def close(self) -> None:
        for filler in self._fillers:
            filler.close()
        self._listener.close()


class Listener:
    """A loopback port that accepts and counts connections and answers nothing."""

    def __init__(self):
        self._sock = socket.socket()
        self._sock.bind(("127.0.0.1", 0))
        self._sock.listen(8)
        self._sock.settimeout(0.1)
        self.port = self._sock.getsockname()[1]
        self.connections = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def _loop(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.connections += 1
            conn.close()

    def close(self) -> None:
        self._stop.set()
        self._thread.join(timeout=2)
        self._sock.close()
