"""What the program shows around a switch and a tap, under Xvfb against the
fixture dashboard, read from the window as a user reads it: a source shows
only its own values, the uptime counts from the program's start, and a tap's
answer stays readable in the footer."""
import os
import subprocess
import unittest

from support.program_case import ProgramCase
from support.screen_places import FOOTER, HEARD_PATH, STATUS_PATH
from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
# Where the screenshots of each case are left as PNG files, when set.
SHOT_DIR = os.environ.get("QUORREL_TEST_FRAME_DIR", "")
DVSWITCH_PATHS = ("/include/lh.php", "/include/status.php")
LIVE_PANEL = (25, 224, 750, 136)
BODY_TOP = (20, 80, 760, 60)
DMR_BOX = (25, 76, 180, 40)
TX_BOX = (25, 380, 260, 48)
RX_BOX = (515, 380, 260, 48)
UPTIME_ROW = (50, 232, 700, 40)
INFO_TAB = (517, 36)
DMR_BUTTON = (112, 96)
YES = (540, 288)
ACTIONS = (400, 404)
WATCH_TAB = (82, 36)
SOLAR_PATH = "/solar/solarxml.php"
# The chooser's three buttons (MMDVM, HAMQSL, MIRROR) in one row.
CHOOSER_MMDVM = (169, 262)
CHOOSER_HAMQSL = (399, 262)
CHOOSER_MIRROR = (629, 262)


def greenish(rgb):
    """The theme's colour of a mode that is on; an unknown mode has the border's blue-grey."""
    r, g, b = rgb
    return g > r + 50 and g > b + 20


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SourceSwitchTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-switch-"

    def setUp(self):
        super().setUp()
        self.dashboard = self.server
        self.win = self.window

    def start(self, **settings):
        config = dict(backend="pistar", pistar_host=self.dashboard.host, wifi_ssid="Shack",
                      wifi_pass="secret-pass", screensaver_enabled=False)
        config.update(settings)
        return self.start_program(config)

    def keep(self, name):
        """Leaves the window as SHOT_DIR/<name>.png to look at."""
        if not SHOT_DIR:
            return
        os.makedirs(SHOT_DIR, exist_ok=True)
        xwd = os.path.join(SHOT_DIR, name + ".xwd")
        env = dict(os.environ, DISPLAY=self.x.display)
        subprocess.run(["xwd", "-silent", "-id", self.win.id(), "-out", xwd], env=env, check=True, timeout=30)
        subprocess.run(["convert", xwd, os.path.join(SHOT_DIR, name + ".png")], check=True, timeout=60)
        os.remove(xwd)

    def dmr_colour(self, shot):
        found = shot.find_text("DMR", 2, DMR_BOX)
        self.assertTrue(found, "no DMR button")
        x, y = found[0]
        return tuple(shot.pixel(x + 1, y + 1))  # the first lit cell of the "D"

    def test_dvswitch_answering_404_shows_none_of_the_pistar_values(self):
        self.dashboard.serve(HEARD_PATH, "pistar/poll_last_heard_running.json")
        self.dashboard.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        run = self.start(refresh_ms=1000, callsign_hold_ms=600000, dvswitch_enabled=True,
                         dvswitch_host=self.dashboard.host)
        # Pi-Star's station, frequencies and mode colours.
        self.wait_shows("DK2RUN", 4, LIVE_PANEL)
        shot = self.wait_shows("438.800.000", 2, TX_BOX)
        self.assertTrue(shot.shows("431.200.000", 2, RX_BOX))
        self.assertTrue(greenish(self.dmr_colour(shot)), self.dmr_colour(shot))
        self.keep("switch_1_pistar")

        self.win.drag((600, 300), (300, 300))  # the next source: DVSwitch
        shot = self.wait_shows("WATCH: DVSwitch", 2, FOOTER)
        # Cleared at the switch, before any answer of its own.
        self.assertFalse(shot.shows("DK2RUN", 4, LIVE_PANEL), "the Pi-Star station on the DVSwitch page")
        self.assertTrue(shot.shows("Auto", 2, TX_BOX), "TX frequency of the Pi-Star hotspot kept")
        # Its own answer: the dashboard has no such page.
        shot = self.wait_shows("DVSwitch HTTP: 404", 2, FOOTER)
        self.assertIn(DVSWITCH_PATHS[1], self.dashboard.requested_paths())
        self.keep("switch_2_dvswitch_404")
        self.assertFalse(shot.shows("DK2RUN", 4, LIVE_PANEL), "the Pi-Star station on the DVSwitch page")
        self.assertTrue(shot.shows("Auto", 2, TX_BOX), "TX frequency of the Pi-Star hotspot kept")
        self.assertTrue(shot.shows("Auto", 2, RX_BOX), "RX frequency of the Pi-Star hotspot kept")
        self.assertFalse(greenish(self.dmr_colour(shot)), "DMR shown on as Pi-Star reported it")

        # Swiped back to MMDVM: its own station comes back at once, its modes and
        # frequencies with its next status page.
        self.win.drag((300, 300), (600, 300))
        self.wait_shows("WATCH: MMDVM", 2, FOOTER)
        self.wait_shows("DK2RUN", 4, LIVE_PANEL)
        shot = self.wait_shows("438.800.000", 2, TX_BOX)
        self.assertTrue(greenish(self.dmr_colour(shot)))
        self.keep("switch_3_back_on_pistar")
        self.stop(run)

    def test_each_watch_page_shows_its_own_footer_or_none(self):
        self.dashboard.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.dashboard.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        self.dashboard.serve(SOLAR_PATH, "services/hamqsl/solar.xml")
        run = self.start(refresh_ms=1000, hamqsl_enabled=True,
                         hamqsl_url="http://%s%s" % (self.dashboard.host, SOLAR_PATH),
                         screen_mirror_enabled=True)
        routine = "Updated from " + self.dashboard.host
        self.wait_shows(routine, 2, FOOTER)
        for option, title in ((CHOOSER_HAMQSL, "SOLAR"), (CHOOSER_MIRROR, "MIRROR")):
            self.win.tap(WATCH_TAB)
            self.wait_shows("WATCH SOURCE", 2, (20, 140, 760, 60))
            self.win.tap(option)
            shot = wait_until(lambda: (lambda s: None if s.shows("WATCH SOURCE", 2, (20, 140, 760, 60)) else s)(
                self.win.screenshot()))
            self.assertTrue(shot, "the chooser stayed open")
            self.keep("footer_own_" + title.lower())
            # The hotspot is polled no more, and its text is not this page's.
            self.assertFalse(shot.shows("Updated from", 2, FOOTER), "the hotspot's footer on the %s page" % title)
            self.assertTrue(shot.shows("-", 2, FOOTER))
        # Back on the hotspot: its own text at once, before its next poll.
        self.win.tap(WATCH_TAB)
        self.wait_shows("WATCH SOURCE", 2, (20, 140, 760, 60))
        self.win.tap(CHOOSER_MMDVM)
        self.wait_shows(routine, 2, FOOTER)
        self.stop(run)

    def test_uptime_counts_from_the_programs_start(self):
        with open("/proc/uptime") as f:
            machine_minutes = int(float(f.read().split()[0]) // 60)
        run = self.start(pistar_host="127.0.0.1:1", refresh_ms=1000)
        self.win.tap(INFO_TAB)
        shot = self.wait_shows("SESSION STATISTICS", 2, BODY_TOP)
        self.keep("uptime_info_page")
        # The program has run for seconds, whatever the machine's uptime.
        self.assertTrue(shot.shows("UPTIME", 2, UPTIME_ROW))
        self.assertTrue(shot.shows("0m", 2, UPTIME_ROW) or shot.shows("1m", 2, UPTIME_ROW),
                        "uptime not counted from the start (machine up %d min)" % machine_minutes)
        # "4h 21m" or "2d 5h" would be the machine's.
        self.assertFalse(shot.shows("h ", 2, UPTIME_ROW) or shot.shows("d ", 2, UPTIME_ROW))
        self.stop(run)

    def test_a_taps_answer_outlasts_the_next_polls(self):
        self.dashboard.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.dashboard.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        run = self.start(refresh_ms=500, touch_mode_ssh_enabled=True)
        routine = "Updated from " + self.dashboard.host
        self.wait_shows(routine, 2, FOOTER)
        # The mode buttons act once the status page told which modes are on.
        self.assertTrue(wait_until(lambda: STATUS_PATH in self.dashboard.requested_paths()))

        self.win.tap(DMR_BUTTON)
        self.wait_shows("MODE CONTROL", 2, (100, 160, 600, 30))
        self.win.tap(YES)
        self.wait_shows("Could not start SSH task.", 2, FOOTER)
        asked = len(self.dashboard.requested_paths())
        # One poll at a time: a second request means the first poll's answer was applied;
        # its routine text must not take the footer from the tap's answer.
        self.assertTrue(wait_until(lambda: len(self.dashboard.requested_paths()) >= asked + 2, step=0.05))
        shot = self.win.screenshot()
        self.keep("footer_1_held_after_polls")
        self.assertTrue(shot.shows("Could not start SSH task.", 2, FOOTER), "the answer left with a poll")

        # A newer tap's answer replaces it at once; the routine text comes back after the hold.
        self.win.tap(ACTIONS)
        self.wait_shows("No quick actions are configured yet.", 2, FOOTER)
        self.keep("footer_2_newer_answer")
        self.wait_shows(routine, 2, FOOTER)
        self.keep("footer_3_routine_again")
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
