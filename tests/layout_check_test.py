"""The layout check itself: a throw-away tree with one fault at a time must be
refused, and the same tree without it passes."""
import pathlib
import tempfile
import unittest

import layout_check


def make_tree(root: pathlib.Path, files: dict) -> None:
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


# A small house in order: every include runs downward.
CLEAN = {
    "platform/Arduino.h": "#pragma once\n",
    "platform/storage_fs.h": "#pragma once\n#include \"arduino_string.h\"\n",
    "platform/arduino_string.h": "#pragma once\n",
    "sketch/state/globals.h": "#pragma once\n#include <Arduino.h>\n#include \"heard_model.h\"\n",
    "sketch/state/heard_model.h": "#pragma once\n#include <Arduino.h>\n",
    "sketch/state/heard_model.cpp": "#include \"heard_model.h\"\n",
    "sketch/sources/poll.cpp": "#include \"sources/poll.h\"\n#include \"state/globals.h\"\n",
    "sketch/sources/poll.h": "#pragma once\n",
    "sketch/sources/watch/aprs_source.h": "#pragma once\n#include \"state/globals.h\"\n",
    "sketch/ui/live_page.cpp": "#include \"sources/poll.h\"\n#include \"ui/watch/aprs_page.h\"\n",
    "sketch/ui/watch/aprs_page.h": "#pragma once\n#include \"sources/watch/aprs_source.h\"\n",
    "sketch/web/page.cpp": "#include \"state/globals.h\"\n#include <storage_fs.h>\n",
    "sketch/app/setup_loop.cpp": "#include \"ui/watch/aprs_page.h\"\n#include \"web/page.h\"\n",
    "sketch/web/page.h": "#pragma once\n",
}


class LayoutCheckTest(unittest.TestCase):
    def complaints(self, extra: dict) -> list:
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            make_tree(root, {**CLEAN, **extra})
            return layout_check.check(root)

    def test_a_house_in_order_passes(self):
        self.assertEqual(self.complaints({}), [])

    def test_upward_and_sideways_includes_are_refused(self):
        cases = [
            ("sketch/state/heard_model.cpp", "#include \"ui/live_page.h\"\n", "state/ may not include ui/"),
            ("sketch/state/heard_model.cpp", "#include \"sources/poll.h\"\n", "state/ may not include sources/"),
            ("sketch/sources/poll.cpp", "#include \"ui/watch/aprs_page.h\"\n", "sources/ may not include ui/"),
            ("sketch/ui/live_page.cpp", "#include \"web/page.h\"\n", "ui/ may not include web/"),
            ("sketch/web/page.cpp", "#include \"ui/watch/aprs_page.h\"\n", "web/ may not include ui/"),
            ("sketch/web/page.cpp", "#include \"app/main_cycle.h\"\n", "web/ may not include app/"),
            ("platform/storage_fs.h", "#include \"state/globals.h\"\n", "platform/ may not include state/"),
        ]
        for rel, line, expected in cases:
            with self.subTest(rel=rel, line=line):
                extra = {rel: CLEAN.get(rel, "") + line}
                if "app/main_cycle.h" in line:
                    extra["sketch/app/main_cycle.h"] = "#pragma once\n"
                if "ui/live_page.h" in line:
                    extra["sketch/ui/live_page.h"] = "#pragma once\n"
                found = self.complaints(extra)
                self.assertTrue(any(expected in c for c in found), found)

    def test_a_circle_of_units_is_refused_even_inside_one_layer(self):
        # heard_model.cpp -> globals.h -> heard_model.h: the two units include each other.
        found = self.complaints({"sketch/state/heard_model.cpp":
                                 "#include \"heard_model.h\"\n#include \"globals.h\"\n"})
        self.assertIn("circle of units: sketch/state/globals <-> sketch/state/heard_model", found)
        # Three platform units in a ring.
        found = self.complaints({
            "platform/a.h": "#pragma once\n#include \"b.h\"\n",
            "platform/b.cpp": "#include \"c.h\"\n",
            "platform/c.cpp": "#include \"a.h\"\n",
            "platform/b.h": "#pragma once\n",
            "platform/c.h": "#pragma once\n",
        })
        self.assertIn("circle of units: platform/a <-> platform/b <-> platform/c", found)

    def test_files_outside_the_layers_and_host_headers_are_refused(self):
        found = self.complaints({"sketch/watch/aprs_source.h": "#pragma once\n"})
        self.assertTrue(any("sketch/watch/aprs_source.h: outside every layer" in c for c in found), found)
        for header in ("<SDL.h>", "<curl/curl.h>", "<unistd.h>", "\"host_files.h\"", "<zlib.h>"):
            with self.subTest(header=header):
                found = self.complaints({"sketch/ui/live_page.cpp": f"#include {header}\n"})
                self.assertTrue(any("host or platform-private header" in c for c in found), found)

    def test_python_tests_share_helpers_only_through_support(self):
        helpers = {"tests/support/__init__.py": "", "tests/support/program_run.py": "PROGRAM = ''\n",
                   "tests/web/__init__.py": "", "tests/web/pages_test.py": "HELPER = 1\n"}
        self.assertEqual(self.complaints({
            **helpers, "tests/web/forms_test.py": "from support.program_run import PROGRAM\n"}), [])
        cases = [
            ("from web.pages_test import HELPER\n", "imports the test module web.pages_test"),
            ("import web.pages_test\n", "imports the test module web.pages_test"),
            ("from web import pages_test\n", "imports the test module web.pages_test"),
            ("def f():\n    from web.pages_test import HELPER\n",
             "tests/web/forms_test.py:2: imports the test module web.pages_test"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                found = self.complaints({**helpers, "tests/web/forms_test.py": text})
                self.assertTrue(any(expected in c for c in found), found)

    def test_a_tests_package_named_like_a_python_module_is_refused(self):
        for extra, expected in [
            ({"tests/platform/__init__.py": ""}, "tests/platform: hides Python's own module platform"),
            ({"tests/uuid.py": ""}, "tests/uuid.py: hides Python's own module uuid"),
        ]:
            with self.subTest(extra=extra):
                self.assertIn(expected, self.complaints(extra))
        # A folder of C++ tests without __init__.py hides nothing.
        self.assertEqual(self.complaints({"tests/platform/web_server_test.cpp": ""}), [])


if __name__ == "__main__":
    unittest.main()
