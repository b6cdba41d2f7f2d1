#!/usr/bin/env python3
"""How much room each CTest entry left under its TIMEOUT in a run.

    bench/ctest_room.py [build folder] [rows] [console log]

Reads the entries' times from the build folder's last CTest log
(Testing/Temporary/LastTest.log), or from a saved console output of ctest when
one is named, and their TIMEOUTs from ctest --show-only=json-v1 (which writes
a LastTest.log of its own, so the log is read first). Prints the entries that
took the largest share of their TIMEOUT, with the count of entries over half
of it. Default: build-tests, 15 rows."""
import json
import re
import subprocess
import sys


def plain(name):
    """A parameterised GoogleTest entry's name without the value CTest shows beside it."""
    return re.sub(r"\s+# GetParam\(\) = .*$", "", name.strip())


def times_from_last_test_log(path):
    times, name = {}, None
    with open(path, errors="replace") as log:
        for line in log:
            m = re.match(r"^\d+/\d+ Test: (.+)$", line)
            if m:
                name = plain(m.group(1))
                continue
            m = re.match(r"^Test time = +([0-9.]+) sec", line)
            if m and name is not None:
                times[name] = float(m.group(1))
                name = None
    return times


def times_from_console(path):
    times = {}
    with open(path, errors="replace") as log:
        for line in log:
            m = re.match(r"^ *\d+/\d+ Test +#\d+: (\S+).*? +([0-9.]+) sec$", line.rstrip())
            if m:
                times[plain(m.group(1))] = float(m.group(2))
    return times


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-tests"
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    source = sys.argv[3] if len(sys.argv) > 3 else build + "/Testing/Temporary/LastTest.log"
    times = times_from_console(source) if len(sys.argv) > 3 else times_from_last_test_log(source)
    if not times:
        sys.exit("no entry times in " + source)
    listing = json.loads(subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                                        capture_output=True, check=True, text=True).stdout)
    timeouts = {}
    for test in listing["tests"]:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        timeouts[plain(test["name"])] = float(props.get("TIMEOUT", 0)) or None
    shares = sorted(((t / timeouts[n] if timeouts.get(n) else float("inf"), t, n) for n, t in times.items()),
                    reverse=True)
    print("%d entries timed; %d over half their TIMEOUT; longest %.0f s" %
          (len(times), sum(1 for s, _, _ in shares if s > 0.5), max(times.values())))
    for share, seconds, n in shares[:rows]:
        limit = timeouts.get(n)
        print("%6.0f s  %s  %s" % (seconds, "%5.0f %% of %4.0f s" % (100 * share, limit) if limit else "no TIMEOUT",
                                   n))


if __name__ == "__main__":
    main()
