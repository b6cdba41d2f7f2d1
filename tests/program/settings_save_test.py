"""Saves and the texts around them in the running program: under Xvfb,
the hotspot, the weather service and the solar feed on the fixture server at
127.0.0.1, settings saved through the web UI as its pages post them, the window
read back with screenshots as a user reads it.

Counting is done at the fixture server: every request it records. A save's
fetches are started inside the save's own request, so once a later request has
been recorded, those of the saves before it have been too.

With QUORREL_TEST_FRAME_DIR set, each screenshot looked at is left there as a PNG."""
import os
import re
import unittest

from support.program_case import ProgramCase
from support.screen_places import (ACTIONS, CHOOSE_MMDVM, CHOOSE_WEATHER, FORECAST_PATH,
                                   HEARD_PATH, POPUP_TITLE, SOLAR_PATH, STATUS_PATH, TABS,
                                   TEMPERATURE, TITLE, WAITING, WEATHER_PATH)
from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
# The ACTIONS button of the MMDVM live page, to tap; the status page's rows.
ACTIONS_BUTTON = (400, 404)
STATUS_ROWS = (35, 120, 725, 250)
# How long a tap's answer holds the footer against routine texts.
TAP_ANSWER_HOLD_MS = 4000
# The program's record of a tap's answer in the footer and of the text that replaced it,
# each with its millis() stamp; a "waiting" text was posted while the answer held.
ANSWER_SET = re.compile(r"^\[DESKTOP\]\[FOOTER\] tap answer at (\d+) ms: (.*)$", re.M)
ANSWER_REPLACED = re.compile(
    r"^\[DESKTOP\]\[FOOTER\] tap answer replaced at (\d+) ms by a (waiting|new) text: (.*)$", re.M)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SettingsSaveCase(ProgramCase):
    """The program watching the weather, with the solar feed on; no tests of its own."""

    WORKDIR_PREFIX = "quorrel-save-"

    def setUp(self):
        super().setUp()
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        self.server.serve(WEATHER_PATH, "services/weather/current.json")
        self.server.serve(FORECAST_PATH, "services/weather/forecast.json")
        self.server.serve(SOLAR_PATH, "services/hamqsl/solar.xml")

    def start(self, **overrides):
        settings = self.hotspot_settings(refresh_ms=1000, start_page_after_boot="weather_live",
                                         weather_enabled=True, weather_refresh_minutes=10,
                                         weather_lat="52.52", weather_lon="13.40", weather_api_key="test-key",
                                         hamqsl_enabled=True, hamqsl_refresh_minutes=60,
                                         hamqsl_url=self.solar_url(), device_callsign="DL1ABC")
        settings.update(overrides)
        return self.start_program(settings,
                                  {"QUORREL_DESKTOP_WEATHER_API_BASE": "http://" + self.server.host})

    def solar_url(self):
        return "http://%s%s" % (self.server.host, SOLAR_PATH)

    def main_page_fields(self, weather=True, lat="52.52"):
        """What the main settings page posts, its secret fields left empty (they keep their values)."""
        fields = [("backend", "Pi-Star"), ("wifi_ssid_1", "Shack"), ("wifi_pass_1", ""),
                  ("pistar_host", self.server.host), ("device_callsign", "DL1ABC"),
                  ("refresh_ms", "1000"), ("callsign_hold_ms", "12000"), ("brightness", "200"),
                  ("timezone_tz", "UTC0"), ("screensaver_timeout_ms", "600000"),
                  ("screensaver_dim_brightness", "20"), ("weather_refresh_minutes", "10"),
                  ("weather_lat", lat), ("weather_lon", "13.40"), ("weather_api_key", "")]
        if weather:
            fields.append(("weather_enabled", "1"))
        return fields

    def solar_page_fields(self, enabled=True):
        fields = [("hamqsl_url", self.solar_url()), ("hamqsl_refresh_minutes", "60")]
        if enabled:
            fields.append(("hamqsl_enabled", "1"))
        return fields

    def save(self, run, path, fields):
        code, body = self.post_form(run, path, fields)
        self.assertEqual(code, 200, body[:400])

    def wait_asked(self, path, count):
        self.assertTrue(wait_until(lambda: self.server.asked(path) >= count, step=0.05),
                        "%s asked %d times, not %d" % (path, self.server.asked(path), count))

    def counts(self):
        return {path: self.server.asked(path) for path in (WEATHER_PATH, FORECAST_PATH, SOLAR_PATH)}

    def choose(self, point):
        self.window.tap(TABS[0])
        self.wait_shows("WATCH SOURCE", 2, POPUP_TITLE)
        self.window.tap(point)


class SaveTest(SettingsSaveCase):
    def test_saves_ask_only_what_they_changed_and_keep_the_page(self):
        run = self.start()
        self.wait_shows("22 C", 4, TEMPERATURE)
        self.wait_asked(FORECAST_PATH, 1)
        self.wait_asked(SOLAR_PATH, 1)
        first = {WEATHER_PATH: 1, FORECAST_PATH: 1, SOLAR_PATH: 1}
        self.assertEqual(self.counts(), first)

        # 20 saves of unchanged settings, of the main page and of the solar page.
        for n in range(20):
            if n % 2:
                self.save(run, "/app/hamqsl", self.solar_page_fields())
            else:
                self.save(run, "/save", self.main_page_fields())
        shot = self.wait_shows_kept("WEATHER WATCH", 2, TITLE, "save_1_weather_page_kept")
        self.assertTrue(shot.shows("22 C", 4, TEMPERATURE), "the reading left the page")

        # Arrivals on the weather page through the chooser ask nothing while the reading is fresh.
        self.save(run, "/app/hamqsl", self.solar_page_fields(enabled=False))
        self.wait_shows("WEATHER WATCH", 2, TITLE)
        for _ in range(3):
            self.choose(CHOOSE_MMDVM)
            self.wait_shows("ACTIONS", 2, ACTIONS)
            self.choose(CHOOSE_WEATHER)
            self.wait_shows("22 C", 4, TEMPERATURE)

        # Another place: its reading and forecast are asked at once, and only they.
        self.save(run, "/save", self.main_page_fields(lat="48.14"))
        self.wait_asked(FORECAST_PATH, 2)
        self.assertEqual(self.counts(), {WEATHER_PATH: 2, FORECAST_PATH: 2, SOLAR_PATH: 1})
        self.assertIn("lat=48.14", [p for p in self.server.requested_paths() if p.startswith(WEATHER_PATH)][-1])
        self.wait_shows_kept("22 C", 4, TEMPERATURE, "save_2_new_place_read")

        # A save that switches the weather off leaves its page for the hotspot's.
        self.save(run, "/save", self.main_page_fields(weather=False))
        self.wait_shows_kept("ACTIONS", 2, ACTIONS, "save_3_weather_off_hotspot_page")
        self.assertEqual(self.counts(), {WEATHER_PATH: 2, FORECAST_PATH: 2, SOLAR_PATH: 1})
        self.stop(run)


class TextsTest(SettingsSaveCase):
    def test_the_status_page_names_the_web_ui_with_its_port(self):
        run = self.start(start_page_after_boot="mmdvm_live", weather_enabled=False, hamqsl_enabled=False)
        self.window.tap(TABS[2])
        self.wait_shows("CONFIG / STATUS", 2, TITLE)
        self.wait_shows_kept("http://127.0.0.1:%s/" % self.web_port(run), 2, STATUS_ROWS, "texts_1_status_web_ui")
        self.stop(run)

    def test_the_no_actions_answer_stays_while_the_dashboard_polls(self):
        run = self.start(start_page_after_boot="mmdvm_live", weather_enabled=False, hamqsl_enabled=False)
        self.wait_shows("ACTIONS", 2, ACTIONS)

        def nth(pattern, n):
            found = pattern.findall(run.output)
            return found[n - 1] if len(found) >= n else None

        # A poll's own footer text waits while a tap's answer is held, and shows when the hold
        # has ended: read by the program's clock from its own record. A tap whose answer saw
        # no poll's text before its hold ended proves nothing, and is made again.
        updated = "Updated from " + self.server.host
        for tap in range(1, 11):
            self.window.tap(ACTIONS_BUTTON)
            answer = wait_until(lambda: nth(ANSWER_SET, tap))
            self.assertEqual(answer and answer[1], "No quick actions are configured yet.", run.output[-800:])
            replaced = wait_until(lambda: nth(ANSWER_REPLACED, tap))
            self.assertTrue(replaced, run.output[-800:])
            held_ms = (int(replaced[0]) - int(answer[0])) & 0xFFFFFFFF
            self.assertGreaterEqual(held_ms, TAP_ANSWER_HOLD_MS, "the answer left early: %r" % (replaced,))
            self.assertEqual(replaced[2], updated)
            if replaced[1] == "waiting":
                break
        else:
            self.fail("in ten taps no poll's text came while the answer was held")
        self.stop(run)

    def test_a_forecast_holding_no_day_after_today_says_so(self):
        self.server.serve(FORECAST_PATH, "services/weather/forecast_past.json")
        run = self.start(hamqsl_enabled=False)
        self.wait_shows("22 C", 4, TEMPERATURE)
        self.wait_asked(FORECAST_PATH, 1)
        self.window.tap(TABS[1])
        self.wait_shows("WEATHER FORECAST", 2, TITLE)
        self.wait_shows_kept("No day after today in the forecast", 2, WAITING, "texts_2_forecast_only_today")
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
