"""The settings pages of the optional sources through curl against the built
program: each posted value as the file stores it and as the reloaded page
shows it; stored secrets kept and never shown; refused and failed saves."""
import html
import os
import unittest

from support.program_run import PROGRAM
from support.program_window import wait_until
from support.web_ui_run import WebUiRun, small_file_limit

SECRETS = {"dvswitch_ssh_pass": "dv-stored-secret", "svxlink_ssh_pass": "svx-stored-secret",
           "aprs_api_key": "aprs-stored-key", "meteoalarm_api_token": "edr-stored-token"}

# The alert feeds are polled whatever the display shows: only local addresses here.
LOCAL_ALERT_URLS = {"nina_dashboard_base_url": "http://127.0.0.1:9/nina/",
                    "noaa_alerts_base_url": "http://127.0.0.1:9/noaa?zone=",
                    "meteoalarm_atom_base_url": "http://127.0.0.1:9/atom-",
                    "meteoalarm_edr_base_url": "http://127.0.0.1:9/edr/"}


def _action(key, slot, member):
    return lambda stored: stored[key][slot][member]


class _SourcePagesRun(WebUiRun):
    STORED = dict(WebUiRun.STORED, hamqsl_enabled=False, **SECRETS)

    def post(self, path, *fields):
        args = ["--data", ""] if not fields else []  # a POST even with no field
        for name, value in fields:
            args += ["--data-urlencode", "%s=%s" % (name, value)]
        return self.curl(path, *args)

    def shown(self, path, field):
        """The value attribute of a field on the page as served now."""
        code, headers, page = self.curl(path)
        self.assertEqual(code, 200)
        self.assertIn("no-store", headers["cache-control"])
        text = page.decode("utf-8")
        marker = "id='%s' name='%s' value='" % (field, field)
        at = text.find(marker)
        self.assertNotEqual(at, -1, "%s not on %s" % (field, path))
        start = at + len(marker)
        return html.unescape(text[start:text.index("'", start)]), text

    def check_table(self, path, base, rows):
        """rows: (field, posted, key in the file or a getter, stored, shown)."""
        for field, posted, key, stored, shown in rows:
            with self.subTest(field=field, posted=posted):
                others = [f for f in base if f[0] != field]
                code, _, body = self.post(path, *others, (field, posted))
                self.assertEqual(code, 200, body[-600:])
                saved = self.stored()
                self.assertEqual(key(saved) if callable(key) else saved[key], stored)
                self.assertEqual(self.shown(path, field)[0], shown)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SourcePageValuesTest(_SourcePagesRun):

    def test_dvswitch(self):
        self.check_table("/app/dvswitch", [("dvswitch_host", "127.0.0.1")], [
            ("dvswitch_host", "  127.0.0.2  ", "dvswitch_host", "127.0.0.2", "127.0.0.2"),
            ("dvswitch_last_heard_path", "include/lh.php", "dvswitch_last_heard_path",
             "/include/lh.php", "/include/lh.php"),
            ("dvswitch_status_path", " ", "dvswitch_status_path", "/include/status.php",
             "/include/status.php"),
            ("dvswitch_ssh_user", "", "dvswitch_ssh_user", "root", "root"),
            ("dvswitch_ssh_port", "70000", "dvswitch_ssh_port", 65535, "65535"),
            ("dvswitch_ssh_port", "-1", "dvswitch_ssh_port", 22, "22"),
            ("dvswitch_ssh_pass", "", "dvswitch_ssh_pass", SECRETS["dvswitch_ssh_pass"], ""),
            ("dvswitch_ssh_pass", " new pass ", "dvswitch_ssh_pass", " new pass ", ""),
            ("dvswitch_switch_script", "", "dvswitch_switch_script",
             "/opt/MMDVM_Bridge/dvswitch.sh", "/opt/MMDVM_Bridge/dvswitch.sh"),
            ("dvswitch_action_1_label", "<TG 'x'> & \"y\"", _action("dvswitch_actions", 0, "label"),
             "<TG 'x'> & \"y\"", "<TG 'x'> & \"y\""),
            ("dvswitch_action_4_command", " tune 91 ", _action("dvswitch_actions", 3, "command"),
             "tune 91", "tune 91"),
        ])

    def test_svxlink(self):
        self.check_table("/app/svxlink", [], [
            ("svxlink_host", " 127.0.0.3 ", "svxlink_host", "127.0.0.3", "127.0.0.3"),
            ("svxlink_api_path", "status.php", "svxlink_api_path", "/status.php", "/status.php"),
            ("svxlink_api_path", "", "svxlink_api_path", "/index.php", "/index.php"),
            ("svxlink_ssh_user", " ", "svxlink_ssh_user", "svxlink", "svxlink"),
            ("svxlink_ssh_port", "0", "svxlink_ssh_port", 22, "22"),
            ("svxlink_ssh_pass", "", "svxlink_ssh_pass", SECRETS["svxlink_ssh_pass"], ""),
            ("svxlink_action_2_label", "DTMF 1", _action("svxlink_actions", 1, "label"),
             "DTMF 1", "DTMF 1"),
        ])
        # The source comes back as the selected option; the path follows it.
        for posted, stored in (("JSON", "api"), ("dashboard", "url"), ("foo", "url")):
            with self.subTest(svxlink_source=posted):
                self.assertEqual(self.post("/app/svxlink", ("svxlink_source", posted),
                                           ("svxlink_api_path", "/index.php"))[0], 200)
                saved = self.stored()
                self.assertEqual(saved["svxlink_source"], stored)
                self.assertEqual(saved["svxlink_api_path"],
                                 "/api/display-json.php" if stored == "api" else "/index.php")
                page = self.curl("/app/svxlink")[2]
                self.assertIn(("<option value='%s' selected>" % stored).encode(), page)

    def test_aprs(self):
        self.check_table("/app/aprs", [], [
            ("aprs_refresh_minutes", "", "aprs_refresh_minutes", 10, "10"),
            ("aprs_refresh_minutes", "-1", "aprs_refresh_minutes", 1440, "1440"),
            ("aprs_range_km", "0", "aprs_range_km", 50, "50"),
            ("aprs_range_km", "1000", "aprs_range_km", 999, "999"),
            ("aprs_center_lat", " 52.52 ", "aprs_center_lat", "52.52", "52.52"),
            ("aprs_api_key", "   ", "aprs_api_key", SECRETS["aprs_api_key"], ""),
            ("aprs_api_key", " new-key ", "aprs_api_key", "new-key", ""),
        ])

    def test_hamqsl(self):
        self.check_table("/app/hamqsl", [], [
            ("hamqsl_refresh_minutes", "30", "hamqsl_refresh_minutes", 60, "60"),
            ("hamqsl_refresh_minutes", "-1", "hamqsl_refresh_minutes", 1440, "1440"),
            ("hamqsl_refresh_minutes", "65596", "hamqsl_refresh_minutes", 60, "60"),
            ("hamqsl_url", " ", "hamqsl_url", "https://www.hamqsl.com/solarxml.php",
             "https://www.hamqsl.com/solarxml.php"),
            ("hamqsl_url", " http://127.0.0.1:9/x.xml ", "hamqsl_url", "http://127.0.0.1:9/x.xml",
             "http://127.0.0.1:9/x.xml"),
        ])

    def test_screen_mirror(self):
        self.check_table("/app/screen-mirror", [], [
            ("screen_mirror_port", "80", "screen_mirror_port", 81, "81"),
            ("screen_mirror_port", "65536", "screen_mirror_port", 1, "1"),
            ("screen_mirror_port", "-1", "screen_mirror_port", 65535, "65535"),
            ("screen_mirror_port", "8080", "screen_mirror_port", 8080, "8080"),
            ("screen_mirror_frame_width", "2000", "screen_mirror_frame_width", 1024, "1024"),
            ("screen_mirror_frame_height", "0", "screen_mirror_frame_height", 60, "60"),
            ("screen_mirror_max_jpeg_kb", "10", "screen_mirror_max_jpeg_kb", 32, "32"),
            ("screen_mirror_refresh_ms", "20000", "screen_mirror_refresh_ms", 10000, "10000"),
        ])
        # This build has no receiver: the page offers no address to point a sender at.
        page = self.curl("/app/screen-mirror")[2]
        self.assertNotIn(b"ws://", page)
        self.assertIn(b"This build has no receiver URL", page)

    def test_adsb(self):
        self.check_table("/app/adsb", [], [
            ("adsb_host", " 127.0.0.1:8080 ", "adsb_host", "127.0.0.1:8080", "127.0.0.1:8080"),
            ("adsb_path", "data/aircraft.json", "adsb_path", "/data/aircraft.json",
             "/data/aircraft.json"),
            ("adsb_path", "", "adsb_path", "/dump1090-fa/data/aircraft.json",
             "/dump1090-fa/data/aircraft.json"),
            ("adsb_refresh_seconds", "-3", "adsb_refresh_seconds", 10, "10"),
            ("adsb_refresh_seconds", "65541", "adsb_refresh_seconds", 5, "5"),
            ("adsb_refresh_seconds", "601", "adsb_refresh_seconds", 600, "600"),
            ("adsb_range_km", "", "adsb_range_km", 150, "150"),
            ("adsb_center_lon", " 13.4 ", "adsb_center_lon", "13.4", "13.4"),
        ])

    def test_alerts(self):
        base = list(LOCAL_ALERT_URLS.items())
        self.check_table("/app/alerts", base, [
            ("katwarn_location_id", " 064350000000 ", "katwarn_location_id", "064350000000",
             "064350000000"),
            ("meteoalarm_mode", "ATOM", "meteoalarm_mode", "atom", "atom"),
            ("meteoalarm_mode", "json", "meteoalarm_mode", "edr", "edr"),
            ("meteoalarm_country_code", "at", "meteoalarm_country_code", "AT", "AT"),
            ("meteoalarm_country_code", "", "meteoalarm_country_code", "DE", "DE"),
            ("meteoalarm_api_token", "", "meteoalarm_api_token",
             SECRETS["meteoalarm_api_token"], ""),
            ("meteoalarm_edr_query", "", "meteoalarm_edr_query", "language=de", "language=de"),
            ("meteoalarm_feed", "", "meteoalarm_feed", "germany", "germany"),
            ("noaa_zone", " caz006 ", "noaa_zone", "caz006", "caz006"),
            ("alert_refresh_minutes", "-5", "alert_refresh_minutes", 60, "60"),
            ("alert_refresh_minutes", "2000", "alert_refresh_minutes", 1440, "1440"),
            ("alert_refresh_minutes", "65596", "alert_refresh_minutes", 60, "60"),
        ])
        # An empty base URL restores its default.
        self.assertEqual(self.post("/app/alerts", *[f for f in base if f[0] != "noaa_alerts_base_url"])[0], 200)
        self.assertEqual(self.stored()["noaa_alerts_base_url"], "https://api.weather.gov/alerts/active?zone=")

    def test_check_boxes_count_by_presence(self):
        cases = [("/app/dvswitch", "dvswitch_enabled", [("dvswitch_host", "127.0.0.1")]),
                 ("/app/svxlink", "svxlink_ssh_enabled", []),
                 ("/app/screen-mirror", "screen_mirror_enabled", [("screen_mirror_port", "8181")]),
                 ("/app/alerts", "meteoalarm_filter_by_coordinates", list(LOCAL_ALERT_URLS.items()))]
        for path, box, base in cases:
            for posted, stored in (("0", True), (None, False)):
                with self.subTest(box=box, posted=posted):
                    fields = base + ([(box, posted)] if posted is not None else [])
                    self.assertEqual(self.post(path, *fields)[0], 200)
                    self.assertIs(self.stored()[box], stored)
                    page = self.curl(path)[2]
                    ticked = ("name='%s' value='1' checked>" % box).encode()
                    self.assertEqual(ticked in page, stored)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SourcePageSecretsTest(_SourcePagesRun):

    def test_no_page_shows_a_stored_secret(self):
        for path in ("/app/dvswitch", "/app/svxlink", "/app/aprs", "/app/hamqsl",
                     "/app/screen-mirror", "/app/adsb", "/app/alerts"):
            with self.subTest(path=path):
                code, _, page = self.curl(path)
                self.assertEqual(code, 200)
                for secret in SECRETS.values():
                    self.assertNotIn(secret.encode(), page)

    def test_a_text_past_its_cap_refuses_the_save(self):
        cases = [("/app/dvswitch", "dvswitch_host", "h" * 257,
                  b"DVSwitch host/IP or base URL is longer than 256 characters."),
                 ("/app/svxlink", "svxlink_action_3_command", "c" * 513,
                  b"Slot 3 SSH command / DTMF command is longer than 512 characters."),
                 ("/app/aprs", "aprs_center_lon", "1" * 33,
                  b"Area center longitude is longer than 32 characters."),
                 ("/app/alerts", "noaa_zone", "z" * 257,
                  b"NOAA zone id is longer than 256 characters.")]
        for path, field, value, message in cases:
            with self.subTest(field=field):
                before = self.file_bytes()
                code, _, body = self.post(path, (field, value))
                self.assertEqual(code, 400)
                self.assertIn(message, body)
                self.assertIn(b"Nothing was stored.", body)
                self.assertEqual(self.file_bytes(), before)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SourcePageFailedSaveTest(_SourcePagesRun):
    PREEXEC = staticmethod(small_file_limit)

    def test_a_save_that_cannot_be_written_answers_400_and_keeps_the_file(self):
        before = self.file_bytes()
        # The whole file comes out past the 1 KiB the program may write.
        code, headers, body = self.post("/app/dvswitch", ("dvswitch_enabled", "1"),
                                        ("dvswitch_host", "127.0.0.1"))
        self.assertEqual(code, 400)
        self.assertIn("text/html", headers["content-type"])
        self.assertIn(b"DVSwitch save failed", body)
        self.assertIn(b"The DVSwitch settings could not be written.", body)
        self.assertEqual(self.file_bytes(), before)
        self.assertEqual(sorted(os.listdir(self.path("sdcard"))), ["config.json"])


if __name__ == "__main__":
    unittest.main()
