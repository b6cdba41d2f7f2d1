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
import time
import unittest

from support.program_case import ProgramCase, count_colour
from support.screen_places import FOOTER, HEARD_PATH, STATUS_PATH, TABS
from support.shot_files import keep_shot
from support.waiting import PATIENCE, wait_until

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
# Where the status box's text starts: the top left of its first letter.
STATUS_TEXT_X, STATUS_TEXT_TOP = 65, 321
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


# A lit mode's border: the warning colour a fifth of the way to white.
LIT_BORDER_RGB = (139, 222, 189)


def LIT_BORDER(rgb):
    return all(abs(c - w) <= 8 for c, w in zip(rgb, LIT_BORDER_RGB))


# A mode whose network failed: the theme's TX colour, a strong blue.
def FAILED_NETWORK(rgb):
    r, g, b = rgb
    return b >= 160 and b > r + 100 and b > g + 100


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
            # No MMDVMHost pill: the switched-on modes' own pills in error, the gateways
            # stopped; the radio page with its OFFLINE cell, or still idle. The stopped
            # host is the word, poll after poll, and the stopped networks follow it.
            ("wpsd/status_pills_modes_error.html", "wpsd/status_divtable_offline.html",
             "MMDVM STOPPED - ", "wpsd_modes_error_radio_offline"),
            ("wpsd/status_pills_modes_error.html", "wpsd/radioinfo_idle.html", "MMDVM STOPPED - ",
             "wpsd_modes_error"),
        ]
        for status_page, radio_page, text, name in cases:
            with self.subTest(name):
                self.server.serve(STATUS_PATH, status_page)
                self.server.serve(WPSD_RADIO_PATH, radio_page)
                self.wait_shows(text, 2, STATUS_BOX)
                # Two more polls of both pages: the word stays.
                asked = self.requests_of(WPSD_RADIO_PATH)
                self.assertTrue(wait_until(lambda: self.requests_of(WPSD_RADIO_PATH) >= asked + 2))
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


class NetworkNoteTest(HotspotCase):
    """Real Pi-Star pages mark "POCSAG Net" red whenever POCSAG is on and its paging
    gateway is not running: the radio state still leads the status box, whole, and the
    note follows it; a mode whose network failed has a look of its own, lit or not."""

    def watch_status_box(self, state, note_words, name, frames=12):
        """Screenshots until `frames` in a row lead with `state` at the box's left and,
        among them, every word of the note came round in the warning colour; the last
        of them is kept as <name>.png. A page that never shows so fails with what was
        seen after PATIENCE, well inside CTest's limit for the whole test."""
        lead = state + (" - " if note_words else "")
        seen, in_a_row, shot = set(), 0, None
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            shot = self.window.screenshot()
            if (STATUS_TEXT_X, STATUS_TEXT_TOP) not in shot.find_text(lead, 2, STATUS_BOX):
                seen, in_a_row = set(), 0
                continue
            note_x = STATUS_TEXT_X + 12 * len(lead)
            after_lead = (note_x, STATUS_BOX[1], STATUS_BOX[0] + STATUS_BOX[2] - note_x, STATUS_BOX[3])
            self.assertEqual(count_colour(shot, WARNING, after_lead) > 0, bool(note_words),
                             state + ": the note not in the warning colour, or a note where none is")
            seen |= {w for w in note_words if shot.shows(w, 2, after_lead)}
            in_a_row += 1
            if in_a_row >= frames and seen == set(note_words):
                keep_shot(shot, name)
                return shot
        keep_shot(shot, name + "_last")
        self.fail("%s: %r did not lead the status box with %r coming round after it (saw %r)"
                  % (name, state, note_words, sorted(seen)))

    def test_the_radio_state_leads_and_a_failed_network_follows_it(self):
        self.server.serve(HEARD_PATH, "pistar/last_heard_empty.json")
        self.server.serve(STATUS_PATH, "pistar/status_listening_pocsag_net_stopped.html")
        run = self.start()
        cases = [
            # the page, the radio state, the note's words, the screenshot
            ("status_listening_pocsag_net_stopped.html", "Listening", ["POCSAG", "stopped"],
             "pistar_listening_pocsag_net_red"),
            ("status_tx_dmr_ts2_pocsag_net_stopped.html", "TX DMR Slot 2", ["POCSAG", "stopped"],
             "pistar_tx_ts2_pocsag_net_red"),
            ("status_rx_dmr_pocsag_net_stopped.html", "RX DMR", ["POCSAG", "stopped"],
             "pistar_rx_dmr_pocsag_net_red"),
            ("status_listening_ysf_pocsag_net_stopped.html", "Listening YSF", ["POCSAG", "stopped"],
             "pistar_listening_ysf_pocsag_net_red"),
            ("status_dmr_net_login_failed.html", "Listening DMR", ["DMR", "login", "failed", "POCSAG"],
             "pistar_dmr_net_login_failed"),
            ("status_tx_dmr_ts2_networks_up.html", "TX DMR Slot 2", [], "pistar_tx_ts2_networks_up"),
        ]
        # The first page that fails ends the test: each one left to wait out its
        # own time would take the whole test past CTest's limit.
        for page, state, words, name in cases:
            self.server.serve(STATUS_PATH, "pistar/" + page)
            shot = self.watch_status_box(state, words, name)
            failed = ["POCSAG"] + (["DMR"] if "login" in words else [])
            for mode, button in (("DMR", DMR_BUTTON), ("YSF", YSF_BUTTON), ("POCSAG", POCSAG_BUTTON)):
                look = FAILED_NETWORK if words and mode in failed else GREEN
                self.assertGreater(count_colour(shot, look, button), 0, "%s: %s not in its look" % (name, mode))
                for other in (GREEN, WARNING, FAILED_NETWORK):
                    if other is not look:
                        self.assertEqual(count_colour(shot, other, button), 0, "%s: %s in two looks" % (name, mode))

        # A station talks on DMR while its network login is refused: the button is lit
        # and still shows the failed network.
        self.server.serve(STATUS_PATH, "pistar/status_dmr_net_login_failed.html")
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard_running.json")
        self.wait_shows("DK2RUN", 4, LIVE_PANEL)
        # The heard list may come a poll before the status page: one more of each.
        asked = self.requests_of(STATUS_PATH)
        self.assertTrue(wait_until(lambda: self.requests_of(STATUS_PATH) >= asked + 2))
        shot = self.wait_shows_kept("DK2RUN", 4, LIVE_PANEL, "pistar_live_on_a_failed_network")
        self.assertGreater(count_colour(shot, FAILED_NETWORK, DMR_BUTTON), 0, "the failure hidden on the air")
        self.assertGreater(count_colour(shot, LIT_BORDER, DMR_BUTTON), 0, "DMR not lit")
        self.assertGreater(count_colour(shot, GREEN, YSF_BUTTON), 0)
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
