"""The end-to-end methods' discovery: what support/discover_unittests.py writes
for a throw-away module must read back through CTest itself as one entry per
method, with its command and environment whole; a module that does not load
must stop the build rather than leave its tests out.

And the skip rule: every entry of this build that runs unittest carries one,
and under it CTest reports a run that skipped as skipped, never as passed, and
a run with a failure as failed whatever was skipped beside it."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from support.discover_unittests import bracket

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


# One class per way a run can end, each run as one entry, as a module's entry runs them all.
RUNS = '''import os
import sys
import unittest


class PassesTest(unittest.TestCase):
    def test_passes(self):
        pass


@unittest.skipUnless(os.environ.get("QUORREL_NO_SUCH_PROGRAM"), "not built")
class AllSkippedTest(unittest.TestCase):
    def test_one(self):
        pass

    def test_two(self):
        pass


class SkipsBesidePassesTest(unittest.TestCase):
    def test_skips(self):
        self.skipTest("not here")

    def test_passes(self):
        pass


class SkipsBesideFailsTest(unittest.TestCase):
    def test_skips(self):
        self.skipTest("not here")

    def test_fails(self):
        self.fail("a fault")


class SkipsBesideErrsTest(unittest.TestCase):
    def test_skips(self):
        self.skipTest("not here")

    def test_errs(self):
        raise RuntimeError("a fault")


class ShowsAnotherRunsSkipAndFailsTest(unittest.TestCase):
    def test_fails(self):
        sys.stderr.write("Ran 1 test in 0.001s\\n\\nOK (skipped=1)\\n")
        self.fail("a fault")
'''
# CTest's words for each class's run.
ENDED = {"PassesTest": "run", "AllSkippedTest": "notrun", "SkipsBesidePassesTest": "notrun",
         "SkipsBesideFailsTest": "fail", "SkipsBesideErrsTest": "fail",
         "ShowsAnotherRunsSkipAndFailsTest": "fail"}


class SkipRuleTest(unittest.TestCase):
    def build_entries(self):
        """(command, properties) of every entry of this build, by name."""
        build = os.environ.get("QUORREL_TEST_BUILD_DIR")
        self.assertTrue(build, "QUORREL_TEST_BUILD_DIR names the build's tests folder")
        shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True,
                               text=True, check=True)
        return {test["name"]: (test.get("command", []),
                               {p["name"]: p["value"] for p in test.get("properties", [])})
                for test in json.loads(shown.stdout)["tests"]}

    def test_every_unittest_entry_reports_a_skip_as_skipped_and_a_failure_as_failed(self):
        rules = {}
        for name, (command, properties) in self.build_entries().items():
            if command[1:3] == ["-m", "unittest"]:
                rules[name] = tuple(properties.get("SKIP_REGULAR_EXPRESSION", ()))
        # Module, class and discovered method entries alike.
        self.assertIn("web.zip_extract", rules)
        self.assertIn("program.stop_during_start", rules)
        self.assertTrue(any(name.startswith("program.end_to_end.") for name in rules), rules)
        self.assertEqual(len(set(rules.values())), 1, rules)
        rule = next(iter(rules.values()))
        self.assertEqual(len(rule), 1, rules)

        # The rule applied by CTest itself to runs that end each way.
        tmp = pathlib.Path(tempfile.mkdtemp(prefix="quorrel-skip-rule-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(tmp)], check=False)
        (tmp / "pkg").mkdir()
        (tmp / "pkg" / "__init__.py").write_text("")
        (tmp / "pkg" / "runs_test.py").write_text(RUNS)
        (tmp / "build").mkdir()
        lines = []
        for case in ENDED:
            lines.append("add_test(%s %s -m unittest -v pkg.runs_test.%s)" % (
                case, bracket(sys.executable), case))
            lines.append("set_tests_properties(%s PROPERTIES WORKING_DIRECTORY %s "
                         "SKIP_REGULAR_EXPRESSION %s)" % (case, bracket(str(tmp)), bracket(rule[0])))
        (tmp / "build" / "CTestTestfile.cmake").write_text("\n".join(lines) + "\n")
        subprocess.run(["ctest", "--output-junit", "runs.xml"], cwd=tmp / "build",
                       capture_output=True, check=False)
        ended = {case.get("name"): case.get("status")
                 for case in ElementTree.parse(tmp / "build" / "runs.xml").getroot().iter("testcase")}
        self.assertEqual(ended, ENDED)


if __name__ == "__main__":
    unittest.main()
