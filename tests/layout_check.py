#!/usr/bin/env python3
"""Fails when a sketch file includes a host header (SDL, libcurl, POSIX, X11) or a
platform-private header: the sketch reaches the host through the platform only."""
import pathlib
import re
import sys

FORBIDDEN = re.compile(
    r'#\s*include\s*[<"]\s*('
    r'SDL|curl/|X11/|sys/|netinet/|arpa/|unistd\.h|fcntl\.h|dirent\.h|poll\.h|signal\.h|'
    r'pthread\.h|netdb\.h|jpeglib\.h|zlib\.h|desktop_window\.h|desktop_process\.h|'
    r'desktop_touch_input\.h|headless_window\.h|host_files\.h'
    r')')


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    bad = []
    for path in sorted((root / "sketch").rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc"}:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if FORBIDDEN.search(line):
                bad.append(f"{path.relative_to(root)}:{number}: {line.strip()}")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
