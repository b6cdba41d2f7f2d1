"""Runs the built display program as a user would: in a working folder of its
own, reading what it prints and what it appends to "desktop.log"."""
import os
import shutil
import signal
import tempfile
import time
import unittest

from support.program_run import PROGRAM, STARTED, Run
from support.xvfb import Xvfb, display_with_no_server

BANNER = "\n--- Quorrel desktop run ---\n"


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class DesktopProgramTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-process-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def log(self):
        with open(os.path.join(self.workdir, "desktop.log"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()

    def assertFatalLineLast(self, out, fatal):
        """The run's last line, in stdout and in the log, is the fatal line that
        starts with `fatal`: nothing is said or done after it."""
        for name, text in (("stdout", out), ("desktop.log", self.log())):
            last = text.splitlines(keepends=True)[-1] if text else ""
            self.assertTrue(last.startswith(fatal) and last.endswith("\n"),
                            "%s ends with:\n%s" % (name, text[-600:]))

    def start(self, **env):
        run = Run(self.workdir, env)
        self.addCleanup(lambda: run.proc.poll() is None and run.proc.kill())
        return run

    def test_start_up_lines_reach_stdout_and_log_and_ctrl_c_ends_in_order(self):
        run = self.start()
        self.assertTrue(run.wait_for(STARTED), run.output)
        self.assertEqual(run.finish(signal.SIGINT), 0, run.stderr)
        out = run.output
        for line in ["[DESKTOP] process started.\n", "[DESKTOP] calling setup().\n",
                     "Boot start\n",
                     "[DESKTOP] setup() complete; entering desktop main loop.",
                     "[DESKTOP] main: timers initialized.\n",
                     "[DESKTOP] main: entering while loop.\n",
                     "[DESKTOP] main: desktop UI loop enabled; mouse maps to touch.",
                     STARTED,
                     "[DESKTOP] window closed; exiting normally.\n"]:
            self.assertIn(line, out)
        self.assertEqual(out.count(STARTED), 1)
        self.assertNotIn("Windows", out)
        self.assertNotIn("Win32", out)
        log = self.log()
        self.assertTrue(log.startswith(BANNER), log[:80])
        self.assertEqual(log[len(BANNER):], out, "the log holds exactly what stdout got")
        self.assertTrue(os.path.isdir(os.path.join(self.workdir, "sdcard")))

    def test_second_run_appends_to_the_log(self):
        for _ in range(2):
            run = self.start()
            self.assertTrue(run.wait_for(STARTED), run.output)
            self.assertEqual(run.finish(signal.SIGTERM), 0)
        log = self.log()
        self.assertEqual(log.count(BANNER), 2)
        first, second = log.split(BANNER)[1:]
        for part in (first, second):
            self.assertTrue(part.startswith("[DESKTOP] process started.\n"))
            self.assertIn("[DESKTOP] window closed; exiting normally.\n", part)

    def test_trace_off_silences_trace_lines_but_not_serial(self):
        run = self.start(QUORREL_DESKTOP_TRACE="0")
        self.assertTrue(run.wait_for("[DESKTOP] firmware network polling enabled"), run.output)
        self.assertEqual(run.finish(signal.SIGTERM), 0)
        out = run.output
        # Only the serial console remains: the boot steps and setup() traces are gone.
        for trace in ("[BOOT] ", "[DESKTOP] setup:", "[DESKTOP] process started", "[DESKTOP] main:"):
            self.assertNotIn(trace, out)
        self.assertRegex(out, r"^\nBoot start\nReset reason CPU0: 0\n"
                              r"Desktop controller: SDL2, runtime size: 800 x 480\n"
                              r"\[DESKTOP\]\[WebServer\] Web UI listening at "
                              r"http://127\.0\.0\.1:\d+/\n"
                              r"\[DESKTOP\] post-boot: footer\n"
                              r"\[DESKTOP\] post-boot: display settings\n"
                              r"\[DESKTOP\] post-boot: normal first page\n"
                              r"\[DESKTOP\] post-boot: complete\n"
                              r"\[DESKTOP\] firmware network polling enabled; set "
                              r"QUORREL_DESKTOP_NETWORK=0 for UI-only mode\n")
        self.assertEqual(self.log(), BANNER + out)

    def test_verbose_adds_heartbeat_lines(self):
        run = self.start(QUORREL_DESKTOP_VERBOSE="1")
        self.assertTrue(run.wait_for("[DESKTOP] heartbeat: running.\n"), run.output)
        # Each comes once a second, in either order.
        self.assertTrue(run.wait_for("[DESKTOP] main: calling Arduino loop().\n"), run.output)
        self.assertEqual(run.finish(signal.SIGTERM), 0)

    def test_fatal_signals_exit_with_128_plus_the_signal(self):
        for sig, code in ((signal.SIGSEGV, 139), (signal.SIGABRT, 134)):
            with self.subTest(sig=sig.name):
                run = self.start()
                self.assertTrue(run.wait_for(STARTED), run.output)
                self.assertEqual(run.finish(sig), code, run.stderr)
                line = ("[DESKTOP][FATAL] signal %d caught. Emergency exit without SDL shutdown.\n"
                        % sig.value)
                self.assertTrue(run.output.endswith(line), run.output[-200:])
                self.assertTrue(self.log().endswith(line))
                self.assertNotIn("window closed", run.output)

    def test_broken_pipe_does_not_end_the_program(self):
        run = self.start()
        self.assertTrue(run.wait_for(STARTED), run.output)
        run.proc.send_signal(signal.SIGPIPE)
        time.sleep(0.3)
        self.assertIsNone(run.proc.poll(), "the program survives a write to a closed peer")
        self.assertEqual(run.finish(signal.SIGTERM), 0)

    def test_hold_loop_never_runs_the_sketch_loop(self):
        run = self.start(QUORREL_DESKTOP_HOLD_LOOP="1")
        self.assertTrue(run.wait_for("[DESKTOP] main: press Ctrl+C in this terminal to exit.\n"),
                        run.output)
        time.sleep(0.3)
        self.assertEqual(run.finish(signal.SIGTERM), 0)
        out = run.output
        self.assertIn("[DESKTOP] main: hold loop active by QUORREL_DESKTOP_HOLD_LOOP=1.\n", out)
        self.assertIn("[DESKTOP] main: hold loop ended; exiting normally.\n", out)
        self.assertNotIn(STARTED, out)
        self.assertNotIn("desktop UI loop enabled", out)

    def test_hold_loop_only_on_exactly_one(self):
        run = self.start(QUORREL_DESKTOP_HOLD_LOOP="yes")
        self.assertTrue(run.wait_for(STARTED), run.output)
        self.assertEqual(run.finish(signal.SIGTERM), 0)

    def test_window_that_cannot_open_ends_the_run_with_exit_code_1(self):
        run = self.start(SDL_VIDEODRIVER="no-such-driver")
        self.assertEqual(run.finish(timeout=20), 1, run.stderr)
        out = run.output
        self.assertFatalLineLast(out, "[DESKTOP][FATAL] SDL_Init failed: ")
        self.assertNotIn("setup() complete", out)
        self.assertNotIn("exiting normally", out)

    def test_a_display_with_no_server_ends_the_start_with_exit_code_1(self):
        # SDL reaches no X server there and would run on unseen with its offscreen driver.
        display = display_with_no_server()
        run = self.start(SDL_VIDEODRIVER=None, DISPLAY=display, WAYLAND_DISPLAY=None)
        self.assertEqual(run.finish(timeout=60), 1, run.stderr)
        out = run.output
        self.assertIn("[DESKTOP] SDL video driver: offscreen.\n", out)
        self.assertIn("[DESKTOP][FATAL] SDL reached no display and took its offscreen video "
                      "driver, which shows nothing (DISPLAY=\"%s\", WAYLAND_DISPLAY unset). Set "
                      "DISPLAY (X11) or WAYLAND_DISPLAY to a display server that runs," % display,
                      out)
        for later in ("SDL renderer ready", "Web UI listening", "setup() complete",
                      "exiting normally"):
            self.assertNotIn(later, out)
        self.assertTrue(self.log().endswith(out), "the log holds the fatal line too")

    def test_the_no_display_line_is_never_silenced_and_advises_what_is_true(self):
        display = display_with_no_server()
        other = ":0"  # any display but the one asked for
        fatal = ("[DESKTOP][FATAL] SDL reached no display and took its offscreen video driver, "
                 "which shows nothing (DISPLAY=\"%s\", WAYLAND_DISPLAY unset). " % display)
        advice = ("Set DISPLAY (X11) or WAYLAND_DISPLAY to a display server that runs, or unset "
                  "both and start with scripts/run.sh, which starts Xvfb; "
                  "SDL_VIDEODRIVER=offscreen runs the program with no window on purpose.\n")
        ours = "The Xvfb that scripts/run.sh started on %s was not reached.\n" % display
        for name, env, said in (
                ("as a user starts it", {}, advice),
                ("trace off", {"QUORREL_DESKTOP_TRACE": "0"}, advice),
                ("started by run.sh", {"QUORREL_DESKTOP_XVFB_DISPLAY": display}, ours),
                ("run.sh's server is not the one asked for",
                 {"QUORREL_DESKTOP_XVFB_DISPLAY": other}, advice)):
            with self.subTest(name):
                log = os.path.join(self.workdir, "desktop.log")
                if os.path.exists(log):
                    os.remove(log)
                run = self.start(SDL_VIDEODRIVER=None, DISPLAY=display, WAYLAND_DISPLAY=None,
                                 **env)
                self.assertEqual(run.finish(timeout=60), 1, run.stderr)
                out = run.output
                self.assertIn(fatal + said, out)
                self.assertEqual(out.count("[FATAL]"), 1, out)
                self.assertFatalLineLast(out, fatal + said)
                if name == "trace off":
                    self.assertNotIn("[DESKTOP] SDL video driver", out)

    def test_a_display_that_goes_away_ends_the_program_and_says_which(self):
        for name, stop, env, running in (
                ("server ends", "terminate", {}, STARTED),
                ("server killed, trace off", "kill", {"QUORREL_DESKTOP_TRACE": "0"},
                 "[DESKTOP] firmware network polling enabled")):
            with self.subTest(name):
                log = os.path.join(self.workdir, "desktop.log")
                if os.path.exists(log):
                    os.remove(log)
                x = Xvfb()
                self.addCleanup(lambda x=x: x.proc.poll() is None and x.proc.kill())
                run = Run(self.workdir, dict(env, DISPLAY=x.display, WAYLAND_DISPLAY=None),
                          dummy_video=False)
                self.addCleanup(lambda run=run: run.proc.poll() is None and run.proc.kill())
                self.assertTrue(run.wait_for(running), run.output)
                getattr(x.proc, stop)()
                x.proc.wait(timeout=30)
                self.assertEqual(run.finish(timeout=60), 1, run.stderr)
                self.assertFatalLineLast(
                    run.output, "[DESKTOP][FATAL] the X display %s was lost; the program ends.\n"
                    % x.display)
                self.assertNotIn("window closed", run.output)

    def test_offscreen_asked_for_runs_and_says_nothing_is_shown(self):
        for asked in ("offscreen", "x11,OFFSCREEN"):
            with self.subTest(SDL_VIDEODRIVER=asked):
                run = self.start(SDL_VIDEODRIVER=asked, DISPLAY=display_with_no_server(),
                                 WAYLAND_DISPLAY=None)
                self.assertTrue(run.wait_for(STARTED), run.output)
                self.assertEqual(run.finish(signal.SIGTERM), 0, run.stderr)
                out = run.output
                self.assertIn("[DESKTOP] SDL video driver: offscreen.\n"
                              "[DESKTOP] the offscreen video driver, as SDL_VIDEODRIVER asks: the "
                              "window is drawn, but nothing is shown.\n", out)
                self.assertNotIn("[FATAL]", out)

    def test_unwritable_log_keeps_stdout(self):
        os.mkdir(os.path.join(self.workdir, "desktop.log"))  # a folder where the file must go
        run = self.start()
        self.assertTrue(run.wait_for(STARTED), run.output)
        self.assertEqual(run.finish(signal.SIGTERM), 0)
        self.assertIn("[DESKTOP] process started.\n", run.output)


if __name__ == "__main__":
    unittest.main()
