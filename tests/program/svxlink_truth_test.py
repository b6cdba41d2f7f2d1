"""The SvxLink live page says what the node's dashboard says: under Xvfb, the
program watching a SvxLink dashboard on the fixture server at 127.0.0.1, the
window read back with screenshots as a user reads it (text and colour).

Pages in the real dashboard's shape: the reflector's state in a one-cell table
headed by the reflector's host name after the radio status table, with
"ReflectorLogic" in the logic list above it; a stopped node whose info panel
holds only "SvxLink is not running"; a dashboard path that answers 404; the
node's status panel served alone, its phrase broken by a line break ("SvxLink
is not <br>running"); the activity table alone, which says nothing of the
radio; a reflector cell "No status".

With QUORREL_TEST_FRAME_DIR set, each screenshot looked at is left there as a PNG."""
import os
import unittest

from support.program_case import ProgramCase, count_colour, greenish, reddish
from support.screen_places import FOOTER
from support.shot_files import keep_shot
from support.waiting import wait_until

PROGRAM = os.environ.get("QUORREL_DESKTOP_BIN", "")
PAGE_PATH = "/index.php"
# The live page's radio status and reflector panels, and both together.
RADIO = (20, 156, 365, 68)
REFLECTOR = (415, 156, 365, 68)
STATUS_PANELS = (20, 156, 760, 68)


# Colours as a user names them, whatever the theme mixes into its good and bad colours.
GREEN, RED = greenish, reddish


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SvxlinkCase(ProgramCase):
    """The program watching the fixture SvxLink dashboard; no tests of its own."""

    WORKDIR_PREFIX = "quorrel-svx-"

    def start(self):
        settings = self.hotspot_settings(refresh_ms=1000, svxlink_enabled=True, svxlink_source="url",
                                         svxlink_host=self.server.host, svxlink_api_path=PAGE_PATH,
                                         start_page_after_boot="svxlink_live")
        return self.start_program(settings)

    def wait_shows(self, text, region, name, absent=None):
        """The first screenshot with text in region (and absent not there: the
        window's font has capitals only, so "Connected" also stands in "Not connected")."""
        def shows():
            shot = self.window.screenshot()
            if shot.shows(text, 2, region) and not (absent and shot.shows(absent, 2, region)):
                return shot
            return None

        shot = wait_until(shows, step=0.05)
        self.assertTrue(shot, "%r never showed alone in %r" % (text, region))
        keep_shot(shot, name)
        return shot


class ReflectorStateTest(SvxlinkCase):
    def test_the_reflector_cell_decides_and_not_connected_is_never_connected(self):
        run = self.start()
        # The down page first, then the same node connected, then down again: each
        # state shows as its cell says, whatever the page said before.
        cases = [
            # page, the reflector's text, a text that must not stand beside it, its colour, the other colour
            ("svxlink/node_reflector_not_connected.html", "Not connected", None, RED, GREEN,
             "svxlink_reflector_down"),
            ("svxlink/node_reflector_connected.html", "Connected", "Not connected", GREEN, RED,
             "svxlink_reflector_up"),
            ("svxlink/node_reflector_not_connected.html", "Not connected", None, RED, GREEN,
             "svxlink_reflector_down_again"),
        ]
        for page, text, absent, colour, other, name in cases:
            with self.subTest(name):
                self.server.serve(PAGE_PATH, page)
                shot = self.wait_shows(text, REFLECTOR, name, absent)
                self.assertTrue(shot.shows("IDLE", 2, RADIO), "the radio status is not the page's")
                self.assertGreater(count_colour(shot, colour, REFLECTOR), 0, "%s not in its colour" % text)
                self.assertEqual(count_colour(shot, other, REFLECTOR), 0, "%s beside another colour" % text)
        self.stop(run)


class StoppedOrSilentNodeTest(SvxlinkCase):
    def test_a_stopped_node_or_a_failing_dashboard_is_not_listen(self):
        run = self.start()
        self.server.serve(PAGE_PATH, "svxlink/node_reflector_connected.html")
        self.wait_shows("Connected", REFLECTOR, "svxlink_running")
        cases = [
            # page, HTTP status, what the radio status says instead
            ("svxlink/node_not_running.html", 200, "SVXLink not running", "svxlink_not_running"),
            ("svxlink/node_reflector_connected.html", 404, "Dashboard HTTP 404", "svxlink_http_404"),
        ]
        for page, status, text, name in cases:
            with self.subTest(name):
                self.server.serve(PAGE_PATH, page, status=status)
                shot = self.wait_shows(text, RADIO, name)
                self.assertFalse(shot.shows("LISTEN", 2, RADIO))
                self.assertGreater(count_colour(shot, RED, RADIO), 0, "%s not in red" % text)
                self.assertEqual(count_colour(shot, GREEN, STATUS_PANELS), 0, "green on a node that is not seen")
                self.assertTrue(shot.shows("Unknown", 2, REFLECTOR), "the old reflector state is still vouched for")
        self.stop(run)


class UnreadOrUnreadableTest(SvxlinkCase):
    def test_what_the_display_cannot_read_is_never_green(self):
        run = self.start()
        cases = [
            # page, what the radio status shows, its colour (None: neither green nor red),
            # what the reflector shows, the screenshot
            ("svxlink/status_panel_not_running.html", "SVXLink not running", RED, "Unknown",
             "svxlink_panel_not_running"),
            ("svxlink/activity_only.html", "LISTEN", None, "Unknown", "svxlink_activity_only"),
            ("svxlink/node_reflector_no_status.html", "IDLE", GREEN, "No status", "svxlink_reflector_no_status"),
            ("svxlink/not_a_dashboard.html", "Dashboard unreadable", RED, "Unknown", "svxlink_unreadable"),
        ]
        for page, radio, colour, reflector, name in cases:
            with self.subTest(name):
                self.server.serve(PAGE_PATH, page)
                shot = self.wait_shows(radio, RADIO, name)
                self.assertTrue(shot.shows(reflector, 2, REFLECTOR), "the reflector is not %r" % reflector)
                self.assertEqual(count_colour(shot, GREEN, REFLECTOR), 0, "a reflector not read shown green")
                if colour:
                    self.assertGreater(count_colour(shot, colour, RADIO), 0, "%s not in its colour" % radio)
                else:
                    self.assertEqual(count_colour(shot, GREEN, RADIO) + count_colour(shot, RED, RADIO), 0,
                                     "a radio status never read shown in a state's colour")
                # Only the page that is no dashboard at all failed to be read.
                self.assertEqual(shot.shows("SVXLink parse failed", 2, FOOTER), name == "svxlink_unreadable")
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
