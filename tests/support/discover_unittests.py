#!/usr/bin/env python3
"""Writes a CTest include file with one entry per test method of a unittest
module, so each method runs as a test of its own without being listed by hand.

    discover_unittests.py MODULE PREFIX OUTPUT [--env NAME=VALUE]... [--property NAME VALUE]...

Run from the folder the tests import from (tests/). Each entry is named
PREFIX<Class>.<method> and runs `python3 -m unittest -v <test id>` there with
the environment and the other properties given (TIMEOUT, COST, ...)."""
import argparse
import os
import sys
import unittest


def test_ids(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from test_ids(item)
        else:
            yield item.id()


def bracket(text):
    """A CMake bracket argument, which takes the text as it stands."""
    equals = "="
    while "]%s]" % equals in text:
        equals += "="
    return "[%s[%s]%s]" % (equals, text, equals)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("module")
    parser.add_argument("prefix")
    parser.add_argument("output")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--property", nargs=2, action="append", default=[],
                        metavar=("NAME", "VALUE"))
    args = parser.parse_args()

    sys.path.insert(0, os.getcwd())
    suite = unittest.defaultTestLoader.loadTestsFromName(args.module)
    ids = sorted(test_ids(suite))
    if not ids:
        sys.exit("%s holds no test" % args.module)
    lines = []
    for test_id in ids:
        # A module that does not import ends up here as a failed-import test id.
        if not test_id.startswith(args.module + "."):
            sys.exit("%s did not load: %s" % (args.module, test_id))
        name = args.prefix + test_id[len(args.module) + 1:]
        lines.append("add_test(%s %s -m unittest -v %s)" % (
            bracket(name), bracket(sys.executable), bracket(test_id)))
        properties = [("WORKING_DIRECTORY", os.getcwd()), *args.property]
        if args.env:
            properties.append(("ENVIRONMENT", ";".join(args.env)))
        lines.append("set_tests_properties(%s PROPERTIES %s)" % (
            bracket(name), " ".join("%s %s" % (key, bracket(value)) for key, value in properties)))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
