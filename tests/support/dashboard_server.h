#pragma once
// The fixture dashboard (tests/fixtures/dashboard_server.py) run beside a test:
// it serves fixture files at dashboard paths and records what it was asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_process.h"

// The bytes of a fixture reply below tests/fixtures/dashboards; a missing one fails the test.
std::string dashboardFixture(const std::string& name);
// Rows dated relative to the run's start, as the fixture server writes them:
// "{{now-20s utc}}" is 20 s before it as "YYYY-MM-DD hh:mm:ss" in UTC, and
// "{{now-20s dvswitch}}" as a DVSwitch time cell in local time ("18:43:51 May 3").
std::string stampFixtureTimes(const std::string& text);
// The same for a web-service reply below tests/fixtures/services.
std::string serviceFixture(const std::string& name);

class DashboardServer {
public:
  struct Request {
    std::string path;  // with its query
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    // Whether a header of that name (any letter case) arrived, and its value.
    bool has(const std::string& name) const;
    std::string header(const std::string& name) const;
  };

  // Starts the server; false when it did not come up.
  bool start();
  // A server for a whole test suite, reached without proxies; null when it did not come up.
  static DashboardServer* startForSuite();
  void stop() { peer_.stop(); }
  int port() const { return port_; }
  // "127.0.0.1:<port>", the host a configuration names.
  std::string host() const;
  std::string url(const std::string& path) const;

  // Serves `file` (below tests/fixtures/dashboards, "" for an empty body) with
  // `status` at `path` (matched without its query).
  bool serve(const std::string& path, const std::string& file, int status = 200);
  // How a reply goes out beyond its status: the Content-Type, and a body cut
  // short of its Content-Length ("short"), stalled halfway ("stall"), or sent
  // without a length to the close of the connection ("stream"). `size`: the
  // body padded with spaces at its end to that many bytes (0: as it is).
  struct Options {
    int status = 200;
    std::string how;
    std::string contentType;
    size_t size = 0;
  };
  // Serves `file`; a name beginning "services/" is a reply below tests/fixtures/services.
  bool serve(const std::string& path, const std::string& file, const Options& options);
  // Every recorded request, oldest first.
  std::vector<Request> requests();
  // Of the last whole or streamed reply at `path`: how many bytes of its body
  // went out before the client left (or all), and whether all did.
  struct Sent {
    size_t bytes = 0;
    bool whole = false;
  };
  Sent sent(const std::string& path);
  // Forgets the requests and the paths told to serve.
  bool reset();

private:
  std::string control(const std::string& pathAndQuery, bool* ok);
  PeerProcess peer_;
  int port_ = 0;
};

// A test fixture on Base whose suite shares one fixture server, reset before
// each test. A SetUp of its own calls this one first and stops when it failed.
template <typename Base>
class DashboardServerTest : public Base {
protected:
  static void SetUpTestSuite() { server_ = DashboardServer::startForSuite(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    Base::SetUp();
    ASSERT_NE(server_, nullptr) << "the fixture server did not start";
    ASSERT_TRUE(server_->reset());
  }
  // Runs a fetch with the trace lines of failed GETs kept off the test output.
  template <typename F>
  static bool quiet(F fetch) {
    testing::internal::CaptureStdout();
    const bool ok = fetch();
    testing::internal::GetCapturedStdout();
    return ok;
  }
  static inline DashboardServer* server_ = nullptr;
};
