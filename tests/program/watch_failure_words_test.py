"""Failures in words and in one colour on the watch pages: under Xvfb, the
program watching the solar feed, the ADS-B receiver, the weather forecast or a
SvxLink node on the fixture server at 127.0.0.1, the window read back with
screenshots as a user reads it.

A service that gives no answer at all (the connection closed at once) reads
"No answer" on the status line, in the panel and in the footer, never as a
code; every failure text is drawn in the failure colour. "Not connected" is
the same red on the SvxLink live and heard pages.

With QUORREL_TEST_FRAME_DIR set, each screenshot looked at is left there as a PNG."""
import os
import unittest

from support.program_case import ProgramCase, count_colour, reddish
from support.screen_places import (FOOTER, FORECAST_HINT, FORECAST_PATH, REFRESH, SOLAR_PATH,
                                   STATUS_LINE, TABS, TEMPERATURE, WEATHER_PATH)
from support.screen_places import WAITING_HINT as SOLAR_HINT

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
AIRCRAFT_PATH = "/data/aircraft.json"
SVXLINK_PATH = "/index.php"
BODY = (20, 72, 760, 368)
# The ADS-B tracker: the line under its cards and its UPD card.
ADSB_ERROR = (40, 284, 720, 30)
ADSB_UPDATED = (595, 164, 165, 88)
# The SvxLink live page's reflector panel and the heard page's reflector box.
LIVE_REFLECTOR = (415, 156, 365, 68)
HEARD_REFLECTOR = (110, 152, 425, 40)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class WatchFailureWordsTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-words-"

    def start(self, start_page, **settings):
        base = self.hotspot_settings(refresh_ms=1000, start_page_after_boot=start_page)
        base.update(settings)
        return self.start_program(base, {"QUORREL_DESKTOP_WEATHER_API_BASE": "http://" + self.server.host})

    def assert_in_failure_colour(self, shot, region, what):
        self.assertGreater(count_colour(shot, reddish, region), 0, "%s not in the failure colour" % what)

    def assert_no_code(self, shot):
        self.assertFalse(shot.shows("-2", 2, BODY), "a code where words belong")
        self.assertFalse(shot.shows("HTTP -", 2, FOOTER), "a code in the footer")

    def test_a_solar_feed_that_gives_no_answer(self):
        self.server.serve(SOLAR_PATH, "services/hamqsl/solar.xml", how="hangup")
        run = self.start("hamqsl_live", hamqsl_enabled=True, hamqsl_url="http://%s%s" % (self.server.host, SOLAR_PATH))
        shot = self.wait_shows_kept("HAMQSL/Varnok - No answer", 2, STATUS_LINE, "hamqsl_no_answer")
        self.assert_in_failure_colour(shot, STATUS_LINE, "the status line")
        self.assertTrue(shot.shows("No answer", 2, SOLAR_HINT), "the panel does not say why")
        self.assert_in_failure_colour(shot, SOLAR_HINT, "the panel's hint")
        self.assert_no_code(shot)
        self.window.tap(REFRESH)
        shot = self.wait_shows_kept("No answer", 2, FOOTER, "hamqsl_no_answer_footer")
        self.assert_no_code(shot)
        self.stop(run)

    def test_an_adsb_receiver_that_gives_no_answer(self):
        self.server.serve(AIRCRAFT_PATH, "services/adsb/aircraft_current.json", how="hangup")
        run = self.start("adsb_live", adsb_enabled=True, adsb_host=self.server.host, adsb_path=AIRCRAFT_PATH,
                         adsb_center_lat="52.52", adsb_center_lon="13.40")
        shot = self.wait_shows_kept("ADSB: No answer", 2, ADSB_ERROR, "adsb_no_answer")
        self.assert_in_failure_colour(shot, ADSB_ERROR, "the panel's line")
        self.assertTrue(shot.shows("No answer", 2, ADSB_UPDATED), "the UPD card gives no words")
        self.assert_in_failure_colour(shot, ADSB_UPDATED, "the UPD card")
        self.assert_no_code(shot)
        shot = self.wait_shows_kept("ADSB: No answer", 2, FOOTER, "adsb_no_answer_footer")
        self.assert_no_code(shot)
        self.stop(run)

    def test_a_forecast_that_gives_no_answer_reads_as_the_weather_page_does(self):
        self.server.serve(WEATHER_PATH, "services/weather/current.json")
        self.server.serve(FORECAST_PATH, "services/weather/forecast.json", how="hangup")
        run = self.start("weather_live", weather_enabled=True, weather_lat="52.52", weather_lon="13.40",
                         weather_api_key="test-key")
        self.wait_shows("22 C", 4, TEMPERATURE)
        self.window.tap(TABS[1])
        shot = self.wait_shows_kept("Forecast: No answer", 2, FORECAST_HINT, "forecast_no_answer")
        self.assert_in_failure_colour(shot, FORECAST_HINT, "the panel's hint")
        self.assertTrue(shot.shows("Forecast: No answer", 2, STATUS_LINE))
        self.assert_in_failure_colour(shot, STATUS_LINE, "the status line")
        self.assert_no_code(shot)
        self.stop(run)

    def test_not_connected_is_red_on_both_svxlink_pages(self):
        self.server.serve(SVXLINK_PATH, "svxlink/node_reflector_not_connected.html")
        run = self.start("svxlink_live", svxlink_enabled=True, svxlink_source="url", svxlink_host=self.server.host,
                         svxlink_api_path=SVXLINK_PATH)
        shot = self.wait_shows_kept("Not connected", 2, LIVE_REFLECTOR, "svxlink_live_not_connected")
        self.assert_in_failure_colour(shot, LIVE_REFLECTOR, "Not connected on the live page")
        self.window.tap(TABS[1])
        shot = self.wait_shows_kept("Not connected", 2, HEARD_REFLECTOR, "svxlink_heard_not_connected")
        self.assert_in_failure_colour(shot, HEARD_REFLECTOR, "Not connected on the heard page")
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
