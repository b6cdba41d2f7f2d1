#!/usr/bin/env python3
"""Keeps the house in order. Fails when
- a sketch file includes a host header (SDL, libcurl, POSIX, X11) or a
  platform-private header: the sketch reaches the host through the platform only;
- an include runs against the layers (the table below): each layer includes only
  itself and the layers it names;
- a file of platform/ or sketch/ sits outside every layer;
- units (a .cpp with its .h) include each other in a circle;
- a Python module of tests/ imports a test module (*_test.py): shared helpers
  live in tests/support/;
- a package or module at the top of tests/ (where the tests import from) hides
  one of Python's own modules of the same name.

Usage: layout_check.py ROOT"""
import ast
import pathlib
import re
import sys

FORBIDDEN = re.compile(
    r'#\s*include\s*[<"]\s*('
    r'SDL|curl/|X11/|sys/|netinet/|arpa/|unistd\.h|fcntl\.h|dirent\.h|poll\.h|signal\.h|'
    r'pthread\.h|netdb\.h|jpeglib\.h|zlib\.h|desktop_window\.h|desktop_process\.h|'
    r'desktop_touch_input\.h|headless_window\.h|host_files\.h|host_paths\.h'
    r')')

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# Which layer may include which. A layer always includes itself; app/ is
# included by nobody (the platform's executable calls it through sketch_hooks.h).
ALLOWED = {
    "platform": {"platform"},
    "state": {"platform", "state"},
    "sources": {"platform", "state", "sources"},
    "ui": {"platform", "state", "sources", "ui"},
    "web": {"platform", "state", "sources", "web"},
    "app": {"platform", "state", "sources", "ui", "web", "app"},
}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def layer_of(rel: pathlib.PurePosixPath):
    parts = rel.parts
    if parts[0] == "platform":
        return "platform"
    if parts[0] == "sketch" and len(parts) > 2 and parts[1] in ALLOWED:
        return parts[1]
    return None


def resolve(root: pathlib.Path, source: pathlib.Path, quote: str, name: str):
    """The project file an include names, or None for a system header."""
    candidates = []
    if quote == '"':
        candidates.append(source.parent / name)
    candidates += [root / "sketch" / name, root / "platform" / name]
    for candidate in candidates:
        if candidate.is_file():
            return candidate.resolve()
    return None


def unit_of(rel: pathlib.PurePosixPath) -> str:
    return str(rel.with_suffix(""))


def circles(edges):
    """Strongly connected sets of more than one unit (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                if len(members) > 1:
                    found.append(sorted(members))
    return found


def python_test_complaints(root: pathlib.Path):
    tests = root / "tests"
    bad = []
    for path in sorted(tests.iterdir()) if tests.is_dir() else []:
        name = path.stem if path.suffix == ".py" else path.name
        is_module = path.suffix == ".py" or (path / "__init__.py").exists()
        if is_module and name in sys.stdlib_module_names:
            bad.append(f"tests/{path.name}: hides Python's own module {name}")
    for path in sorted(tests.rglob("*.py")) if tests.is_dir() else []:
        if "node_modules" in path.parts:
            continue
        rel = path.relative_to(root).as_posix()
        try:
            tree = ast.parse(path.read_text(errors="replace"))
        except SyntaxError as error:
            bad.append(f"{rel}:{error.lineno}: does not parse")
            continue
        for node in ast.walk(tree):
            if isinstance(node, ast.Import):
                names = [alias.name for alias in node.names]
            elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
                names = [node.module] + [f"{node.module}.{alias.name}" for alias in node.names]
            else:
                continue
            for name in names:
                if name.endswith("_test") and (tests / (name.replace(".", "/") + ".py")).exists():
                    bad.append(f"{rel}:{node.lineno}: imports the test module {name}; "
                               "shared helpers live in tests/support/")
    return bad


def check(root: pathlib.Path):
    """Returns the list of complaints, one line each."""
    root = root.resolve()
    bad = python_test_complaints(root)
    edges = {}
    files = []
    for top in ("platform", "sketch"):
        files += [p for p in sorted((root / top).rglob("*")) if p.suffix in SOURCE_SUFFIXES]
    for path in files:
        rel = pathlib.PurePosixPath(path.relative_to(root).as_posix())
        layer = layer_of(rel)
        if layer is None:
            bad.append(f"{rel}: outside every layer ({', '.join(sorted(ALLOWED))})")
            continue
        unit = unit_of(rel)
        edges.setdefault(unit, set())
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            if layer != "platform" and FORBIDDEN.search(line):
                bad.append(f"{rel}:{number}: host or platform-private header: {line.strip()}")
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(root, path, match.group(1), match.group(2))
            if target is None:
                continue
            target_rel = pathlib.PurePosixPath(target.relative_to(root).as_posix())
            target_layer = layer_of(target_rel)
            if target_layer is not None and target_layer not in ALLOWED[layer]:
                bad.append(f"{rel}:{number}: {layer}/ may not include {target_layer}/: "
                           f"{line.strip()}")
            target_unit = unit_of(target_rel)
            if target_unit != unit:
                edges[unit].add(target_unit)
    for members in circles(edges):
        bad.append("circle of units: " + " <-> ".join(members))
    return bad


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    bad = check(pathlib.Path(sys.argv[1]))
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
