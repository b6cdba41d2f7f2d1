#pragma once
// Tests of the web UI: the global `server` with the UI's routes, listening on
// a loopback port of its own for the whole test program, and requests sent
// over a real connection while the test thread serves.

#include <gtest/gtest.h>

#include <Arduino.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../state/state_fixture.h"
#include "loopback_client.h"
#include "temp_dir.h"
#include "web/web_routes.h"

using FormFields = std::vector<std::pair<std::string, std::string>>;

inline std::string formEncode(const FormFields& fields) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& field : fields) {
    if (!out.empty()) out += '&';
    for (const std::string* part : {&field.first, &field.second}) {
      if (part == &field.second) out += '=';
      for (unsigned char c : *part) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
          out += static_cast<char>(c);
        } else {
          out += '%';
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
      }
    }
  }
  return out;
}

// What a result page says: its title (with the mark before it), lead and detail.
struct MessagePage {
  std::string title;
  std::string lead;
  std::string detail;
};

inline std::string textBetween(const std::string& page, const std::string& open,
                               const std::string& close) {
  const size_t at = page.find(open);
  if (at == std::string::npos) return "<missing>";
  const size_t from = at + open.size();
  return page.substr(from, page.find(close, from) - from);
}

inline MessagePage messagePageOf(const std::string& page) {
  const std::string body = page.substr(page.find("<section"));
  return {textBetween(page, "<h1>", "</h1>"), textBetween(page, "<div class='page-sub'>", "</div>"),
          body.find("mini-note") == std::string::npos
              ? ""
              : textBetween(body, "<div class='mini-note' style='font-size:14px'>", "</div>")};
}

// While it lives, the web server's request deadline and stall limit are
// hang guards only: a body of megabytes on a busy machine may take longer than
// the program's own limits, which it puts back at its end.
class WideServerTimeLimits {
public:
  WideServerTimeLimits() { server.setTimeLimits(120000, 120000); }
  ~WideServerTimeLimits() { server.setTimeLimits(kProgramDeadlineMs, kProgramStallMs); }

private:
  static constexpr uint32_t kProgramDeadlineMs = 10000;
  static constexpr uint32_t kProgramStallMs = 3000;
};

class WebUiTest : public SketchStateTest {
protected:
  static void SetUpTestSuite() {
    static int port = 0;
    if (port == 0) {
      clearProxyEnvironment();
      port = freeLoopbackPort();
      setenv("QUORREL_DESKTOP_WEB_PORT", std::to_string(port).c_str(), 1);
      testing::internal::CaptureStdout();
      setupWebServer();  // once per program, as setup() does
      testing::internal::GetCapturedStdout();
      unsetenv("QUORREL_DESKTOP_WEB_PORT");
      // Another test of the same program may have started the server first.
      const std::string url = server.localUrl().c_str();
      port = std::atoi(url.c_str() + url.rfind(':') + 1);
    }
    port_ = port;
  }

  void SetUp() override {
    SketchStateTest::SetUp();
    mkdir("sdcard", 0700);
  }

  // One whole exchange: the raw request goes out on a thread of its own while
  // this thread serves (by default the web server alone; `serve` can run whole turns).
  static HttpReply request(const std::string& raw,
                           const std::function<void()>& serve = [] { server.handleClient(); }) {
    HttpReply reply;
    runClientWhileServing(
        [&] {
          const int fd = connectLoopback(port_);
          if (fd < 0) return;
          sendRaw(fd, raw);
          reply = parseReply(readAll(fd));
          close(fd);
        },
        serve);
    return reply;
  }
  static HttpReply get(const std::string& path) {
    return request("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  static HttpReply post(const std::string& path, const std::string& body,
                        const std::string& type = "application/x-www-form-urlencoded") {
    return request("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  static HttpReply postForm(const std::string& path, const FormFields& fields) {
    return post(path, formEncode(fields));
  }
  // A multipart body with one file part per (file name, bytes), as a browser's form sends it.
  static HttpReply postFiles(const std::string& path, const FormFields& files,
                             const std::string& field = "file") {
    const std::string boundary = "----QuorrelTestBoundary7MA4YWxk";
    std::string body;
    for (const auto& file : files) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
              "\"; filename=\"" + file.first + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
              file.second + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return post(path, body, "multipart/form-data; boundary=" + boundary);
  }
  std::string configFile() const { return readHostFile("sdcard/config.json"); }

  static int port_;
  ScopedTempWorkingDir dir_;
};

inline int WebUiTest::port_ = 0;
