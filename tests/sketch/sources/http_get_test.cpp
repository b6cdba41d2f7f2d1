#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "sources/http_get.h"
#include "turn_pump.h"

namespace {

class HttpGetTest : public DashboardServerTest<SketchStateTest> {
protected:
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
  }

  struct Got {
    bool ok;
    int code;
    std::string payload;
    bool answered = false;
  };
  // One GET beside the cycle, its answer taken on a later turn.
  static Got get(const std::string& url, const char* accept = "", const char* token = "",
                 size_t limit = REPLY_LIMIT_DASHBOARD_PAGE) {
    PendingHttpGet pending;
    HttpAnswer answer;
    answer.payload = "left over";
    answer.code = 12345;
    if (!pending.start(url.c_str(), accept, token, limit)) return {false, -1, ""};
    pumpTurnsUntil([&] { pending.take(answer); }, [&] { return !pending.outstanding(); });
    return {answer.ok, answer.code, answer.payload.str(), answer.answered()};
  }
};

// An HTTP error is the server's answer, and so is a reply refused over its
// limit; no connection or a body cut short is the transport's failure. The
// answer keeps the two apart for whoever shows it.
TEST_F(HttpGetTest, AnAnswerTellsAnHttpStatusFromATransportFailure) {
  struct Case {
    const char* name;
    const char* file;
    DashboardServer::Options how;
    bool answered;
    bool ok;
    int code;  // 0: the status served
  };
  const auto options = [](int status, const char* how, size_t size = 0) {
    DashboardServer::Options o;
    o.status = status;
    o.how = how;
    o.size = size;
    return o;
  };
  const Case cases[] = {
      {"page there", "pistar/status_modes_radio.html", options(200, ""), true, true, 0},
      {"no last-heard API", "pistar/last_heard_api_missing.html", options(404, ""), true, false, 0},
      {"server error", "pistar/status_error.html", options(500, ""), true, false, 0},
      {"200 whose body is cut short", "pistar/status_modes_radio.html", options(200, "short"), false, false, 0},
      {"page over its limit", "pistar/status_modes_radio.html", options(200, "", REPLY_LIMIT_DASHBOARD_PAGE + 1), true,
       false, HTTP_CODE_TOO_LARGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(server_->serve("/mmdvmhost/repeaterinfo.php", c.file, c.how));
    testing::internal::CaptureStdout();
    const Got got = get(server_->url("/mmdvmhost/repeaterinfo.php"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(got.answered, c.answered) << got.code;
    EXPECT_EQ(got.ok, c.ok) << got.code;
    if (c.answered) {
      EXPECT_EQ(got.code, c.code != 0 ? c.code : c.how.status);
    }
  }
  testing::internal::CaptureStdout();
  const Got refused = get("http://127.0.0.1:1/api/last_heard.php");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(refused.answered);
  EXPECT_FALSE(get(" ").answered) << "a request that never began";
}

TEST_F(HttpGetTest, SendsTheIdentificationAndOnlyTheHeadersAskedFor) {
  ASSERT_TRUE(server_->serve("/api/last_heard.php", "pistar/poll_last_heard.json"));
  cfg.deviceCallsign = " DB0QRL ";
  struct Case {
    const char* accept;
    const char* token;
  } cases[] = {
      {"application/json", ""},
      {"", ""},  // the status page poll: no Accept at all, not even libcurl's own
      {"application/json, text/plain;q=0.9, text/html;q=0.8", ""},
      {"text/html", "t0ken"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(server_->serve("/api/last_heard.php", "pistar/poll_last_heard.json"));
    Got got = get("  " + server_->url("/api/last_heard.php?x=1") + "\t", c.accept, c.token);
    EXPECT_TRUE(got.ok) << c.accept;
    EXPECT_EQ(got.code, 200);
    EXPECT_EQ(got.payload, dashboardFixture("pistar/poll_last_heard.json"));
    std::vector<DashboardServer::Request> seen = server_->requests();
    ASSERT_EQ(seen.size(), 1u) << c.accept;
    const DashboardServer::Request& r = seen[0];
    EXPECT_EQ(r.path, "/api/last_heard.php?x=1");
    EXPECT_EQ(r.header("User-Agent"), "Quorrel/0.0.2.2 (operator=DB0QRL)");
    EXPECT_EQ(r.header("Connection"), "close");
    EXPECT_EQ(r.has("Accept"), c.accept[0] != '\0') << c.accept;
    EXPECT_EQ(r.header("Accept"), c.accept);
    EXPECT_EQ(r.has("X-Display-Token"), c.token[0] != '\0');
    EXPECT_EQ(r.header("X-Display-Token"), c.token);
  }

  // Without a configured call sign the built-in one identifies the display.
  ASSERT_TRUE(server_->reset());
  ASSERT_TRUE(server_->serve("/api/last_heard.php", "pistar/poll_last_heard.json"));
  cfg.deviceCallsign = "";
  ASSERT_TRUE(get(server_->url("/api/last_heard.php")).ok);
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].header("User-Agent"),
            std::string("Quorrel/0.0.2.2 (operator=") + DEVICE_CALLSIGN + ")");
}

TEST_F(HttpGetTest, OnlyStatus200CarriesABody) {
  struct Case {
    const char* file;
    int status;
  } cases[] = {
      {"pistar/poll_status_blank.html", 404},  // a body that must not be handed on
      {"pistar/poll_status_blank.html", 500},
      {"", 204},
      {"", 302},  // no location this client could follow: one attempt, the status stays
      {"", 301},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(server_->serve("/mmdvmhost/repeaterinfo.php", c.file, c.status));
    Got got = get(server_->url("/mmdvmhost/repeaterinfo.php"));
    EXPECT_FALSE(got.ok) << c.status;
    EXPECT_EQ(got.code, c.status);
    EXPECT_EQ(got.payload, "") << c.status;
    EXPECT_EQ(server_->requests().size(), 1u) << c.status;
  }
}

TEST_F(HttpGetTest, RequestsThatNeverReachAnAnswer) {
  // A blank URL does not begin; nothing is sent.
  Got blank = get(" \t ");
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.code, -1);
  EXPECT_EQ(blank.payload, "");

  // Nobody listens on port 1 of the loopback: no answer at all.
  testing::internal::CaptureStdout();
  Got refused = get("http://127.0.0.1:1/api/last_heard.php");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.code, -2);
  EXPECT_EQ(refused.payload, "");

  // A scheme in capitals still means TLS: the plain fixture server never sees a GET.
  ASSERT_TRUE(server_->serve("/api/last_heard.php", "pistar/poll_last_heard.json"));
  testing::internal::CaptureStdout();
  Got secure = get("HTTPS://" + server_->host() + "/api/last_heard.php");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(secure.ok);
  EXPECT_EQ(secure.code, -2);
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
