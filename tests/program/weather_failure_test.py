"""A failed weather fetch shows on the weather page: under Xvfb, the program
watching the weather with the service's replies served by the fixture server at
127.0.0.1, the window read back with screenshots as a user reads it.

Replies in the service's real shapes: a refused key (401, its "cod" a number)
and a place it does not know (404, its "cod" a text), each with its "message".
The fetch at start-up alone brings the failure to the page, without a tap. A
reply whose description is no UTF-8 at all is drawn as question marks cut to
their line, and the program goes on.

With QUORREL_TEST_FRAME_DIR set, each screenshot looked at is left there as a PNG."""
import os
import unittest

from support.program_case import ProgramCase

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
WEATHER_PATH = "/data/2.5/weather"
FORECAST_PATH = "/data/2.5/forecast"
REFRESH = (652, 110)
# The weather page's status line, the hint of its waiting panel and the temperature.
STATUS_LINE = (40, 120, 510, 26)
WAITING_HINT = (40, 252, 720, 28)
TEMPERATURE = (250, 196, 490, 30)
# The description line of the reading's panel, 475 pixels wide.
DESCRIPTION = (250, 250, 485, 26)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class WeatherFailureTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-weather-"

    def start(self):
        settings = dict(backend="pistar", pistar_host=self.server.host, wifi_ssid="Shack",
                        wifi_pass="secret-pass", screensaver_enabled=False,
                        start_page_after_boot="weather_live", weather_enabled=True,
                        weather_lat="52.52", weather_lon="13.40", weather_api_key="test-key")
        return self.start_program(settings, {"QUORREL_DESKTOP_WEATHER_API_BASE": "http://" + self.server.host})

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


if __name__ == "__main__":
    unittest.main()
