/*
 * Runs the Python fixture server as a child process and drives it over loopback HTTP. start reads
 * the child's "READY <port>" line, and every later call (serve, sent, requests, reset) is one GET
 * on a /_control path made by control, with each argument percent-escaped. Fixture files are read
 * from the source tree. Dashboard fixtures have their "{{now-...}}" markers replaced with times
 * counted back from a moment fixed for each test, while service fixtures are returned as read.
 */
#include "dashboard_server.h"

#include <Arduino.h>

#include <cstdio>
#include <ctime>
#include <strings.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "loopback_client.h"

namespace {

// Keeps letters, digits, '-', '_', '.' and '/' and writes every other byte as %XX in upper-case
// hex, so a space becomes "%20" and '&' becomes "%26". Without this, a file name could split the
// control query into extra parameters.
std::string queryEscape(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool DashboardServer::Request::has(const std::string& name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  return false;
}

// Returns the first header with that name, or "" when there is none, so an empty header and an
// absent one look alike; has tells them apart.
std::string DashboardServer::Request::header(const std::string& name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  return "";
}

namespace {

// A file that cannot be opened records a non-fatal failure naming the path and yields an empty
// string, so the test goes on and fails later.
std::string readFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

namespace {

// The moment the fixtures' relative times count back from: fixed for each
// test, so a row read twice is the same row, and taken again as the next test
// begins. Fixed for the whole run, a row stamped "running" read ten minutes
// later (a shuffled run under the sanitizers) was a transmission long over.
time_t fixtureNow() {
  static const testing::TestInfo* test = nullptr;
  static time_t now = 0;
  const testing::TestInfo* current = testing::UnitTest::GetInstance()->current_test_info();
  if (now == 0 || current != test) {
    test = current;
    now = time(nullptr);
  }
  return now;
}

}  // namespace

// Copies the text, replacing each marker in turn. The part parsed leaves off the closing braces,
// so "{{now-20s utc}}" is read as "{{now-20s utc", which gives seconds 20 and kind "utc".
std::string stampFixtureTimes(const std::string& text) {
  static const char kOpen[] = "{{now-";
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, from)) {
    const size_t close = text.find("}}", at);
    long seconds = 0;
    char kind[16] = {};
    if (close == std::string::npos ||
        std::sscanf(text.substr(at, close - at).c_str(), "{{now-%lds %15s", &seconds, kind) != 2) {
      // A marker without "}}", or one that does not parse, ends the replacing: it and all text
      // after it are copied unchanged.
      break;
    }
    const time_t when = fixtureNow() - seconds;
    tm parts{};
    char stamp[48] = {};
    // Any kind other than "utc" gets the local-time form.
    if (std::string(kind) == "utc") {
      gmtime_r(&when, &parts);
      strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    } else {
      static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
      localtime_r(&when, &parts);
      // The day of the month is unpadded, so 3 May at 18:43:51 gives "18:43:51 May 3".
      std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d %s %d", parts.tm_hour, parts.tm_min, parts.tm_sec,
                    kMonths[parts.tm_mon], parts.tm_mday);
    }
    out += text.substr(from, at - from) + stamp;
    // Skips the two closing braces, so the next search and the copy both resume after the marker.
    from = close + 2;
  }
  return out + text.substr(from);
}

std::string dashboardFixture(const std::string& name) {
  return stampFixtureTimes(readFixture(std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures/dashboards/" + name));
}

std::string serviceFixture(const std::string& name) {
  return readFixture(std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures/services/" + name);
}

bool DashboardServer::start() {
  // port_ is cleared first, so a ready line without "READY <n>" leaves 0 and start returns false.
  std::string ready = peer_.start({QUORREL_PYTHON, QUORREL_TEST_SOURCE_DIR "/fixtures/dashboard_server.py"});
  port_ = 0;
  std::sscanf(ready.c_str(), "READY %d", &port_);
  return port_ > 0;
}

DashboardServer* DashboardServer::startForSuite() {
  // The caller owns the returned server; DashboardServerTest deletes it when the suite ends.
  clearProxyEnvironment();
  auto* server = new DashboardServer();
  if (server->start()) return server;
  delete server;
  return nullptr;
}

std::string DashboardServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string DashboardServer::url(const std::string& path) const { return "http://" + host() + path; }

// One GET with 30 s connect and read timeouts. ok, when given, is true only for status 200, and
// the body is returned whatever the status.
std::string DashboardServer::control(const std::string& pathAndQuery, bool* ok) {
  HTTPClient client;
  WiFiClient plain;
  client.begin(plain, url(pathAndQuery).c_str());
  client.setConnectTimeout(30000);
  client.setTimeout(30000);
  int code = client.GET();
  if (ok) *ok = code == 200;
  return client.getString().str();
}

bool DashboardServer::serve(const std::string& path, const std::string& file, int status) {
  bool ok = false;
  control("/_control/serve?path=" + queryEscape(path) + "&file=" + queryEscape(file) +
              "&status=" + std::to_string(status),
          &ok);
  return ok;
}

bool DashboardServer::serve(const std::string& path, const std::string& file,
                            const Options& options) {
  bool ok = false;
  // A size of 0 is left out of the query, so the file goes out at its own length.
  control("/_control/serve?path=" + queryEscape(path) + "&file=" + queryEscape(file) +
              "&status=" + std::to_string(options.status) + "&how=" + queryEscape(options.how) +
              "&type=" + queryEscape(options.contentType) +
              (options.size > 0 ? "&size=" + std::to_string(options.size) : std::string()),
          &ok);
  return ok;
}

DashboardServer::Sent DashboardServer::sent(const std::string& path) {
  Sent out;
  unsigned long long bytes = 0;
  int whole = 0;
  const std::string said = control("/_control/sent?path=" + queryEscape(path), nullptr);
  // The reply is expected as "<bytes> <whole>", so "1024 1" gives 1024 bytes, all sent. Any other
  // reply leaves 0 and false.
  if (std::sscanf(said.c_str(), "%llu %d", &bytes, &whole) == 2) {
    out.bytes = static_cast<size_t>(bytes);
    out.whole = whole == 1;
  }
  return out;
}

// Each "GET <path>" line starts a new request, and each non-empty line after it is a header of
// that request. Lines before the first GET are dropped.
std::vector<DashboardServer::Request> DashboardServer::requests() {
  std::vector<Request> out;
  std::string text = control("/_control/requests", nullptr);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.compare(0, 4, "GET ") == 0) {
      out.push_back(Request{line.substr(4), {}});
    } else if (!line.empty() && !out.empty()) {
      size_t colon = line.find(": ");
      // The name ends at ": " or else at the first ':', and one leading space is taken off the
      // value, so "Host: a" and "Host:a" both give ("Host", "a").
      if (colon == std::string::npos) colon = line.find(':');
      std::string value = colon + 1 < line.size() ? line.substr(colon + 1) : "";
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      out.back().headers.emplace_back(line.substr(0, colon), value);
    }
  }
  return out;
}

bool DashboardServer::reset() {
  bool ok = false;
  control("/_control/reset", &ok);
  return ok;
}
