"""Runs the built display program and talks to its web UI over loopback."""
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from platform.process_test import PROGRAM, STARTED, Run, free_port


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


if __name__ == "__main__":
    unittest.main()
