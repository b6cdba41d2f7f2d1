"""The hotspot live page says what the hotspot's dashboard says: under Xvfb, the
program watching a Pi-Star or DVSwitch dashboard on the fixture server at
127.0.0.1, the window read back with screenshots as a user reads it (text and
colour).

Pages in the real dashboards' shapes: a Pi-Star status page with MMDVMHost
stopped (its switched-on modes red, the Trx cell empty); a DVSwitch status page
"OFFLINE" with its master "Not Connected"; an older Pi-Star whose last-heard API
answers 404 while its status page answers; DVSwitch rows dated months back; a
WPSD status page whose error pills say MMDVMHost and its gateways stopped, and
its older radio page with "OFFLINE" in an error cell; a WPSD heard list whose
newest row is still "running" after 19 months beside a radio page saying IDLE;
a Pi-Star status page with a yellow "DMR Net" (refused login) and a red
"POCSAG Net" (stopped gateway).

With QUORREL_TEST_FRAME_DIR set, each screenshot looked at is left there as a PNG."""
import datetime
import os
import unittest

from support.program_case import ProgramCase, count_colour
from support.screen_places import FOOTER, HEARD_PATH, STATUS_PATH, TABS
from support.shot_files import keep_shot
from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
DVS_HEARD_PATH = "/include/lh.php"
DVS_STATUS_PATH = "/include/status.php"
WPSD_HEARD_PATH = "/api/"
WPSD_RADIO_PATH = "/mmdvmhost/radioinfo.php"
# The live page: the DMR and YSF mode buttons, the live panel with the caller and
# the status box, the TX and RX frequency boxes.
DMR_BUTTON = (25, 76, 175, 40)
YSF_BUTTON = (25, 124, 175, 40)
POCSAG_BUTTON = (215, 172, 175, 40)
NXDN_BUTTON = (25, 172, 175, 40)
MODE_BUTTONS = (25, 76, 365, 136)
LIVE_PANEL = (25, 224, 750, 136)
STATUS_BOX = (45, 304, 347, 48)
TX_BOX = (25, 380, 260, 48)
RX_BOX = (515, 380, 260, 48)
HEADER = (0, 0, 800, 68)
# The info page's TRAFFIC row and its DMR tile.
TRAFFIC_ROW = (50, 266, 700, 40)
DMR_TILE = (50, 372, 165, 56)
BODY = (0, 68, 800, 376)
# Colours as a user names them, whatever shade the theme mixes: a mode button's
# label is green when it works, red when it does not, yellow while it is on air.


def GREEN(rgb):
    r, g, b = rgb
    return g >= 128 and g > 2 * r and g > b + 40


def RED(rgb):
    r, g, b = rgb
    return r >= 128 and r > 2 * g and r > b + 40


# The warning colour (and a lit mode's, on the air): the theme mixes it from
# yellow into its base colour, a pale teal that is neither green nor red.
WARN_RGB = (115, 214, 172)


def WARNING(rgb):
    return all(abs(c - w) <= 24 for c, w in zip(rgb, WARN_RGB))


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class HotspotCase(ProgramCase):
    """The program watching the fixture hotspot dashboard; no tests of its own."""

    WORKDIR_PREFIX = "quorrel-hotspot-"

    def start(self, **extra):
        settings = self.hotspot_settings(refresh_ms=500, dvswitch_enabled=True,
                                         dvswitch_host=self.server.host)
        settings.update(extra)
        return self.start_program(settings)

    def start_wpsd(self, heard):
        """A running WPSD hotspot whose radio is idle, with the heard list `heard`."""
        self.server.serve(WPSD_HEARD_PATH, heard)
        self.server.serve(STATUS_PATH, "wpsd/status_pills_radio.html")
        self.server.serve(WPSD_RADIO_PATH, "wpsd/radioinfo_idle.html")
        return self.start(backend="wpsd", callsign_hold_ms=600000)

    def requests_of(self, path):
        return [p.split("?")[0] for p in self.server.requested_paths()].count(path)


class StoppedOrOfflineHotspotTest(HotspotCase):
    def test_a_stopped_or_offline_hotspot_is_not_shown_working(self):
        self.server.serve(HEARD_PATH, "pistar/last_heard_empty.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        self.server.serve(DVS_HEARD_PATH, "dvswitch/lh_empty.html")
        self.server.serve(DVS_STATUS_PATH, "dvswitch/status_offline.html")
        run = self.start()
        shot = self.wait_shows_kept("Listening DMR", 2, STATUS_BOX, "pistar_running")
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0, "a running DMR is green")

        # MMDVMHost stops: Pi-Star paints the switched-on modes red and empties Trx.
        self.server.serve(STATUS_PATH, "pistar/status_mmdvm_stopped.html")
        shot = self.wait_shows_kept("MMDVM STOPPED", 2, STATUS_BOX, "pistar_mmdvm_stopped")
        for name, button in (("DMR", DMR_BUTTON), ("YSF", YSF_BUTTON)):
            self.assertEqual(count_colour(shot, GREEN, button), 0, name + " shown working")
            self.assertGreater(count_colour(shot, RED, button), 0, name + " not red as on the page")
        self.assertFalse(shot.shows("Listening DMR", 2, STATUS_BOX))
        self.assertTrue(shot.shows("438.800.000", 2, TX_BOX), "the page's frequencies stay")
        self.stop(run)

        # A DVSwitch bridge listening on DMR goes offline, its master not connected.
        self.server.serve(DVS_STATUS_PATH, "dvswitch/status_listening_dmr.html")
        run = self.start(start_page_after_boot="dvswitch_live")
        shot = self.wait_shows_kept("DVSwitch mode: DMR", 2, FOOTER, "dvswitch_listening")
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0, "the bridge's DMR is green")
        self.server.serve(DVS_STATUS_PATH, "dvswitch/status_offline.html")
        shot = self.wait_shows_kept("DVSWITCH OFFLINE", 2, STATUS_BOX, "dvswitch_offline")
        self.assertEqual(count_colour(shot, GREEN, DMR_BUTTON), 0, "DMR of an offline bridge shown working")
        self.assertFalse(shot.shows("MMDVM IDLE", 2, STATUS_BOX))

        # Back online: its mode works again and the status box lets go of "offline".
        self.server.serve(DVS_STATUS_PATH, "dvswitch/status_listening_dmr.html")
        shot = self.wait_shows_kept("MMDVM IDLE", 2, STATUS_BOX, "dvswitch_back_online")
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0, "the bridge's DMR works again")
        self.stop(run)


class HttpErrorTest(HotspotCase):
    def test_an_http_error_names_itself_and_the_status_page_keeps_showing(self):
        # An older Pi-Star: no last-heard API, its status page as ever.
        self.server.serve(HEARD_PATH, "pistar/last_heard_api_missing.html", status=404)
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        run = self.start()
        shot = self.wait_shows_kept("Dashboard HTTP 404", 2, STATUS_BOX, "pistar_heard_api_404")
        self.assertFalse(shot.shows("Dashboard not answering", 2, STATUS_BOX))
        self.assertTrue(shot.shows("438.800.000", 2, TX_BOX), "the status page's TX frequency went")
        self.assertTrue(shot.shows("431.200.000", 2, RX_BOX), "the status page's RX frequency went")
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0, "the status page's modes went")

        # The status page's next good answers do not hide the error that stands.
        asked = self.requests_of(STATUS_PATH)
        self.assertTrue(wait_until(lambda: self.requests_of(STATUS_PATH) >= asked + 2))
        shot = self.window.screenshot()
        keep_shot(shot, "pistar_heard_api_404_later")
        self.assertTrue(shot.shows("Dashboard HTTP 404", 2, STATUS_BOX))
        self.assertTrue(shot.shows("438.800.000", 2, TX_BOX))

        # A dashboard that does not answer at all is still "not answering".
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json", how="stall")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html", how="stall")
        shot = self.wait_shows_kept("Dashboard not answering", 2, STATUS_BOX, "pistar_silent")
        self.assertTrue(shot.shows("438.800.000", 2, TX_BOX))
        self.stop(run)


class DvswitchHistoryTest(HotspotCase):
    def test_dvswitch_rows_dated_months_back_are_history(self):
        # The rows' dates lie months back whatever day this runs on.
        today = datetime.date.today()
        may12 = datetime.date(today.year if (today.month, today.day) >= (5, 12) else today.year - 1, 5, 12)
        page, caller = "dvswitch/lh_time_cells.html", "DL1QRL"
        if (today - may12).days < 30:
            page, caller = "dvswitch/lh_months_back_nov.html", "DL2OLD"
        self.server.serve(DVS_HEARD_PATH, page)
        self.server.serve(DVS_STATUS_PATH, "dvswitch/status_listening_dmr.html")
        run = self.start(start_page_after_boot="dvswitch_live", callsign_hold_ms=600000)

        # From the first poll on, poll after poll, the newest row, a DMR TS2 call
        # of long ago, never goes live.
        self.wait_shows_kept("DVSwitch mode: DMR", 2, FOOTER, "dvswitch_history_first_poll")
        asked = self.requests_of(DVS_HEARD_PATH)

        def history_only():
            shot = self.window.screenshot()
            self.assertFalse(shot.shows(caller, 4, LIVE_PANEL), "a months-old call shown live")
            self.assertFalse(shot.shows("Mode: DMR TS2", 2, STATUS_BOX), "a months-old call's mode shown live")
            return self.requests_of(DVS_HEARD_PATH) >= asked + 2 and shot

        shot = wait_until(history_only)
        self.assertTrue(shot, "the DVSwitch dashboard was not polled")
        keep_shot(shot, "dvswitch_history_live_page")
        self.assertTrue(shot.shows("MMDVM IDLE", 2, STATUS_BOX))
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0, "DMR, the bridge's mode, lit or not shown")

        # The rows are there, as history on the heard page.
        self.window.tap(TABS[1])
        self.wait_shows_kept(caller, 2, BODY, "dvswitch_history_heard_page")
        self.stop(run)


class WpsdStoppedTest(HotspotCase):
    def test_wpsd_with_its_host_stopped_or_its_radio_offline_is_not_shown_working(self):
        run = self.start_wpsd("wpsd/last_heard_running_now.json")
        # Running: the station that transmits now is live.
        shot = self.wait_shows_kept("DL3NOW", 4, LIVE_PANEL, "wpsd_running")
        self.assertGreater(count_colour(shot, GREEN, NXDN_BUTTON), 0, "a running NXDN is green")

        cases = [
            # the status page, the radio page, what the status box says, the screenshot
            ("wpsd/status_pills_host_stopped.html", "wpsd/radioinfo_idle.html", "MMDVM STOPPED", "wpsd_host_stopped"),
            ("wpsd/status_pills_radio.html", "wpsd/status_divtable_offline.html", "OFFLINE", "wpsd_radio_offline"),
        ]
        for status_page, radio_page, text, name in cases:
            with self.subTest(name):
                self.server.serve(STATUS_PATH, status_page)
                self.server.serve(WPSD_RADIO_PATH, radio_page)
                shot = self.wait_shows_kept(text, 2, STATUS_BOX, name)
                self.assertGreater(count_colour(shot, RED, STATUS_BOX), 0, text + " not in the failure colour")
                self.assertEqual(count_colour(shot, GREEN, STATUS_BOX), 0, text + " in green")
                self.assertEqual(count_colour(shot, GREEN, MODE_BUTTONS), 0, "a mode shown working")
                self.assertEqual(count_colour(shot, WARNING, MODE_BUTTONS), 0, "a mode lit on a stopped hotspot")
                self.assertGreater(count_colour(shot, RED, DMR_BUTTON), 0, "DMR, switched on, not red")
                self.assertFalse(shot.shows("DL3NOW", 4, LIVE_PANEL), "a station live on a stopped hotspot")
                self.assertFalse(shot.shows("IDLE", 2, STATUS_BOX))
                self.assertFalse(shot.shows("Mode: DMR", 2, STATUS_BOX))
        self.stop(run)


class RunningLongAgoTest(HotspotCase):
    def test_a_row_running_since_months_beside_an_idle_radio_is_history(self):
        run = self.start_wpsd("wpsd/last_heard_running_months_old.json")
        self.wait_shows_kept("IDLE", 2, STATUS_BOX, "wpsd_running_months_first")
        asked = self.requests_of(WPSD_HEARD_PATH)

        # Poll after poll the 19-month-old "running" row never goes live.
        def history_only():
            shot = self.window.screenshot()
            self.assertFalse(shot.shows("DL5OLD", 4, LIVE_PANEL), "a row running since months shown live")
            self.assertFalse(shot.shows("Mode: DMR", 2, STATUS_BOX), "its mode shown as on air")
            self.assertEqual(count_colour(shot, WARNING, DMR_BUTTON), 0, "DMR lit by a row of long ago")
            return self.requests_of(WPSD_HEARD_PATH) >= asked + 3 and shot

        shot = wait_until(history_only)
        self.assertTrue(shot, "the WPSD dashboard was not polled")
        keep_shot(shot, "wpsd_running_months_live_page")
        self.assertTrue(shot.shows("IDLE", 2, STATUS_BOX))
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0, "DMR, a working mode, not green")

        # It heads the heard list, as history.
        self.window.tap(TABS[1])
        self.wait_shows_kept("DL5OLD", 2, BODY, "wpsd_running_months_heard_page")
        self.stop(run)


class StatisticsTest(HotspotCase):
    def test_the_info_page_counts_only_what_went_live(self):
        # At start the newest row is months old: history, not a transmission seen.
        run = self.start_wpsd("wpsd/last_heard_running_months_old.json")
        self.wait_shows("IDLE", 2, STATUS_BOX)
        asked = self.requests_of(WPSD_HEARD_PATH)
        self.assertTrue(wait_until(lambda: self.requests_of(WPSD_HEARD_PATH) >= asked + 2))
        self.window.tap(TABS[3])
        shot = self.wait_shows_kept("0 hits", 2, TRAFFIC_ROW, "info_history_not_counted")
        self.assertTrue(shot.shows("0", 2, DMR_TILE))
        self.assertFalse(shot.shows("1", 2, DMR_TILE), "the months-old DMR row counted")

        # A station that transmits now counts, once however often it is polled.
        self.server.serve(WPSD_HEARD_PATH, "wpsd/last_heard_running_now.json")
        self.window.tap(TABS[0])
        self.wait_shows("DL3NOW", 4, LIVE_PANEL)
        asked = self.requests_of(WPSD_HEARD_PATH)
        self.assertTrue(wait_until(lambda: self.requests_of(WPSD_HEARD_PATH) >= asked + 2))
        self.window.tap(TABS[3])
        shot = self.wait_shows_kept("1 hits", 2, TRAFFIC_ROW, "info_live_counted")
        self.assertTrue(shot.shows("1", 2, DMR_TILE))
        self.stop(run)


class NetworkLoginTest(HotspotCase):
    def test_a_failed_network_login_and_a_stopped_gateway_show_as_warnings(self):
        self.server.serve(HEARD_PATH, "pistar/last_heard_empty.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        run = self.start()
        shot = self.wait_shows_kept("Listening DMR", 2, STATUS_BOX, "pistar_networks_up")
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0)

        self.server.serve(STATUS_PATH, "pistar/status_dmr_net_login_failed.html")
        shot = self.wait_shows_kept("DMR Net login failed", 2, STATUS_BOX, "pistar_dmr_net_login_failed")
        self.assertGreater(count_colour(shot, WARNING, STATUS_BOX), 0, "the reason not in the warning colour")
        self.assertFalse(shot.shows("Listening", 2, STATUS_BOX))
        for mode, button in (("DMR", DMR_BUTTON), ("POCSAG", POCSAG_BUTTON)):
            self.assertEqual(count_colour(shot, GREEN, button), 0, mode + " shown working")
            self.assertGreater(count_colour(shot, WARNING, button), 0, mode + " not in the warning colour")
        self.assertGreater(count_colour(shot, GREEN, YSF_BUTTON), 0, "YSF, whose network is up, not green")
        # The marquee brings the second reason round.
        self.wait_shows_kept("POCSAG Net stopped", 2, STATUS_BOX, "pistar_pocsag_net_stopped")

        # The login succeeds again: green and the dashboard's own status are back.
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        shot = self.wait_shows_kept("Listening DMR", 2, STATUS_BOX, "pistar_networks_up_again")
        self.assertGreater(count_colour(shot, GREEN, DMR_BUTTON), 0)
        self.stop(run)


class DvswitchAloneTest(HotspotCase):
    def test_with_dvswitch_alone_the_first_tab_reads_live_and_a_drag_reaches_it(self):
        self.server.serve(HEARD_PATH, "pistar/last_heard_empty.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")
        self.server.serve(DVS_HEARD_PATH, "dvswitch/lh_empty.html")
        self.server.serve(DVS_STATUS_PATH, "dvswitch/status_listening_dmr.html")
        run = self.start()
        shot = self.wait_shows_kept("Listening DMR", 2, STATUS_BOX, "dvswitch_alone_first_tab")
        self.assertTrue(shot.shows("LIVE", 2, HEADER))
        self.assertFalse(shot.shows("WATCH", 2, HEADER))
        # As the README says: a sideways drag reaches DVSwitch, and back.
        self.window.drag((600, 300), (300, 300))
        self.wait_shows_kept("DVSwitch mode: DMR", 2, FOOTER, "dvswitch_alone_dragged")
        self.window.drag((300, 300), (600, 300))
        self.wait_shows("WATCH: MMDVM", 2, FOOTER)
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
