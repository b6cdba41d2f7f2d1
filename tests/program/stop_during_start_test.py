"""A stop from a service manager at any moment of start-up: under Xvfb, the
program configured for the fixture dashboard at 127.0.0.1 is sent SIGTERM 5, 50,
200 and 800 ms into its start (while it opens its log and its window, while
set-up runs, after it), and each time it ends with exit code 0 and the usual
closing line, never killed by the signal nor waiting for set-up to finish.

The moments count from when the program holds its own SIGTERM handler (its
SigCgt mask in /proc): before any of its code runs (the loader, the sanitizer
runtime) the signal's default action applies, which no program can change.
Its handler comes first thing in main, before anything else is set up.

A stop while set-up opens the window is taken before the next set-up step: the
X server paused, set-up waits inside that step, the stop comes, and once the X
server goes on no later step of set-up is logged."""
import os
import re
import signal
import time
import unittest

from support.program_case import ProgramCase
from support.waiting import PATIENCE, wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")


# Where set-up opens the window, and the boot steps it logs as "[BOOT] <step> -> <n>%".
OPENING_WINDOW = "[DESKTOP] setup: calling tft.init()/SDL_Init.\n"
BOOT_STEP = re.compile(r"^\[BOOT\] (.*) -> \d+%$", re.M)


def pending(pid, sig):
    """Whether sig waits for the process to take it."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(("SigPnd:", "ShdPnd:")) and int(line.split()[1], 16) & (1 << (sig - 1)):
                return True
    return False


def catches(pid, sig):
    """Whether the process has a handler of its own for sig."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (sig - 1)))
    except OSError:
        pass
    return False


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class StopDuringStartTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-stop-"

    def test_sigterm_at_any_moment_of_start_up_ends_the_program_in_order(self):
        self.server.serve("/api/last_heard.php", "pistar/last_heard_empty.json")
        settings = self.hotspot_settings()
        for delay_ms in (5, 50, 200, 800):
            with self.subTest(delay_ms=delay_ms):
                run = self.start_program(settings, booted=False)
                self.assertTrue(wait_until(lambda: catches(run.proc.pid, signal.SIGTERM) or
                                           run.proc.poll() is not None, PATIENCE, step=0.001))
                time.sleep(delay_ms / 1000.0)
                code = run.finish(signal.SIGTERM, timeout=PATIENCE)
                self.assertEqual(code, 0, run.output[-800:] + run.stderr[-3000:])
                self.assert_ended_in_order(run)

    def test_a_stop_while_the_window_opens_is_taken_before_the_next_set_up_step(self):
        self.server.serve("/api/last_heard.php", "pistar/last_heard_empty.json")
        # With the X server paused, set-up cannot get past opening the window.
        self.x.proc.send_signal(signal.SIGSTOP)
        self.addCleanup(self.x.proc.send_signal, signal.SIGCONT)
        run = self.start_program(self.hotspot_settings(), booted=False)
        self.assertTrue(run.wait_for(OPENING_WINDOW, PATIENCE), run.output)
        run.proc.send_signal(signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not pending(run.proc.pid, signal.SIGTERM), PATIENCE, step=0.01))
        self.x.proc.send_signal(signal.SIGCONT)
        code = run.finish(timeout=PATIENCE)
        self.assertEqual(code, 0, run.output[-800:] + run.stderr[-3000:])
        self.assert_ended_in_order(run)
        # The window's own step (its splash) ends; none after it begins.
        self.assertEqual(BOOT_STEP.findall(run.output.split(OPENING_WINDOW, 1)[1]), ["POWERING DISPLAY"],
                         run.output[-1500:])
        self.assertNotIn("setup() complete", run.output)


if __name__ == "__main__":
    unittest.main()
