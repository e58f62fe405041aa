#!/usr/bin/python3
"""Runs the test homeserver on 127.0.0.1 until SIGTERM or SIGINT, answering
the happy path over plain HTTP (or TLS, with --tls), and keeps a JSON record
of what it received:

    {"requests": [{"connection", "request_line", "headers", "body"}, ...],
     "events": [{"room_id", "type", "txn_id", "content"}, ...]}

The chosen port is written to --port-file once the server listens. With
--tls DIR the server's certificate comes from a CA made in DIR at start-up;
DIR/ca.pem is the root that a client must trust."""

import argparse
import json
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from testserver import DEFAULT_PASSWORD, DEFAULT_ROOM, DEFAULT_USER, TestHomeserver  # noqa: E402
from throwaway_ca import DEFAULT_NAMES, make_pki  # noqa: E402


def write_atomically(path: str, text: str) -> None:
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def record(hs: TestHomeserver) -> str:
    with hs._lock:
        requests = [r.to_json() for r in hs.requests]
        events = [{"room_id": room, "type": kind, "txn_id": txn, "content": content}
                  for room, kind, txn, content, _ in hs.events]
    return json.dumps({"requests": requests, "events": events}, ensure_ascii=False, indent=2)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--user", default=DEFAULT_USER)
    parser.add_argument("--password", default=DEFAULT_PASSWORD)
    parser.add_argument("--room", default=DEFAULT_ROOM)
    parser.add_argument("--tls", metavar="DIR", help="serve TLS with a throwaway CA made in DIR")
    parser.add_argument("--tls-name", action="append", metavar="NAME",
                        help="a subjectAltName of the server certificate, such as IP:127.0.0.1; "
                             "may be repeated (default: " + ", ".join(DEFAULT_NAMES) + ")")
    options = parser.parse_args()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    tls = None
    if options.tls:
        tls = make_pki(options.tls, names=options.tls_name or DEFAULT_NAMES).tls
    hs = TestHomeserver(tls=tls, user=options.user, password=options.password,
                        rooms=(options.room,))
    hs.start()
    write_atomically(options.port_file, f"{hs.port}\n")
    written = None
    while True:
        stopping = stop.wait(0.05)
        text = record(hs)
        if text != written:
            write_atomically(options.record, text)
            written = text
        if stopping:
            break
    hs.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
