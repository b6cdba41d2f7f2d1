"""The web UI's forms, export and import through curl against the built program."""
import json
import os
import unittest

from support.program_run import PROGRAM
from support.web_ui_run import WebUiRun, small_file_limit

IMPORT_REFUSED = "JSON parse failed: ArduinoJson disabled in desktop build"
IMPORT_HINT = "Use a JSON file exported by this device UI."


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class SaveTest(WebUiRun):
    BASE = [("backend", "wpsd"), ("pistar_host", "127.0.0.1"), ("wifi_ssid_1", "Home"),
            ("wifi_pass_1", ""), ("refresh_ms", "1500"), ("callsign_hold_ms", "12000"),
            ("brightness", "200"), ("screensaver_timeout_ms", "60000"),
            ("screensaver_dim_brightness", "20"), ("weather_refresh_minutes", "10")]

    def test_posted_values_are_clamped_into_the_file(self):
        cases = [
            ("brightness", "300", "brightness", 255),
            ("brightness", "abc", "brightness", 0),
            ("screensaver_timeout_ms", "1000", "screensaver_timeout_ms", 5000),
            ("screensaver_dim_brightness", "-4", "screensaver_dim_brightness", 0),
            ("wifi_retries_per_profile", "25", "wifi_retries_per_profile", 10),
            ("weather_refresh_minutes", "-1", "weather_refresh_minutes", 1440),
            ("pistar_ssh_port", "70000", "pistar_ssh_port", 65535),
            ("pistar_ssh_port", "0", "pistar_ssh_port", 22),
            ("timezone_tz", "  ", "timezone_tz", "CET-1CEST,M3.5.0/2,M10.5.0/3"),
        ]
        for field, value, key, expected in cases:
            with self.subTest(field=field, value=value):
                fields = [f for f in self.BASE if f[0] != field] + [(field, value)]
                code, headers, body = self.save(*fields)
                self.assertEqual(code, 200, body)
                self.assertIn("text/html", headers["content-type"])
                self.assertIn(b"Configuration saved", body)
                self.assertEqual(self.stored()[key], expected)
        self.assertEqual(self.stored()["backend"], "WPSD")

    def test_hamqsl_block_changes_only_when_one_of_its_fields_is_posted(self):
        self.assertEqual(self.save(*self.BASE)[0], 200)
        stored = self.stored()
        self.assertEqual((stored["hamqsl_enabled"], stored["hamqsl_refresh_minutes"],
                          stored["hamqsl_url"]), (True, 120, "http://127.0.0.1:9/solar.xml"))
        self.assertEqual(self.save(*self.BASE, ("hamqsl_url", " "))[0], 200)
        stored = self.stored()
        self.assertEqual((stored["hamqsl_enabled"], stored["hamqsl_refresh_minutes"]), (False, 60))
        self.assertNotEqual(stored["hamqsl_url"], "")

    def test_secrets_stay_when_posted_empty_and_hex_twins_carry_any_byte(self):
        self.assertEqual(self.save(*self.BASE, ("pistar_ssh_pass", ""))[0], 200)
        stored = self.stored()
        self.assertEqual(stored["wifi_profiles"], [{"ssid": "Home", "password": "stored-pass"}])
        self.assertEqual(stored["pistar_ssh_pass"], "stored-ssh")
        fields = [f for f in self.BASE if not f[0].startswith("wifi_")]
        code, _, _ = self.save(*fields, ("wifi_ssid_1", "?"), ("wifi_ssid_1_hex", "436166C3A9"),
                               ("wifi_pass_1", "?"), ("wifi_pass_1_hex", "2227263c3e5c"),
                               ("wifi_ssid_2", "Bad twin"), ("wifi_ssid_2_hex", "4"))
        self.assertEqual(code, 200)
        self.assertIn('"ssid": "Caf\u00e9", "password": "\\"\'&<>\\\\"'.encode("utf-8"),
                      self.file_bytes())
        self.assertEqual(self.stored()["wifi_profiles"][1], {"ssid": "Bad twin", "password": ""})

    def test_nothing_posted_reaches_the_page_unescaped(self):
        evil = "<script>alert(1)</script>'\"&"
        self.assertEqual(self.save(*self.BASE, ("device_callsign", evil), ("pistar_host", evil),
                                   ("quick_action_1_label", evil), ("theme_color", evil))[0], 200)
        code, _, page = self.curl("/")
        self.assertEqual(code, 200)
        self.assertNotIn(b"<script>alert", page)
        self.assertIn(b"&lt;script&gt;alert(1)&lt;/script&gt;&#39;&quot;&amp;", page)
        self.assertIn(b"--accent:#35C2FF;", page)

    def test_a_text_longer_than_its_cap_refuses_the_save_and_stores_nothing(self):
        self.assertEqual(self.save(*self.BASE, ("device_callsign", "BEFORE"))[0], 200)
        before = self.file_bytes()
        # The measured case: a 20 MiB call sign, too big for the command line.
        big = self.path("callsign.txt")
        with open(big, "wb") as f:
            f.write(b"D" * (20 << 20))
        args = []
        for name, value in self.BASE + [("brightness", "7")]:
            args += ["--data-urlencode", "%s=%s" % (name, value)]
        # Without "Expect:" curl asks for a "100 Continue" first for a body this big.
        code, headers, body = self.curl("/save", "-H", "Expect:", *args,
                                        "--data-urlencode", "device_callsign@" + big)
        os.unlink(big)
        self.assertEqual(code, 400)
        self.assertIn("text/html", headers["content-type"])
        self.assertIn(b"Device callsign is longer than 32 characters.", body)
        self.assertIn(b"Nothing was stored.", body)
        self.assertEqual(self.file_bytes(), before)
        code, _, page = self.curl("/")
        self.assertEqual(code, 200)
        self.assertLess(len(page), 256 * 1024)
        self.assertIn(b"value='BEFORE'", page)

        cases = [
            ("device_callsign", "A" * 31 + "\u00e9", 200),   # 32 characters, 33 bytes
            ("device_callsign", "A" * 32 + "\u00e9", 400),
            ("pistar_ssh_pass", "p" * 256, 200),
            ("pistar_ssh_pass", " " + "p" * 256, 400),   # passwords are not trimmed
            ("quick_action_1_command", "c" * 512, 200),
            ("quick_action_1_command", "c" * 513, 400),
        ]
        for field, value, expected in cases:
            with self.subTest(field=field, length=len(value)):
                before = self.file_bytes()
                code, _, body = self.save(*self.BASE, (field, value))
                self.assertEqual(code, expected, body[:300])
                if expected == 400:
                    self.assertIn(b" is longer than ", body)
                    self.assertEqual(self.file_bytes(), before)
                else:
                    key = "quick_actions" if field.startswith("quick_action_") else field
                    stored = self.stored()[key]
                    if key == "quick_actions":
                        stored = stored[0]["command"]
                    self.assertEqual(stored, value)

    def test_other_origins_and_hosts_are_refused(self):
        before = self.file_bytes()
        code, _, _ = self.curl("/save", "-H", "Origin: http://elsewhere.example",
                               "--data", "brightness=1&pistar_host=127.0.0.1")
        self.assertEqual(code, 403)
        self.assertEqual(self.curl("/", "-H", "Host: elsewhere.example")[0], 403)
        self.assertEqual(self.file_bytes(), before)
        # The same origin, as the page's own form posts.
        code, _, _ = self.curl("/save", "-H", "Origin: http://127.0.0.1:%d" % self.port,
                               "--data", "brightness=1&pistar_host=127.0.0.1&wifi_ssid_1=Home")
        self.assertEqual(code, 200)
        self.assertEqual(self.stored()["brightness"], 1)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class OverLongFileTextTest(WebUiRun):
    """A hand-edited file with a 20 MiB call sign: the program loads it cut to
    its cap at a character boundary, and the page stays small."""
    # The 32nd character is a euro sign, so a cut after 32 bytes would split it.
    CUT = "D" * 31 + "\u20ac"
    STORED = dict(WebUiRun.STORED, device_callsign=CUT + "D" * (20 << 20))
    # Each setting is looked up over the whole file: under the sanitizers on a
    # busy machine the start reads this one for more than a minute.
    START_WAIT = 240.0

    def test_the_loaded_text_is_cut_to_its_cap(self):
        code, _, page = self.curl("/")
        self.assertEqual(code, 200)
        self.assertLess(len(page), 256 * 1024)
        self.assertIn(("value='" + self.CUT + "'").encode("utf-8"), page)
        # A save of the page as shown keeps the cut text and writes a small file.
        code, _, body = self.save(("pistar_host", "127.0.0.1"), ("wifi_ssid_1", "Home"),
                                  ("device_callsign", self.CUT))
        self.assertEqual(code, 200, body[:300])
        self.assertLess(len(self.file_bytes()), 64 * 1024)
        self.assertEqual(self.stored()["device_callsign"], self.CUT)
        self.assertIn("device_callsign is longer than 32 characters; cut to fit.", self.run_.output)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class ExportImportTest(WebUiRun):

    def test_export_is_the_file_as_written(self):
        code, headers, body = self.curl("/export")
        self.assertEqual(code, 200)
        self.assertEqual(headers["content-type"], "application/json")
        self.assertEqual(headers["cache-control"], "no-store")
        self.assertEqual(headers["content-disposition"],
                         'attachment; filename="quorrel-config.json"')
        self.assertEqual(body, self.file_bytes())
        self.assertEqual(int(headers["content-length"]), len(body))
        self.assertEqual(json.loads(body)["wifi_pass"], "stored-pass")  # the user's own backup

    def test_every_import_is_refused_and_changes_nothing(self):
        code, _, backup = self.curl("/export")
        self.assertEqual(code, 200)
        # Settings changed after the backup, so a working import would show.
        code, _, _ = self.save(("pistar_host", "127.0.0.2"), ("wifi_ssid_1", "Other"),
                               ("device_callsign", "OE1XYZ"))
        self.assertEqual(code, 200)
        before = self.file_bytes()
        self.assertEqual(self.stored()["device_callsign"], "OE1XYZ")
        upload = self.path("quorrel-config.json")
        cases = [("the display's own export", backup), ("a broken file", backup[:len(backup) // 2]),
                 ("an empty file", b"")]
        for what, content in cases:
            with self.subTest(what):
                with open(upload, "wb") as f:
                    f.write(content)
                code, headers, body = self.curl("/import", "-F", "config_file=@%s" % upload)
                self.assertEqual(code, 400)
                self.assertIn("text/html", headers["content-type"])
                self.assertIn(b"Config import failed", body)
                self.assertIn(IMPORT_REFUSED.encode(), body)
                self.assertIn(IMPORT_HINT.encode(), body)
                self.assertEqual(self.file_bytes(), before)
                self.assertFalse(os.path.exists(self.path("sdcard/config-import.json")))
        # The settings in use are the changed ones: the page shows them, an export writes them again.
        code, _, page = self.curl("/")
        self.assertIn(b"OE1XYZ", page)
        self.assertIn(b"127.0.0.2", page)
        self.assertEqual(self.curl("/export")[2], before)
        self.assertEqual(self.file_bytes(), before)
        code, _, body = self.curl("/import", "-F", "other=field")
        self.assertEqual(code, 400)
        self.assertIn(b"No config file was uploaded.", body)

    def test_export_that_cannot_write_answers_500(self):
        os.unlink(self.path("sdcard/config.json"))
        os.mkdir(self.path("sdcard/config.json"))
        code, headers, body = self.curl("/export")
        self.assertEqual((code, body), (500, b"Failed to prepare config export"))
        self.assertIn("text/plain", headers["content-type"])
        self.assertNotIn("content-disposition", headers)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class FailedSaveTest(WebUiRun):
    PREEXEC = staticmethod(small_file_limit)

    def test_a_save_that_cannot_be_written_keeps_the_old_file(self):
        before = self.file_bytes()
        # Every text within its cap; the whole file still comes out past 1 KiB.
        code, headers, body = self.save(("pistar_host", "127.0.0.1"), ("wifi_ssid_1", "New"),
                                        ("device_callsign", "X" * 32),
                                        *[("quick_action_%d_command" % n, "X" * 512)
                                          for n in range(1, 5)])
        self.assertEqual((code, body), (500, b"Failed to save config"))
        self.assertIn("text/plain", headers["content-type"])
        self.assertEqual(self.file_bytes(), before)
        self.assertEqual(sorted(os.listdir(self.path("sdcard"))), ["config.json"])


if __name__ == "__main__":
    unittest.main()
