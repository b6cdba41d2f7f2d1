"""A ZIP package uploaded with extraction, the program killed with SIGKILL while
the package comes in and while it is unpacked, then started again: the folder
holds neither the package nor a temporary file, and every file the package
would write holds exactly its old content or exactly its new one. The same for
a configuration import killed while its upload comes in: after the restart the
upload is gone, config.json is as it was, and the file manager and the import
answer as ever.

The moments are judged from outside, never by a clock: "during the upload" is
once curl, slowed, has read part of the package to send it (/proc/<pid>/io),
"during the extraction" once some of the package's files are in place and curl
still waits for its answer."""
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import zipfile

from support.program_run import PROGRAM, STARTED, Run, free_port
from support.waiting import PATIENCE, wait_until

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "zip"))
import make_zip_fixtures  # noqa: E402

DEST = "up"
SETTINGS = {"backend": "Pi-Star", "pistar_host": "127.0.0.1", "wifi_ssid": "Home", "wifi_pass": "x",
            "screensaver_enabled": False}


def read_bytes(pid):
    """What the process has read from files so far (curl: of the package it sends)."""
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


class LeftoversCase(unittest.TestCase):
    """The program in a working folder of its own with its settings, started again after each kill."""

    @classmethod
    def setUpClass(cls):
        if not shutil.which("curl"):
            raise RuntimeError("curl is missing: scripts/install-deps.sh installs it")

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-leftovers-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        os.makedirs(self.host(), 0o700)
        with open(self.host("config.json"), "w", encoding="utf-8") as f:
            json.dump(SETTINGS, f)

    def host(self, *parts):
        return os.path.join(self.workdir, "sdcard", *parts)

    def start(self):
        self.port = free_port()
        run = Run(self.workdir, {"QUORREL_DESKTOP_WEB_PORT": str(self.port)})
        self.addCleanup(lambda: run.proc.poll() is None and run.proc.kill())
        self.assertTrue(run.wait_for(STARTED, PATIENCE), run.output[-2000:])
        return run


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class UploadLeftoversTest(LeftoversCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # 512 entries of 64 KiB in folders, deflated: many turns of extraction.
        cls.package = make_zip_fixtures.build("bench_32mib")
        with zipfile.ZipFile(io.BytesIO(cls.package)) as z:
            cls.new = {info.filename: z.read(info) for info in z.infolist() if not info.is_dir()}

    def setUp(self):
        super().setUp()
        os.makedirs(self.host(DEST), 0o755)
        self.package_file = os.path.join(self.workdir, "pkg.zip")
        with open(self.package_file, "wb") as f:
            f.write(self.package)
        # Every other file the package holds is there already, with old content.
        self.old = {}
        for index, name in enumerate(sorted(self.new)):
            if index % 2 == 0:
                self.old[name] = b"old content of %s\n" % name.encode()
                os.makedirs(os.path.dirname(self.host(DEST, name)), exist_ok=True)
                with open(self.host(DEST, name), "wb") as f:
                    f.write(self.old[name])

    def upload(self, *curl_args):
        return subprocess.Popen(
            ["curl", "-s", "--noproxy", "*", "--max-time", "300", "-H", "Expect:", *curl_args,
             "-F", "file=@%s" % self.package_file,
             "http://127.0.0.1:%d/api/files/upload?dir=/%s&extract=1" % (self.port, DEST)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def extracted_now(self):
        """How many of the package's new files are in place: each appears whole, by a rename."""
        return sum(os.path.exists(self.host(DEST, name)) for name in self.new if name not in self.old)

    def files_below(self, top):
        found = {}
        for folder, _, names in os.walk(top):
            for name in names:
                full = os.path.join(folder, name)
                with open(full, "rb") as f:
                    found[os.path.relpath(full, top)] = f.read()
        return found

    def check_folder(self, complete):
        found = self.files_below(self.host(DEST))
        for name, data in found.items():
            self.assertNotIn(".upload_", name)
            self.assertNotIn(".tmp-", name)
            self.assertIn(name, self.new, "not a file of the package")
            if complete:
                self.assertEqual(data, self.new[name], name)
            else:
                self.assertIn(data, (self.old.get(name), self.new[name]), name + " is neither old nor new")
        if complete:
            self.assertEqual(set(found), set(self.new))
        for name in self.old:
            self.assertIn(name, found, "an old file went missing")
        for folder, _, names in os.walk(self.host()):
            for name in names:
                self.assertNotIn(".tmp-", name, folder)
                self.assertNotIn(".upload_", name, folder)

    def kill_and_restart(self, moment, mark):
        """Kills the program at a moment of an upload (part of the package sent, or
        files of the package in place), then checks what the next start leaves."""
        run = self.start()
        if moment == "upload":
            # Slowed, so that the request is still coming in when the mark is passed.
            curl = self.upload("--limit-rate", "4M")
            target = int(len(self.package) * mark)
            self.assertTrue(wait_until(lambda: read_bytes(curl.pid) >= target, step=0.005))
            self.assertEqual(self.extracted_now(), 0)
        else:
            curl = self.upload()
            self.assertTrue(wait_until(lambda: self.extracted_now() >= mark, step=0.005))
        self.assertIsNone(curl.poll(), "the answer came before the kill")
        run.finish(signal.SIGKILL, timeout=PATIENCE)
        curl.communicate(timeout=PATIENCE)
        if moment == "extraction":
            # The package is there, as a temporary file only.
            self.assertTrue(any(".tmp-" in name for name in os.listdir(self.host(DEST))), os.listdir(self.host(DEST)))
        # The next start removes what the killed one left.
        again = self.start()
        self.check_folder(complete=False)
        self.assertEqual(again.finish(signal.SIGTERM, timeout=PATIENCE), 0, again.output[-2000:])

    def test_a_kill_while_the_package_comes_in_leaves_the_old_files_and_nothing_else(self):
        for mark in (0.2, 0.6, 0.95):
            with self.subTest(mark=mark):
                self.kill_and_restart("upload", mark)

    def test_a_kill_while_it_is_unpacked_leaves_old_or_new_files_and_the_upload_again_puts_all_in_place(self):
        # Each kill further on: the files the one before put in place stay.
        for mark in (1, 60, 120):
            with self.subTest(mark=mark):
                self.kill_and_restart("extraction", mark)

        # And left to finish, the same upload puts every file in place and leaves nothing else.
        run = self.start()
        curl = self.upload()
        body, _ = curl.communicate(timeout=300)
        self.assertEqual(json.loads(body), {"ok": True, "extracted": True, "name": "pkg.zip", "dir": "/" + DEST,
                                            "files": len(self.new), "dirs": 0,
                                            "bytes": sum(len(d) for d in self.new.values())})
        self.check_folder(complete=True)
        self.assertEqual(run.finish(signal.SIGTERM, timeout=PATIENCE), 0, run.output[-2000:])


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class ImportLeftoverTest(LeftoversCase):
    # Large enough to be still coming in, slowed, at each mark; what it holds does not matter.
    UPLOAD_BYTES = 8 * 1024 * 1024
    REFUSED = "JSON parse failed: ArduinoJson disabled in desktop build"

    def setUp(self):
        super().setUp()
        self.upload_file = os.path.join(self.workdir, "quorrel-config.json")
        with open(self.upload_file, "wb") as f:
            f.write(b"{" + b" " * (self.UPLOAD_BYTES - 2) + b"}")
        with open(self.host("config.json"), "rb") as f:
            self.config = f.read()

    def curl(self, path, *args):
        return subprocess.Popen(
            ["curl", "-s", "--noproxy", "*", "--max-time", "300", "-H", "Expect:", *args,
             "http://127.0.0.1:%d%s" % (self.port, path)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def import_upload(self, *curl_args):
        return self.curl("/import", *curl_args, "-F", "config_file=@%s" % self.upload_file)

    def test_an_import_killed_while_its_upload_comes_in_leaves_nothing_after_a_restart(self):
        left = self.host("config-import.json")
        for mark in (0.2, 0.6, 0.95):
            with self.subTest(mark=mark):
                run = self.start()
                # Slowed, so that the request is still coming in when the mark is passed.
                curl = self.import_upload("--limit-rate", "4M")
                target = int(self.UPLOAD_BYTES * mark)
                self.assertTrue(wait_until(lambda: read_bytes(curl.pid) >= target and os.path.exists(left),
                                           step=0.005))
                self.assertIsNone(curl.poll(), "the answer came before the kill")
                run.finish(signal.SIGKILL, timeout=PATIENCE)
                curl.communicate(timeout=PATIENCE)
                self.assertTrue(os.path.exists(left), "the killed import left no upload to remove")

                again = self.start()
                self.assertFalse(os.path.exists(left), "the upload outlived the restart")
                with open(self.host("config.json"), "rb") as f:
                    self.assertEqual(f.read(), self.config)
                # The file manager lists the storage without it; a new import answers as ever.
                listed, _ = self.curl("/api/files/list?p=/").communicate(timeout=PATIENCE)
                listing = json.loads(listed)
                self.assertTrue(listing["ok"], listing)
                self.assertEqual([item["name"] for item in listing["items"]], ["config.json"])
                answer, _ = self.import_upload().communicate(timeout=PATIENCE)
                self.assertIn(b"Config import failed", answer)
                self.assertIn(self.REFUSED.encode(), answer)
                self.assertFalse(os.path.exists(left))
                self.assertEqual(again.finish(signal.SIGTERM, timeout=PATIENCE), 0, again.output[-2000:])


if __name__ == "__main__":
    unittest.main()
