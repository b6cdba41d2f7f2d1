"""Runs the built display program and talks to its web UI over loopback."""
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

from platform.process_test import PROGRAM, STARTED, Run, free_port


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class WebUiProcessTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-web-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.port = free_port()
        self.run_ = Run(self.workdir, {"QUORREL_DESKTOP_WEB_PORT": str(self.port)})
        self.addCleanup(lambda: self.run_.proc.poll() is None and self.run_.proc.kill())
        self.assertTrue(self.run_.wait_for(STARTED), self.run_.output)

    def curl(self, path):
        result = subprocess.run(
            ["curl", "-s", "--noproxy", "*", "--max-time", "10", "-w", "\n%{http_code}",
             "http://127.0.0.1:%d%s" % (self.port, path)],
            capture_output=True, text=True, check=False)
        body, _, code = result.stdout.rpartition("\n")
        return code, body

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


if __name__ == "__main__":
    unittest.main()
