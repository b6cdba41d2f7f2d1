"""The display program end to end, as a user runs it: under Xvfb with a real
window, a configuration pointing at the fixture dashboard on 127.0.0.1, and
the window read back with screenshots."""
import os
import re
import time
import unittest

from support.fixture_server import FixtureServer
from support.program_case import STRACE, ProgramCase
from support.program_run import PROGRAM, free_port
from support.screen_places import FOOTER, HEARD_PATH, STATUS_PATH, TABS
from support.waiting import PATIENCE, wait_until

BOOT_STEPS = ["POWERING DISPLAY -> 14%", "SD CARD READY -> 38%", "CONFIG LOADED -> 62%",
              "MOUSE TOUCH ONLINE -> 78%", "LINKING WIFI -> 88%", "BOOT COMPLETE -> 100%"]
SETUP_STEPS = ["POWERING DISPLAY -> 14%", "SD CARD READY -> 38%", "Config missing / invalid -> 62%",
               "MOUSE TOUCH ONLINE -> 78%", "LINKING WIFI -> 88%", "STARTING SETUP AP -> 94%",
               "SETUP AP READY -> 100%"]
# Screen regions: the header band, the live panel.
HEADER = (0, 0, 800, 68)
LIVE_PANEL = (25, 224, 750, 136)
BODY_TOP = (20, 80, 760, 60)
# Far above what the web UI takes for its first page, far below a cycle held by a
# reading that grows with the square of a page.
WEB_UI_ANSWER_SECONDS = 5
# Tap points: the clock box, the DMR mode button.
CLOCK = (700, 36)
DMR_BUTTON = (112, 96)


def boot_lines(run):
    return [line[len("[BOOT] "):] for line in run.output.splitlines() if line.startswith("[BOOT] ")]


# Each test is a CTest entry of its own (tests/CMakeLists.txt), so they run side by side.
@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class EndToEndTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-e2e-"

    def test_configured_dashboard_boots_polls_and_shows_a_new_station(self):
        # A transmission that is running, so it is live when first seen.
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard_running.json")
        self.server.serve(STATUS_PATH, "pistar/poll_status_blank.html")
        run = self.start_program(self.hotspot_settings(device_callsign="DL0QRL", refresh_ms=1000,
                                                       callsign_hold_ms=600000))
        self.assertEqual(boot_lines(run), BOOT_STEPS)

        # The poll alternates the heard list and the status page.
        paths = wait_until(lambda: (lambda p: p if len(p) >= 4 else None)(
            [p for p in self.server.requested_paths() if p in (HEARD_PATH, STATUS_PATH)]))
        self.assertTrue(paths, self.server.requested_paths())
        for a, b in zip(paths, paths[1:]):
            self.assertNotEqual(a, b, paths)

        self.assertTrue(wait_until(lambda: self.window.screenshot().shows("DK2RUN", 4, LIVE_PANEL)),
                        "the first station never showed on the live page")
        shot = self.window.screenshot()
        self.assertTrue(shot.shows("LIVE", 2, HEADER))
        self.assertTrue(shot.shows("HEARD", 2, HEADER))

        # A new station on the dashboard reaches the live page with the next heard poll.
        heard_before = self.server.requested_paths().count(HEARD_PATH)
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard_new_station_running.json")
        self.assertTrue(wait_until(lambda: self.window.screenshot().shows("DO7NEW", 4, LIVE_PANEL)),
                        "the new station never showed on the live page")
        heard_after = self.server.requested_paths().count(HEARD_PATH)
        self.assertLessEqual(heard_after - heard_before, 2)
        self.stop(run)

    def test_a_transmission_leaves_the_live_panel_once_the_dashboard_reports_it_ended(self):
        # While it runs the dashboard leaves duration, loss, BER and RSSI empty.
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard_running.json")
        self.server.serve(STATUS_PATH, "pistar/poll_status_blank.html")
        run = self.start_program(self.hotspot_settings(refresh_ms=500, callsign_hold_ms=3000))
        self.wait_shows("DK2RUN", 4, LIVE_PANEL)
        time.sleep(4)  # longer than the hold: a running transmission stays live
        self.assertTrue(self.window.screenshot().shows("DK2RUN", 4, LIVE_PANEL))

        self.server.serve(HEARD_PATH, "pistar/poll_last_heard_running_ended.json")
        # Reported ended on every poll from now on, it leaves after the hold.
        self.assertTrue(wait_until(lambda: not self.window.screenshot().shows("DK2RUN", 4, LIVE_PANEL)),
                        "the ended transmission stayed on the live panel")
        self.stop(run)

    def test_the_status_box_tells_when_the_dashboard_goes_away_and_comes_back(self):
        dashboard = FixtureServer()
        self.addCleanup(lambda: dashboard.stop())
        dashboard.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        dashboard.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        run = self.start_program(dict(backend="pistar", pistar_host=dashboard.host, wifi_ssid="Shack",
                                      wifi_pass="secret-pass", refresh_ms=500, screensaver_enabled=False))
        self.wait_shows("LISTENING DMR", 2, LIVE_PANEL)

        dashboard.stop()  # the hotspot is switched off: connections are refused
        self.wait_shows("DASHBOARD NOT ANSWERING", 2, LIVE_PANEL)

        back = FixtureServer(dashboard.port)
        self.addCleanup(lambda: back.stop())
        back.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        back.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        self.wait_shows("LISTENING DMR", 2, LIVE_PANEL)
        self.stop(run)

    @unittest.skipUnless(STRACE, "strace is missing: scripts/install-deps.sh installs it")
    def test_taps_reach_tabs_clock_and_mode_buttons_and_a_swipe_switches_the_source(self):
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        trace_file = os.path.join(self.workdir, "processes.trace")
        run = self.start_program(self.hotspot_settings(refresh_ms=1000, touch_mode_ssh_enabled=True,
                                                       aprs_enabled=True, aprs_api_key="key"),
                                 processes_trace=trace_file)
        # The mode buttons act once the status page told which modes are on.
        self.assertTrue(wait_until(lambda: STATUS_PATH in self.server.requested_paths()))
        # From here on the program is up: what the window system starts while it opens
        # (a session-bus helper, say) is not the program's doing.
        up_since = time.time()

        self.window.tap(TABS[1])
        self.wait_shows("LAST HEARD", 2, BODY_TOP)
        self.window.tap(TABS[2])
        self.wait_shows("CONFIG / STATUS", 2, BODY_TOP)
        self.window.tap(TABS[3])
        self.wait_shows("SESSION STATISTICS", 2, BODY_TOP)
        self.window.tap(CLOCK)
        self.wait_shows("Quorrel", 4, (40, 100, 300, 50))
        # With a watch source switched on, the first tab asks which one to watch.
        self.window.tap(TABS[0])
        self.wait_shows("WATCH SOURCE", 2, (90, 150, 620, 40))
        self.window.tap((272, 262))  # MMDVM, the first of two buttons
        self.wait_shows("ACTIONS", 2, (300, 380, 200, 48))

        self.window.tap(DMR_BUTTON)
        shot = self.wait_shows("MODE CONTROL", 2, (100, 160, 600, 30))
        self.assertTrue(shot.shows("Disable DMR ?", 2, (100, 215, 600, 30)))
        self.window.tap((540, 288))  # YES
        shot = self.wait_shows("Could not start SSH task.", 2, FOOTER)
        self.assertFalse(shot.shows("MODE CONTROL", 2, (100, 160, 600, 30)))

        self.window.drag((600, 300), (300, 300))
        # The APRS page's own lookup soon posts its outcome over "WATCH: APRS": the page tells.
        self.wait_shows("APRS LOCATION", 2, BODY_TOP)
        self.window.drag((300, 300), (600, 300))
        self.wait_shows("WATCH: MMDVM", 2, FOOTER)

        self.close_window(run)
        with open(trace_file) as f:
            # "<pid> <seconds> <call>"; strace pads the pid column when pids differ in width.
            trace = [m.groups() for m in (re.match(r"\s*(\d+)\s+(\d+\.\d+)\s+(.*)", line)
                                          for line in f.read().splitlines()) if m]
        self.assertIn("execve(\"%s\"" % PROGRAM, trace[0][2])
        # A call split around another thread's line ends in a "resumed" line; its start holds the flags.
        later = [t[2] for t in trace if float(t[1]) >= up_since and "resumed>" not in t[2]]
        started = [c for c in later if c.startswith(("execve", "fork(", "vfork(")) or
                   (c.startswith(("clone(", "clone3(")) and "CLONE_THREAD" not in c) or "SIGCHLD" in c]
        self.assertEqual(started, [])

    def test_adsb_tracker_radar_and_the_aircraft_popup(self):
        # A receiver's aircraft list in dump1090-fa's form; the hotspot is not polled meanwhile.
        self.server.serve("/data/aircraft.json", "services/adsb/aircraft_current.json")
        run = self.start_program(self.hotspot_settings(adsb_enabled=True, adsb_host=self.server.host,
                                                       adsb_path="/data/aircraft.json",
                                                       adsb_center_lat="50.0", adsb_center_lon="8.5",
                                                       start_page_after_boot="adsb_live"))
        self.wait_shows("ADSB: 6 aircraft in range", 2, FOOTER)
        shot = self.wait_shows("EZY12AB", 4, (140, 280, 350, 40))
        self.assertTrue(shot.shows("ADSB TRACKER", 2, BODY_TOP))

        self.window.tap(TABS[1])
        self.wait_shows("ADSB RADAR", 2, BODY_TOP)
        self.wait_shows("DLH4AB", 2, (332, 268, 421, 48))
        self.window.tap((500, 290))  # the second row of the list
        shot = self.wait_shows("AIRCRAFT DETAILS", 2, (30, 64, 740, 60))
        self.assertTrue(shot.shows("3c6444", 2, (240, 206, 300, 30)))
        self.window.tap((500, 290))  # any tap closes it
        self.assertTrue(wait_until(lambda: not self.window.screenshot().shows("AIRCRAFT DETAILS", 2,
                                                                              (30, 64, 740, 60))),
                        "the popup stayed open")
        self.assertNotIn(HEARD_PATH, self.server.requested_paths())
        self.stop(run)

    def test_first_tap_during_the_screensaver_only_wakes_it(self):
        # A dashboard that answers nothing: its failures do not count as activity.
        run = self.start_program(dict(backend="pistar", pistar_host="127.0.0.1:%d" % free_port(),
                                      wifi_ssid="Shack", wifi_pass="secret-pass", refresh_ms=1000,
                                      screensaver_enabled=True, screensaver_timeout_ms=10000))
        self.wait_shows("LIVE", 2, HEADER)
        self.assertTrue(wait_until(lambda: not self.window.screenshot().shows("LIVE", 2, HEADER)),
                        "the screensaver never came")
        self.window.tap(TABS[2])
        shot = self.wait_shows("LIVE", 2, HEADER)
        self.assertTrue(shot.shows("ACTIONS", 2, (300, 380, 200, 48)), "woken to another page")
        self.assertFalse(shot.shows("CONFIG / STATUS", 2, BODY_TOP))
        self.window.tap(TABS[2])
        self.wait_shows("CONFIG / STATUS", 2, BODY_TOP)
        self.stop(run)

    def test_invalid_configuration_shows_setup_mode_while_the_web_ui_answers(self):
        run = self.start_program(dict(backend="pistar", pistar_host="", wifi_ssid=""))
        self.assertEqual(boot_lines(run), SETUP_STEPS)
        self.assertIn("[DESKTOP] post-boot: safe setup/AP page", run.output)
        shot = self.window.wait_shows("Quorrel - DESKTOP", 2, (32, 32, 736, 96))
        self.assertTrue(shot, "the boot-ready page never showed")
        self.assertTrue(shot.shows("Mode: desktop setup simulation", 1, (40, 150, 700, 100)))
        self.assertFalse(shot.shows("No real HTTP listener is started in this desktop stub.", 1, (40, 280, 700, 60)))
        self.assertTrue(shot.shows("AP/Web stub: http://127.0.0.1:%s/" % self.web_port(run), 1,
                                   (40, 150, 700, 100)))
        self.assert_web_ui_answers(run)
        self.assertEqual(self.server.requested_paths(), [])
        self.stop(run)

    def test_unreachable_dashboard_leaves_the_program_responsive(self):
        run = self.start_program(dict(backend="pistar", pistar_host="127.0.0.1:%d" % free_port(),
                                      wifi_ssid="Shack", wifi_pass="secret-pass", refresh_ms=1000,
                                      screensaver_enabled=False))
        # The failed polls show in the footer; the data shown before stays.
        def failure_footer():
            shot = self.window.screenshot()
            return shot.shows("HTTP error: -2", 2, FOOTER) or shot.shows("Dashboard HTTP: -2", 2, FOOTER)

        self.assertTrue(wait_until(failure_footer), "no failure footer")
        for _ in range(3):
            self.assert_web_ui_answers(run)
        self.stop(run)

    def test_a_late_or_trickling_dashboard_never_holds_the_display(self):
        for how in ("late", "trickle"):
            with self.subTest(how=how):
                self.server.reset()
                self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json", how=how)
                self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html", how=how)
                run = self.start_program(self.hotspot_settings(refresh_ms=500))
                # A tap and a web UI request are served while a reply is on its way.
                self.assertTrue(wait_until(lambda: self.server.replies_open() > 0, step=0.05))
                before = self.window.screenshot()
                self.window.tap(TABS[1])
                # A trickling reply takes the fixture many minutes: a display that
                # waited for it would miss both.
                changed = wait_until(lambda: self.window.screenshot().rgb != before.rgb, timeout=PATIENCE,
                                     step=0.1)
                self.assertTrue(changed, "the tap changed nothing")
                self.assert_web_ui_answers(run)
                if how == "trickle":
                    # The whole-request limit cuts it with the transport error.
                    self.assertTrue(run.wait_for("-> code -2 no answer within 10000 ms", PATIENCE),
                                    run.output[-800:])
                    # A stop during the next trickling poll ends the program in order.
                    self.assertTrue(wait_until(lambda: self.server.replies_open() > 0, step=0.05))
                self.stop(run)
                self.assert_ended_in_order(run)

    def test_a_status_page_of_pills_without_labels_never_holds_the_web_ui(self):
        # 1 MiB of WPSD pills without a label: a reader that searched from each pill to
        # the page's end held the cycle for about 10 s a poll even in Release.
        self.server.serve("/api/", "wpsd/last_heard_traffic.json")
        self.server.serve(STATUS_PATH, "wpsd/status_pills_unlabelled_huge.html")
        self.server.serve("/mmdvmhost/radioinfo.php", "wpsd/radioinfo_idle.html")
        run = self.start_program(self.hotspot_settings(backend="wpsd", refresh_ms=500))
        asked = lambda: [p.split("?")[0] for p in self.server.requested_paths()].count(STATUS_PATH)
        # Each page is read just after it is asked for: ask the web UI then.
        for polls in (2, 3, 4):
            self.assertTrue(wait_until(lambda: asked() >= polls), "no poll %d" % polls)
            try:
                self.assert_web_ui_answers(run, timeout=WEB_UI_ANSWER_SECONDS)
            except OSError as error:
                self.fail("no answer within %d s after poll %d: %s" % (WEB_UI_ANSWER_SECONDS, polls, error))
        self.stop(run)
        self.assert_ended_in_order(run)

    def test_ui_only_mode_keeps_the_web_ui_port_closed(self):
        run = self.start_program(self.hotspot_settings(),
                                 {"QUORREL_DESKTOP_NETWORK": "0"})
        self.assertIn("UI-only mode (QUORREL_DESKTOP_NETWORK=0): the web UI is not started", run.output)
        self.assertNotIn("Web UI listening", run.output)
        self.stop(run)
        self.assertEqual(self.server.requested_paths(), [])

    def test_window_closed_mid_poll_ends_the_program_cleanly(self):
        # The heard list never finishes arriving: the poll waits on it when the window closes.
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json", how="stall")
        self.server.serve(STATUS_PATH, "pistar/poll_status_blank.html")
        run = self.start_program(self.hotspot_settings(refresh_ms=500))
        self.assertTrue(wait_until(lambda: HEARD_PATH in self.server.requested_paths()))
        self.close_window(run)
        self.assert_ended_in_order(run)


if __name__ == "__main__":
    unittest.main()
