"""The real SDL window under Xvfb: title, size and place, mouse presses made with
xdotool reaching `ts`, and the close request ending the program in order."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from support.program_run import Run
from support.waiting import wait_until
from support.xvfb import Xvfb

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
PROBE = os.environ.get("QUORREL_TOUCH_PROBE", "")
CLOSE_WINDOW = os.environ.get("QUORREL_CLOSE_WINDOW", "")
TITLE = "Quorrel - Desktop"
STARTED = "[DESKTOP] main: first loop() returned.\n"
CLOSED = "[DESKTOP] window closed; exiting normally.\n"
TURN = re.compile(r"turn (\d+) touched=(\d) x=(-?\d+) y=(-?\d+) z=(\d)\n")


class RealWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool", "xwininfo"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/install-deps.sh installs it")
        cls.x = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-window-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def tool(self, *args):
        env = dict(os.environ, DISPLAY=self.x.display)
        return subprocess.run(args, env=env, check=True, capture_output=True,
                              text=True, timeout=30).stdout

    def start(self, binary, **env):
        run = Run(self.workdir, dict(env, DISPLAY=self.x.display), program=binary,
                  dummy_video=False)
        self.addCleanup(lambda: run.proc.poll() is None and run.proc.kill())
        return run

    def window_of(self, run):
        ids = self.tool("xdotool", "search", "--sync", "--name", "^" + TITLE + "$").split()
        self.assertEqual(len(ids), 1, ids)
        return ids[0]

    @staticmethod
    def turns(run):
        """The probe's reads so far: (turn, touched, x, y, z)."""
        return [tuple(map(int, m.groups())) for m in TURN.finditer(run.output)]

    def wait_turn(self, run, predicate, timeout=30.0):  # only catches a hang
        turn = wait_until(lambda: next((t for t in self.turns(run) if predicate(t)), None), timeout,
                          step=0.02)
        if not turn:
            self.fail("no such turn:\n" + run.output[-800:])
        return turn

    def turns_between(self, run, first, last):
        self.wait_turn(run, lambda t: t[0] >= last)
        return [t for t in self.turns(run) if first <= t[0] <= last]

    def test_window_title_size_place_and_close_request(self):
        run = self.start(PROGRAM)
        self.assertTrue(run.wait_for(STARTED), run.output)
        window = self.window_of(run)
        self.assertEqual(self.tool("xdotool", "getwindowname", window).strip(), TITLE)
        info = self.tool("xwininfo", "-id", window)
        geometry = {k: int(v) for k, v in re.findall(r"^\s*(Width|Height|Absolute upper-left "
                                                      r"[XY]):\s+(-?\d+)", info, re.M)}
        self.assertEqual(geometry["Width"], 800, info)
        self.assertEqual(geometry["Height"], 480, info)
        # Centred on the 1024 x 768 screen.
        self.assertEqual(geometry["Absolute upper-left X"], 112, info)
        self.assertEqual(geometry["Absolute upper-left Y"], 144, info)
        self.assertIn("[DESKTOP] SDL video driver: x11.\n", run.output)
        self.assertRegex(run.output, r"\[DESKTOP\] SDL renderer ready \(software\): window surface, "
                                     r"SDL_PIXELFORMAT_\w+\.\n")

        # Keys do nothing with the default pump.
        self.tool("xdotool", "windowfocus", "--sync", window)
        self.tool("xdotool", "key", "q", "Escape")
        time.sleep(0.5)
        self.assertIsNone(run.proc.poll(), "a key ended the program")

        self.tool(CLOSE_WINDOW, window)
        self.assertEqual(run.finish(timeout=20), 0, run.stderr)
        self.assertTrue(run.output.endswith(CLOSED), run.output[-300:])

    def test_sdl_event_loop_quits_on_q(self):
        run = self.start(PROGRAM, QUORREL_DESKTOP_SDL_EVENTS="1")
        self.assertTrue(run.wait_for(STARTED), run.output)
        window = self.window_of(run)
        self.tool("xdotool", "windowfocus", "--sync", window)
        self.tool("xdotool", "key", "q")
        self.assertEqual(run.finish(timeout=20), 0, run.stderr)
        self.assertTrue(run.output.endswith(CLOSED), run.output[-300:])

    def test_presses_reach_ts_and_a_short_click_is_latched(self):
        run = self.start(PROBE)
        self.assertTrue(run.wait_for("probe ready\n"), run.output)
        window = self.window_of(run)

        # A held press is seen where it is, and its release too.
        self.tool("xdotool", "mousemove", "--window", window, "100", "200", "mousedown", "1")
        pressed = self.wait_turn(run, lambda t: t[1:] == (1, 100, 200, 1))
        self.tool("xdotool", "mousemove", "--window", window, "140", "210")
        self.wait_turn(run, lambda t: t[0] > pressed[0] and t[1:] == (1, 140, 210, 1))
        self.tool("xdotool", "mouseup", "1")
        released = self.wait_turn(run, lambda t: t[0] > pressed[0] and t[1] == 0)
        self.assertEqual(released[1:], (0, 140, 210, 0))

        # A right click does not touch with the default pump.
        start = self.turns(run)[-1][0]
        self.tool("xdotool", "mousemove", "--window", window, "50", "60", "click", "3")
        after = self.turns_between(run, start + 1, start + 3)
        self.assertTrue(all(t[1] == 0 for t in after), after)

        # A click right after a read ends long before the next read (300 ms later):
        # it still reads as exactly one touch where it was made, whenever it arrives.
        start = self.turns(run)[-1][0]
        self.tool("xdotool", "mousemove", "--window", window, "300", "150", "click", "1")
        touch = self.wait_turn(run, lambda t: t[0] > start and t[1] == 1)
        after = self.turns_between(run, start + 1, touch[0] + 1)
        touches = [t for t in after if t[1] == 1]
        self.assertEqual(len(touches), 1, after)
        self.assertEqual(touches[0][1:], (1, 300, 150, 1))

if __name__ == "__main__":
    unittest.main()
