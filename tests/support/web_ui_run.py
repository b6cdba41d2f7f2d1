"""The built program in a working folder of its own with a stored configuration,
and its web UI reached through curl."""
import json
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

from support.program_run import STARTED, Run, free_port


class WebUiRun(unittest.TestCase):
    """The program in a working folder of its own, with a stored configuration."""
    STORED = {"backend": "Pi-Star", "pistar_host": "127.0.0.1", "wifi_ssid": "Home",
              "wifi_pass": "stored-pass", "pistar_ssh_pass": "stored-ssh",
              "hamqsl_enabled": True, "hamqsl_refresh_minutes": 120,
              "hamqsl_url": "http://127.0.0.1:9/solar.xml"}
    PREEXEC = None
    # The wait for the start only guards against a hang.
    START_WAIT = 60.0

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-webui-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        os.mkdir(self.path("sdcard"), 0o700)
        with open(self.path("sdcard/config.json"), "w", encoding="utf-8") as f:
            json.dump(self.STORED, f)
        self.port = free_port()
        self.run_ = Run(self.workdir, {"QUORREL_DESKTOP_WEB_PORT": str(self.port)},
                        preexec_fn=self.PREEXEC)
        self.addCleanup(lambda: self.run_.proc.poll() is None and self.run_.proc.kill())
        self.assertTrue(self.run_.wait_for(STARTED, self.START_WAIT), self.run_.output)

    def tearDown(self):
        self.assertEqual(self.run_.finish(signal.SIGTERM), 0, self.run_.output)

    def path(self, relative):
        return os.path.join(self.workdir, relative)

    def file_bytes(self, relative="sdcard/config.json"):
        with open(self.path(relative), "rb") as f:
            return f.read()

    def stored(self):
        return json.loads(self.file_bytes().decode("utf-8"))

    def curl(self, path, *args):
        """(status, headers as a dict with lower-case names, body bytes)."""
        head = self.path("head.txt")
        body = self.path("body.bin")
        subprocess.run(["curl", "-s", "--noproxy", "*", "--max-time", "20", "-D", head,
                        "-o", body, *args, "http://127.0.0.1:%d%s" % (self.port, path)],
                       check=True)
        with open(head, "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")
        headers = {}
        for line in lines[1:]:
            if ":" in line:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
        with open(body, "rb") as f:
            content = f.read()
        os.unlink(head)
        os.unlink(body)
        return int(lines[0].split()[1]), headers, content

    def save(self, *fields):
        args = []
        for name, value in fields:
            args += ["--data-urlencode", "%s=%s" % (name, value)]
        return self.curl("/save", *args)


def small_file_limit():
    # Writes past 1 KiB fail with EFBIG instead of a signal.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))
