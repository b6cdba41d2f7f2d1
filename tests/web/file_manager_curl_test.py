"""The file manager's endpoints through curl against the built program: the error table,
downloads of awkward names, a large upload, and that nothing reaches outside "sdcard"."""
import hashlib
import json
import os
import unittest
import urllib.parse

from platform.process_test import PROGRAM
from web.web_ui_curl_test import _WebUiRun


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class FileManagerCurlTest(_WebUiRun):
    def api(self, path, *args):
        code, headers, body = self.curl(path, *args)
        return code, headers, body

    def put(self, relative, data):
        full = self.path("sdcard" + relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def test_every_failure_has_its_status_and_message(self):
        self.put("/notes.txt", b"x" * 65537)
        os.mkdir(self.path("sdcard/folder"))
        cases = [
            (["/api/files/list?p=/notes.txt"], 404, {"ok": False, "error": "Folder not found."}),
            (["/api/files/list?p=/a/%2e%2e/%2e%2e"], 400, {"ok": False, "error": "Invalid path."}),
            (["/api/files/read?p=/notes.txt"], 413,
             "File is too large for browser editing on the ESP32. Download it instead."),
            (["/api/files/read?p=/folder"], 404, "File not found"),
            (["/api/files/download?p=/"], 400, "Invalid path"),
            (["/api/files/save?p=/", "-d", "content=x"], 400,
             {"ok": False, "error": "Invalid path."}),
            (["/api/files/save?p=/n.txt", "-d", "other=x"], 400,
             {"ok": False, "error": "Missing file content."}),
            (["/api/files/save?p=/folder", "-d", "content=x"], 500,
             {"ok": False, "error": "Could not open temporary file for writing."}),
            (["/api/files/delete", "-d", "p=/config.json"], 403,
             {"ok": False, "error": "This protected system file cannot be deleted from the file manager."}),
            (["/api/files/delete", "-d", "p=/"], 400, {"ok": False, "error": "Invalid path."}),
            (["/api/files/mkdir", "-d", "dir=/", "-d", "name=.."], 200, {"ok": True}),
            (["/api/files/mkdir", "-d", "dir=/notes.txt", "-d", "name=x"], 500,
             {"ok": False, "error": "Could not create folder."}),
            (["/api/files/rename", "-d", "p=/folder", "-d", "name=notes.txt"], 409,
             {"ok": False, "error": "A file or folder with that name already exists."}),
            (["/api/files/rename", "-d", "p=/missing", "-d", "name=m"], 500,
             {"ok": False, "error": "Rename failed."}),
            (["/api/files/rename", "-d", "p=/folder", "-d", "name= "], 400,
             {"ok": False, "error": "Invalid rename request."}),
        ]
        for args, status, expected in cases:
            with self.subTest(args=args):
                code, headers, body = self.api(args[0], *args[1:])
                self.assertEqual(code, status, body)
                if isinstance(expected, dict):
                    self.assertEqual(headers["content-type"], "application/json")
                    self.assertEqual(json.loads(body), expected)
                else:
                    self.assertEqual(headers["content-type"], "text/plain")
                    self.assertEqual(body.decode(), expected)
        # ".." as a folder name became "_" and stayed inside.
        self.assertTrue(os.path.isdir(self.path("sdcard/_")))

    def test_paths_never_leave_the_storage(self):
        with open(self.path("secret.txt"), "wb") as f:
            f.write(b"outside")
        for p in ["/../secret.txt", "..\\secret.txt", "/%2e%2e/secret.txt", "/./../secret.txt",
                  "/x/../../secret.txt", "C:/secret.txt", "/" * 10000 + "../secret.txt"]:
            with self.subTest(p=p[:40]):
                for route in ("/api/files/read", "/api/files/download"):
                    code, _, body = self.api(route + "?p=" + urllib.parse.quote(p, safe="/%"))
                    self.assertIn(code, (400, 404), body)
                    self.assertNotIn(b"outside", body)
                code, _, _ = self.api("/api/files/delete", "--data-urlencode", "p=" + p)
                self.assertIn(code, (200, 400, 500))
                code, _, _ = self.api("/api/files/save?p=" + urllib.parse.quote(p, safe="/%"),
                                      "-d", "content=pwned")
        self.assertEqual(open(self.path("secret.txt"), "rb").read(), b"outside")
        # A name of 300 bytes is refused by the host, and nothing half-made stays.
        code, _, body = self.api("/api/files/save?p=/" + "n" * 300, "-d", "content=x")
        self.assertEqual(code, 500, body)
        self.assertFalse(any(n.startswith(".") for n in os.listdir(self.path("sdcard"))))

    def test_downloads_of_awkward_names_and_a_large_upload(self):
        for name in ['we"ird.txt', "semi;colon=1.txt", "caf\u00e9 \u00fcber.txt", "tab\tname.txt"]:
            with self.subTest(name=name):
                self.put("/" + name, name.encode("utf-8"))
                code, headers, body = self.api("/api/files/download?p=" +
                                               urllib.parse.quote("/" + name))
                self.assertEqual(code, 200)
                self.assertEqual(body, name.encode("utf-8"))
                disposition = headers["content-disposition"]
                plain = disposition.split('filename="', 1)[1].split('"', 1)[0]
                self.assertNotIn("\t", plain)
                self.assertEqual(urllib.parse.unquote(disposition.split("filename*=UTF-8''", 1)[1]),
                                 name)
        big = os.urandom(50 * 1024 * 1024)
        with open(self.path("big.bin"), "wb") as f:
            f.write(big)
        code, _, body = self.api("/api/files/upload?dir=/up", "-H", "Expect:", "-F",
                                 "file=@%s;filename=big.bin" % self.path("big.bin"))
        self.assertEqual(code, 200, body)
        self.assertEqual(json.loads(body), {"ok": True, "path": "/up/big.bin", "bytes": len(big)})
        with open(self.path("sdcard/up/big.bin"), "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(big).digest())
        code, _, body = self.api("/api/files/download?p=/up/big.bin")
        self.assertEqual(hashlib.sha256(body).digest(), hashlib.sha256(big).digest())


if __name__ == "__main__":
    unittest.main()
