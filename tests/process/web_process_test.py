"""Runs the built display program and talks to its web UI over loopback."""
import json
import os
import resource
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from support.program_run import PROGRAM, STARTED, Run, free_port


class _ProgramRun(unittest.TestCase):
    """Starts the program with its web UI on a port of its own."""
    ENV = {}

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-web-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.port = free_port()
        self.run_ = Run(self.workdir, {"QUORREL_DESKTOP_WEB_PORT": str(self.port), **self.ENV})
        self.addCleanup(lambda: self.run_.proc.poll() is None and self.run_.proc.kill())
        self.assertTrue(self.run_.wait_for(STARTED), self.run_.output)

    def curl(self, path):
        result = subprocess.run(
            ["curl", "-s", "--noproxy", "*", "--max-time", "10", "-w", "\n%{http_code}",
             "http://127.0.0.1:%d%s" % (self.port, path)],
            capture_output=True, text=True, check=False)
        body, _, code = result.stdout.rpartition("\n")
        return code, body


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class WebUiProcessTest(_ProgramRun):

    def test_serves_its_404_from_the_main_cycle(self):
        line = "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:%d/\n" % self.port
        self.assertTrue(self.run_.wait_for(line), self.run_.output)
        self.assertEqual(self.curl("/x"), ("404", "Not found: /x"))
        self.assertEqual(self.curl("/a%20b?k=v"), ("404", "Not found: /a b"))
        self.assertEqual(self.run_.finish(signal.SIGTERM), 0)

    def test_peers_that_leave_early_do_not_end_the_program(self):
        for hard_reset in (False, True):
            with socket.create_connection(("127.0.0.1", self.port)) as peer:
                if hard_reset:
                    peer.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                peer.sendall(b"GET /gone HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            # The answer goes to a closed socket; the program must shrug that off.
            time.sleep(0.3)
            self.assertIsNone(self.run_.proc.poll(), self.run_.output)
        with socket.create_connection(("127.0.0.1", self.port)) as silent:
            silent.sendall(b"GET /half")  # and then nothing: dropped after the stall time
            self.assertEqual(self.curl("/after"), ("404", "Not found: /after"))
        self.assertEqual(self.run_.finish(signal.SIGTERM), 0)

    def test_slow_peers_never_hold_the_program(self):
        # One peer says nothing, another trickles its head a byte at a time, as
        # long as the test runs: neither may keep others waiting or hold the exit.
        silent = socket.create_connection(("127.0.0.1", self.port))
        trickler = socket.create_connection(("127.0.0.1", self.port))
        self.addCleanup(silent.close)
        self.addCleanup(trickler.close)
        stop = threading.Event()

        def trickle():
            trickler.sendall(b"GET /slow HTTP/1.1\r\n")
            while not stop.wait(0.5):
                try:
                    trickler.sendall(b"X")
                except OSError:
                    return

        worker = threading.Thread(target=trickle, daemon=True)
        worker.start()
        self.addCleanup(worker.join, 5)
        self.addCleanup(stop.set)
        time.sleep(0.3)
        for path in ("/one", "/two"):
            self.assertEqual(self.curl(path), ("404", "Not found: " + path))
        for peer in (silent, trickler):
            peer.setblocking(False)
            with self.assertRaises(BlockingIOError, msg="a peer still asking gets no answer"):
                peer.recv(100)
        self.assertEqual(self.run_.finish(signal.SIGTERM), 0)
        stop.set()
        trickler.setblocking(True)
        trickler.settimeout(5)
        try:
            got = trickler.recv(100)
        except ConnectionResetError:
            got = b""
        self.assertEqual(got, b"", "ended without answering the half-sent request")


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class HugeBodyLimitProcessTest(_ProgramRun):
    ENV = {"QUORREL_DESKTOP_HTTP_MAX_BODY": "1000000000000000000"}

    def test_huge_announced_body_does_not_end_the_program(self):
        with socket.create_connection(("127.0.0.1", self.port)) as peer:
            peer.sendall(b"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         b"Content-Length: 900000000000000000\r\n\r\nabc")
            self.assertEqual(self.curl("/x"), ("404", "Not found: /x"))
        self.assertIsNone(self.run_.proc.poll(), self.run_.output)
        self.assertEqual(self.run_.finish(signal.SIGTERM), 0)


def _big_save_fields():
    """A save whose configuration file comes out well past 16 KiB, every text
    within the length a save accepts: four-byte characters, up to 250 a field."""
    wide = "\U0001F4E1"  # one character, four bytes in the file
    fields = [("pistar_host", "127.0.0.1")]
    for n in range(1, 6):
        fields += [("wifi_ssid_%d" % n, "Net%d " % n + wide * 200),
                   ("wifi_pass_%d" % n, wide * 250)]
    for n in range(1, 5):
        fields += [("quick_action_%d_label" % n, wide * 250),
                   ("quick_action_%d_command" % n, "echo " + wide * 250)]
    fields.append(("pistar_ssh_pass", wide * 250))
    return fields


# Above what a start writes to any file (the log grows about 2 KiB a run), below
# the configuration file of the big save.
_FILE_SIZE_LIMIT = 16 * 1024


def _small_file_size_limit():
    # The program's own signal disposition decides what a write past the limit
    # does: SIGXFSZ is at its default here (it would end the process).
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_FSIZE, (_FILE_SIZE_LIMIT, _FILE_SIZE_LIMIT))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class FileSizeLimitProcessTest(unittest.TestCase):
    """A save that meets the file-size limit (RLIMIT_FSIZE) fails like one that
    meets a full disk: 500, the old file kept, the program running on."""
    OLD_CONFIG = {"backend": "Pi-Star", "pistar_host": "127.0.0.1", "wifi_ssid": "Home",
                  "wifi_pass": "stored-pass"}

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-fsize-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.config = os.path.join(self.workdir, "sdcard", "config.json")
        os.mkdir(os.path.join(self.workdir, "sdcard"), 0o700)

    def start(self, preexec_fn=None):
        self.port = free_port()
        run = Run(self.workdir, {"QUORREL_DESKTOP_WEB_PORT": str(self.port)},
                  preexec_fn=preexec_fn)
        self.addCleanup(lambda: run.proc.poll() is None and run.proc.kill())
        self.assertTrue(run.wait_for(STARTED), run.output)
        return run

    def write_old_config(self):
        with open(self.config, "w", encoding="utf-8") as f:
            json.dump(self.OLD_CONFIG, f)
        with open(self.config, "rb") as f:
            return f.read()

    def post(self, path, fields):
        args = []
        for name, value in fields:
            args += ["--data-urlencode", "%s=%s" % (name, value)]
        result = subprocess.run(
            ["curl", "-s", "--noproxy", "*", "--max-time", "20", "-w", "\n%{http_code}", *args,
             "http://127.0.0.1:%d%s" % (self.port, path)],
            capture_output=True, check=False)
        body, _, code = result.stdout.rpartition(b"\n")
        return code.decode("ascii", "replace"), body

    def get(self, path):
        result = subprocess.run(
            ["curl", "-s", "--noproxy", "*", "--max-time", "20", "-o", os.devnull,
             "-w", "%{http_code}", "http://127.0.0.1:%d%s" % (self.port, path)],
            capture_output=True, text=True, check=False)
        return result.stdout

    def test_a_save_past_the_file_size_limit_answers_500_and_the_program_runs_on(self):
        # A first start without a limit lays down the start-up files and shows that
        # the big save's file really is past the limit.
        self.write_old_config()
        run = self.start()
        self.assertEqual(self.post("/save", _big_save_fields())[0], "200", run.output)
        big = os.path.getsize(self.config)
        self.assertEqual(run.finish(signal.SIGTERM), 0, run.output)
        self.assertGreater(big, _FILE_SIZE_LIMIT + 4096, "the big save must pass the limit")

        old = self.write_old_config()
        sizes = {}
        for folder, _, names in os.walk(self.workdir):
            for name in names:
                sizes[os.path.join(folder, name)] = os.path.getsize(os.path.join(folder, name))
        self.assertLess(max(sizes.values()), _FILE_SIZE_LIMIT // 2, sizes)
        stored_names = sorted(os.listdir(os.path.dirname(self.config)))

        run = self.start(preexec_fn=_small_file_size_limit)
        self.assertEqual(self.get("/"), "200", run.output)
        code, body = self.post("/save", _big_save_fields())
        self.assertEqual((code, body), ("500", b"Failed to save config"), run.output)
        self.assertIsNone(run.proc.poll(), run.output)
        self.assertEqual(self.get("/"), "200", run.output)
        with open(self.config, "rb") as f:
            self.assertEqual(f.read(), old, "the old configuration stays whole")
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.config))), stored_names,
                         "no temporary file is left beside it")
        self.assertEqual(run.finish(signal.SIGTERM), 0, run.output)


def _cpu_ticks(pid):
    """utime + stime of the whole process, in clock ticks."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class FullWebServerProcessTest(_ProgramRun):
    """The web server at its cap of 64 open connections, taken by peers that
    trickle their request a byte at a time and by silent peers that reconnect
    the moment they are closed: plain GETs are still answered, and the program
    does not spin on the peers."""
    CAP = 64

    def start_peers(self, stop):
        port = self.port
        silent = [socket.create_connection(("127.0.0.1", port)) for _ in range(100)]
        reconnects = [0]

        def keep_silent():
            import select
            while not stop.is_set():
                ready, _, _ = select.select(silent, [], [], 0.05)
                for peer in ready:
                    i = silent.index(peer)
                    peer.close()
                    try:
                        silent[i] = socket.create_connection(("127.0.0.1", port))
                    except OSError:
                        return
                    reconnects[0] += 1
            for peer in silent:
                peer.close()

        tricklers = []
        for _ in range(self.CAP):
            peer = socket.create_connection(("127.0.0.1", port))
            peer.sendall(b"GET /slow HTTP/1.1\r\n")
            tricklers.append(peer)

        def trickle():
            while not stop.wait(0.5):
                for peer in tricklers:
                    try:
                        peer.sendall(b"X")
                    except OSError:
                        pass
            for peer in tricklers:
                peer.close()

        workers = [threading.Thread(target=keep_silent, daemon=True),
                   threading.Thread(target=trickle, daemon=True)]
        for worker in workers:
            worker.start()
        self.addCleanup(lambda: [worker.join(5) for worker in workers])
        self.addCleanup(stop.set)
        return reconnects

    def test_plain_gets_are_answered_at_the_cap_and_peers_cost_little(self):
        stop = threading.Event()
        reconnects = self.start_peers(stop)
        time.sleep(1.0)  # every place is taken
        ticks_before = _cpu_ticks(self.run_.proc.pid)
        reconnects_before = reconnects[0]
        started = time.monotonic()
        # Counted 1.5 s on, before the silent peers reach the 3 s after which
        # the server may close them anyway, however slowly the GETs go.
        within_stall = []
        counter = threading.Timer(1.5, lambda: within_stall.append(reconnects[0]))
        counter.start()
        self.addCleanup(counter.cancel)
        # Within the 10 s a trickler has to finish its request: none is answered yet.
        for n in range(20):
            path = "/at-cap-%d" % n
            self.assertEqual(self.curl(path), ("404", "Not found: " + path))
        time.sleep(max(0.0, 2.0 - (time.monotonic() - started)))
        seconds = time.monotonic() - started
        cpu_percent = 100.0 * (_cpu_ticks(self.run_.proc.pid) - ticks_before) / \
            os.sysconf("SC_CLK_TCK") / seconds
        # The server that pushed a silent peer out for each silent newcomer spun
        # at about a third of a core here; an idle program costs well under 1 %.
        self.assertLess(cpu_percent, 10.0, "the program spins on the peers")
        counter.join()
        self.assertLess(within_stall[0] - reconnects_before, 50,
                        "silent peers are not pushed out for each other")
        stop.set()
        self.assertIsNone(self.run_.proc.poll(), self.run_.output)
        self.assertEqual(self.run_.finish(signal.SIGTERM), 0)


if __name__ == "__main__":
    unittest.main()
