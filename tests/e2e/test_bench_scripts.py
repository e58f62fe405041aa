"""Keeps bench/run-vs-curl working: a short run over both transports writes
every figure, the heavy day and the largest plan go in parts, a run that did
not post fails the benchmark, and a missing curl is named. Keeps
bench/import-large working the same way: every format's import and the run
it feeds. No budget is checked here: timings belong to the machine."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import harness

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(ROOT, "bench", "run-vs-curl")
IMPORT_SCRIPT = os.path.join(ROOT, "bench", "import-large")
ARGUMENT_LIMIT = 131071

CURL_KEYS = ("tool_median_ms", "curl_sum_median_ms", "ratio_median", "ratio_p10", "ratio_p90",
             "tool_peak_rss_kib", "curl_peak_rss_kib", "tool_cpu_median_ms",
             "curl_sum_cpu_median_ms", "send_body_bytes")
PARTS_KEYS = ("parts", "parts_content_bytes", "sent_body_bytes")
HEAVY_KEYS = ("heavy_median_ms", "one_message_median_ms", "ratio_median", "ratio_p10",
              "ratio_p90", "heavy_peak_rss_kib", "one_message_peak_rss_kib",
              "heavy_cpu_median_ms", "one_message_cpu_median_ms", "event_limit_content_bytes",
              "one_message_send_body_bytes") + PARTS_KEYS
LARGEST_KEYS = ("largest_median_ms", "all_clear_median_ms", "ratio_median", "ratio_p10",
                "ratio_p90", "largest_peak_rss_kib", "all_clear_peak_rss_kib",
                "largest_cpu_median_ms", "all_clear_cpu_median_ms",
                "formatted_body_bytes") + PARTS_KEYS


class BenchScriptTest(unittest.TestCase):
    def setUp(self):
        harness.require_binary(self)
        self.dir = tempfile.TemporaryDirectory(prefix="vb-bench-test-")
        self.addCleanup(self.dir.cleanup)

    def bench(self, *args, binary=None, env=None):
        return subprocess.run([sys.executable, SCRIPT, "--binary", binary or harness.BINARY, *args],
                              capture_output=True, text=True, timeout=600,
                              env=env if env is not None else dict(os.environ))

    def assertPositive(self, figures: dict, keys, where: str):
        for key in keys:
            value = figures.get(key)
            self.assertIsInstance(value, (int, float), f"{where}: {key}")
            self.assertGreater(value, 0, f"{where}: {key}")

    def test_short_run_writes_every_figure(self):
        path = os.path.join(self.dir.name, "figures.json")
        proc = self.bench("--rounds", "2", "--memory-runs", "1", "--json", path)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(path) as f:
            figures = json.load(f)
        for transport in ("plain", "tls"):
            curl = figures["run_vs_curl"][transport]
            self.assertEqual(curl["rounds"], 2)
            self.assertPositive(curl, CURL_KEYS, f"run_vs_curl.{transport}")
            self.assertPositive(curl["curl_step_median_ms"], ("login", "send", "logout"),
                                f"run_vs_curl.{transport}.curl_step_median_ms")
            self.assertLessEqual(curl["ratio_p10"], curl["ratio_median"])
            self.assertLessEqual(curl["ratio_median"], curl["ratio_p90"])
            heavy = figures["heavy_day"][transport]
            self.assertEqual(heavy["rounds"], 2)
            self.assertPositive(heavy, HEAVY_KEYS, f"heavy_day.{transport}")
            # Twice what one event holds, so posted in parts without the whole.
            self.assertGreaterEqual(heavy["parts_content_bytes"],
                                    2 * heavy["event_limit_content_bytes"])
            largest = figures["largest_plan"][transport]
            self.assertEqual(largest["rounds"], 2)
            self.assertPositive(largest, LARGEST_KEYS, f"largest_plan.{transport}")
            for where, r in (("heavy_day", heavy), ("largest_plan", largest)):
                self.assertGreaterEqual(r["parts"], 2, where)
                self.assertEqual(len(r["part_body_bytes"]), r["parts"], where)
                self.assertEqual(r["sent_body_bytes"], sum(r["part_body_bytes"]), where)
        self.assertPositive(figures["startup"]["tool"], ("median_ms", "peak_rss_kib"), "startup")
        # Each argument as long as Linux passes, short of it by less than an entry.
        for count, size in zip(figures["largest_plan"]["entries"],
                               figures["largest_plan"]["argument_bytes"]):
            self.assertGreater(count, 300)
            self.assertLessEqual(size, ARGUMENT_LIMIT)
            self.assertGreater(size, ARGUMENT_LIMIT - 200)
        self.assertIn("ratio tool/curl median", proc.stdout)
        self.assertIn("ratio heavy/one-message median", proc.stdout)
        self.assertIn("ratio largest/all-clear median", proc.stdout)

    def test_a_run_that_posts_nothing_fails_the_benchmark(self):
        proc = self.bench("--rounds", "1", "--memory-runs", "1", "--transport", "plain",
                          "--part", "curl", binary="/bin/true")
        self.assertEqual(proc.returncode, 1, proc.stdout + proc.stderr)
        self.assertIn("run-vs-curl: vertretungsbot logged []", proc.stderr)

    def test_missing_curl_names_the_package(self):
        env = dict(os.environ, PATH=self.dir.name)
        proc = self.bench("--rounds", "1", env=env)
        self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
        self.assertEqual(proc.stderr,
                         "run-vs-curl: the curl command is missing: "
                         "install the Debian package curl\n")


class RunUpdatesTest(unittest.TestCase):
    """Keeps bench/run-updates working: a short run writes every figure."""

    def test_short_run_writes_every_figure(self):
        harness.require_binary(self)
        scratch = tempfile.TemporaryDirectory(prefix="vb-bench-test-")
        self.addCleanup(scratch.cleanup)
        path = os.path.join(scratch.name, "figures.json")
        proc = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "run-updates"),
                               "--binary", harness.BINARY, "--rounds", "2", "--memory-runs", "1",
                               "--json", path], capture_output=True, text=True, timeout=600)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(path) as f:
            runs = json.load(f)["runs"]
        self.assertEqual(runs["rounds"], 2)
        for kind, requests in (("always", 3), ("unchanged", 3), ("changed", 4)):
            self.assertEqual(runs[kind]["requests"], requests, kind)
            for key in ("median_ms", "cpu_median_ms", "peak_rss_kib"):
                self.assertGreater(runs[kind][key], 0, f"{kind}.{key}")
        self.assertGreater(runs["unchanged"]["ratio_median"], 0)


class RunRoomsTest(unittest.TestCase):
    """Keeps bench/run-rooms working: a short run writes every figure."""

    def test_short_run_writes_every_figure(self):
        harness.require_binary(self)
        scratch = tempfile.TemporaryDirectory(prefix="vb-bench-test-")
        self.addCleanup(scratch.cleanup)
        path = os.path.join(scratch.name, "figures.json")
        proc = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "run-rooms"),
                               "--binary", harness.BINARY, "--rounds", "2", "--memory-runs", "1",
                               "--json", path], capture_output=True, text=True, timeout=600)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(path) as f:
            figures = json.load(f)
        runs = figures["runs"]
        self.assertEqual((runs["rounds"], figures["plan"]["class_rooms"]), (2, 40))
        for kind, requests in (("one-room", 3), ("rooms", 43)):
            self.assertEqual(runs[kind]["requests"], requests, kind)
            for key in ("median_ms", "cpu_median_ms", "peak_rss_kib"):
                self.assertGreater(runs[kind][key], 0, f"{kind}.{key}")
        self.assertGreater(runs["rooms"]["ratio_median"], 0)
        self.assertGreater(runs["rooms"]["cpu_ratio_median"], 0)


class ImportBenchScriptTest(unittest.TestCase):
    def setUp(self):
        harness.require_binary(self)
        build = os.path.dirname(harness.BINARY)
        self.importer = os.path.join(build, "vertretungsbot-import")
        self.writer = os.path.join(build, "vertretungsbot_import_bench")
        self.dir = tempfile.TemporaryDirectory(prefix="vb-bench-test-")
        self.addCleanup(self.dir.cleanup)

    def bench(self, *args, importer=None):
        return subprocess.run([sys.executable, IMPORT_SCRIPT, "--binary", harness.BINARY,
                               "--importer", importer or self.importer, "--bench", self.writer,
                               *args], capture_output=True, text=True, timeout=600)

    def test_short_run_writes_every_figure(self):
        path = os.path.join(self.dir.name, "figures.json")
        proc = self.bench("--rounds", "2", "--memory-runs", "1", "--json", path)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        with open(path) as f:
            figures = json.load(f)
        # The large export: 40 monitor pages, 10,000 GPU014 rows, 1 MB of XML.
        for fmt, files, least_bytes in (("untis-html", 40, 400_000),
                                        ("untis-gpu014", 1, 1_000_000),
                                        ("indiware-mobil", 1, 1_000_000)):
            r = figures[fmt]
            self.assertEqual(r["files"], files, fmt)
            self.assertGreaterEqual(r["bytes"], least_bytes, fmt)
            self.assertGreater(sum(r["entries"]), 100, fmt)
            self.assertGreaterEqual(r["parts"], 1, fmt)
            for side in ("import", "run"):
                for key in ("ms", "cpu_ms", "rss_mib"):
                    self.assertGreater(r[side][key], 0, f"{fmt}.{side}.{key}")
            self.assertLessEqual(r["ratio_p10"], r["ratio"], fmt)
            self.assertLessEqual(r["ratio"], r["ratio_p90"], fmt)
            self.assertIn(f"{fmt}: {files} files", proc.stdout)

    def test_an_import_that_writes_nothing_fails_the_benchmark(self):
        proc = self.bench("--rounds", "1", "--memory-runs", "1", "--format", "untis-gpu014",
                          importer="/bin/true")
        self.assertEqual(proc.returncode, 1, proc.stdout + proc.stderr)
        self.assertIn("import-large: ", proc.stderr)


if __name__ == "__main__":
    unittest.main()
