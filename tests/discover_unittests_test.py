"""The end-to-end methods' discovery: what support/discover_unittests.py writes
for a throw-away module must read back through CTest itself as one entry per
method, with its command and environment whole; a module that does not load
must stop the build rather than leave its tests out."""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent / "support" / "discover_unittests.py"

MODULE = '''import unittest


class FirstTest(unittest.TestCase):
    def test_one(self):
        pass

    def test_two(self):
        pass

    def helper(self):
        pass


class SecondTest(unittest.TestCase):
    def test_one(self):
        pass
'''


class DiscoveryTest(unittest.TestCase):
    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="quorrel-discovery-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.tmp)], check=False)
        (self.tmp / "pkg").mkdir()
        (self.tmp / "pkg" / "__init__.py").write_text("")
        (self.tmp / "build").mkdir()
        (self.tmp / "build" / "CTestTestfile.cmake").write_text("include(entries.cmake)\n")

    def discover(self, source, *extra):
        (self.tmp / "pkg" / "flow_test.py").write_text(source)
        return subprocess.run(
            [sys.executable, str(SCRIPT), "pkg.flow_test", "program.flow.",
             str(self.tmp / "build" / "entries.cmake"), *extra],
            cwd=self.tmp, capture_output=True, text=True, check=False)

    def ctest_entries(self):
        shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=self.tmp / "build",
                               capture_output=True, text=True, check=True)
        entries = {}
        for test in json.loads(shown.stdout)["tests"]:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            entries[test["name"]] = (test["command"], properties)
        return entries

    def test_each_method_is_an_entry_with_its_command_and_environment(self):
        done = self.discover(MODULE, "--env", "QUORREL_DESKTOP_BIN=/a b/quorrel-desktop",
                             "--env", "QUORREL_CLOSE_WINDOW=/x]=]y", "--property", "TIMEOUT", "300")
        self.assertEqual(done.returncode, 0, done.stderr)
        entries = self.ctest_entries()
        self.assertEqual(sorted(entries), ["program.flow.FirstTest.test_one",
                                           "program.flow.FirstTest.test_two",
                                           "program.flow.SecondTest.test_one"])
        command, properties = entries["program.flow.SecondTest.test_one"]
        self.assertEqual(command, [sys.executable, "-m", "unittest", "-v",
                                   "pkg.flow_test.SecondTest.test_one"])
        self.assertEqual(properties["WORKING_DIRECTORY"], str(self.tmp))
        self.assertEqual(properties["ENVIRONMENT"],
                         ["QUORREL_DESKTOP_BIN=/a b/quorrel-desktop", "QUORREL_CLOSE_WINDOW=/x]=]y"])
        self.assertEqual(properties["TIMEOUT"], 300)

    def test_a_method_added_later_gets_its_entry_at_the_next_discovery(self):
        self.assertEqual(self.discover(MODULE).returncode, 0)
        grown = MODULE + "\n    def test_three(self):\n        pass\n"
        self.assertEqual(self.discover(grown).returncode, 0)
        self.assertIn("program.flow.SecondTest.test_three", self.ctest_entries())

    def test_a_module_that_does_not_load_or_holds_no_test_stops_the_build(self):
        for source, expected in [("import no_such_module_here\n", "did not load"),
                                 ("x = (\n", "SyntaxError"),
                                 ("import unittest\n", "holds no test")]:
            with self.subTest(source=source):
                done = self.discover(source)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(expected, done.stderr)


if __name__ == "__main__":
    unittest.main()
