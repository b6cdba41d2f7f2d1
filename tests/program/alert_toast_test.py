"""The weather-alert toast in the running program: under Xvfb, with the alert
services' hosts moved to the fixture server on 127.0.0.1 by their test seams."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from platform.process_test import Run
from platform.window_test import Xvfb
from support.fixture_server import FixtureServer
from support.program_window import wait_until
from support.screen_text import Screenshot

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
TITLE = "Quorrel - Desktop"
HEARD_PATH = "/api/last_heard.php"
STATUS_PATH = "/mmdvmhost/repeaterinfo.php"
NINA_PATH = "/api31/dashboard/064350000000.json"
NOAA_PATH = "/alerts/active"
# The toast's header line, its headline, and its CLOSE button; the status page's title.
TOAST_HEADER = (40, 50, 720, 30)
TOAST_HEADLINE = (40, 95, 720, 30)
CLOSE = (399, 390)
STATUS_TAB = (372, 36)
BODY_TOP = (20, 80, 760, 60)
PATIENCE = 60.0


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class AlertToastTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool", "xwd"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/install-deps.sh installs it")
        cls.x = Xvfb()
        cls.services = FixtureServer()

    @classmethod
    def tearDownClass(cls):
        cls.services.stop()
        cls.x.stop()

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorrel-alerts-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.services.reset()
        self.services.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.services.serve(STATUS_PATH, "pistar/status_modes_radio.html")

    def start(self):
        os.makedirs(os.path.join(self.workdir, "sdcard"), exist_ok=True)
        with open(os.path.join(self.workdir, "sdcard", "config.json"), "w") as f:
            json.dump(dict(backend="pistar", pistar_host=self.services.host, wifi_ssid="Shack",
                           wifi_pass="secret-pass", refresh_ms=1000, screensaver_enabled=False,
                           katwarn_enabled=True, katwarn_location_id="064350000000",
                           noaa_enabled=True, noaa_zone="CAZ006"), f)
        base = "http://" + self.services.host
        env = {"DISPLAY": self.x.display, "QUORREL_DESKTOP_ALERTS_NINA_BASE": base,
               "QUORREL_DESKTOP_ALERTS_NOAA_BASE": base}
        run = Run(self.workdir, env, dummy_video=False)
        self.addCleanup(lambda: run.proc.poll() is None and run.proc.kill())
        self.assertTrue(run.wait_for("[DESKTOP] post-boot: complete", PATIENCE), run.output)
        return run

    def window(self):
        out = subprocess.run(["xdotool", "search", "--sync", "--name", "^" + TITLE + "$"],
                             env=dict(os.environ, DISPLAY=self.x.display), check=True,
                             capture_output=True, text=True, timeout=30).stdout.split()
        self.assertEqual(len(out), 1, out)
        return out[0]

    def screenshot(self):
        return Screenshot.of_window(self.window(), self.x.display)

    def tap(self, point):
        subprocess.run(["xdotool", "mousemove", "--window", self.window(), str(point[0]), str(point[1]),
                        "click", "1"], env=dict(os.environ, DISPLAY=self.x.display), check=True, timeout=30)
        time.sleep(0.3)  # past the debounce before anything else touches

    def wait_shows(self, text, font, region):
        shot = wait_until(lambda: (lambda s: s if s.shows(text, font, region) else None)(self.screenshot()))
        self.assertTrue(shot, "%r never showed in %r" % (text, region))
        return shot

    def alert_paths(self):
        return [p for p in self.services.requested_paths() if p.startswith(("/api31/", "/alerts/"))]

    def stop(self, run):
        self.assertEqual(run.finish(signal.SIGTERM, timeout=PATIENCE), 0, run.output)

    def test_a_nina_warning_opens_the_toast_and_close_hides_it_for_good(self):
        self.services.serve(NINA_PATH, "services/alerts/nina_dashboard_dwd.json")
        self.services.serve(NOAA_PATH, "services/alerts/noaa_active_two.json")
        run = self.start()
        shot = self.wait_shows("KATWARN/NINA", 2, TOAST_HEADER)
        self.assertTrue(shot.shows("Amtliche WARNUNG vor STURMBOEEN", 2, TOAST_HEADLINE))
        # NINA warned, so NOAA is not asked.
        self.assertEqual(self.alert_paths(), [NINA_PATH])

        self.tap(CLOSE)
        self.assertTrue(wait_until(lambda: not self.screenshot().shows("KATWARN/NINA", 2, TOAST_HEADER)),
                        "CLOSE left the toast open")
        time.sleep(3)  # several poll checks: the same warning does not come back, nothing is asked again
        self.assertFalse(self.screenshot().shows("KATWARN/NINA", 2, TOAST_HEADER))
        self.assertEqual(self.alert_paths(), [NINA_PATH])
        self.stop(run)

    def test_the_display_answers_while_a_service_trickles_and_the_run_goes_on(self):
        # NINA sends its reply a byte a second: the request's whole-request limit ends it.
        self.services.serve(NINA_PATH, "services/alerts/nina_dashboard_dwd.json", how="trickle")
        self.services.serve(NOAA_PATH, "services/alerts/noaa_active_two.json")
        run = self.start()
        self.assertTrue(wait_until(lambda: NINA_PATH in self.alert_paths()), self.alert_paths())
        self.tap(STATUS_TAB)
        self.wait_shows("CONFIG / STATUS", 2, BODY_TOP)
        self.assertNotIn(NOAA_PATH + "?zone=CAZ006", self.alert_paths(), "NOAA asked before NINA's answer")
        # Once NINA has failed, NOAA is asked and its warning opens the toast over the page.
        self.wait_shows("NOAA", 2, TOAST_HEADER)
        self.assertEqual(self.alert_paths(), [NINA_PATH, NOAA_PATH + "?zone=CAZ006"])
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
