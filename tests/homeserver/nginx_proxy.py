"""nginx on 127.0.0.1 as the reverse proxy in front of a test homeserver.

Each Nginx writes its own nginx.conf into a temporary directory (pid file,
logs and temporary files all inside it), runs nginx in the foreground as a
single process, so that it works as root and as an ordinary user alike, and
removes the directory when it stops. Its access log shows for each request
the connection it came on and the protocol, so that tests can count both."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from typing import Optional

from testserver import closed_port

START_SECONDS = 10.0
LOG_FORMAT = ("$connection $connection_requests $server_port $server_protocol "
              "$request_method $request_uri $status")


def nginx_binary() -> str:
    path = shutil.which("nginx") or next(
        (p for p in ("/usr/sbin/nginx", "/sbin/nginx") if os.access(p, os.X_OK)), None)
    if not path:
        raise AssertionError("the nginx command is missing: install the Debian package nginx")
    return path


def proxy_to(port: int) -> str:
    """A location body that passes every request to the homeserver on `port`."""
    return f"proxy_pass http://127.0.0.1:{port};"


@dataclass
class Server:
    """One server block: a listener on 127.0.0.1 (TLS when `tls` holds a
    (certificate file, key file) pair, HTTP/2 with `http2`) and the body of
    its `location /`."""
    location: str
    tls: Optional[tuple] = None
    http2: bool = False
    directives: str = ""        # more lines inside the server block
    port: int = field(default_factory=closed_port)  # free until nginx binds it

    @property
    def scheme(self) -> str:
        return "https" if self.tls else "http"

    def url(self, host: str = "127.0.0.1") -> str:
        return f"{self.scheme}://{host}:{self.port}"

    def text(self) -> str:
        listen = f"127.0.0.1:{self.port}" + (" ssl" if self.tls else "") + (
            " http2" if self.http2 else "")
        lines = [f"listen {listen};", "server_name localhost;"]
        if self.tls:
            lines += [f"ssl_certificate {self.tls[0]};", f"ssl_certificate_key {self.tls[1]};"]
        if self.directives:
            lines.append(self.directives)
        lines.append("location / { " + self.location + " }")
        return "server {\n" + "".join(f"  {line}\n" for line in lines) + "}\n"


@dataclass
class AccessEntry:
    """One line of the access log."""
    connection: int
    connection_requests: int
    port: int
    protocol: str               # HTTP/1.1, HTTP/2.0
    method: str
    uri: str
    status: int


class Nginx:
    """nginx with the given server blocks and lines of its http block."""

    def __init__(self, *servers: Server, http_directives: str = ""):
        self.servers = servers
        self.http_directives = http_directives
        self.directory = None
        self.process = None

    def config_text(self) -> str:
        d = self.directory
        temp = "".join(f"  {kind}_temp_path {d}/{kind};\n"
                       for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        return ("daemon off;\n"
                "master_process off;\n"
                f"pid {d}/nginx.pid;\n"
                f"error_log {d}/error.log info;\n"
                "events { worker_connections 64; }\n"
                "http {\n"
                f"  log_format probe '{LOG_FORMAT}';\n"
                f"  access_log {d}/access.log probe;\n"
                + temp +
                (f"  {self.http_directives}\n" if self.http_directives else "")
                + "".join(server.text() for server in self.servers)
                + "}\n")

    def start(self) -> "Nginx":
        binary = nginx_binary()
        self.directory = tempfile.mkdtemp(prefix="vb-nginx-")
        with open(os.path.join(self.directory, "nginx.conf"), "w") as f:
            f.write(self.config_text())
        self.process = subprocess.Popen(
            [binary, "-p", self.directory, "-c", "nginx.conf", "-e",
             os.path.join(self.directory, "error.log")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + START_SECONDS
        waiting = [server.port for server in self.servers]
        while waiting:
            if self.process.poll() is not None:
                log = self.error_log()
                self.stop()
                raise AssertionError(f"nginx ended with status {self.process.returncode}:\n{log}")
            if time.monotonic() > deadline:
                log = self.error_log()
                self.stop()
                raise AssertionError(f"nginx did not listen within {START_SECONDS} s:\n{log}")
            try:
                socket.create_connection(("127.0.0.1", waiting[0]), timeout=1).close()
                waiting.pop(0)
            except OSError:
                time.sleep(0.02)
        # The probes take connection numbers but leave no line in the access log.
        return self

    def stop(self) -> None:
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.directory is not None:
            shutil.rmtree(self.directory, ignore_errors=True)
            self.directory = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def error_log(self) -> str:
        try:
            with open(os.path.join(self.directory, "error.log"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def access_log(self, count: int = 0, timeout: float = 5.0) -> list:
        """The access log's entries, after waiting until there are at least
        `count` (nginx writes a line once it has sent the answer, which the
        client may have read before)."""
        deadline = time.monotonic() + timeout
        while True:
            with open(os.path.join(self.directory, "access.log"), encoding="utf-8") as f:
                entries = [_entry(line) for line in f.read().splitlines()]
            if len(entries) >= count or time.monotonic() > deadline:
                return entries
            time.sleep(0.02)


def _entry(line: str) -> AccessEntry:
    connection, requests, port, protocol, method, uri, status = line.split(" ")
    return AccessEntry(int(connection), int(requests), int(port), protocol, method, uri,
                       int(status))
