"""The weather-alert toast in the running program: under Xvfb, with the alert
services' hosts moved to the fixture server on 127.0.0.1 by their test seams."""
import os
import time
import unittest

from support.program_case import ProgramCase
from support.screen_places import HEARD_PATH, STATUS_PATH
from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
NINA_PATH = "/api31/dashboard/064350000000.json"
NOAA_PATH = "/alerts/active"
# The toast's header line, its headline, and its CLOSE button; the status page's title.
TOAST_HEADER = (40, 50, 720, 30)
TOAST_HEADLINE = (40, 95, 720, 30)
CLOSE = (399, 390)
STATUS_TAB = (372, 36)
BODY_TOP = (20, 80, 760, 60)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class AlertToastTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-alerts-"

    def setUp(self):
        super().setUp()
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")

    def start(self):
        settings = self.hotspot_settings(refresh_ms=1000, katwarn_enabled=True,
                                         katwarn_location_id="064350000000", noaa_enabled=True,
                                         noaa_zone="CAZ006")
        base = "http://" + self.server.host
        return self.start_program(settings, {"QUORREL_DESKTOP_ALERTS_NINA_BASE": base,
                                             "QUORREL_DESKTOP_ALERTS_NOAA_BASE": base})

    def alert_paths(self):
        return [p for p in self.server.requested_paths() if p.startswith(("/api31/", "/alerts/"))]

    def test_a_nina_warning_opens_the_toast_and_close_hides_it_for_good(self):
        self.server.serve(NINA_PATH, "services/alerts/nina_dashboard_dwd.json")
        self.server.serve(NOAA_PATH, "services/alerts/noaa_active_two.json")
        run = self.start()
        shot = self.wait_shows("KATWARN/NINA", 2, TOAST_HEADER)
        self.assertTrue(shot.shows("Amtliche WARNUNG vor STURMBOEEN", 2, TOAST_HEADLINE))
        # NINA warned, so NOAA is not asked.
        self.assertEqual(self.alert_paths(), [NINA_PATH])

        self.window.tap(CLOSE)
        self.assertTrue(wait_until(lambda: not self.window.screenshot().shows("KATWARN/NINA", 2,
                                                                              TOAST_HEADER)),
                        "CLOSE left the toast open")
        time.sleep(3)  # several poll checks: the same warning does not come back, nothing is asked again
        self.assertFalse(self.window.screenshot().shows("KATWARN/NINA", 2, TOAST_HEADER))
        self.assertEqual(self.alert_paths(), [NINA_PATH])
        self.stop(run)

    def test_the_display_answers_while_a_service_trickles_and_the_run_goes_on(self):
        # NINA sends its reply a byte a second: the request's whole-request limit ends it.
        self.server.serve(NINA_PATH, "services/alerts/nina_dashboard_dwd.json", how="trickle")
        self.server.serve(NOAA_PATH, "services/alerts/noaa_active_two.json")
        run = self.start()
        self.assertTrue(wait_until(lambda: NINA_PATH in self.alert_paths()), self.alert_paths())
        self.window.tap(STATUS_TAB)
        self.wait_shows("CONFIG / STATUS", 2, BODY_TOP)
        self.assertNotIn(NOAA_PATH + "?zone=CAZ006", self.alert_paths(), "NOAA asked before NINA's answer")
        # Once NINA has failed, NOAA is asked and its warning opens the toast over the page.
        self.wait_shows("NOAA", 2, TOAST_HEADER)
        self.assertEqual(self.alert_paths(), [NINA_PATH, NOAA_PATH + "?zone=CAZ006"])
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
