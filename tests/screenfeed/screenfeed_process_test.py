"""The built sender under Xvfb against a stand-in display receiver on 127.0.0.1:
frames that decode to the configured size and the painted colours, the pointer
following touches, console lines, and reconnecting after every connection."""
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

from fixtures.mirror_receiver import OP_TEXT, MirrorReceiver, Peer, frame, jpeg_size
from support.program_run import Run
from support.waiting import wait_until
from support.xvfb import Xvfb

PROGRAM = os.environ.get("QUORREL_SCREENFEED_BIN", "")
SETUP = os.environ.get("QUORREL_SCREEN_SETUP", "")
PROBE = os.environ.get("QUORREL_JPEG_PROBE", "")
RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
LOST = "Screen share connection lost. Retrying in 2 seconds...\n"


def close_to(colour, expected, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_SCREENFEED_BIN not built")
class ScreenfeedTestBase(unittest.TestCase):
    MONITORS = 0  # RandR monitors to define; 0 keeps the server's own
    SCREEN = Xvfb.SCREEN  # Xvfb's -screen argument

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/install-deps.sh installs it")
        cls.x = Xvfb(cls.SCREEN)
        cls.painter = subprocess.Popen([SETUP, str(cls.MONITORS)], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True,
                                       env=dict(os.environ, DISPLAY=cls.x.display))
        if cls.painter.stdout.readline() != "ready\n":
            cls.x.stop()
            raise RuntimeError("the screen could not be prepared")

    @classmethod
    def tearDownClass(cls):
        cls.painter.stdin.close()
        cls.painter.wait(timeout=30)
        cls.painter.stdout.close()
        cls.x.stop()

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-screenfeed-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.receiver = MirrorReceiver()
        self.addCleanup(self.receiver.close)

    def start(self, config=None, display=None, **settings):
        """Runs the sender with a config.txt that always points at our receiver;
        display "" runs it without one."""
        lines = {"ESP32_IP": "127.0.0.1", "ESP32_PORT": str(self.receiver.port)}
        lines.update(settings)
        text = config if config is not None else "".join(
            "%s=%s\n" % item for item in lines.items())
        with open(os.path.join(self.workdir, "config.txt"), "w") as f:
            f.write(text)
        env = {"DISPLAY": self.x.display if display is None else display}
        run = Run(self.workdir, env, program=PROGRAM, dummy_video=False)
        self.addCleanup(lambda: run.proc.poll() is None and run.proc.kill())
        return run

    def pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True,
                             env=dict(os.environ, DISPLAY=self.x.display), check=True,
                             timeout=30).stdout
        m = re.match(r"x:(-?\d+) y:(-?\d+)", out)
        return int(m.group(1)), int(m.group(2))

    def wait_pointer(self, expected, timeout=20.0):  # only catches a hang
        wait_until(lambda: self.pointer() == expected, timeout, step=0.05)
        self.assertEqual(self.pointer(), expected)

    def colours(self, jpeg, points):
        """(width, height) and the colours at points, read by libjpeg's decoder."""
        path = os.path.join(self.workdir, "frame.jpg")
        with open(path, "wb") as f:
            f.write(jpeg)
        args = [PROBE, path] + [str(v) for p in points for v in p]
        lines = subprocess.run(args, capture_output=True, text=True, check=True,
                               timeout=30).stdout.splitlines()
        size = tuple(map(int, lines[0].split()))
        return size, [tuple(map(int, line.split())) for line in lines[1:]]


class ScreenfeedUnderXvfb(ScreenfeedTestBase):
    def test_frames_touches_messages_and_reconnect(self):
        run = self.start(MONITOR_NUMBER="5")
        # The first request comes in the same packet as the 101 reply.
        peer = self.receiver.accept()
        jpeg, chunks = self.receiver.read_jpeg()
        self.assertEqual(jpeg_size(jpeg), (320, 240))
        self.assertEqual(chunks, [8192] * (len(jpeg) // 8192) + (
            [len(jpeg) % 8192] if len(jpeg) % 8192 else []))
        size, got = self.colours(jpeg, [(40, 120), (120, 120), (200, 120), (280, 120)])
        self.assertEqual(size, (320, 240))
        for colour, expected in zip(got, (RED, GREEN, BLUE, WHITE)):
            self.assertTrue(close_to(colour, expected), (got, colour, expected))

        # Touches move the pointer on the 1024 x 768 screen, held on it when outside.
        peer.text("TOUCH:160,120")
        self.wait_pointer((512, 384))
        peer.text("TOUCH:400,-5")
        self.wait_pointer((1023, 0))

        peer.text("FRAME_DONE")
        peer.text("\x1b[31mred")
        # Two requests at once: two whole frames, one after the other.
        peer.send(frame(OP_TEXT, b"REQUEST_FRAME") * 2)
        for _ in range(2):
            self.assertEqual(jpeg_size(self.receiver.read_jpeg()[0]), (320, 240))
        self.assertTrue(run.wait_for("done (#3)\n"), run.output)

        peer.close()
        self.assertTrue(run.wait_for(LOST), run.output)
        self.receiver.accept()
        self.receiver.read_jpeg()
        # The frame counter starts again with the new connection.
        self.assertTrue(wait_until(lambda: run.output.count("done (#1)\n") == 2, 20.0, step=0.02),
                        run.output[-1500:])

        out = run.output
        port = self.receiver.port
        for line in ["Connecting to ESP32: ws://127.0.0.1:%d\n" % port,
                     "Capture started: Display 5 (1024x768 at 0,0)\n",
                     "Connection is successful. Waiting for CYD REQUEST_FRAME messages...\n",
                     "v10: no PC-side sleep/throttle. The CYD refresh interval controls the rate.\n",
                     "RX text len=13: [REQUEST_FRAME]\n",
                     "RX text len=13: [TOUCH:160,120]\n",
                     "RX text len=10: [FRAME_DONE]\nCYD finished drawing previous frame.\n",
                     "RX text len=8: [\\x1b[31mred]\n"]:
            self.assertIn(line, out)
        self.assertRegex(out, r"Frame request accepted; capture start\.\.\. done, %d bytes; "
                              r"send header\.\.\. chunks\.\.\. done \(#1\)\n" % len(jpeg))
        self.assertEqual(out.count("Connecting to ESP32: "), 2)
        self.assertNotIn("\x1b", out)
        self.assertIsNone(run.proc.poll())
        run.finish(signal.SIGTERM)

    def test_configured_size_quality_and_chunk_size(self):
        run = self.start(config="ESP32_IP = '127.0.0.1'  # loopback only\n"
                                "ESP32_PORT=\"%d\"\nOUTPUT_WIDTH=200\nOUTPUT_HEIGHT=100\n"
                                "CHUNK_SIZE=1000\nJPEG_QUALITY=90\nTARGET_FPS=fast\n"
                                % self.receiver.port)
        self.receiver.accept()
        jpeg, chunks = self.receiver.read_jpeg()
        self.assertEqual(jpeg_size(jpeg), (200, 100))
        self.assertTrue(all(c == 1000 for c in chunks[:-1]) and 0 < chunks[-1] <= 1000, chunks)
        _, got = self.colours(jpeg, [(25, 50), (75, 50), (125, 50), (175, 50)])
        for colour, expected in zip(got, (RED, GREEN, BLUE, WHITE)):
            self.assertTrue(close_to(colour, expected, 20), (got, colour, expected))
        run.finish(signal.SIGTERM)
        self.assertIn("Ignoring invalid config value for TARGET_FPS: fast\n", run.stderr)

    def test_refused_handshake_is_retried(self):
        run = self.start()
        for _ in range(2):
            self.receiver.server.settimeout(30)
            conn, _ = self.receiver.server.accept()
            peer = Peer(conn)
            peer.read_request()
            peer.send(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
            peer.close()
        run.finish(signal.SIGTERM)
        self.assertIn("Connection failed. Retrying in 2 seconds...\n", run.stderr)
        self.assertNotIn("Capture started", run.output)

    def test_peer_gone_mid_frame_reconnects_without_dying(self):
        run = self.start(CHUNK_SIZE="64", OUTPUT_WIDTH="1024", OUTPUT_HEIGHT="768",
                         JPEG_QUALITY="100")
        peer = self.receiver.accept()
        peer.recv_frame()  # the size header, then gone
        peer.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        peer.close()
        self.assertTrue(run.wait_for(LOST), run.output)
        self.receiver.accept()
        self.assertEqual(jpeg_size(self.receiver.read_jpeg()[0]), (1024, 768))
        self.assertIsNone(run.proc.poll(), "the program ended")
        run.finish(signal.SIGTERM)

    def test_losing_the_x_server_ends_the_program(self):
        own = Xvfb()
        run = self.start(display=own.display)
        peer = self.receiver.accept(first="")
        own.stop()
        peer.text("REQUEST_FRAME")
        self.assertEqual(run.finish(timeout=30), 1)
        self.assertIn("lost the connection to the X display\n", run.stderr)

    def test_without_a_display_it_stops_at_once(self):
        run = self.start(display="")
        self.assertEqual(run.finish(timeout=30), 1)
        self.assertEqual(run.stderr, "cannot open the X display\n")
        self.assertEqual(run.output, "")


class ScreenfeedTwoMonitors(ScreenfeedTestBase):
    MONITORS = 2

    def test_second_monitor_is_captured_and_touched(self):
        run = self.start(MONITOR_NUMBER="2")
        peer = self.receiver.accept()
        jpeg, _ = self.receiver.read_jpeg()
        _, got = self.colours(jpeg, [(80, 120), (240, 120)])
        self.assertTrue(close_to(got[0], BLUE), got)
        self.assertTrue(close_to(got[1], WHITE), got)
        peer.text("TOUCH:0,0")
        self.wait_pointer((512, 0))
        peer.text("TOUCH:-50,900")
        self.wait_pointer((512, 767))
        run.finish(signal.SIGTERM)
        self.assertIn("Capture started: Display 2 (512x768 at 512,0)\n", run.output)


class ScreenfeedSixteenBitScreen(ScreenfeedTestBase):
    SCREEN = "640x480x16"

    def test_a_16_bit_screen_gives_the_same_colours(self):
        run = self.start()
        self.receiver.accept()
        jpeg, _ = self.receiver.read_jpeg()
        _, got = self.colours(jpeg, [(40, 120), (120, 120), (200, 120), (280, 120)])
        for colour, expected in zip(got, (RED, GREEN, BLUE, WHITE)):
            self.assertTrue(close_to(colour, expected), (got, colour, expected))
        run.finish(signal.SIGTERM)
        self.assertIn("Capture started: Display 2 (640x480 at 0,0)\n", run.output)


if __name__ == "__main__":
    unittest.main()
