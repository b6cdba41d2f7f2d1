"""ZIP packages uploaded with extraction through curl, against the built program: one table of
fixture -> what Info-ZIP's `unzip -t` makes of it, our reply, and the files on disk afterwards;
and what packages with names in and out of UTF-8 leave, listed and deleted through the API."""
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from support.program_run import PROGRAM
from support.web_ui_run import WebUiRun

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "zip"))
import make_zip_fixtures  # noqa: E402

MIB = 1048576
# fixture: (unzip -t finds it sound, error or None, {file: size} below the target afterwards,
#           files, dirs)
CASES = {
    "stored": (True, None, {"a.txt": 6, "dir/b.txt": 6}, 2, 0),
    "deflated": (True, None, {"run.bin": MIB, "c.txt": 800}, 2, 0),
    "folders": (True, None, {"assets/icons/x.png": 9}, 1, 2),
    "descriptor": (True, None, {"stream/one.txt": 2000, "stream/two.txt": 3}, 2, 0),
    "zip64_end_record": (True, None, {"plain.txt": 35}, 1, 0),
    "macos_debris": (True, None, {"ds_store": 4, "a.txt": 5}, 2, 0),
    "wildcards": (True, None, {"a_b_.txt": 4}, 1, 0),
    "dot_segments": (True, None, {"a/b/c.txt": 4}, 1, 0),
    "entries_512": (True, None, {"many/%03d.txt" % i: len(b"%d\n" % i) for i in range(512)}, 512, 0),
    "dot_dot_evil": (True, "ZIP entry tries to leave the destination folder: ../evil.txt", {}, 0, 0),
    "dot_dot_middle": (True, "ZIP entry tries to leave the destination folder: a/../../b", {}, 0, 0),
    "absolute": (True, "ZIP entry uses an unsafe path: /etc/x", {}, 0, 0),
    "backslash_root": (True, "ZIP entry uses an unsafe path: \\x", {}, 0, 0),
    "drive_letter": (True, "ZIP entry uses an unsafe path: C:x", {}, 0, 0),
    "tab_name": (True, "ZIP entry uses an unsafe path: a\tb", {}, 0, 0),
    "entries_513": (True, "ZIP package contains too many entries for this ESP32.", {}, 0, 0),
    "bomb": (True, "ZIP package expands beyond the safety limit.", {"zero1.bin": 17 * MIB}, 0, 0),
    "wrong_crc": (False, "CRC check failed for /t/wrong_crc/keep.txt.", {"keep.txt": 4}, 0, 0),
    "truncated_deflate": (False, "ZIP deflate stream ended early for /t/truncated_deflate/cut.txt.",
                          {}, 0, 0),
    "encrypted": (False, "Encrypted ZIP entries are not supported.", {}, 0, 0),
    "bzip2_method": (False, "Unsupported ZIP compression method 12 in b.txt.", {}, 0, 0),
    "empty_end_record": (False, "ZIP64 or empty ZIP packages are not supported.", {}, 0, 0),
    "name_cp437": (True, "ZIP entry has an invalid name: \ufffd.txt", {"kept.txt": 5}, 0, 0),
    "name_not_utf8_flagged": (True, "ZIP entry has an invalid name: \ufffd\ufffd.txt",
                              {"kept.txt": 5}, 0, 0),
    "name_not_utf8_folder": (True, "ZIP entry has an invalid name: sub\ufffd/x.txt", {"kept.txt": 5}, 0, 0),
    "name_utf8": (True, None, {"\u00c4.txt": 7, "\u00c4/\u00e9.txt": 2}, 2, 0),
}
# Packages with names that are not UTF-8, and the same letter in UTF-8: what the list then
# holds below the folder, each entry with its path.
LISTED = {
    "name_cp437": {"kept.txt": "kept.txt"},
    "name_not_utf8_flagged": {"kept.txt": "kept.txt"},
    "name_not_utf8_folder": {"kept.txt": "kept.txt"},
    "name_utf8": {"\u00c4": "\u00c4", "\u00c4.txt": "\u00c4.txt", "\u00c4/\u00e9.txt": "\u00e9.txt"},
}


def files_below(top):
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            full = os.path.join(folder, name)
            found[os.path.relpath(full, top)] = os.path.getsize(full)
    return found


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class ZipExtractTest(WebUiRun):
    def test_each_package_against_a_standard_tool_and_the_disk(self):
        packages = tempfile.mkdtemp(prefix="quorrel-zips-")
        self.addCleanup(subprocess.run, ["rm", "-rf", packages])
        # An existing file the failing entry would replace stays as it was.
        os.makedirs(self.path("sdcard/t/wrong_crc"))
        with open(self.path("sdcard/t/wrong_crc/keep.txt"), "wb") as f:
            f.write(b"old\n")
        for name, (sound, error, on_disk, files, dirs) in CASES.items():
            with self.subTest(fixture=name):
                package = os.path.join(packages, name + ".zip")
                with open(package, "wb") as f:
                    f.write(make_zip_fixtures.build(name))
                tested = subprocess.run(["unzip", "-t", "-qq", "-P", "x", package],
                                        capture_output=True)
                self.assertEqual(tested.returncode == 0, sound, tested.stdout)
                code, _, body = self.curl("/api/files/upload?dir=/t/%s&extract=1" % name,
                                          "-H", "Expect:", "-F", "file=@%s" % package)
                reply = json.loads(body)
                if error is None:
                    self.assertEqual(code, 200, body)
                    self.assertEqual(reply, {"ok": True, "extracted": True, "name": name + ".zip",
                                             "dir": "/t/" + name, "files": files, "dirs": dirs,
                                             "bytes": sum(on_disk.values())})
                else:
                    self.assertEqual(code, 500, body)
                    self.assertEqual(reply, {"ok": False, "error": error})
                self.assertEqual(files_below(self.path("sdcard/t/" + name)), on_disk)
        self.assertEqual(self.file_bytes("sdcard/t/wrong_crc/keep.txt"), b"old\n")
        self.assertEqual(sorted(os.listdir(self.path("sdcard"))), ["config.json", "t"])
        # A package that left nothing leaves no folder either.
        self.assertEqual(sorted(os.listdir(self.path("sdcard/t"))),
                         sorted(name for name, case in CASES.items() if case[2]))
        for outside in ("evil.txt", "sdcard/evil.txt", "sdcard/t/evil.txt", "b", "sdcard/b"):
            self.assertFalse(os.path.exists(self.path(outside)), outside)

    def list_strictly(self, folder):
        """The list of a folder, read as strict JSON from strict UTF-8."""
        code, _, body = self.curl("/api/files/list?p=" + urllib.parse.quote(folder))
        self.assertEqual(code, 200, body)
        return json.loads(body.decode("utf-8"), strict=True)

    def test_what_a_package_leaves_is_listed_and_deleted_whole(self):
        packages = tempfile.mkdtemp(prefix="quorrel-zips-")
        self.addCleanup(subprocess.run, ["rm", "-rf", packages])
        for name, listed in LISTED.items():
            with self.subTest(fixture=name):
                package = os.path.join(packages, name + ".zip")
                with open(package, "wb") as f:
                    f.write(make_zip_fixtures.build(name))
                folder = "/n/" + name
                self.curl("/api/files/upload?dir=%s&extract=1" % folder, "-H", "Expect:",
                          "-F", "file=@%s" % package)
                # Every entry is listed under its own name, and each can be acted on.
                found = {}
                pending = [folder]
                while pending:
                    reply = self.list_strictly(pending.pop())
                    for item in reply["items"]:
                        self.assertNotIn("actionable", item, item)
                        found[item["path"][len(folder) + 1:]] = item["name"]
                        if item["dir"]:
                            pending.append(item["path"])
                self.assertEqual(found, listed)
                code, _, body = self.curl("/api/files/delete", "--data-urlencode", "p=" + folder)
                self.assertEqual((code, json.loads(body)), (200, {"ok": True}), body)
                self.assertFalse(os.path.exists(self.path("sdcard" + folder)))


if __name__ == "__main__":
    unittest.main()
