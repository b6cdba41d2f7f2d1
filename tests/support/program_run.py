"""Runs the built display program as a user would: in a working folder of its
own, reading what it prints."""
import os
import socket
import subprocess
import threading

from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
STARTED = "[DESKTOP] main: first loop() returned.\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Run:
    """One run of the program; collects stdout in the background."""

    def __init__(self, workdir, env=None, args=(), program=None, dummy_video=True,
                 preexec_fn=None):
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("QUORREL_DESKTOP_")}
        if dummy_video:
            full_env.setdefault("SDL_VIDEODRIVER", "dummy")
        else:
            full_env.pop("SDL_VIDEODRIVER", None)
        # Each run gets a port of its own, so parallel runs do not compete for 8080.
        full_env["QUORREL_DESKTOP_WEB_PORT"] = str(free_port())
        # A configuration with APRS switched on never reaches the real service:
        # unless a test names a base, the lookup goes to a closed loopback port.
        full_env["QUORREL_DESKTOP_APRS_API_BASE"] = "http://127.0.0.1:1"
        # A variable given as None is taken away.
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = value
        self.proc = subprocess.Popen([program or PROGRAM, *args], cwd=workdir, env=full_env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     preexec_fn=preexec_fn)
        self._chunks = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for chunk in iter(lambda: self.proc.stdout.read1(4096), b""):
            with self._lock:
                self._chunks.append(chunk)

    @property
    def output(self):
        with self._lock:
            return b"".join(self._chunks).decode("utf-8", "replace")

    # Timeouts here only catch a hang: a loaded machine running sanitized builds may take
    # many seconds to start the program or to let it print.
    def wait_for(self, text, timeout=60.0):
        wait_until(lambda: text in self.output or self.proc.poll() is not None, timeout, step=0.02)
        return text in self.output

    def finish(self, sig=None, timeout=20.0):
        if sig is not None and self.proc.poll() is None:
            self.proc.send_signal(sig)
        code = self.proc.wait(timeout=timeout)
        self._reader.join(timeout=5)
        self.stderr = self.proc.stderr.read().decode("utf-8", "replace")
        return code
