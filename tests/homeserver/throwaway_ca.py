"""A certificate authority made at test time with the openssl command, and
server certificates signed by it. Nothing here is trusted by the system: a
test hands the CA file to the executable through SSL_CERT_FILE."""

import os
import shutil
import subprocess
from dataclasses import dataclass

DEFAULT_NAMES = ("IP:127.0.0.1", "DNS:localhost", "DNS:homeserver.localhost")


@dataclass
class Pki:
    ca_cert: str
    server_cert: str
    server_key: str

    @property
    def tls(self):
        """The (certificate, key) pair that TestHomeserver(tls=...) takes."""
        return (self.server_cert, self.server_key)


def _openssl(*args: str, cwd: str) -> None:
    openssl = shutil.which("openssl")
    if not openssl:
        raise AssertionError("the openssl command is missing: install the Debian package openssl")
    proc = subprocess.run([openssl, *args], cwd=cwd, capture_output=True, text=True)
    if proc.returncode != 0:
        raise AssertionError(f"openssl {' '.join(args)} failed: {proc.stderr}")


def make_pki(directory: str, names=DEFAULT_NAMES, common_name="vertretungsbot test CA") -> Pki:
    """A new CA and one server certificate for `names` (subjectAltName
    entries), all in `directory`. EC keys, so that it takes milliseconds."""
    os.makedirs(directory, exist_ok=True)
    key_options = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *key_options, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", f"/CN={common_name}",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    _openssl("req", *key_options, "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/CN=test homeserver", cwd=directory)
    with open(os.path.join(directory, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                f"subjectAltName={','.join(names)}\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext",
             cwd=directory)
    return Pki(ca_cert=os.path.join(directory, "ca.pem"),
               server_cert=os.path.join(directory, "server.pem"),
               server_key=os.path.join(directory, "server.key"))
