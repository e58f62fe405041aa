"""The Debian package: its files, control fields and maintainer scripts, the
scripts run as dpkg runs them on install, upgrade, removal and purge, in a
temporary root (DPKG_ROOT). Account tools and chown are stubs that record
their calls, so the machine's own accounts and files stay untouched."""

import glob
import io
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

import harness
from e2e_support import ROOT, project_version

ACCOUNT = "vertretungsbot"
SCRIPTS = ("postinst", "prerm", "postrm")
# Files only the package installs, and their sources.
PACKAGE_ONLY = {
    "/lib/systemd/system/vertretungsbot.service": "contrib/vertretungsbot.service",
    "/lib/systemd/system/vertretungsbot.timer": "contrib/vertretungsbot.timer",
    "/lib/systemd/system/vertretungsbot-failure@.service": "contrib/vertretungsbot-failure@.service",
    "/lib/systemd/system/vertretungsbot-updates.timer": "contrib/vertretungsbot-updates.timer",
    "/usr/share/vertretungsbot/config.yaml.example": "contrib/config.yaml.example",
}
# What goes into the package: a .deb older than any of these is stale.
PACKAGE_INPUTS = ("CMakeLists.txt", "README.md", "cmake", "contrib", "docs", "packaging", "src",
                  "scripts/package")
CONFIG = "etc/quellwick/config.yaml"
PLAN_DIR = "var/lib/vertretungsbot"
WANTS_LINK = "etc/systemd/system/timers.target.wants/vertretungsbot.timer"
MASK_LINK = "etc/systemd/system/vertretungsbot.timer"
TIMER_STATE = "var/lib/systemd/deb-systemd-helper-enabled/vertretungsbot.timer.dsh-also"

# The stubs append their command line to $VB_CALLS; the account tools keep the
# accounts they made in $VB_ACCOUNTS ("passwd NAME", "group NAME"), where the
# getent stub finds them.
STUB_RECORD = """#!/bin/sh
{ printf '%s' "${0##*/}"; for arg; do printf ' %s' "$arg"; done; echo; } >>"$VB_CALLS"
"""
STUBS = {
    "adduser": STUB_RECORD + """for name; do :; done
echo "passwd $name" >>"$VB_ACCOUNTS"
grep -qx "group $name" "$VB_ACCOUNTS" || echo "group $name" >>"$VB_ACCOUNTS"
""",
    "addgroup": STUB_RECORD + """for name; do :; done
echo "group $name" >>"$VB_ACCOUNTS"
""",
    "getent": """#!/bin/sh
grep -qx "$1 $2" "$VB_ACCOUNTS" || exit 2
echo "$2:x:999:999::/nonexistent:/usr/sbin/nologin"
""",
    **{name: STUB_RECORD for name in ("chown", "useradd", "groupadd", "usermod", "deluser",
                                      "delgroup", "userdel", "groupdel", "systemctl",
                                      "deb-systemd-invoke")},
}


def tool(name, package) -> str:
    path = shutil.which(name)
    if path is None:
        raise AssertionError(f"{name} is not on PATH (Debian package {package})")
    return path


def run(*args, **kwargs) -> subprocess.CompletedProcess:
    proc = subprocess.run(args, capture_output=True, timeout=300, **kwargs)
    if proc.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed ({proc.returncode}):\n"
                             f"{proc.stdout.decode()}{proc.stderr.decode()}")
    return proc


def newest_input() -> float:
    newest = 0.0
    for name in PACKAGE_INPUTS:
        path = os.path.join(ROOT, name)
        if os.path.isfile(path):
            newest = max(newest, os.stat(path).st_mtime)
        for directory, _, files in os.walk(path):
            for f in files:
                newest = max(newest, os.stat(os.path.join(directory, f)).st_mtime)
    return newest


_package = {}


def package() -> str:
    """The .deb that scripts/package made, when it is newer than the sources
    (as in CI, which runs it first); else the build under test packed with cpack,
    which compiles nothing."""
    if "deb" not in _package:
        made = glob.glob(os.path.join(ROOT, "build-package", "out",
                                      f"vertretungsbot_{project_version()}-*.deb"))
        if len(made) == 1 and os.stat(made[0]).st_mtime > newest_input():
            _package["deb"] = made[0]
        else:
            if not harness.BINARY:
                raise AssertionError("VB_BINARY must name the built vertretungsbot executable "
                                     "(run the tests through ctest)")
            tool("dpkg-shlibdeps", "dpkg-dev")
            out = tempfile.mkdtemp(prefix="vb-package-")
            _package["out"] = out
            run(tool("cpack", "cmake"), "-G", "DEB", "-B", out, "--config",
                os.path.join(os.path.dirname(harness.BINARY), "CPackConfig.cmake"))
            debs = glob.glob(os.path.join(out, "vertretungsbot_*.deb"))
            if len(debs) != 1:
                raise AssertionError(f"cpack made {debs} in {out}, not one package")
            _package["deb"] = debs[0]
    return _package["deb"]


def tearDownModule():
    if "out" in _package:
        shutil.rmtree(_package["out"], ignore_errors=True)


def members(deb, part) -> list:
    """The members of the package's file system (--fsys-tarfile) or control
    (--ctrl-tarfile) archive, without the top directory."""
    data = run(tool("dpkg-deb", "dpkg"), part, deb).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        return [m for m in tar.getmembers() if m.name not in (".", "./")]


def guide_package_files() -> list:
    with open(os.path.join(ROOT, "docs", "guide.md"), encoding="utf-8") as f:
        listing = re.search(r"```text package-files\n(.*?)```", f.read(), re.S)
    if listing is None:
        raise AssertionError("docs/guide.md has no package-files block")
    return sorted(listing.group(1).split())


class PackageTest(unittest.TestCase):
    def setUp(self):
        self.deb = package()

    def test_files_with_their_modes_owned_by_root(self):
        entries = {m.name[1:]: m for m in members(self.deb, "--fsys-tarfile")}
        files = sorted(name for name, m in entries.items() if not m.isdir())
        self.assertEqual(files, guide_package_files())
        for name, member in entries.items():
            with self.subTest(name):
                self.assertEqual((member.uname, member.gname, member.uid, member.gid),
                                 ("root", "root", 0, 0))
                want = (0o755 if member.isdir() or name.startswith(("/usr/bin/", "/usr/libexec/"))
                        else 0o644)
                self.assertTrue(member.isdir() or member.isfile(), "neither file nor directory")
                self.assertEqual(oct(member.mode), oct(want))

    def test_package_only_files_are_their_sources(self):
        with tempfile.TemporaryDirectory(prefix="vb-deb-") as root:
            run(tool("dpkg-deb", "dpkg"), "-x", self.deb, root)
            for path, source in PACKAGE_ONLY.items():
                with self.subTest(path), open(root + path, "rb") as got, \
                        open(os.path.join(ROOT, source), "rb") as want:
                    self.assertEqual(got.read(), want.read())

    def test_control_fields(self):
        fields = run(tool("dpkg-deb", "dpkg"), "--field", self.deb, "Package", "Version",
                     "Architecture", "Depends").stdout.decode()
        values = dict(re.findall(r"^(\w+): (.*)$", fields, re.M))
        self.assertEqual(values["Package"], "vertretungsbot")
        self.assertRegex(values["Version"], rf"^{re.escape(project_version())}-\w+$")
        self.assertEqual(values["Architecture"],
                         run("dpkg", "--print-architecture").stdout.decode().strip())
        depends = [d.split()[0] for d in values["Depends"].split(",")]
        self.assertIn("adduser", depends)
        # dpkg-shlibdeps' libraries come on top, not instead.
        self.assertTrue(any(d.startswith("libcurl") for d in depends), values["Depends"])

    def test_maintainer_scripts_executable_and_parsing(self):
        control = {m.name.removeprefix("./"): m for m in members(self.deb, "--ctrl-tarfile")}
        self.assertLessEqual(set(SCRIPTS), set(control))
        self.assertNotIn("conffiles", control, "the configuration is made by postinst")
        with tempfile.TemporaryDirectory(prefix="vb-ctrl-") as ctrl:
            run(tool("dpkg-deb", "dpkg"), "-e", self.deb, ctrl)
            for name in SCRIPTS:
                with self.subTest(name):
                    member = control[name]
                    self.assertEqual((member.uname, member.gname, oct(member.mode)),
                                     ("root", "root", "0o755"))
                    with open(os.path.join(ctrl, name), encoding="utf-8") as f:
                        self.assertEqual(f.readline(), "#!/bin/sh\n")
                    proc = subprocess.run(["sh", "-n", os.path.join(ctrl, name)],
                                          capture_output=True, text=True, timeout=30)
                    self.assertEqual((proc.returncode, proc.stderr), (0, ""))


class Sandbox:
    """The package unpacked under a temporary root, where its maintainer
    scripts run with DPKG_ROOT set, as dpkg runs them without a chroot."""

    def __init__(self, deb):
        self.deb = deb
        self.top = tempfile.mkdtemp(prefix="vb-sandbox-")
        self.root = os.path.join(self.top, "root")
        self.ctrl = os.path.join(self.top, "control")
        self.calls_path = os.path.join(self.top, "calls")
        self.accounts_path = os.path.join(self.top, "accounts")
        stubs = os.path.join(self.top, "bin")
        for directory in ("etc", "var/lib"):
            os.makedirs(os.path.join(self.root, directory))
        os.makedirs(stubs)
        for name, text in STUBS.items():
            with open(os.path.join(stubs, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(stubs, name), 0o755)
        open(self.calls_path, "w").close()
        open(self.accounts_path, "w").close()
        tool("deb-systemd-helper", "init-system-helpers")
        self.unpack()
        run(tool("dpkg-deb", "dpkg"), "-e", deb, self.ctrl)
        self.env = {"PATH": stubs + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                    "LC_ALL": "C.UTF-8", "DPKG_ROOT": self.root,
                    "DPKG_MAINTSCRIPT_PACKAGE": "vertretungsbot",
                    "VB_CALLS": self.calls_path, "VB_ACCOUNTS": self.accounts_path}

    def unpack(self):
        run(tool("dpkg-deb", "dpkg"), "-x", self.deb, self.root)

    def remove_files(self):
        """What dpkg removes between prerm and postrm: the package's files."""
        for member in members(self.deb, "--fsys-tarfile"):
            if not member.isdir():
                os.remove(self.path(member.name))

    def script(self, name, *args):
        proc = subprocess.run([os.path.join(self.ctrl, name), *args], capture_output=True,
                              text=True, timeout=60,
                              env={**self.env, "DPKG_MAINTSCRIPT_NAME": name})
        if (proc.returncode, proc.stdout, proc.stderr) != (0, "", ""):
            raise AssertionError(f"{name} {' '.join(args)}: exit {proc.returncode}\n"
                                 f"{proc.stdout}{proc.stderr}")

    def path(self, relative) -> str:
        return os.path.join(self.root, relative.removeprefix("./").lstrip("/"))

    def mode(self, relative) -> str:
        return oct(os.stat(self.path(relative)).st_mode & 0o7777)

    def calls(self) -> list:
        with open(self.calls_path) as f:
            return [line.replace(self.root + "/", "/").split() for line in f]

    def accounts(self) -> list:
        with open(self.accounts_path) as f:
            return f.read().split("\n")[:-1]

    def add_accounts(self, *lines):
        with open(self.accounts_path, "a") as f:
            f.writelines(line + "\n" for line in lines)

    def enable_timer(self):
        """What systemctl enable makes of the timer's [Install] section."""
        os.makedirs(os.path.dirname(self.path(WANTS_LINK)))
        os.symlink("/lib/systemd/system/vertretungsbot.timer", self.path(WANTS_LINK))

    def cleanup(self):
        shutil.rmtree(self.top, ignore_errors=True)


class MaintainerScriptsTest(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox(package())
        self.addCleanup(self.box.cleanup)

    def install(self):
        self.box.script("postinst", "configure", "")

    def remove(self):
        self.box.script("prerm", "remove")
        self.box.remove_files()
        self.box.script("postrm", "remove")

    def assertCallsSince(self, count, want):
        self.assertEqual(self.box.calls()[count:], want)

    def test_install_makes_account_directories_and_configuration(self):
        self.install()
        self.assertEqual(self.box.calls(), [
            ["adduser", "--system", "--group", "--no-create-home", "--home", "/nonexistent",
             "--quiet", ACCOUNT],
            ["chown", f"root:{ACCOUNT}", "/etc/quellwick"],
            ["chown", f"{ACCOUNT}:{ACCOUNT}", f"/{CONFIG}"],
            ["chown", f"root:{ACCOUNT}", f"/{PLAN_DIR}"],
        ])
        box = self.box
        self.assertEqual([box.mode("etc/quellwick"), box.mode(CONFIG), box.mode(PLAN_DIR)],
                         ["0o750", "0o600", "0o2750"])
        with open(box.path(CONFIG), "rb") as got, \
                open(os.path.join(ROOT, "contrib/config.yaml.example"), "rb") as want:
            self.assertEqual(got.read(), want.read())
        self.assertEqual(os.listdir(box.path(PLAN_DIR)), [])
        # Known to deb-systemd-helper, so that purge can undo an enabling, but
        # not enabled.
        self.assertFalse(os.path.lexists(box.path(WANTS_LINK)))
        with open(box.path(TIMER_STATE)) as f:
            self.assertEqual(f.read(), f"/{WANTS_LINK}\n")

    def test_existing_account_is_taken_as_it_is(self):
        cases = [
            ("account and group", ["passwd " + ACCOUNT, "group " + ACCOUNT], []),
            ("account without its group", ["passwd " + ACCOUNT],
             [["addgroup", "--system", "--quiet", ACCOUNT]]),
        ]
        for name, accounts, want in cases:
            with self.subTest(name):
                box = Sandbox(package())
                self.addCleanup(box.cleanup)
                box.add_accounts(*accounts)
                box.script("postinst", "configure", "")
                self.assertEqual([c for c in box.calls() if c[0] != "chown"], want)
                self.assertEqual(box.mode(CONFIG), "0o600")

    def test_upgrade_leaves_the_administrators_files_alone(self):
        self.install()
        edited = b'bot:\n  homeserver_url: "https://matrix.schule.test"\n'
        with open(self.box.path(CONFIG), "wb") as f:
            f.write(edited)
        os.chmod(self.box.path(CONFIG), 0o640)
        os.chmod(self.box.path(PLAN_DIR), 0o2770)
        before = len(self.box.calls())
        version = run("dpkg-deb", "--field", self.box.deb, "Version").stdout.decode().strip()
        # dpkg's order for an upgrade: old prerm, unpack, old postrm, new postinst.
        self.box.script("prerm", "upgrade", version)
        self.box.unpack()
        self.box.script("postrm", "upgrade", version)
        self.box.script("postinst", "configure", version)
        self.assertCallsSince(before, [])
        with open(self.box.path(CONFIG), "rb") as f:
            self.assertEqual(f.read(), edited)
        self.assertEqual([self.box.mode(CONFIG), self.box.mode(PLAN_DIR)], ["0o640", "0o2770"])

    def test_remove_keeps_the_data_purge_removes_all_but_the_account(self):
        self.install()
        self.box.enable_timer()
        with open(self.box.path(f"{PLAN_DIR}/today.json"), "w") as f:
            f.write("[]")
        before = len(self.box.calls())

        self.remove()
        for kept in (CONFIG, f"{PLAN_DIR}/today.json", WANTS_LINK):
            self.assertTrue(os.path.lexists(self.box.path(kept)), kept)
        # Masked: the enabling left behind starts nothing.
        self.assertEqual(os.readlink(self.box.path(MASK_LINK)), "/dev/null")

        self.box.script("postrm", "purge")
        for gone in ("etc/quellwick", PLAN_DIR, WANTS_LINK, MASK_LINK, TIMER_STATE):
            self.assertFalse(os.path.lexists(self.box.path(gone)), gone)
        self.assertCallsSince(before, [])
        self.assertEqual(self.box.accounts(), ["passwd " + ACCOUNT, "group " + ACCOUNT])

    def test_purge_keeps_the_configuration_directory_with_other_files(self):
        self.install()
        with open(self.box.path("etc/quellwick/notes.txt"), "w") as f:
            f.write("the other tool's\n")
        self.remove()
        self.box.script("postrm", "purge")
        self.assertEqual(os.listdir(self.box.path("etc/quellwick")), ["notes.txt"])

    def test_reinstall_after_remove_brings_the_enabled_timer_back(self):
        self.install()
        self.box.enable_timer()
        self.remove()
        before = len(self.box.calls())
        self.box.unpack()
        self.install()
        self.assertFalse(os.path.lexists(self.box.path(MASK_LINK)))
        self.assertEqual(os.readlink(self.box.path(WANTS_LINK)),
                         "/lib/systemd/system/vertretungsbot.timer")
        self.assertCallsSince(before, [])


if __name__ == "__main__":
    unittest.main()
