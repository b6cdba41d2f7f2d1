"""The file manager's endpoints through curl against the built program: the error table,
hostile paths and names on every endpoint, the protected files, downloads of awkward names,
a large upload, and that nothing reaches outside "sdcard"."""
import hashlib
import io
import json
import os
import unittest
import urllib.parse
import zipfile

from support import raw_http
from support.program_run import PROGRAM
from support.web_ui_run import WebUiRun, small_file_limit

CONTROL_ERROR = "Paths and names cannot hold control characters."
UNSAFE_NAMES_ERROR = "File and folder names cannot hold \\ : * ? \" < > | or two dots in a row."
RENAME_PROTECTED_ERROR = "This protected system file cannot be renamed from the file manager."
IMPORT_NAME_ERROR = "This protected system file cannot be created or replaced from the file manager."
NOT_UTF8_ERROR = "File and folder names must be UTF-8 text."
NO_FILE = {"ok": False, "error": "No file was uploaded."}
BOUNDARY = b"RawFormBoundary"


def strict_json(body):
    """The body as JSON, read as strictly as a browser does: UTF-8 and nothing else."""
    return json.loads(body.decode("utf-8", errors="strict"))


def package(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in entries.items():
            archive.writestr(name, content)
    return data.getvalue()

# Each endpoint with the argument under test in place of {v} (sent percent-encoded as
# written), and what it answers (with 400) when that argument is refused as a path or name.
ENDPOINTS = {
    "list": (["/api/files/list?p={v}"], {"ok": False, "error": "Invalid path."}),
    "download": (["/api/files/download?p={v}"], "Invalid path"),
    "read": (["/api/files/read?p={v}"], "Invalid path"),
    "save": (["/api/files/save", "-d", "p={v}", "-d", "content=pwned"],
             {"ok": False, "error": "Invalid path."}),
    "delete": (["/api/files/delete", "-d", "p={v}"], {"ok": False, "error": "Invalid path."}),
    "mkdir dir": (["/api/files/mkdir", "-d", "dir={v}", "-d", "name=made"],
                  {"ok": False, "error": "Invalid folder name."}),
    "mkdir name": (["/api/files/mkdir", "-d", "dir=/sub", "-d", "name={v}"],
                   {"ok": False, "error": "Invalid folder name."}),
    "rename p": (["/api/files/rename", "-d", "p={v}", "-d", "name=renamed"],
                 {"ok": False, "error": "Invalid rename request."}),
    "rename name": (["/api/files/rename", "-d", "p=/v.txt", "-d", "name={v}"],
                    {"ok": False, "error": "Invalid rename request."}),
}
PLAIN_TEXT = ("download", "read")
PATH_ARGUMENTS = [e for e in ENDPOINTS if e != "mkdir name" and e != "rename name"]
NAME_ARGUMENTS = ["mkdir name", "rename name"]

# A NUL or another control byte anywhere, ends included: refused on every endpoint, since
# the storage would read a name only up to a NUL and trimming would drop the others.
CONTROL_BYTES = ["/config.json%00x", "/v.txt%00", "/v.txt%00zz", "%00/v.txt", "/sub%00/..",
                 "%09/v.txt", "/v.txt%09", "/v%09.txt", "/v.txt%0D", "%0A/v.txt", "/v.txt%0D%0A",
                 "/v%01.txt", "/v.txt%1F", "/v.txt%7F", "%2e%2e%00", "%2e%00"]
# Dot segments however spelled, also behind blanks that a dropped slash takes along.
DOT_PATHS = ["/..", "/%2e%2e/secret.txt", "/sub/%2e%2e/%2e%2e/secret.txt", "..%5csecret.txt",
             "/sub/..%2f..%2fsecret.txt", "/./v.txt", "/sub/.", "/sub/.%20/", "/sub/..%20%20/",
             "%20/..%20"]
# Names that name no entry: the folder itself, or nothing.
EMPTY_NAMES = [".", "%20.%20", "%2e", "", "%20%20"]

HOSTILE = (
    [(endpoint, v, 400,
      CONTROL_ERROR if endpoint in PLAIN_TEXT else {"ok": False, "error": CONTROL_ERROR})
     for v in CONTROL_BYTES for endpoint in ENDPOINTS] +
    [(endpoint, v, 400, ENDPOINTS[endpoint][1])
     for v in DOT_PATHS for endpoint in PATH_ARGUMENTS] +
    [(endpoint, v, 400, ENDPOINTS[endpoint][1])
     for v in EMPTY_NAMES for endpoint in NAME_ARGUMENTS] +
    # Trailing blanks go with the slash after them: the path checked is the one used.
    [("read", "/v.txt%20/", 200, "v content"),
     ("download", "/v.txt%20%20//", 200, "v content"),
     ("list", "/sub%20/", 200, {"ok": True, "path": "/sub", "parent": "/", "items": []}),
     ("list", "/v.txt%20/", 404, {"ok": False, "error": "Folder not found."}),
     ("delete", "/config.json%20/", 403,
      {"ok": False, "error": "This protected system file cannot be deleted from the file manager."}),
     ("rename p", "/config.json%20/", 403, {"ok": False, "error": RENAME_PROTECTED_ERROR}),
     ("save", "/sub%20/n.txt", 400, {"ok": False, "error": UNSAFE_NAMES_ERROR}),
     ("mkdir dir", "/sub%20/x%20", 400, {"ok": False, "error": UNSAFE_NAMES_ERROR})])


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class FileManagerCurlTest(WebUiRun):
    def api(self, path, *args):
        code, headers, body = self.curl(path, *args)
        return code, headers, body

    def put(self, relative, data):
        full = self.path("sdcard" + relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def snapshot(self):
        """Every entry below the working folder but the program's own log and curl's files:
        folders as None, files with their bytes."""
        tree = {}
        for folder, dirs, files in os.walk(self.workdir):
            for name in dirs:
                tree[os.path.relpath(os.path.join(folder, name), self.workdir)] = None
            for name in files:
                full = os.path.join(folder, name)
                relative = os.path.relpath(full, self.workdir)
                if folder == self.workdir and name in ("desktop.log", "head.txt", "body.bin"):
                    continue
                with open(full, "rb") as f:
                    tree[relative] = f.read()
        return tree

    def assert_answer(self, args, status, expected):
        code, headers, body = self.api(args[0], *args[1:])
        self.assertEqual(code, status, body)
        if isinstance(expected, dict):
            self.assertEqual(headers["content-type"], "application/json")
            self.assertEqual(json.loads(body), expected)
        else:
            self.assertEqual(headers["content-type"].split(";")[0], "text/plain")
            self.assertEqual(body.decode("utf-8"), expected)
        return body

    def listed(self, p="/"):
        """The list of a folder read as strict JSON: {name: item}."""
        code, _, body = self.api("/api/files/list?p=" + urllib.parse.quote(p))
        self.assertEqual(code, 200, body)
        return {item["name"]: item for item in strict_json(body)["items"]}

    def raw_upload(self, query, parts, extra_length=0, pieces=None):
        """An upload written on a socket, announcing `extra_length` bytes more than it sends
        (and then saying it is done); pieces: the size the request is sent in."""
        body = raw_http.multipart(BOUNDARY, parts)
        request = raw_http.post_head(self.port, "/api/files/upload" + query, BOUNDARY,
                                     len(body) + extra_length) + body
        status, answer = raw_http.exchange(
            self.port, raw_http.in_pieces(request, pieces or len(request)),
            half_close=extra_length > 0)
        return status, answer

    def test_a_refused_upload_changes_nothing_and_leaves_nothing_armed(self):
        self.put("/w5/keep.txt", b"old content")
        zipped = package({"inside/new.txt": "unpacked", "top.txt": "top"})
        cases = [
            ("replaces a file", "?dir=/w5", b"keep.txt", b"new content"),
            ("makes folders on the way", "?dir=/made/on/the/way", b"n.txt", b"n"),
            ("a package to unpack", "?dir=/w5&extract=1", b"pk.zip", zipped),
            ("a package into new folders", "?dir=/pk/deep&extract=1", b"pk.zip", zipped),
        ]
        for name, query, filename, data in cases:
            with self.subTest(name):
                before = self.snapshot()
                # The closing delimiter arrives; the body it announced never does.
                status, answer = self.raw_upload(query, [("file", filename, data)], extra_length=40)
                self.assertEqual(status, 400, answer)
                self.assertEqual(self.snapshot(), before)
                # The next request on the same route answers for its own bytes only.
                status, answer = self.raw_upload(query, [("note", None, b"no file here")])
                self.assertEqual((status, strict_json(answer)), (500, NO_FILE))
                self.assertEqual(self.snapshot(), before)
                self.assertEqual(self.listed("/w5")["keep.txt"]["size"], len(b"old content"))
        # The same upload whole is taken.
        status, answer = self.raw_upload("?dir=/w5&extract=1", [("file", b"pk.zip", zipped)])
        self.assertEqual(status, 200, answer)
        self.assertEqual(strict_json(answer)["files"], 2)
        self.assertEqual(self.file_bytes("sdcard/w5/inside/new.txt"), b"unpacked")

    def test_a_part_head_past_its_limit_is_refused_in_one_piece_or_many(self):
        padding = b"X-Pad: " + b"p" * 20000 + b"\r\n"
        before = self.snapshot()
        for pieces in (None, 1000):
            with self.subTest(pieces=pieces):
                status, answer = self.raw_upload(
                    "?dir=/heads", [("file", b"padded.bin", b"data", padding)], pieces=pieces)
                self.assertEqual((status, strict_json(answer)), (500, NO_FILE))
                self.assertEqual(self.snapshot(), before)
                self.listed()
        # A head within the limit is taken either way.
        for pieces in (None, 1000):
            with self.subTest(pieces=pieces):
                status, answer = self.raw_upload("?dir=/heads", [("file", b"small.bin", b"data")],
                                                 pieces=pieces)
                self.assertEqual(status, 200, answer)
                self.assertEqual(self.listed("/heads")["small.bin"]["size"], 4)

    def test_uploaded_names_are_kept_as_the_browser_sent_them(self):
        # As sent, and as stored: a quote arrives as itself and the safe-name rule takes it.
        names = [("a+b.txt", "a+b.txt"), ("C++ notes.txt", "C++ notes.txt"),
                 ("50%25 off.txt", "50%25 off.txt"), ('say "hi".txt', "say _hi_.txt"),
                 ("caf\u00e9 #1.txt", "caf\u00e9 #1.txt"), ("%41%2B.txt", "%41%2B.txt")]
        for sent, name in names:
            with self.subTest(name=sent):
                source = self.path("source.bin")
                with open(source, "wb") as f:
                    f.write(name.encode("utf-8"))
                # curl writes the name as browsers do: only ", CR and LF escaped.
                quoted = sent.replace('"', '\\"')
                code, _, body = self.api("/api/files/upload?dir=/names", "-F",
                                         'file=@%s;filename="%s"' % (source, quoted))
                self.assertEqual(code, 200, body)
                self.assertEqual(strict_json(body)["path"], "/names/" + name)
                self.assertEqual(self.file_bytes("sdcard/names/" + name), name.encode("utf-8"))
                item = self.listed("/names")[name]
                self.assertEqual(item["path"], "/names/" + name)
                self.assertNotIn("actionable", item)
                code, _, body = self.api("/api/files/read?p=" + urllib.parse.quote(item["path"]))
                self.assertEqual((code, body), (200, name.encode("utf-8")))

    def test_every_listed_name_reaches_its_file_or_is_marked(self):
        # Put there by other means than the web UI.
        on_disk = {b"a..b.txt": True, b"x<y>.txt": True, b" lead.txt": True,
                   b"\xff\xfe.txt": False, b"trail.txt ": False, b"co:lon.txt": False,
                   b"back\\slash.txt": False, b"tab\tname.txt": False}
        folder = os.fsencode(self.path("sdcard/odd"))
        os.makedirs(folder)
        for name in on_disk:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"content of " + name)
        items = self.listed("/odd")
        self.assertEqual(len(items), len(on_disk))
        for name, reachable in on_disk.items():
            with self.subTest(name=name):
                shown = name.decode("utf-8", errors="replace")
                item = items[shown]
                self.assertEqual(item.get("actionable", True), reachable)
                if not reachable:
                    continue
                self.assertEqual(item["path"], "/odd/" + shown)
                p = urllib.parse.quote(item["path"])
                code, _, body = self.api("/api/files/read?p=" + p)
                self.assertEqual((code, body), (200, b"content of " + name))
                self.assert_answer(["/api/files/delete", "--data-urlencode", "p=" + item["path"]],
                                   200, {"ok": True})
                self.assertFalse(os.path.lexists(os.path.join(folder, name)))
                self.assertNotIn(shown, self.listed("/odd"))
        # A folder holding a name no request can reach cannot be deleted whole, and the
        # answer says so.
        self.assert_answer(["/api/files/delete", "-d", "p=/odd"], 500,
                           {"ok": False, "error": "Delete failed."})
        self.assertTrue(os.path.lexists(os.path.join(folder, b"\xff\xfe.txt")))
        self.listed("/odd")
        # Nothing there, nothing deleted: never ok.
        for p in ["/odd/a..b.txt", "/never/was", "/odd/co:lon.txt"]:
            with self.subTest(p=p):
                self.assert_answer(["/api/files/delete", "--data-urlencode", "p=" + p], 404,
                                   {"ok": False, "error": "File or folder not found."})

    def test_names_that_are_not_utf8_are_never_made(self):
        self.put("/w5/v.txt", b"v")
        before = self.snapshot()
        cases = [
            ["/api/files/save?p=/w5/%FF%FE.txt", "-d", "content=x"],
            ["/api/files/save?p=/new%C0%AF/x.txt", "-d", "content=x"],
            ["/api/files/mkdir", "-d", "dir=/w5", "-d", "name=%FF"],
            ["/api/files/mkdir", "-d", "dir=/new%ED%A0%80", "-d", "name=x"],
            ["/api/files/rename", "-d", "p=/w5/v.txt", "-d", "name=v%E2%82.txt"],
            ["/api/files/list?p=/w5%FF"],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assert_answer(args, 400, {"ok": False, "error": NOT_UTF8_ERROR})
                self.assertEqual(self.snapshot(), before)
        for query, filename in [("?dir=/w5", b"\xff\xfe.txt"), ("?dir=/new%FF", b"ok.txt")]:
            with self.subTest(query=query, filename=filename):
                status, answer = self.raw_upload(query, [("file", filename, b"x")])
                self.assertEqual((status, strict_json(answer)),
                                 (400, {"ok": False, "error": NOT_UTF8_ERROR}))
                self.assertEqual(self.snapshot(), before)
                self.listed("/w5")

    def test_hostile_paths_and_names_on_every_endpoint_touch_nothing(self):
        self.put("/v.txt", b"v content")
        os.mkdir(self.path("sdcard/sub"))
        with open(self.path("secret.txt"), "wb") as f:
            f.write(b"outside")
        before = self.snapshot()
        config = before[os.path.join("sdcard", "config.json")]
        for endpoint, value, status, expected in HOSTILE:
            with self.subTest(endpoint=endpoint, value=value):
                args = [a.replace("{v}", value) for a in ENDPOINTS[endpoint][0]]
                self.assert_answer(args, status, expected)
                self.assertEqual(self.snapshot(), before)
        self.assertEqual(self.file_bytes(), config)

    def test_protected_files_are_never_renamed_away_or_onto(self):
        self.put("/other.json", b"other")
        os.mkdir(self.path("sdcard/sub"))
        before = self.snapshot()
        # The import buffer is absent: renaming onto it would create it.
        cases = [("/config.json", "moved.json"), ("/config.json", "config.json"),
                 ("//config.json/", "x"), ("%5cconfig.json%20", "x"),
                 ("/config-import.json", "moved.json"),
                 ("/other.json", "config.json"), ("/other.json", "%20config.json%20"),
                 ("/other.json", "config-import.json"), ("/sub", "config-import.json")]
        for p, name in cases:
            with self.subTest(p=p, name=name):
                self.assert_answer(["/api/files/rename", "-d", "p=" + p, "-d", "name=" + name], 403,
                                   {"ok": False, "error": RENAME_PROTECTED_ERROR})
                self.assertEqual(self.snapshot(), before)
        # The comparison is exact: a name differing in letter case is an ordinary file.
        self.assert_answer(["/api/files/rename", "-d", "p=/other.json", "-d", "name=Config.json"],
                           200, {"ok": True, "path": "/Config.json"})
        self.assertEqual(self.file_bytes("sdcard/Config.json"), b"other")

    def test_nothing_is_made_at_the_import_buffers_name(self):
        """The start removes only a file of that name and delete and rename refuse it: a file
        made there would vanish unannounced, a folder could never be removed."""
        self.put("/v.txt", b"v")
        before = self.snapshot()
        refused = {"ok": False, "error": IMPORT_NAME_ERROR}
        for args in (["/api/files/mkdir", "-d", "dir=/", "-d", "name=config-import.json"],
                     ["/api/files/mkdir", "-d", "dir=/", "-d", "name=%20config-import.json%20"],
                     ["/api/files/mkdir", "-d", "dir=/config-import.json", "-d", "name=x"],
                     ["/api/files/save", "-d", "p=/config-import.json", "-d", "content={}"],
                     ["/api/files/save", "-d", "p=//config-import.json/", "-d", "content={}"],
                     ["/api/files/save", "-d", "p=/config-import.json/a.txt", "-d", "content=a"]):
            with self.subTest(args=args):
                self.assert_answer(args, 403, refused)
                self.assertEqual(self.snapshot(), before)
        uploads = [
            ("?dir=/", b"config-import.json", b"{}", 403),
            ("?dir=/config-import.json", b"a.txt", b"a", 403),
            ("?dir=/config-import.json&extract=1", b"pk.zip", package({"a.txt": "a"}), 403),
            # Unpacked, an entry of that name would be made all the same.
            ("?dir=/&extract=1", b"pk.zip", package({"config-import.json": "{}"}), 500),
            ("?dir=/&extract=1", b"pk.zip", package({"config-import.json/a.txt": "a"}), 500),
        ]
        for query, filename, data, status in uploads:
            with self.subTest(query=query, filename=filename):
                answer = self.raw_upload(query, [("file", filename, data)])
                self.assertEqual((answer[0], strict_json(answer[1])), (status, refused))
                self.assertEqual(self.snapshot(), before)
        # The comparison is exact: another letter case is another name.
        self.assert_answer(["/api/files/mkdir", "-d", "dir=/", "-d", "name=Config-import.json"], 200,
                           {"ok": True})
        self.assertIn("Config-import.json", self.listed())

    def test_saves_make_only_names_that_list_read_and_delete_reach(self):
        self.put("/v.txt", b"v")
        before = self.snapshot()
        for p in ["/a<b.txt", "/a>b.txt", '/a"b.txt', "/a|b.txt", "/a*b.txt", "/a?b.txt", "/a:b.txt",
                  "/a..b.txt", "/x<y/n.txt", "/ lead.txt", "/sub /n.txt"]:
            with self.subTest(p=p):
                self.assert_answer(["/api/files/save", "-d", "p=" + urllib.parse.quote(p),
                                    "-d", "content=x"], 400,
                                   {"ok": False, "error": UNSAFE_NAMES_ERROR})
                self.assertEqual(self.snapshot(), before)
        self.assert_answer(["/api/files/mkdir", "-d", "dir=/x%3Cy", "-d", "name=z"], 400,
                           {"ok": False, "error": UNSAFE_NAMES_ERROR})
        self.assertEqual(self.snapshot(), before)

        for name in ["fine name (1).txt", "caf\u00e9 #&+;=%.txt", ".hidden.txt"]:
            with self.subTest(name=name):
                content = "saved " + name
                self.assert_answer(["/api/files/save", "--data-urlencode", "p=/notes/" + name,
                                    "--data-urlencode", "content=" + content], 200, {"ok": True})
                code, _, body = self.api("/api/files/list?p=/notes")
                self.assertEqual(code, 200, body)
                items = json.loads(body)["items"]
                self.assertEqual([(i["name"], i["path"]) for i in items], [(name, "/notes/" + name)])
                listed = urllib.parse.quote(items[0]["path"])
                for route in ("/api/files/read", "/api/files/download"):
                    self.assert_answer([route + "?p=" + listed], 200, content)
                self.assert_answer(["/api/files/delete", "--data-urlencode", "p=" + items[0]["path"]],
                                   200, {"ok": True})
                self.assertEqual(os.listdir(self.path("sdcard/notes")), [])
        # Saving over a file whose name is fine is unchanged.
        self.assert_answer(["/api/files/save?p=/v.txt", "-d", "content=new"], 200, {"ok": True})
        self.assertEqual(self.file_bytes("sdcard/v.txt"), b"new")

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
                self.assert_answer(args, status, expected)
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
                self.assertIn(code, (400, 404, 500))
                code, _, _ = self.api("/api/files/save?p=" + urllib.parse.quote(p, safe="/%"),
                                      "-d", "content=pwned")
        self.assertEqual(open(self.path("secret.txt"), "rb").read(), b"outside")
        # A name of 300 bytes is refused by the host, and nothing half-made stays.
        code, _, body = self.api("/api/files/save?p=/" + "n" * 300, "-d", "content=x")
        self.assertEqual(code, 500, body)
        self.assertFalse(any(n.startswith(".") for n in os.listdir(self.path("sdcard"))))

    def test_downloads_of_awkward_names_and_a_large_upload(self):
        for name in ['we"ird.txt', "semi;colon=1.txt", "caf\u00e9 \u00fcber.txt"]:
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
        # A name with a control byte can be on the disk but is never asked for.
        self.put("/tab\tname.txt", b"tab")
        self.assert_answer(["/api/files/download?p=" + urllib.parse.quote("/tab\tname.txt")], 400,
                           CONTROL_ERROR)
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


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class FailedWriteCurlTest(WebUiRun):
    """Writes past 1 KiB fail: a save or upload that fails keeps no folder it made."""
    PREEXEC = staticmethod(small_file_limit)

    def test_a_failed_save_or_upload_leaves_no_folders_behind(self):
        before = sorted(os.listdir(self.path("sdcard")))
        big = self.path("big.bin")
        with open(big, "wb") as f:
            f.write(b"u" * 5000)
        cases = [
            (["/api/files/save?p=/made/on/the/way.txt", "--data-urlencode", "content=" + "s" * 5000],
             500, "Could not write the full file."),
            (["/api/files/upload?dir=/up/deep", "-F", "file=@%s;filename=big.bin" % big],
             500, "Could not write the full upload chunk."),
        ]
        for args, status, error in cases:
            with self.subTest(args=args[0]):
                code, _, body = self.curl(*args)
                self.assertEqual((code, strict_json(body)), (status, {"ok": False, "error": error}))
                self.assertEqual(sorted(os.listdir(self.path("sdcard"))), before)


if __name__ == "__main__":
    unittest.main()
