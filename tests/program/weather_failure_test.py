"""A failed weather fetch shows on the weather page: under Xvfb, the program
watching the weather with the service's replies served by the fixture server at
127.0.0.1, the window read back with screenshots as a user reads it.

Replies in the service's real shapes: a refused key (401, its "cod" a number)
and a place it does not know (404, its "cod" a text), each with its "message".
The fetch at start-up alone brings the failure to the page, without a tap. A
reply whose description is no UTF-8 at all is drawn as question marks cut to
their line, and the program goes on.
A key revoked after a first good reading and forecast (the forecast path
answering 401 from its second request on) leaves the days on the forecast
page beside the failure; the forecast page says it is fetching while its own
request is out (a trickling reply, judged by the fixture server); a forecast
whose texts come as JSON escapes reads as the letters they stand for.

With QUORREL_TEST_FRAME_DIR set, each screenshot looked at is left there as a PNG."""
import os
import unittest

from support.program_case import ProgramCase, count_colour, reddish
from support.screen_places import (FORECAST_HINT, FORECAST_PATH, REFRESH, STATUS_LINE, TABS,
                                   TEMPERATURE, WAITING_HINT, WEATHER_PATH)
from support.shot_files import keep_shot
from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
# The description line of the reading's panel, 475 pixels wide.
DESCRIPTION = (250, 250, 485, 26)
# The forecast page: its three day rows and its waiting panel.
DAY_ROWS = (40, 156, 720, 248)
FORECAST_WAITING = (40, 204, 720, 32)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class WeatherCase(ProgramCase):
    """The program on the weather page, the service on the fixture server; no tests of its own."""

    WORKDIR_PREFIX = "quorrel-weather-"

    def start(self):
        settings = self.hotspot_settings(start_page_after_boot="weather_live", weather_enabled=True,
                                         weather_lat="52.52", weather_lon="13.40", weather_api_key="test-key")
        return self.start_program(settings, {"QUORREL_DESKTOP_WEATHER_API_BASE": "http://" + self.server.host})


class WeatherFailureTest(WeatherCase):
    def test_a_refused_first_fetch_shows_its_code_and_the_services_words_without_a_tap(self):
        cases = [
            # reply, HTTP status, the status line, the waiting panel's hint
            ("services/weather/unauthorized.json", 401, "Update failed: HTTP 401: Invalid API key",
             "Last HTTP: 401", "weather_refused_key"),
            ("services/weather/city_not_found.json", 404, "Update failed: HTTP 404: city not found",
             "Last HTTP: 404", "weather_unknown_place"),
        ]
        for reply, status, line, hint, name in cases:
            with self.subTest(name):
                self.server.reset()
                self.server.serve(WEATHER_PATH, reply, status=status)
                run = self.start()
                shot = self.wait_shows_kept(line, 2, STATUS_LINE, name)
                self.assertTrue(shot.shows(hint, 2, WAITING_HINT), "no %r under the waiting headline" % hint)
                self.stop(run)

    def test_a_failed_update_keeps_the_reading_on_the_page_and_says_why(self):
        self.server.serve(WEATHER_PATH, "services/weather/current.json")
        self.server.serve(FORECAST_PATH, "services/weather/forecast.json")
        run = self.start()
        self.wait_shows_kept("22 C", 4, TEMPERATURE, "weather_before_failure")
        self.server.serve(WEATHER_PATH, "services/weather/unauthorized.json", status=401)
        self.window.tap(REFRESH)
        shot = self.wait_shows_kept("Update failed: HTTP 401: Invalid API key", 2, STATUS_LINE, "weather_update_failed")
        self.assertTrue(shot.shows("22 C", 4, TEMPERATURE), "the earlier reading left the page")
        self.stop(run)

    def test_a_description_of_sixty_continuation_bytes_is_drawn_and_the_program_goes_on(self):
        self.server.serve(WEATHER_PATH, "services/weather/description_continuation_bytes.json")
        self.server.serve(FORECAST_PATH, "services/weather/forecast.json")
        run = self.start()
        self.wait_shows_kept("22 C", 4, TEMPERATURE, "weather_broken_description")
        # Each stray byte is one "?"; the line holds 39 glyph cells, the last a "~".
        shot = self.wait_shows("?" * 38 + "~", 2, DESCRIPTION)
        self.assertFalse(shot.shows("?" * 40, 2, (250, 250, 550, 26)), "the text ran past its line")
        self.window.tap(REFRESH)
        self.wait_shows("?" * 38 + "~", 2, DESCRIPTION)
        self.assertIsNone(run.proc.poll(), run.output[-1500:])
        self.assert_web_ui_answers(run)
        self.stop(run)


class ForecastKeptTest(WeatherCase):
    def forecasts_asked(self):
        return sum(1 for p in self.server.requested_paths() if p.split("?")[0] == FORECAST_PATH)

    def test_a_refused_forecast_refetch_keeps_the_days_and_says_why(self):
        self.server.serve(WEATHER_PATH, "services/weather/current.json")
        # The key is revoked once the first forecast is in.
        self.server.serve(FORECAST_PATH, "services/weather/forecast.json",
                          then=(1, "services/weather/unauthorized.json", 401))
        run = self.start()
        self.wait_shows("22 C", 4, TEMPERATURE)
        self.assertTrue(wait_until(lambda: self.forecasts_asked() >= 1))
        self.window.tap(TABS[1])
        self.wait_shows("WEATHER FORECAST", 2, (40, 80, 400, 30))
        asked = self.forecasts_asked()
        self.window.tap(REFRESH)
        self.assertTrue(wait_until(lambda: self.forecasts_asked() > asked), "REFRESH asked for no forecast")
        shot = self.wait_shows_kept("Forecast: HTTP 401: Invalid API key", 2, STATUS_LINE, "forecast_refetch_refused")
        self.assertGreater(count_colour(shot, reddish, STATUS_LINE), 0, "the failure is not in the failure colour")
        self.assertFalse(shot.shows("No forecast data yet", 2, DAY_ROWS), "the days left the page")
        self.assertTrue(shot.shows("Few clouds", 2, DAY_ROWS), "no day rows under the failure")
        self.stop(run)

    def test_the_forecast_page_says_fetching_while_its_own_request_is_out(self):
        self.server.serve(WEATHER_PATH, "services/weather/current.json")
        # The reading comes at once; its forecast trickles until the program's own limit ends it.
        self.server.serve(FORECAST_PATH, "services/weather/forecast.json", how="trickle")
        run = self.start()
        self.wait_shows("22 C", 4, TEMPERATURE)
        self.window.tap(TABS[1])

        def fetching_while_out():
            shot = self.window.screenshot()
            if shot.shows("Fetching forecast...", 2, FORECAST_WAITING) and self.server.replies_open() > 0:
                return shot
            return None

        shot = wait_until(fetching_while_out, step=0.1)
        self.assertTrue(shot, "the forecast page never said it was fetching while its forecast was out")
        keep_shot(shot, "forecast_fetching")
        self.assertTrue(shot.shows("Next days - Fetching...", 2, STATUS_LINE))
        self.assertFalse(shot.shows("Tap REFRESH", 2, FORECAST_HINT), "offers a tap while its request is out")
        self.stop(run)

    def test_a_forecast_sent_with_json_escapes_reads_as_its_letters(self):
        self.server.serve(WEATHER_PATH, "services/weather/current.json")
        self.server.serve(FORECAST_PATH, "services/weather/forecast_escaped.json")
        run = self.start()
        self.wait_shows("22 C", 4, TEMPERATURE)
        self.window.tap(TABS[1])
        shot = self.wait_shows_kept("Ueberwiegend bewoelkt", 2, DAY_ROWS, "forecast_json_escapes")
        self.assertFalse(shot.shows("u00", 2, DAY_ROWS), "an escape drawn as its digits")
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
