"""Slow weather and solar services in the running program: under Xvfb, the
weather base and the solar feed on the fixture server at 127.0.0.1. While one of
their replies is still on its way the window answers taps and the web UI
answers pages; a reply for a source left behind changes nothing; SIGTERM does
not wait for it.

"While on its way" is judged by the fixture server, never by a clock: the
screen is seen to change first, and the slow reply is still being sent after.
A trickling reply takes its body length in seconds, so the program's own
whole-request limit ends it; a reply given `seconds` arrives whole before that."""
import contextlib
import os
import unittest

from support.program_case import ProgramCase
from support.screen_places import (ACTIONS, CHOOSE_MMDVM, CHOOSE_WEATHER, FORECAST_PATH, HEARD_PATH,
                                   POPUP_TITLE, REFRESH, SOLAR_PATH, STATUS_LINE, STATUS_PATH, TABS,
                                   TEMPERATURE, TITLE, WAITING, WAITING_HINT, WEATHER_PATH)
from support.waiting import PATIENCE, wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
# The solar flux card's value.
SOLAR_FLUX = (50, 196, 160, 26)
# A reply given this many seconds comes whole well inside the program's
# whole-request limit, and late enough to be watched while it comes.
WHOLE_REPLY_SECONDS = 7


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SlowServiceCase(ProgramCase):
    """The program with weather and solar data on the fixture server; no tests of its own."""

    WORKDIR_PREFIX = "quorrel-slow-"

    def setUp(self):
        super().setUp()
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")

    def start(self, weather=True, solar=False, start_page="mmdvm_live"):
        settings = self.hotspot_settings(refresh_ms=1000, start_page_after_boot=start_page,
                                         weather_enabled=weather, weather_lat="52.52", weather_lon="13.40",
                                         weather_api_key="test-key", hamqsl_enabled=solar,
                                         hamqsl_url="http://%s%s" % (self.server.host, SOLAR_PATH))
        return self.start_program(settings,
                                  {"QUORREL_DESKTOP_WEATHER_API_BASE": "http://" + self.server.host})

    @contextlib.contextmanager
    def running(self, **settings):
        """The program for one case of a table: gone before the next case starts, even after a failure."""
        run = self.start(**settings)
        try:
            yield run
        finally:
            if run.proc.poll() is None:
                run.proc.kill()
                run.proc.wait(timeout=PATIENCE)

    def stop(self, run):
        super().stop(run)
        self.assert_ended_in_order(run)

    def asked(self, path):
        return sum(1 for p in self.server.requested_paths() if p.split("?")[0] == path)

    def wait_asked(self, path, count=1):
        self.assertTrue(wait_until(lambda: self.asked(path) >= count, step=0.05),
                        "%s was never asked for: %r" % (path, self.server.requested_paths()))

    def wait_outstanding(self, path, count=1):
        """Until the count-th request for path is asked and a slow reply is being sent."""
        self.wait_asked(path, count)
        self.assertTrue(wait_until(lambda: self.server.replies_open() > 0, step=0.05),
                        "no slow reply to %s under way" % path)

    def seen_while_outstanding(self, text, font, region, path, asked_before):
        """Waits until text shows or the slow reply to the request for path after
        asked_before ones is over; true when text showed and that reply was still
        being sent afterwards."""
        def outcome():
            if self.window.screenshot().shows(text, font, region):
                return "seen"
            if self.asked(path) > asked_before and self.server.replies_open() == 0:
                return "over"
            return None

        seen = wait_until(outcome, step=0.05)
        self.assertTrue(seen, "%r never showed and the reply to %s never ended" % (text, path))
        return seen == "seen" and self.server.replies_open() > 0

    def assert_answers_while_outstanding(self, run, path, asked_before):
        """A tap opens the status page and the web UI serves its first page, each
        before the slow reply to path has ended."""
        self.window.tap(TABS[2])
        self.assertTrue(self.seen_while_outstanding("CONFIG / STATUS", 2, TITLE, path, asked_before),
                        "the tap waited for the reply to %s" % path)
        self.assert_web_ui_answers(run)
        self.assertGreater(self.server.replies_open(), 0, "the web UI waited for the reply to %s" % path)


class StartUpFetchTest(SlowServiceCase):
    def test_window_and_web_ui_answer_while_each_first_fetch_trickles(self):
        # Each first fetch after start-up on its own; a trickling reply lasts
        # minutes, so the program's whole-request limit is what ends it.
        cases = [
            # name, settings, the slow reply, the prompt ones before it
            ("weather", dict(weather=True, start_page="weather_live"),
             (WEATHER_PATH, "services/weather/current.json"), []),
            ("forecast", dict(weather=True, start_page="weather_live"),
             (FORECAST_PATH, "services/weather/forecast.json"), [(WEATHER_PATH, "services/weather/current.json")]),
            ("solar", dict(weather=False, solar=True),
             (SOLAR_PATH, "services/hamqsl/solar.xml"), []),
        ]
        for name, settings, (slow_path, slow_fixture), prompt in cases:
            with self.subTest(name):
                self.setUp()
                for path, fixture in prompt:
                    self.server.serve(path, fixture)
                self.server.serve(slow_path, slow_fixture, how="trickle")
                with self.running(**settings) as run:
                    self.wait_outstanding(slow_path)
                    self.assert_answers_while_outstanding(run, slow_path, 0)
                    self.stop(run)


class RefreshTapTest(SlowServiceCase):
    def test_refresh_shows_fetching_at_once_then_the_new_data(self):
        cases = [
            # source, start page, path, first reply, its text, the refreshed reply, its text, where
            ("weather", dict(weather=True, start_page="weather_live"), WEATHER_PATH,
             "services/weather/current.json", "22 C", "services/weather/current_sparse.json", "-4 C",
             (4, TEMPERATURE)),
            ("solar", dict(weather=False, solar=True, start_page="hamqsl_live"), SOLAR_PATH,
             "services/hamqsl/solar.xml", "165", "services/hamqsl/solar_variants.xml", "98",
             (2, SOLAR_FLUX)),
        ]
        for name, settings, path, first, first_text, second, second_text, (font, region) in cases:
            with self.subTest(name):
                self.setUp()
                self.server.serve(path, first)
                self.server.serve(FORECAST_PATH, "services/weather/forecast.json")
                with self.running(**settings) as run:
                    self.wait_shows(first_text, font, region)
                    asked = self.asked(path)
                    # Held back until "Fetching..." was seen, then sent at once: the program's
                    # whole-request limit never ends it, however busy the machine.
                    self.server.serve(path, second, how="held")
                    self.window.tap(REFRESH)
                    self.assertTrue(self.seen_while_outstanding("Fetching...", 2, STATUS_LINE, path, asked),
                                    "REFRESH showed no refresh under way while the reply was on its way")
                    self.server.release(path)
                    self.wait_shows(second_text, font, region)
                    self.assertNotIn(path, self.server.replies_cut())
                    self.stop(run)

    def test_a_failed_reading_reaches_the_page_however_it_was_asked(self):
        # Each way of asking gets its own status, so each outcome is told apart on the page.
        self.server.serve(WEATHER_PATH, "services/weather/server_error.json", status=500)
        run = self.start(start_page="weather_live")
        self.wait_shows("Last HTTP: 500", 2, WAITING_HINT)
        self.server.serve(WEATHER_PATH, "services/weather/unauthorized.json", status=401)
        self.window.tap(REFRESH)
        self.wait_shows("Last HTTP: 401", 2, WAITING_HINT)
        self.server.serve(WEATHER_PATH, "services/weather/server_error.json", status=503)
        self.window.tap(TABS[0])
        self.wait_shows("WATCH SOURCE", 2, POPUP_TITLE)
        self.window.tap(CHOOSE_WEATHER)
        self.wait_shows("Last HTTP: 503", 2, WAITING_HINT)
        self.stop(run)

    def test_forecast_tab_opens_while_its_fetch_trickles(self):
        self.server.serve(WEATHER_PATH, "services/weather/current.json")
        # The start-up forecast fails: with no forecast to show, the tab asks for one.
        self.server.serve(FORECAST_PATH, "services/weather/server_error.json", status=500)
        run = self.start(start_page="weather_live")
        self.wait_shows("22 C", 4, TEMPERATURE)
        self.wait_asked(FORECAST_PATH)
        asked = self.asked(FORECAST_PATH)
        self.server.serve(FORECAST_PATH, "services/weather/forecast.json", how="trickle")
        self.window.tap(TABS[1])
        self.assertTrue(self.seen_while_outstanding("WEATHER FORECAST", 2, TITLE, FORECAST_PATH, asked),
                        "the forecast tab waited for its fetch")
        self.assert_answers_while_outstanding(run, FORECAST_PATH, asked)
        self.stop(run)

    def test_choosing_weather_in_the_popup_leaves_the_window_answering(self):
        # The start-up reading fails: with no reading to show, the chooser asks again.
        self.server.serve(WEATHER_PATH, "services/weather/server_error.json", status=500)
        run = self.start()
        self.wait_asked(WEATHER_PATH)
        asked = self.asked(WEATHER_PATH)
        self.server.serve(WEATHER_PATH, "services/weather/current.json", how="trickle")
        self.window.tap(TABS[0])
        self.wait_shows("WATCH SOURCE", 2, POPUP_TITLE)
        self.window.tap(CHOOSE_WEATHER)
        self.assertTrue(self.seen_while_outstanding("WEATHER WATCH", 2, TITLE, WEATHER_PATH, asked),
                        "the weather page waited for its fetch")
        self.assert_answers_while_outstanding(run, WEATHER_PATH, asked)
        self.stop(run)


class LeftBehindTest(SlowServiceCase):
    def test_a_weather_reply_arriving_after_the_source_changed_is_dropped(self):
        # The start-up reading fails, so any reading shown later came from the slow reply.
        self.server.serve(WEATHER_PATH, "services/weather/server_error.json", status=500)
        run = self.start()
        self.wait_asked(WEATHER_PATH)
        asked = self.asked(WEATHER_PATH)
        self.server.serve(WEATHER_PATH, "services/weather/current.json", how="trickle",
                          seconds=WHOLE_REPLY_SECONDS)
        self.window.tap(TABS[0])
        self.wait_shows("WATCH SOURCE", 2, POPUP_TITLE)
        self.window.tap(CHOOSE_WEATHER)
        self.wait_outstanding(WEATHER_PATH, asked + 1)
        self.window.tap(TABS[0])
        self.wait_shows("WATCH SOURCE", 2, POPUP_TITLE)
        self.window.tap(CHOOSE_MMDVM)
        self.assertTrue(self.seen_while_outstanding("ACTIONS", 2, ACTIONS, WEATHER_PATH, asked),
                        "the switch back to MMDVM waited for the weather reply")
        # Every later reading fails or never ends, so a reading shown from here on
        # came from the reply on its way. It ends (whole, or cut when the program
        # gave the request up); then back to the weather page.
        self.server.serve(WEATHER_PATH, "services/weather/current.json", how="trickle")
        self.assertTrue(wait_until(lambda: self.server.replies_open() == 0, step=0.1))
        self.window.tap(TABS[0])
        self.wait_shows("WATCH SOURCE", 2, POPUP_TITLE)
        self.window.tap(CHOOSE_WEATHER)

        def page():
            shot = self.window.screenshot()
            if shot.shows("22 C", 4, TEMPERATURE):
                return "applied"
            # The waiting panel stands only while there is no reading.
            if shot.shows("Fetching weather...", 2, WAITING) or shot.shows("No weather data yet", 2, WAITING):
                return "dropped"
            return None

        self.assertEqual(wait_until(page, step=0.1), "dropped", "the weather page never showed")
        self.stop(run)

    def test_sigterm_ends_the_program_without_waiting_for_a_trickling_reply(self):
        # This reply would come whole before the whole-request limit: a program
        # that waited for it would take it all before going.
        self.server.serve(WEATHER_PATH, "services/weather/current.json", how="trickle",
                          seconds=WHOLE_REPLY_SECONDS)
        run = self.start(start_page="weather_live")
        self.wait_outstanding(WEATHER_PATH)
        self.stop(run)
        self.assertTrue(wait_until(lambda: self.server.replies_open() == 0, step=0.1))
        self.assertIn(WEATHER_PATH, self.server.replies_cut(), "the program took the whole reply before it went")


if __name__ == "__main__":
    unittest.main()
