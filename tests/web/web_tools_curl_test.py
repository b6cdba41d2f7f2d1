"""The firmware upload, the target-list pages and the quick-action route through curl,
against the built program and the shared fixture server."""
import os
import signal
import subprocess
import unittest

from support import raw_http
from support.program_run import PROGRAM
from support.fixture_server import FixtureServer
from support.waiting import wait_until
from support.web_ui_run import WebUiRun

OLD_YSF = b"# Quorrel target-name list\n# Format: target|name\n# Mode: YSF\n1|Old room\n"


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class FirmwareUploadTest(WebUiRun):
    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def upload(self, name, data, query=""):
        return self.curl("/app/ota" + query, "-F", "firmware=@%s" % self.write(name, data))

    def test_bad_images_are_refused_and_the_program_runs_on(self):
        cases = [
            ("app.bin.gz", b"\xe9" * 64, "", b"Invalid OTA file."),
            ("app.bin", b"\x7fELF" + b"x" * 60, "", b"The first byte is not 0xE9."),
            ("app.bin", b"\xe9" * 999, "?size=1000",
             b"OTA upload size mismatch. Expected 1000 B, wrote 999 B."),
            ("app.bin", b"", "", b"OTA upload ended with zero bytes written."),
        ]
        for name, data, query, text in cases:
            with self.subTest(name=name, query=query):
                code, _, body = self.upload(name, data, query)
                self.assertEqual(code, 400, body)
                self.assertIn(text, body)
        code, _, body = self.curl("/app/ota", "-X", "POST", "-F", "note=no file here")
        self.assertEqual(code, 400)
        self.assertIn(b"No firmware file was uploaded.", body)
        self.assertIsNone(self.run_.proc.poll())

    def test_a_refused_upload_of_a_good_image_arms_nothing(self):
        boundary = b"FirmwareBoundary"
        image = raw_http.multipart(boundary, [("firmware", b"app.bin", b"\xe9" + b"i" * 5000)])
        empty = raw_http.multipart(boundary, [("note", None, b"no file here")])
        for sent in (image, empty):
            with self.subTest(file_part=sent is image):
                # The closing delimiter comes; the body it announced does not.
                status, _ = raw_http.exchange(
                    self.port, [raw_http.post_head(self.port, "/app/ota", boundary,
                                                   len(sent) + 40) + sent], half_close=True)
                self.assertEqual(status, 400)
                # The next request answers for its own bytes: it carried no image.
                status, body = raw_http.exchange(
                    self.port, [raw_http.post_head(self.port, "/app/ota", boundary, len(empty)) +
                                empty])
                self.assertEqual(status, 400, body)
                self.assertIn(b"No firmware file was uploaded.", body)
        self.assertIsNone(self.run_.proc.poll())
        self.assertNotIn("firmware update accepted", self.run_.output)

    def test_a_good_image_ends_the_program_with_status_0(self):
        code, headers, body = self.upload("FIRMWARE.BIN", b"\xe9" + os.urandom(300000),
                                          "?size=300001")
        self.assertEqual(code, 200, body)
        self.assertEqual(headers.get("connection"), "close")
        self.assertIn(b"Firmware updated", body)
        # About 3.65 s later the program ends by itself, as the board would reboot.
        self.assertEqual(self.run_.finish(timeout=30), 0, self.run_.output)
        self.assertIn("firmware update accepted: restarting ends the program", self.run_.output)

    def tearDown(self):
        self.assertEqual(self.run_.finish(signal.SIGTERM), 0, self.run_.output)


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class TargetListsTest(WebUiRun):
    def setUp(self):
        self.lists = FixtureServer()
        self.addCleanup(self.lists.stop)
        self.STORED = dict(WebUiRun.STORED,
                           target_list_base_url="http://%s/lists/%%MODE%%" % self.lists.host)
        super().setUp()
        os.mkdir(self.path("sdcard/lookup"))
        with open(self.path("sdcard/lookup/ysf.txt"), "wb") as f:
            f.write(OLD_YSF)

    def test_update_of_two_modes_where_one_fails(self):
        self.lists.serve("/lists/dmr", "services/target_lists/dmr_table.html")
        self.lists.serve("/lists/ysf", "services/target_lists/dmr_table.html", how="short")
        code, _, body = self.curl("/app/target-lists/update", "-d", "mode_dmr=1", "-d", "mode_ysf=1")
        self.assertEqual(code, 400, body)
        self.assertIn(b"Target-list update finished with errors", body)
        self.assertIn(b"DMR: Saved 9 DMR target names to /lookup/dmr.txt from ", body)
        self.assertIn(b" | YSF: Target list download failed for YSF (HTTP -2): HTTP -2.", body)
        self.assertEqual(self.file_bytes("sdcard/lookup/ysf.txt"), OLD_YSF)
        self.assertTrue(self.file_bytes("sdcard/lookup/dmr.txt").endswith(b"262|Germany again\n"))
        self.assertEqual(self.lists.requested_paths(), ["/lists/dmr", "/lists/ysf"])
        # The page shows the new file and the one kept.
        code, _, page = self.curl("/app/target-lists")
        self.assertEqual(code, 200)
        self.assertRegex(page, rb"<strong>DMR</strong></td><td><span class='mono'>/lookup/dmr.txt"
                               rb"</span></td><td>\d+ bytes</td>")

    def test_the_web_ui_answers_while_a_list_trickles_in(self):
        self.lists.serve("/lists/dmr", "services/target_lists/dmr_small.txt", how="trickle",
                         seconds=4)
        body = self.path("update.html")
        update = subprocess.Popen(
            ["curl", "-s", "--noproxy", "*", "--max-time", "30", "-o", body, "-w", "%{http_code}",
             "-d", "mode_dmr=1", "http://127.0.0.1:%d/app/target-lists/update" % self.port],
            stdout=subprocess.PIPE)
        self.addCleanup(lambda: update.poll() is None and update.kill())
        wait_until(lambda: self.lists.replies_open() > 0, 20, step=0.05)
        self.assertEqual(self.lists.replies_open(), 1, "the list download never began")
        # Served while the list trickles in: the page, which has no DMR list yet.
        code, _, page = self.curl("/app/target-lists")
        self.assertEqual(code, 200)
        self.assertIn(b"<span class='mono'>/lookup/dmr.txt</span></td><td>Missing</td>", page)
        self.assertEqual(self.lists.replies_open(), 1, "the list ended before the page was served")
        self.assertIsNone(update.poll(), "the update answered before its list was in")
        out, _ = update.communicate(timeout=30)
        self.assertEqual(out, b"200")
        with open(body, "rb") as f:
            result = f.read()
        self.assertIn(b"Target lists updated", result)
        self.assertIn(b"DMR: Saved 2 DMR target names to /lookup/dmr.txt from 26 downloaded bytes.",
                      result)
        self.assertTrue(self.file_bytes("sdcard/lookup/dmr.txt").endswith(b"91|World-Wide\n"))

    def test_unconvertible_or_missing_lists_leave_the_old_file(self):
        self.lists.serve("/lists/ysf", "services/target_lists/no_rows.html")
        self.lists.serve("/lists/p25", "", status=404)
        code, _, body = self.curl("/app/target-lists/update", "-d", "mode_ysf=1", "-d", "mode_p25=1")
        self.assertEqual(code, 400, body)
        self.assertIn(b"YSF: Could not convert target list for YSF to SD format.", body)
        self.assertIn(b" | P25: Target list download failed for P25 (HTTP 404): HTTP 404.", body)
        self.assertEqual(self.file_bytes("sdcard/lookup/ysf.txt"), OLD_YSF)
        self.assertFalse(os.path.exists(self.path("sdcard/lookup/p25.txt")))

    def test_save_then_the_page_shows_the_sources(self):
        code, _, body = self.curl("/app/target-lists/save", "-d", "target_list_lookup_enabled=1",
                                  "--data-urlencode", "target_list_base_url= ",
                                  "--data-urlencode", "target_list_nxdn_url= http://n.example/x ")
        self.assertEqual(code, 200, body)
        stored = self.stored()
        self.assertTrue(stored["target_list_lookup_enabled"])
        self.assertEqual(stored["target_list_nxdn_url"], "http://n.example/x")
        self.assertNotIn("%MODE%", stored["target_list_base_url"])
        code, _, page = self.curl("/app/target-lists")
        self.assertIn(b"<td class='url-cell'>http://n.example/x</td>", page)
        self.assertEqual(self.curl("/app/target-lists/save")[0], 404)  # GET: only POST is there


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class QuickActionTest(WebUiRun):
    STORED = dict(WebUiRun.STORED, touch_mode_ssh_enabled=True,
                  quick_actions=[{"enabled": True, "use_sudo": False, "label": "TG <91>",
                                  "command": "pistar-link 91"}])

    def test_every_slot_number_answers_a_failure_page(self):
        cases = [("", b"The selected preset slot is invalid."),
                 ("?slot=abc", b"The selected preset slot is invalid."),
                 ("?slot=0", b"The selected preset slot is invalid."),
                 ("?slot=5", b"The selected preset slot is invalid."),
                 ("?slot=1", b"TG &lt;91&gt; failed: SSH remote control is not compiled into "
                             b"this build."),
                 ("?slot=4", b"Quick action is disabled.")]
        for query, lead in cases:
            with self.subTest(query=query):
                code, _, body = self.curl("/quick-action" + query)
                self.assertEqual(code, 400, body)
                self.assertIn(b"Quick action failed", body)
                self.assertIn(lead, body)

    def test_another_sites_page_cannot_run_one(self):
        code, _, _ = self.curl("/quick-action?slot=1", "-H", "Sec-Fetch-Site: cross-site")
        self.assertEqual(code, 403)
        code, _, _ = self.curl("/quick-action?slot=1", "-H", "Origin: http://evil.example")
        self.assertEqual(code, 403)


if __name__ == "__main__":
    unittest.main()
