// Quick-action slot cards read back from a posted form, and the hotspot's
// "Run now" route with the reasons this build gives for never running.
#include <gtest/gtest.h>

#include <string>

#include "web/quick_action_rows.h"
#include "web_ui_fixture.h"

namespace {

// Slot 2 has an empty label and so shows as "Action 2". Slot 3 is disabled, and slot 4's command
// is only blanks. SSH is on and a host is set, so slots 1 and 2 get past those checks.
class QuickActionRowsTest : public WebUiTest {
protected:
  void SetUp() override {
    WebUiTest::SetUp();
    cfg.touchModeSshEnabled = true;
    cfg.pistarHost = "192.0.2.10";
    cfg.quickActions[0] = {true, false, "TG 262", "pistar-link 262"};
    cfg.quickActions[1] = {true, true, "", "pistar-link 91"};
    cfg.quickActions[2] = {false, false, "Off", "cmd"};
    cfg.quickActions[3] = {true, false, "Blank", "   "};
  }
  // A raw GET, so that tests can add headers such as Sec-Fetch-Site or Origin.
  static HttpReply run(const std::string& query, const std::string& extraHeaders = "") {
    return request("GET /quick-action" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
                   "\r\n");
  }
};

TEST_F(QuickActionRowsTest, RunNowAnswersForEverySlotNumber) {
  const std::string invalid = "The selected preset slot is invalid.";
  const std::string unavailable = " failed: SSH remote control is not compiled into this build.";
  const struct {
    const char* query;
    std::string lead;
  } cases[] = {
      {"", invalid},
      {"?slot=abc", invalid},
      {"?slot=0", invalid},
      {"?slot=5", invalid},
      {"?slot=-1", invalid},
      {"?slot=1", "TG 262" + unavailable},
      {"?slot=2abc", "Action 2" + unavailable},  // the leading number counts
      {"?slot=3", "Quick action is disabled."},
      {"?slot=4", "Quick action command is empty."},
  };
  for (const auto& c : cases) {
    const HttpReply reply = run(c.query);
    EXPECT_EQ(reply.status, 400) << c.query;
    const MessagePage page = messagePageOf(reply.body);
    EXPECT_EQ(page.title, "&#9888; Quick action failed") << c.query;
    EXPECT_EQ(page.lead, c.lead) << c.query;
    // Only an invalid slot points to the configuration page; every other failure points to the SSH
    // settings.
    EXPECT_EQ(page.detail, c.lead == invalid
                               ? "Open the configuration page and try again."
                               : "Check the SSH settings, command text and hotspot host configuration.")
        << c.query;
  }
  cfg.pistarHost = "";
  // With no host, this check fires before the build's missing-SSH message.
  EXPECT_EQ(messagePageOf(run("?slot=1").body).lead, "Missing hotspot host.");
  cfg.touchModeSshEnabled = false;
  // The host is still empty here, yet the SSH switch is reported first, so the switch is checked
  // before the host.
  EXPECT_EQ(messagePageOf(run("?slot=1").body).lead, "Enable SSH remote control in the config page first.");
}

TEST_F(QuickActionRowsTest, TextsOnTheResultPageAreEscapedAndAnotherSiteIsRefused) {
  cfg.quickActions[0].label = "<b>\"TG\" & 'co'</b>";
  const std::string page = run("?slot=1").body;
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&quot;TG&quot; &amp; &#39;co&#39;&lt;/b&gt; failed:"), std::string::npos);

  // A cross-site fetch header or a foreign Origin gets 403 before the slot is looked at. A
  // same-origin request passes on to the ordinary 400.
  EXPECT_EQ(run("?slot=1", "Sec-Fetch-Site: cross-site\r\n").status, 403);
  EXPECT_EQ(run("?slot=1", "Origin: http://evil.example\r\n").status, 403);
  EXPECT_EQ(run("?slot=1", "Sec-Fetch-Site: same-origin\r\n").status, 400);  // ran, and failed
}

TEST_F(QuickActionRowsTest, CardsRoundTripThroughAPostedForm) {
  QuickActionSlotConfig slots[4] = {{true, true, "a'b\"c&<d>", "x & y < z"},
                                    {false, false, "Label only", "cmd"},
                                    {true, false, "Gone", "gone"},
                                    {true, false, "Kept", "kept"}};
  // Renders four slots with field names under the given prefix and the given placeholder on every
  // command field.
  const std::string html = renderActionRows("dvswitch_action_", slots, 4, "/opt/switch.sh 262").c_str();
  EXPECT_NE(html.find("<div class='quick-card'><h3>Slot 1</h3>"), std::string::npos);
  EXPECT_NE(html.find("value='a&#39;b&quot;c&amp;&lt;d&gt;'"), std::string::npos);
  EXPECT_NE(html.find("name='dvswitch_action_2_command' value='cmd' placeholder='/opt/switch.sh 262'"),
            std::string::npos);
  EXPECT_NE(html.find("Enable this saved target preset."), std::string::npos);

  // The form as a browser posts it: slot 1 as rendered, slot 2 ticked with a
  // blank command and an enable key of "0", slot 3 left out, slot 4 unticked.
  static QuickActionSlotConfig* target = nullptr;
  static bool routed = false;
  if (!routed) {  // once per program: the server keeps its routes
    routed = true;
    // Routes stay registered for the whole program, so the handler reads through the static
    // `target` that each run points at its own array.
    server.on("/test/rows", HTTP_POST, [] {
      readActionRowsFromForm("dvswitch_action_", target, 4);
      server.send(200, "text/plain", "ok");
    });
  }
  target = slots;
  ASSERT_EQ(postForm("/test/rows", {{"dvswitch_action_1_enabled", "1"},
                                    {"dvswitch_action_1_sudo", "1"},
                                    {"dvswitch_action_1_label", "  a'b\"c&<d>  "},
                                    {"dvswitch_action_1_command", "x & y < z"},
                                    {"dvswitch_action_2_enabled", "0"},
                                    {"dvswitch_action_2_label", "Label only"},
                                    {"dvswitch_action_2_command", "   "},
                                    {"dvswitch_action_4_label", "Kept"},
                                    {"dvswitch_action_4_command", "kept"}})
                .status,
            200);
  EXPECT_TRUE(slots[0].enabled && slots[0].useSudo);
  // The posted label is trimmed.
  EXPECT_EQ(slots[0].label, "a'b\"c&<d>");
  EXPECT_EQ(slots[0].command, "x & y < z");
  // An enable value of "0" counts as off. A command of only blanks is stored as empty.
  EXPECT_FALSE(slots[1].enabled);
  EXPECT_EQ(slots[1].label, "Label only");
  EXPECT_EQ(slots[1].command, "");
  // A slot missing from the form is cleared entirely, not kept.
  EXPECT_FALSE(slots[2].enabled || slots[2].useSudo);
  EXPECT_EQ(slots[2].label, "");
  EXPECT_EQ(slots[2].command, "");
  // An unticked slot is disabled but keeps its label.
  EXPECT_FALSE(slots[3].enabled);
  EXPECT_EQ(slots[3].label, "Kept");
  target = nullptr;

  // The SvxLink twin: its own texts and the configuration's slots.
  cfg.svxlinkActions[0] = {true, false, "Parrot", "dtmf 1#"};
  // Rendered from cfg.svxlinkActions with the SvxLink field prefix and its own hint and
  // placeholder texts.
  const String svx = renderSvxlinkActionRows();
  EXPECT_NE(svx.indexOf("name='svxlink_action_1_command' value='dtmf 1#' placeholder='svxlink command here'"), -1);
  EXPECT_NE(svx.indexOf("SSH command / DTMF command"), -1);
  EXPECT_NE(svx.indexOf("placeholder='DTMF 1'"), -1);
}

}  // namespace
