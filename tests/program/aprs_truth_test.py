"""The APRS pages say what the location service said: under Xvfb, the program
watching APRS with the service's replies served by the fixture server at
127.0.0.1, the window read back with screenshots as a user reads it.

Replies in the service's real shapes: a refused key ("result":"fail" with its
description), names it does not know ("result":"ok" with no entries), an HTTP
error, and a mobile station with an SSID beside its home station, also from a
service that answers exact names only and lists the home station first.

With QUORREL_TEST_FRAME_DIR set, each screenshot looked at is left there as a PNG."""
import os
import unittest
import urllib.parse

from support.program_case import ProgramCase, count_colour, greenish, reddish
from support.screen_places import FOOTER, HEARD_PATH, REFRESH, TABS
from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
API_PATH = "/api/get"
# The location page: its source line, the station card and the line under "Waiting ...".
SOURCE_LINE = (40, 140, 730, 24)
CARD = (40, 164, 720, 84)
LOCATION_ERROR = (40, 322, 730, 26)
# The location page's MOVE row and comment box.
MOVE_ROW = (40, 312, 720, 40)
COMMENT = (40, 364, 720, 72)
# The radar page: the line under its hint, the NEAREST rows, the station popup.
RADAR_BODY = (15, 72, 770, 368)
RADAR_ERROR = (40, 278, 735, 26)
NEAREST_ROWS = [(332, 214, 421, 44), (332, 264, 421, 44)]
POPUP_HEAD = (50, 100, 700, 26)
POPUP_BODY = (50, 166, 700, 182)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class AprsCase(ProgramCase):
    """The program on its APRS page, the service's API on the fixture server; no tests of its own."""

    WORKDIR_PREFIX = "quorrel-aprs-"

    def start(self, device_call):
        """No hotspot answers, so the lookup asks for the device's own call."""
        settings = self.hotspot_settings(refresh_ms=1000, aprs_enabled=True, aprs_api_key="test-key",
                                         aprs_center_lat="62.89", aprs_center_lon="27.66",
                                         device_callsign=device_call, start_page_after_boot="aprs_live")
        return self.start_program(settings, {"QUORREL_DESKTOP_APRS_API_BASE": "http://" + self.server.host})

    def polls_after_lookup(self):
        """Dashboard polls since the first lookup: each runs the lookup's gates again."""
        paths = [p.split("?")[0] for p in self.server.requested_paths()]
        if API_PATH not in paths:
            return 0
        return paths[paths.index(API_PATH):].count(HEARD_PATH)


    def names_asked(self):
        """The names of the first lookup, as the service received them."""
        for path in self.server.requested_paths():
            if path.split("?")[0] == API_PATH:
                query = urllib.parse.parse_qs(path.partition("?")[2])
                return query.get("name", [""])[0].split(",")
        return []


class BackOffReasonTest(AprsCase):
    def check_reason_shown(self, reply, status, reason, name, device_call="OH7ABC", how=""):
        self.server.serve(API_PATH, reply, status=status, how=how)
        run = self.start(device_call)
        shot = self.wait_shows_kept(reason, 2, LOCATION_ERROR, name + "_live")
        self.assertGreater(count_colour(shot, reddish, LOCATION_ERROR), 0, "the reason is not in red")
        self.assertTrue(shot.shows(device_call, 4, CARD))
        # Later polls meet the back-off: its text still gives the reason.
        self.assertTrue(wait_until(lambda: self.polls_after_lookup() >= 2))
        self.window.tap(TABS[1])
        shot = self.wait_shows_kept(reason, 2, RADAR_ERROR, name + "_radar")
        self.assertTrue(shot.shows("No APRS stations in range yet", 2, (40, 190, 735, 26)))
        self.assertFalse(shot.shows("APRS backoff", 2, RADAR_BODY), "the reason gave way to the bare back-off")
        self.stop(run)

    def test_a_refused_key_in_the_services_words(self):
        self.check_reason_shown("services/aprs/fail_wrong_key.json", 200,
                                "APRS: authentication failed: wrong API key; retry in 5 min", "aprs_wrong_key")

    def test_a_call_the_service_does_not_know(self):
        self.check_reason_shown("services/aprs/empty_entries.json", 200, "APRS: OH7ABC not found; retry in 5 min",
                                "aprs_not_found")

    def test_an_http_error_by_its_status(self):
        self.check_reason_shown("services/aprs/ssid_mobile_and_home.json", 500, "APRS: HTTP 500; retry in 5 min",
                                "aprs_http_500")

    def test_a_call_with_its_ssid_the_service_does_not_know_is_named_so(self):
        self.check_reason_shown("services/aprs/empty_entries.json", 200, "APRS: OH7ABC-9 not found; retry in 5 min",
                                "aprs_ssid_not_found", device_call="OH7ABC-9", how="names")


class SsidTest(AprsCase):
    def test_a_service_of_exact_names_finds_the_station_as_configured(self):
        # The home station comes first in the reply: the page still shows the mobile one.
        self.server.serve(API_PATH, "services/aprs/ssid_home_first.json", how="names")
        run = self.start("OH7ABC-9")
        shot = self.wait_shows_kept("52 Km/h / 90 deg / ALT: 110 m", 2, MOVE_ROW, "aprs_exact_names_live")
        self.assertTrue(shot.shows("OH7ABC-9", 4, CARD), "not the station configured")
        self.assertGreater(count_colour(shot, greenish, CARD), 0, "the card is not the station's")
        self.assertTrue(shot.shows("Mobile on route 5", 2, COMMENT))
        self.assertFalse(shot.shows("Home QTH", 2, COMMENT), "the home station in the mobile's place")
        self.assertEqual(self.names_asked()[:2], ["OH7ABC-9", "OH7ABC"], "not asked as configured, base beside")

        self.window.tap(TABS[1])
        shot = self.wait_shows_kept("OH7ABC-9", 2, NEAREST_ROWS[0], "aprs_exact_names_radar")
        self.assertTrue(shot.shows("OH7ABC", 2, NEAREST_ROWS[1]), "no row for the home station")
        self.stop(run)

    def test_a_mobile_and_its_home_station_are_two_rows(self):
        self.server.serve(API_PATH, "services/aprs/ssid_mobile_and_home.json")
        run = self.start("OH7ABC-9")
        # The card names the call looked up while it waits: the source line tells the reply is in.
        shot = self.wait_shows_kept("Data source: APRS location service / 50km area / 2 heard", 2, SOURCE_LINE,
                                    "aprs_ssid_live")
        self.assertTrue(shot.shows("OH7ABC-9", 4, CARD))
        self.assertGreater(count_colour(shot, greenish, CARD), 0, "the card is not the station's")
        self.assertFalse(shot.shows("~", 2, SOURCE_LINE))

        self.window.tap(TABS[1])
        shot = self.wait_shows_kept("OH7ABC-9", 2, NEAREST_ROWS[0], "aprs_ssid_radar")
        self.assertTrue(shot.shows("OH7ABC", 2, NEAREST_ROWS[1]), "no row for the home station")
        self.assertFalse(shot.shows("OH7ABC-9", 2, NEAREST_ROWS[1]), "the home station under the mobile's name")
        self.assertFalse(shot.shows("~", 2, NEAREST_ROWS[0]))

        self.window.tap((400, 270))  # the second row: the home station
        shot = self.wait_shows_kept("APRS INFO", 2, (50, 60, 300, 26), "aprs_ssid_popup")
        self.assertTrue(shot.shows("OH7ABC", 2, POPUP_HEAD))
        self.assertFalse(shot.shows("OH7ABC-9", 2, POPUP_HEAD))
        self.assertFalse(shot.shows("OH7ABC-9", 2, POPUP_BODY))
        self.assertTrue(shot.shows("1.5 km E", 2, POPUP_BODY), "not the home station's distance")
        self.stop(run)


class RefreshInsideTheGapTest(AprsCase):
    def test_a_refresh_the_service_gap_holds_back_says_when_the_next_request_may_go(self):
        self.server.serve(API_PATH, "services/aprs/ssid_mobile_and_home.json", how="names")
        run = self.start("OH7ABC-9")
        self.wait_shows("APRS updated for OH7ABC-9", 2, FOOTER)
        self.window.tap(REFRESH)
        shot = self.wait_shows_kept("APRS next request in", 2, FOOTER, "aprs_refresh_inside_gap")
        self.assertTrue(shot.shows("min", 2, FOOTER), "the wait is not told")
        self.assertTrue(shot.shows("OH7ABC-9", 4, CARD), "the station left the page")
        lookups = [p for p in self.server.requested_paths() if p.split("?")[0] == API_PATH]
        self.assertEqual(len(lookups), 1, "the tap went past the service's least gap")
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
