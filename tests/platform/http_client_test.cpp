/*
 * Tests the desktop HTTP client (HTTPClient over WiFiClient or WiFiClientSecure) and the
 * background AsyncHttpGet against two local servers: a peer process started once per suite and the
 * shared dashboard server fixture. The suite setup starts the peer and reads its HTTP and HTTPS
 * ports from its first line, and every test then runs in a fresh temporary working folder. The get
 * helper runs one blocking GET and captures everything written to stdout during it, so each case
 * can be checked on status code, body and the exact trace line. The async tests also check the
 * wake descriptor, the count of running workers, abandon and stop-all, the signal masks of worker
 * threads read from /proc, and the per-request body limit.
 */
#include <gtest/gtest.h>

#include <Arduino.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dashboard_server.h"
#include "host_paths.h"
#include "http_async.h"
#include "loopback_client.h"
#include "peer_process.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

class HttpClientTest : public TempWorkingDir {
protected:
  // Runs once before any test of the suite. After clearProxyEnvironment it starts the peer and
  // parses its ready line; if the line does not match "READY %d %d", the ports keep their initial
  // 0 and SetUp fails every test with a clear message instead of letting each request time out.
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    peer_ = new PeerProcess();
    std::string ready = peer_->start({QUORREL_PYTHON, QUORREL_TEST_SOURCE_DIR "/platform/http_peers/peer.py"});
    // Example: a ready line "READY 40123 40124" sets httpPort_ to 40123 and httpsPort_ to 40124;
    // the https helper depends on the second number.
    std::sscanf(ready.c_str(), "READY %d %d", &httpPort_, &httpsPort_);
  }

  // Runs after the last test of the suite and resets the pointer to null, so a later
  // SetUpTestSuite starts from the same state as the first.
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }

  void SetUp() override {
    TempWorkingDir::SetUp();
    // An ASSERT in SetUp ends the test before its body runs, so no case sends requests to port 0.
    ASSERT_GT(httpPort_, 0) << "the python peer did not start";
  }

  void TearDown() override {
    // Either variable turns on a trace line for successful requests, as
    // TraceLinesHideSecretsAndFollowTheSwitches shows; unsetting both here keeps a test that fails
    // midway from leaving success lines in the traces of later tests, whose empty-trace checks
    // would then fail.
    unsetenv("QUORREL_DESKTOP_HTTP_TRACE");
    unsetenv("QUORREL_DESKTOP_VERBOSE");
    TempWorkingDir::TearDown();
  }

  // Builds a loopback URL on the peer's plain port; path must start with "/" and may carry a
  // query.
  static std::string http(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
  }
  // Same as http() but on the peer's TLS port, whose certificate the client is expected to reject.
  static std::string https(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
  }

  // code is what GET returned (an HTTP status or a negative failure code), body is getString()
  // after the request, and trace is all stdout written while GET ran.
  struct Result {
    int code;
    std::string body;
    std::string trace;
  };

  // The default timeouts only catch a hang (the TLS handshake counts as connecting, and a
  // loaded machine may keep the peer waiting for seconds); the stall tests pass their own.
  Result get(const std::string& url, int readTimeoutMs = 30000) {
    // A new client for each call, so headers, user agent and body from an earlier case never reach
    // the next one. Only GET is inside the capture, so getString() and the setup calls cannot add
    // to the trace, and the X-Token header gives every request a custom header to be carried or
    // dropped.
    HTTPClient client;
    WiFiClient plain;
    client.begin(plain, url.c_str());
    client.setConnectTimeout(30000);
    client.setTimeout(readTimeoutMs);
    client.addHeader("X-Token", "secret-token");
    testing::internal::CaptureStdout();
    int code = client.GET();
    std::string trace = testing::internal::GetCapturedStdout();
    return {code, client.getString().str(), trace};
  }

  // Shared by every test of the suite and the derived AsyncHttpGetTest; set only in
  // SetUpTestSuite.
  static PeerProcess* peer_;
  static int httpPort_;
  static int httpsPort_;
};

// Static members start empty, so SetUp's port check fails if the suite setup never parsed a ready
// line.
PeerProcess* HttpClientTest::peer_ = nullptr;
int HttpClientTest::httpPort_ = 0;
int HttpClientTest::httpsPort_ = 0;

// One table of blocking GETs covering success, redirects, TLS rejection, truncation, size caps,
// odd statuses and bad URLs. A redirect chain of 3 ends in 200 while one of 11 fails with "too
// many redirects"; a status of 999 is still returned as the code with its body, but with a trace
// line.
TEST_F(HttpClientTest, GetsAgainstLoopbackPeers) {
  struct Case {
    const char* name;
    std::string url;
    int code;
    const char* body;     // nullptr: not checked
    const char* failure;  // text in the failure trace; nullptr: no trace
  } cases[] = {
      {"plain", http("/plain"), 200, "hello", nullptr},
      {"error status is a transfer", http("/missing"), 404, "missing page", nullptr},
      {"scheme in capitals", "HTTP://127.0.0.1:" + std::to_string(httpPort_) + "/plain", 200,
       "hello", nullptr},
      {"redirect chain within the host", http("/redirect/chain?n=3"), 200, "hello", nullptr},
      {"endless redirects", http("/redirect/chain?n=11"), -2, nullptr, "too many redirects"},
      {"redirect to a file URL", http("/redirect/file"), -2, nullptr,
       "redirect to a scheme other than http or https refused"},
      {"self-signed certificate", https("/plain"), -2, nullptr, "request failed (60"},
      {"secure scheme in capitals", "HTTPS://127.0.0.1:" + std::to_string(httpsPort_) + "/plain",
       -2, nullptr, "request failed (60"},
      {"redirect to https still verifies", http("/redirect/https"), -2, nullptr,
       "request failed (60"},
      {"truncated body", http("/truncated"), -2, nullptr, "body cut short by the transport"},
      {"announced body over 32 MiB", http("/oversized-announced"), kDesktopHttpTooLarge, "",
       "body larger than 33554432 bytes"},
      {"streamed body over 32 MiB", http("/oversized-stream"), kDesktopHttpTooLarge, "",
       "body larger than 33554432 bytes"},
      {"status outside 100-599", http("/status/999"), 999, "odd", "no usable HTTP status"},
      {"empty URL", "", -2, "", "request failed (3"},
      {"other scheme", "ftp://127.0.0.1:1/x", -2, "", "request failed (1"},
      {"file scheme in capitals goes to the network side", "FILE://sdcard/x", -2, "",
       "request failed ("},
  };
  // Each case goes through a fresh client from get(), so no case depends on those before it.
  for (const Case& c : cases) {
    Result r = get(c.url);
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.trace;
    if (c.body) {
      EXPECT_EQ(r.body, c.body) << c.name;
    }
    if (c.failure) {
      // The expected line is the fixed prefix, the URL as given, the code the case expects and the
      // failure text; for the self-signed case this reads "... -> code -2 request failed (60", and
      // whatever libcurl adds after it is not checked.
      std::string line = "[DESKTOP][HTTP] GET failed: " + c.url + " -> code " +
                         std::to_string(c.code) + " " + c.failure;
      // compare(0, size, line) is 0 only if the trace starts with the expected text, so the
      // failure must be the first thing written and the rest of the line may vary.
      EXPECT_EQ(r.trace.compare(0, line.size(), line), 0) << c.name << "\n" << r.trace;
    } else {
      // Cases with no failure text must write nothing at all, since success lines appear only with
      // the trace switches on.
      EXPECT_EQ(r.trace, "") << c.name;
    }
  }
}

// The slow path sends 2,000,000 bytes over more than 1.5 s while the read timeout is 1000 ms; a
// 200 with the whole body shows the timeout measures the gap between arriving data, not the whole
// transfer.
TEST_F(HttpClientTest, ReadTimeoutIsAStallTimerNotATransferLimit) {
  auto start = Clock::now();
  Result slow = get(http("/slow"), 1000);
  EXPECT_EQ(slow.code, 200) << slow.trace;
  EXPECT_EQ(slow.body.size(), 2000000u);
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1500)) << "the peer paces its body";

  // The peer holds the connection open far longer than any loaded machine needs to notice
  // the stall; had it closed first, the failure would read "cut short" instead.
  Result stalled = get(http("/stall"), 1000);
  // The stall ends in -2 with the stall wording, which names the configured 1000 ms.
  EXPECT_EQ(stalled.code, -2);
  EXPECT_NE(stalled.trace.find("-> code -2 no data for 1000 ms"), std::string::npos)
      << stalled.trace;
}

// Headers added with the same name are all sent in the order given, a header with an empty name is
// dropped, and CR and LF are removed from a value, so "a\r\nX-Injected: 1" arrives as one header
// line and injects no second header.
TEST_F(HttpClientTest, HeadersUserAgentAndRedirectsAcrossHosts) {
  HTTPClient client;
  WiFiClient plain;
  ASSERT_TRUE(client.begin(plain, http("/echo").c_str()));
  client.addHeader("X-Rep", "1");
  client.addHeader("X-Rep", "2");
  client.addHeader("", "dropped");
  client.addHeader("X-Line", "a\r\nX-Injected: 1");
  ASSERT_EQ(client.GET(), 200);
  std::string echo = client.getString().str();
  EXPECT_NE(echo.find("User-Agent: Quorrel-Desktop\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-Rep: 1\nX-Rep: 2\n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-Line: aX-Injected: 1\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("dropped"), std::string::npos) << echo;

  // An empty user agent sets back the default rather than sending an empty one; a non-empty one
  // replaces it on later GETs of the same client.
  client.setUserAgent("");
  ASSERT_EQ(client.GET(), 200);
  EXPECT_NE(client.getString().indexOf("User-Agent: Quorrel-Desktop\n"), -1);
  client.setUserAgent("Display/2");
  ASSERT_EQ(client.GET(), 200);
  EXPECT_NE(client.getString().indexOf("User-Agent: Display/2\n"), -1);

  // Within the host the headers follow the redirect; to another host they stay behind.
  client.begin(plain, http("/redirect/same").c_str());
  ASSERT_EQ(client.GET(), 200);
  EXPECT_NE(client.getString().indexOf("X-Rep: 2\n"), -1) << client.getString().c_str();
  client.begin(plain, http("/redirect/cross").c_str());
  ASSERT_EQ(client.GET(), 200);
  echo = client.getString().str();
  EXPECT_NE(echo.find("Host: localhost:"), std::string::npos) << echo;
  EXPECT_NE(echo.find("User-Agent: Display/2\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("X-Rep"), std::string::npos) << echo;
}

// A header with an empty or blank value is sent as the name, a colon and nothing more; "  "
// arrives as "X-Blank: ", and an empty Accept replaces libcurl's default Accept instead of
// removing the header.
TEST_F(HttpClientTest, EmptyHeaderValuesAreSentEmpty) {
  HTTPClient client;
  WiFiClient plain;
  ASSERT_TRUE(client.begin(plain, http("/echo").c_str()));
  client.addHeader("Accept", "");  // libcurl's own "Accept: */*" must give way, not vanish
  client.addHeader("X-Empty", "");
  client.addHeader("X-Blank", "  ");
  client.addHeader("X-After", "kept");
  ASSERT_EQ(client.GET(), 200);
  std::string echo = client.getString().str();
  EXPECT_NE(echo.find("Accept: \n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("*/*"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-Empty: \n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-Blank: \n"), std::string::npos) << echo;
  EXPECT_NE(echo.find("X-After: kept\n"), std::string::npos) << echo;
}

// Adding an unrelated header such as Connection must not bring back libcurl's default Accept.
TEST_F(HttpClientTest, NoAcceptHeaderUnlessOneWasAdded) {
  // libcurl would add "Accept: */*" of its own; a caller that adds none sends none.
  HTTPClient client;
  WiFiClient plain;
  ASSERT_TRUE(client.begin(plain, http("/echo").c_str()));
  client.addHeader("Connection", "close");
  ASSERT_EQ(client.GET(), 200);
  std::string echo = client.getString().str();
  EXPECT_EQ(echo.find("Accept"), std::string::npos) << echo;
  EXPECT_NE(echo.find("Connection: close\n"), std::string::npos) << echo;

  // A name written in any letter case is the caller's Accept header.
  HTTPClient mixed;
  ASSERT_TRUE(mixed.begin(plain, http("/echo").c_str()));
  // The name is matched in any letter case but sent exactly as written, so "ACCEPT" arrives in
  // capitals and still stops the default.
  mixed.addHeader("ACCEPT", "text/html");
  ASSERT_EQ(mixed.GET(), 200);
  echo = mixed.getString().str();
  EXPECT_NE(echo.find("ACCEPT: text/html\n"), std::string::npos) << echo;
  EXPECT_EQ(echo.find("*/*"), std::string::npos) << echo;

  // Also after a redirect to another host, where the custom headers stay behind.
  HTTPClient cross;
  // A cross-host redirect drops the custom headers, and the default Accept must not come back in
  // their place.
  ASSERT_TRUE(cross.begin(plain, http("/redirect/cross").c_str()));
  ASSERT_EQ(cross.GET(), 200);
  echo = cross.getString().str();
  EXPECT_EQ(echo.find("Accept"), std::string::npos) << echo;
}

// A WiFiClientSecure can carry a plain http URL; begin() with an empty URL returns false and the
// next begin() still works on the same client.
TEST_F(HttpClientTest, BodyStreamRewindsOnEveryCall) {
  HTTPClient client;
  WiFiClientSecure secure;
  secure.setInsecure();  // changes nothing: certificates stay verified
  EXPECT_FALSE(client.begin(secure, ""));
  ASSERT_TRUE(client.begin(secure, http("/plain").c_str()));
  ASSERT_EQ(client.GET(), 200);
  // getSize() gives the body length, 5 for "hello".
  EXPECT_EQ(client.getSize(), 5);
  Stream* first = client.getStreamPtr();
  char buf[8] = {};
  EXPECT_EQ(first->readBytes(buf, 3), 3u);
  // connected() stays true while unread body bytes remain.
  EXPECT_TRUE(client.connected());
  // Each getStreamPtr() call hands back the same stream moved back to the start, so after 3 bytes
  // were read, asking for 8 yields all 5 bytes "hello" and not just the last 2.
  Stream* second = client.getStreamPtr();
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->readBytes(buf, 8), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // Once every byte is read, connected() turns false.
  EXPECT_FALSE(client.connected());
}

// file URLs serve only regular files reached by a relative path inside the working folder. Every
// refused case is a 404 with an empty body and no trace, except a file over the body cap, which
// writes one line.
TEST_F(HttpClientTest, FileUrlsReadOnlyPlainFilesBelowTheWorkingFolder) {
  ASSERT_TRUE(desktopCreateDirs("sdcard"));
  writeHostFile(at("sdcard/config.json"), "{\"a\":1}");
  ASSERT_TRUE(desktopCreateDirs("outside"));
  writeHostFile(at("outside/secret.txt"), "outside data");
  // A link inside sdcard that points outside the working folder; following it to secret.txt must
  // be refused.
  ASSERT_EQ(symlink("../outside", "sdcard/dirlink"), 0);
  ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
  // A named pipe would block any reader; the case expects a 404 at once instead of a wait.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  int fd = open("big.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate makes a file one byte past the cap without writing its data, so the size refusal is
  // tested without 32 MiB of disk writes.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(DESKTOP_HTTP_MAX_BODY + 1)), 0);
  close(fd);
  // Up and back into the working folder with backslashes.
  const std::string upAndBack = "..\\" + desktopBaseName(dir()) + "\\outside\\secret.txt";
  struct Case {
    std::string url;
    int code;
    const char* body;
    const char* trace;  // text in the one trace line; "" for none
  } cases[] = {
      {"file://sdcard/config.json", 200, "{\"a\":1}", ""},
      {"file://./sdcard/config.json", 200, "{\"a\":1}", ""},
      {"file://sdcard/./config.json", 200, "{\"a\":1}", ""},
      {"file://sdcard/missing.json", 404, "", ""},
      {"file://sdcard", 404, "", ""},
      {"file://" + at("sdcard/config.json"), 404, "", ""},
      {"file:///etc/hostname", 404, "", ""},
      {"file://../etc/hostname", 404, "", ""},
      {"file://sdcard/../sdcard/config.json", 404, "", ""},
      {"file://", 404, "", ""},
      {"file://sdcard\\config.json", 404, "", ""},
      {"file://" + upAndBack, 404, "", ""},
      {"file://..\\..\\..\\..\\..\\etc\\hostname", 404, "", ""},
      {"file://\\dev\\zero", 404, "", ""},
      {"file://C:/sdcard/config.json", 404, "", ""},
      {"file://sdcard/dirlink/secret.txt", 404, "", ""},
      {"file://zero", 404, "", ""},
      {"file://pipe", 404, "", ""},
      {"file://big.bin", 404, "", "larger than 33554432 bytes"},
  };
  for (const Case& c : cases) {
    Result r = get(c.url);
    EXPECT_EQ(r.code, c.code) << c.url;
    // Compared as a bool and reported by size, so a body read from a wrong source, such as
    // /dev/zero, does not flood the failure output.
    EXPECT_TRUE(r.body == c.body) << c.url << ": " << r.body.size() << " bytes";
    if (*c.trace) {
      EXPECT_NE(r.trace.find(c.trace), std::string::npos) << c.url << "\n" << r.trace;
      // The only newline must be the last character, so the oversized refusal writes exactly one
      // line.
      EXPECT_EQ(r.trace.find('\n'), r.trace.size() - 1) << "one line\n" << r.trace;
    } else {
      EXPECT_EQ(r.trace, "") << c.url;
    }
  }
}

// The path rule on its own: "." and ".." are refused only as whole segments, so "a..b" passes,
// while an empty path, a leading slash, any backslash and a drive letter are refused; repeated
// slashes and "./" segments are accepted.
TEST(HttpClientRulesTest, FileUrlPaths) {
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"sdcard/config.json", true}, {"./sdcard//config.json", true}, {"a..b", true},
      {"", false},                  {"/etc/hostname", false},        {"..", false},
      {"sdcard/../x", false},       {"sdcard\\x", false},            {"..\\x", false},
      {"\\dev\\zero", false},       {"C:/x", false},                 {".", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desktopFileUrlPathAllowed(c.path), c.allowed) << c.path;
  }
}

TEST_F(HttpClientTest, TraceLinesHideSecretsAndFollowTheSwitches) {
  // A port from freeLoopbackPort; the request to it is expected to fail with -2, giving a failure
  // line to inspect.
  int closedPort = freeLoopbackPort();
  std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/q?apikey=abc&x=1&token=t";
  Result failed = get(url);
  EXPECT_EQ(failed.code, -2);
  std::string expected =
      "[DESKTOP][HTTP] GET failed: http://127.0.0.1:" + std::to_string(closedPort) +
      "/q?apikey=***&x=1&token=*** -> code -2 ";
  // The query values of apikey and token are written as *** while x=1 is kept as is; the compare
  // checks only the start of the line, up to the failure reason.
  EXPECT_EQ(failed.trace.compare(0, expected.size(), expected), 0) << failed.trace;
  // The secret value must not appear anywhere in the line, not just in its URL part.
  EXPECT_EQ(failed.trace.find("abc"), std::string::npos);

  for (const char* name : {"QUORREL_DESKTOP_HTTP_TRACE", "QUORREL_DESKTOP_VERBOSE"}) {
    // Each switch alone turns on the success line; it is unset after its request so the second
    // pass tests the other variable by itself.
    setenv(name, "1", 1);
    // A URL per switch: a line just like the one before would be folded.
    Result ok = get(http("/plain?appid=s3cret&via=" + std::string(name)));
    // The success line reads "GET <url> -> HTTP 200, 5 bytes", with appid masked like the other
    // secret query keys.
    EXPECT_EQ(ok.trace, "[DESKTOP][HTTP] GET " + http("/plain?appid=***&via=" + std::string(name)) +
                            " -> HTTP 200, 5 bytes\n")
        << name;
    unsetenv(name);
  }
}

// An unreachable dashboard polled again and again fails with the same reason but
// for the time each try took; its lines must fold into one.
TEST_F(HttpClientTest, FailuresDifferingOnlyInTheirTimingFoldIntoOneLine) {
  // first and second differ only in timing; written is the one line expected for both, with the
  // timing taken out.
  struct Case {
    const char* name;
    const char* first;   // as libcurl words them, in our "request failed" frame
    const char* second;  // the same failure on a later try
    const char* written;
  } cases[] = {
      {"refused", "request failed (7: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server)",
       "request failed (7: Failed to connect to 127.0.0.1 port 9 after 17 ms: Couldn't connect to server)",
       "request failed (7: Failed to connect to 127.0.0.1 port 9: Couldn't connect to server)"},
      {"connect timeout",
       "request failed (28: Failed to connect to 127.0.0.1 port 80 after 3001 ms: Timeout was reached)",
       "request failed (28: Failed to connect to 127.0.0.1 port 80 after 3264 ms: Timeout was reached)",
       "request failed (28: Failed to connect to 127.0.0.1 port 80: Timeout was reached)"},
      {"connection timed out", "request failed (28: Connection timed out after 3001 milliseconds)",
       "request failed (28: Connection timed out after 3012 milliseconds)",
       "request failed (28: Connection timed out)"},
      {"resolving timed out", "request failed (28: Resolving timed out after 5000 milliseconds)",
       "request failed (28: Resolving timed out after 5007 milliseconds)", "request failed (28: Resolving timed out)"},
      {"timed out with a known length",
       "request failed (28: Operation timed out after 3000 milliseconds with 0 out of 100 bytes received)",
       "request failed (28: Operation timed out after 3004 milliseconds with 40 out of 100 bytes received)",
       "request failed (28: Operation timed out)"},
      {"timed out with an unknown length",
       "request failed (28: Operation timed out after 3000 milliseconds with 12 bytes received)",
       "request failed (28: Operation timed out after 3001 milliseconds with 90 bytes received)",
       "request failed (28: Operation timed out)"},
  };
  // Each case has its own URL, so no line from an earlier case counts as a repeat of this one.
  for (const Case& c : cases) {
    const std::string url = http(std::string("/fold/") + c.name);
    testing::internal::CaptureStdout();
    // The trace function is called directly with a reason, so the folding is tested without real
    // network failures. Example: "port 9 after 17 ms: Couldn't connect" is written as "port 9:
    // Couldn't connect", equal to the first line, so the second call writes nothing.
    desktopHttpCodeAndTrace(url, false, 0, 0, c.first);
    desktopHttpCodeAndTrace(url, false, 0, 0, c.second);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[DESKTOP][HTTP] GET failed: " + url + " -> code -2 " + c.written + "\n")
        << c.name;
  }

  // Reasons that differ in more than their timing stay apart, and our own limits,
  // which are no time taken, stay in the line.
  struct Apart {
    const char* name;
    const char* reason;
    const char* written;
  } apart[] = {
      {"other port",
       "request failed (7: Failed to connect to 127.0.0.1 port 10 after 0 ms: Couldn't connect to server)",
       "request failed (7: Failed to connect to 127.0.0.1 port 10: Couldn't connect to server)"},
      {"other cause", "request failed (7: Failed to connect to 127.0.0.1 port 9 after 0 ms: Connection refused)",
       "request failed (7: Failed to connect to 127.0.0.1 port 9: Connection refused)"},
      {"whole-request limit", "no answer within 3000 ms", "no answer within 3000 ms"},
      {"stall limit", "no data for 3000 ms", "no data for 3000 ms"},
      {"a unit that goes on as a word", "request failed (56: Recv failure after 3 msgs)",
       "request failed (56: Recv failure after 3 msgs)"},
  };
  const std::string url = http("/fold/apart");
  testing::internal::CaptureStdout();
  // Five different reasons on one URL give five lines: other ports and causes stay apart, the
  // client's own "no answer within" and "no data for" limits keep their ms, and "after 3 msgs"
  // stays since msgs is not a unit of time.
  for (const Apart& a : apart) desktopHttpCodeAndTrace(url, false, 0, 0, a.reason);
  std::string expected;
  for (const Apart& a : apart) {
    expected += "[DESKTOP][HTTP] GET failed: " + url + " -> code -2 " + a.written + "\n";
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

  // A real refused connection: its second failure within the minute is counted, not written.
  const std::string closed = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/fold";
  // Two real requests to a refused port: the first line already has no " after ", and the second,
  // equal to it once timing is removed, writes nothing.
  Result first = get(closed);
  Result second = get(closed);
  EXPECT_EQ(first.trace.find(" after "), std::string::npos) << first.trace;
  EXPECT_NE(first.trace.find("-> code -2 request failed (7: "), std::string::npos) << first.trace;
  EXPECT_EQ(second.trace, "");
}

TEST(HttpClientRulesTest, RedirectsAndHosts) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
    bool sameHost;
  } cases[] = {
      {"http://a.example/x", "https://a.example/y", true, true},
      {"https://a.example/x", "http://a.example/y", false, true},
      {"HTTPS://a.example/x", "HTTP://A.example:80/y", false, true},
      {"https://a.example/x", "https://b.example/y", true, false},
      {"http://127.0.0.1:8/x", "http://localhost:8/x", true, false},
      {"http://user@a.example:1/", "http://a.example:2/", true, true},
      {"http://a.example/", "ftp://a.example/", false, true},
      {"http://a.example/", "file:///etc/hostname", false, false},
      {"http://[::1]:8/", "http://[::1]:9/", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desktopHttpRedirectRefusal(c.from, c.to).empty(), c.allowed) << c.from << " " << c.to;
    EXPECT_EQ(desktopHttpSameHost(c.from, c.to), c.sameHost) << c.from << " " << c.to;
  }
}

}  // namespace

namespace {

// A GET beside the caller: started at once, taken when its answer is in.
class AsyncHttpGetTest : public HttpClientTest {
protected:
  // True only if the wake descriptor becomes readable within waitMs; 0 checks without waiting.
  static bool wakeFdReadable(int waitMs) {
    pollfd p{desktopHttpWakeFd(), POLLIN, 0};
    return poll(&p, 1, waitMs) == 1;
  }
};

// The wake is drained first so that only this request can make the descriptor readable.
TEST_F(AsyncHttpGetTest, StartsAtOnceWakesTheCycleAndHandsOverTheAnswer) {
  desktopHttpDrainWake();
  AsyncHttpGet get;
  get.setConnectTimeout(30000);
  get.addHeader("X-Token", "one");
  // start() returns at once while the slow peer takes about 2 s, so the request is outstanding and
  // not yet finished.
  ASSERT_TRUE(get.start(http("/slow").c_str()));
  EXPECT_TRUE(get.outstanding());
  EXPECT_FALSE(get.finished()) << "start() does not wait for the peer, which takes about 2 s";
  EXPECT_FALSE(get.start(http("/plain").c_str())) << "one request at a time per object";
  int code = 0;
  String body = "kept";
  // take() before the answer is in returns false and leaves code and body as they were.
  EXPECT_FALSE(get.take(code, body));
  EXPECT_EQ(body, "kept");

  // A finished request makes the wake descriptor readable; after a drain it is no longer readable,
  // so one answer wakes the cycle once.
  ASSERT_TRUE(wakeFdReadable(30000)) << "a finished request wakes the waiting cycle";
  desktopHttpDrainWake();
  EXPECT_FALSE(wakeFdReadable(0));
  ASSERT_TRUE(get.finished());
  ASSERT_TRUE(get.take(code, body));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(body.length(), 2000000u);
  // After take() the object is no longer outstanding and can start again.
  EXPECT_FALSE(get.outstanding());

  // Headers go with the next start only; the object is free again.
  ASSERT_TRUE(get.start(http("/echo").c_str()));
  get.waitUntilFinished();
  ASSERT_TRUE(get.take(code, body));
  EXPECT_EQ(code, 200);
  // X-Token was added before the first start only, so its absence here shows headers are used up
  // by the start they were added for.
  EXPECT_EQ(body.indexOf("X-Token"), -1) << body.c_str();
  // With every request taken, no worker thread is left running.
  EXPECT_EQ(desktopHttpWorkersRunning(), 0);
}

// Each byte resets the stall timer; only the whole-request limit ends a peer
// that paces its answer.
TEST_F(AsyncHttpGetTest, APacedAnswerIsCutAtTheWholeRequestLimit) {
  // The stall timeout of 5000 ms is far above the 500 ms step, so only the 700 ms whole-request
  // limit can end the transfer, both on a worker and in the blocking client.
  struct Case {
    const char* name;
    bool async;
    const char* path;  // apart, so that the two failure lines are not folded into one
  } cases[] = {{"beside the cycle", true, "/slow?async&step_ms=500"},
               {"blocking client", false, "/slow?blocking&step_ms=500"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases are timed from before the request is made, so the bound covers start, wait and
    // take.
    const auto start = Clock::now();
    int code = 0;
    testing::internal::CaptureStdout();
    if (c.async) {
      String body;
      AsyncHttpGet get;
      get.setConnectTimeout(30000);
      get.setTimeout(5000);
      get.setTotalTimeout(700);
      ASSERT_TRUE(get.start(http(c.path).c_str()));
      get.waitUntilFinished();
      ASSERT_TRUE(get.take(code, body));
    } else {
      HTTPClient client;
      WiFiClient plain;
      client.begin(plain, http(c.path).c_str());
      client.setConnectTimeout(30000);
      client.setTimeout(5000);
      client.setTotalTimeout(700);
      code = client.GET();
    }
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, -2);
    EXPECT_NE(trace.find("-> code -2 no answer within 700 ms"), std::string::npos) << trace;
    // The peer takes ten seconds; the bound only tells a cut from a wait for the end.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(6000)) << "cut before the peer finishes";
  }
}

// Two requests to a peer that holds the connection for a minute: one is abandoned, the other is
// left for desktopHttpStopAll.
TEST_F(AsyncHttpGetTest, AbandonedAndStalledRequestsEndWhenTheProgramStops) {
  AsyncHttpGet abandoned;
  AsyncHttpGet stalled;
  for (AsyncHttpGet* get : {&abandoned, &stalled}) {
    get->setConnectTimeout(30000);
    get->setTimeout(60000);
    get->setTotalTimeout(60000);
    ASSERT_TRUE(get->start(http("/stall").c_str()));
  }
  abandoned.abandon();
  // abandon() frees the object at once, without waiting for its worker.
  EXPECT_FALSE(abandoned.outstanding());
  // The abandoned worker's wait is woken: it ends long before the peer's minute.
  const auto abandonedAt = Clock::now();
  // Polls every 5 ms, for at most 30 s, until the abandoned worker has exited and only the stalled
  // one is left.
  while (desktopHttpWorkersRunning() > 1 && Clock::now() - abandonedAt < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(desktopHttpWorkersRunning(), 1) << "only the stalled request runs on";
  const auto start = Clock::now();
  // Stop-all must end the stalled worker well before the peer's minute, and must not return while
  // any worker runs.
  desktopHttpStopAll();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "the peer stalls for a minute";
  EXPECT_EQ(desktopHttpWorkersRunning(), 0);
  int code = 0;
  String body;
  // A request ended by stop-all still has an answer waiting to be taken.
  ASSERT_TRUE(stalled.finished());
  testing::internal::CaptureStdout();
  // take() writes the failure line, so it is captured and thrown away to keep the test output
  // clean.
  ASSERT_TRUE(stalled.take(code, body));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, -2);
}

// An empty URL is refused by start(); a file URL is read inside start() itself, so the request is
// finished before start returns.
TEST_F(AsyncHttpGetTest, FileUrlsAndEmptyUrls) {
  writeHostFile(at("page.txt"), "from a file");
  AsyncHttpGet get;
  EXPECT_FALSE(get.start(""));
  ASSERT_TRUE(get.start("file://page.txt"));
  ASSERT_TRUE(get.finished()) << "read at once, no worker";
  int code = 0;
  String body;
  ASSERT_TRUE(get.take(code, body));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(body, "from a file");
  // A refused path still starts: start() returns true and take() gives 404 with an empty body.
  ASSERT_TRUE(get.start("file://../outside.txt"));
  ASSERT_TRUE(get.take(code, body));
  EXPECT_EQ(code, 404);
  EXPECT_TRUE(body.isEmpty());
}

// The threads of this process whose name is `name`, with their blocked-signal masks
// as the kernel reports them (the SigBlk line of /proc/self/task/<id>/status).
std::vector<unsigned long long> blockedSignalsOfThreads(const std::string& name) {
  // Walks every thread entry of this process, skipping "." and "..", keeps those whose comm file
  // holds name, and reads the SigBlk mask from each one's status file. Returns an empty list if
  // /proc cannot be opened.
  std::vector<unsigned long long> masks;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return masks;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string folder = std::string("/proc/self/task/") + entry->d_name;
    std::string comm;
    std::getline(std::ifstream(folder + "/comm"), comm);
    if (comm != name) continue;
    std::ifstream status(folder + "/status");
    for (std::string line; std::getline(status, line);) {
      // SigBlk is written in hex after a tab; stoull skips the leading whitespace and parses the
      // rest with base 16.
      if (line.compare(0, 7, "SigBlk:") == 0) masks.push_back(std::stoull(line.substr(7), nullptr, 16));
    }
  }
  closedir(tasks);
  return masks;
}

// Signal n is bit n-1 of the mask: SIGINT, signal 2, is bit 1, so a mask of 0x2 has it.
bool maskHas(unsigned long long mask, int signalNumber) { return (mask >> (signalNumber - 1)) & 1u; }

// The shared fixture dashboard sending its headers at once and then a byte a second:
// every read comes well within the stall limit, so only a give-up ends the request early.
class TrickleStopTest : public DashboardServerTest<TempWorkingDir> {
protected:
  // How many late or trickling replies the server is sending right now (-1: no answer).
  static int openReplies() {
    // Asks the dashboard fixture's control path how many replies it is sending; the answer body is
    // a decimal count, and any status other than 200 gives -1.
    HTTPClient client;
    WiFiClient plain;
    client.begin(plain, server_->url("/_control/open").c_str());
    client.setConnectTimeout(30000);
    client.setTimeout(30000);
    if (client.GET() != 200) return -1;
    return std::atoi(client.getString().c_str());
  }
  // Generous: only a hang fails here; how fast it goes is for the benchmarks.
  template <typename Done>
  static bool waitFor(Done done) {
    // Polls done every 10 ms and gives up after 30 s; returns whether done became true.
    const auto start = Clock::now();
    while (!done()) {
      if (Clock::now() - start > std::chrono::seconds(30)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

// The worker thread, named quorrel-http, must block SIGINT and SIGTERM so they go to the main
// cycle, while fatal signals such as SIGSEGV and SIGABRT stay deliverable to it.
TEST_F(TrickleStopTest, WorkersLeaveTheStopSignalsToTheCycleAndFatalOnesDeliverable) {
  DashboardServer::Options options;
  options.how = "trickle";
  ASSERT_TRUE(server_->serve("/trickle", "pistar/status_huge.html", options));
  AsyncHttpGet get;
  get.setConnectTimeout(30000);
  get.setTotalTimeout(60000);
  ASSERT_TRUE(get.start(server_->url("/trickle").c_str()));
  // Read once the request is out: a thread being born has every signal blocked for a moment.
  ASSERT_TRUE(waitFor([] { return openReplies() == 1; })) << "the request did not arrive";
  // The mask is read only after the server reports the request open, so the worker is past its
  // start.
  const std::vector<unsigned long long> masks = blockedSignalsOfThreads("quorrel-http");
  ASSERT_EQ(masks.size(), 1u) << "one named worker for the one request";
  for (int sig : {SIGINT, SIGTERM}) EXPECT_TRUE(maskHas(masks[0], sig)) << "blocked: " << sig;
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) {
    EXPECT_FALSE(maskHas(masks[0], sig)) << "deliverable: " << sig;
  }
  sigset_t mine;
  // A null new set makes pthread_sigmask only read the caller's current mask.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mine), 0);
  EXPECT_EQ(sigismember(&mine, SIGTERM), 0) << "the starting thread gets its own mask back";
  EXPECT_EQ(sigismember(&mine, SIGINT), 0);
  // Stop-all ends the trickling request, and the server then sees no open reply.
  desktopHttpStopAll();
  EXPECT_TRUE(waitFor([] { return openReplies() == 0; }));
}

// Runs the same trickle twice, ended once by abandon() and once by desktopHttpStopAll(), and each
// time the server must see the connection closed.
TEST_F(TrickleStopTest, AbandonAndStopAllEndATricklingRequestWithoutWaitingForIt) {
  const std::string fixture = "pistar/status_huge.html";  // half a million seconds of trickle
  DashboardServer::Options options;
  options.how = "trickle";
  ASSERT_TRUE(server_->serve("/trickle", fixture, options));
  enum class Ending { kAbandon, kStopAll };
  for (Ending ending : {Ending::kAbandon, Ending::kStopAll}) {
    SCOPED_TRACE(ending == Ending::kAbandon ? "abandon" : "stop all");
    AsyncHttpGet get;
    get.setConnectTimeout(30000);
    // The 3000 ms stall timeout is above the one-byte-a-second pace, so neither limit can end the
    // request during the test.
    get.setTimeout(3000);
    get.setTotalTimeout(60000);
    ASSERT_TRUE(get.start(server_->url("/trickle").c_str()));
    ASSERT_TRUE(waitFor([] { return openReplies() == 1; })) << "the trickle did not begin";
    // Headers are out; a byte or two of the body may be.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_FALSE(get.finished());
    if (ending == Ending::kAbandon) {
      get.abandon();
      EXPECT_FALSE(get.outstanding());
      // abandon() does not wait for the worker, so its exit is polled for.
      EXPECT_TRUE(waitFor([] { return desktopHttpWorkersRunning() == 0; }));
    } else {
      desktopHttpStopAll();
      // Unlike abandon(), stop-all returns only once every worker has ended.
      EXPECT_EQ(desktopHttpWorkersRunning(), 0);
      ASSERT_TRUE(get.finished()) << "the answer waits to be taken";
      int code = 0;
      String body;
      testing::internal::CaptureStdout();
      ASSERT_TRUE(get.take(code, body));
      const std::string trace = testing::internal::GetCapturedStdout();
      EXPECT_EQ(code, -2);
      // The failure reads "abandoned", not a limit, since stop-all gave the request up.
      EXPECT_NE(trace.find("-> code -2 abandoned"), std::string::npos)
          << "given up, not cut by a limit: " << trace;
      const std::string whole = dashboardFixture(fixture);
      // What arrived before the stop is kept: it is shorter than the fixture and is its start,
      // byte for byte.
      EXPECT_LT(body.length(), whole.size()) << "the trickle was far from its end";
      EXPECT_EQ(whole.compare(0, body.length(), body.c_str()), 0);
    }
    EXPECT_TRUE(waitFor([] { return openReplies() == 0; })) << "the server saw the connection end";
  }
}

// The limit a request is given: a body of exactly that size is taken whole, the
// first byte past it ends the transfer there, with or without an announced
// length, and nothing of the refused body is handed over. No limit passes the cap.
class BodyLimitTest : public DashboardServerTest<TempWorkingDir> {};

// Each case serves a body of c.size bytes, announced or streamed, under a limit given with
// setBodyLimit; the last case passes SIZE_MAX, which is held to DESKTOP_HTTP_MAX_BODY.
TEST_F(BodyLimitTest, AGetStopsAtTheLimitItWasGiven) {
  constexpr size_t kLimit = 100000;
  constexpr size_t kMiB = 1024 * 1024;
  // What the two ends' socket buffers may hold beside what the client read.
  constexpr size_t kBufferSlack = 16 * kMiB;
  struct Case {
    const char* name;
    size_t size;
    const char* how;
    size_t limit;
    int code;
  } cases[] = {
      {"at the limit, announced", kLimit, "", kLimit, 200},
      {"at the limit, without a length", kLimit, "stream", kLimit, 200},
      {"a byte over, announced", kLimit + 1, "", kLimit, kDesktopHttpTooLarge},
      {"a byte over, without a length", kLimit + 1, "stream", kLimit, kDesktopHttpTooLarge},
      {"far over, announced", 48 * kMiB, "", kLimit, kDesktopHttpTooLarge},
      {"far over, without a length", 48 * kMiB, "stream", kLimit, kDesktopHttpTooLarge},
      {"a limit above the cap is the cap", DESKTOP_HTTP_MAX_BODY + 1, "stream", SIZE_MAX, kDesktopHttpTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DashboardServer::Options options;
    options.size = c.size;
    options.how = c.how;
    ASSERT_TRUE(server_->serve("/sized", "pistar/status_modes_radio.html", options));
    AsyncHttpGet get;
    get.setConnectTimeout(30000);
    get.setTimeout(30000);
    get.setTotalTimeout(60000);
    get.setBodyLimit(c.limit);
    // A query of its own: the trace folds a line repeated word for word.
    ASSERT_TRUE(get.start(server_->url("/sized?" + std::to_string(&c - cases)).c_str()));
    get.waitUntilFinished();
    int code = 0;
    // Filled before take() to show that a refused body leaves it empty, not with its old text.
    String body = "left over";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(get.take(code, body));
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << trace;
    const DashboardServer::Sent sent = server_->sent("/sized");
    if (c.code == 200) {
      EXPECT_EQ(body.length(), c.size);
      EXPECT_TRUE(sent.whole);
      continue;
    }
    EXPECT_TRUE(body.isEmpty()) << "nothing of a refused body is kept";
    // The limit that counts is the smaller of the given one and the cap: SIZE_MAX becomes
    // DESKTOP_HTTP_MAX_BODY, so its trace reads "body larger than 33554432 bytes", and the code is
    // written as -3.
    const size_t taken = std::min(c.limit, DESKTOP_HTTP_MAX_BODY);
    const std::string words = "-> code -3 body larger than " + std::to_string(taken) + " bytes";
    EXPECT_NE(trace.find(words), std::string::npos) << trace;
    // A small excess fits in the socket buffers whatever the client does.
    if (c.size > taken + kBufferSlack) {
      EXPECT_FALSE(sent.whole) << "the transfer stopped where the limit was passed";
      EXPECT_LT(sent.bytes, taken + kBufferSlack);
    }
  }
}

}  // namespace
