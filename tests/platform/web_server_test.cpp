#include <gtest/gtest.h>

#include <Arduino.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "host_files.h"
#include "loopback_client.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct UploadEvent {
  int status;
  std::string filename;
  size_t size;
  std::string queryArg;
};

class WebServerTest : public TempWorkingDir {
protected:
  void SetUp() override {
    TempWorkingDir::SetUp();
    port_ = freeLoopbackPort();
    setenv("QUORREL_DESKTOP_WEB_PORT", std::to_string(port_).c_str(), 1);
    web_ = std::make_unique<WebServer>(80);
  }

  void TearDown() override {
    web_.reset();
    for (const char* name : {"QUORREL_DESKTOP_WEB_PORT", "QUORREL_DESKTOP_WEB_BIND",
                             "QUORREL_DESKTOP_HTTP_MAX_BODY"}) {
      unsetenv(name);
    }
    TempWorkingDir::TearDown();
  }

  // Starts the server and returns what it printed.
  std::string begin() {
    testing::internal::CaptureStdout();
    web_->begin();
    return testing::internal::GetCapturedStdout();
  }

  void addRoutes() {
    WebServer& w = *web_;
    w.on("/app/files", HTTP_GET, [&w] { w.send(200, "text/plain", "files " + w.arg("x")); });
    w.on("/save", HTTP_POST, [&w] { w.send(200, "text/plain", "saved"); });
    w.on("/echo", HTTP_POST, [this, &w] {
      ++handlerCalls_;
      String reply = "plain=" + w.arg("plain") + "|a=" + w.arg("a") +
                     "|b=" + (w.hasArg("b") ? "yes" : "no") + "|q=" + w.arg("q");
      w.send(200, "text/plain", reply);
    });
    w.on("/nothing", HTTP_GET, [] {});
    w.on("/headers", HTTP_GET, [&w] {
      w.sendHeader("Connection", "keep-alive");
      w.sendHeader("X-Split", "a\r\nInjected: 1");
      w.send(200, "text/plain", "h");
    });
    w.on(
        "/upload", HTTP_POST,
        [this, &w] {
          ++handlerCalls_;
          w.send(200, "text/plain", "field=" + w.arg("note"));
        },
        [this, &w] {
          HTTPUpload& up = w.upload();
          uploads_.push_back({up.status, up.filename.str(), up.currentSize, w.arg("q").str()});
          if (up.status == UPLOAD_FILE_WRITE)
            uploaded_.append(reinterpret_cast<const char*>(up.buf), up.currentSize);
        });
  }

  std::string request(const std::string& method, const std::string& target,
                      const std::string& extraHeaders = "", const std::string& body = "",
                      bool withLength = true) {
    std::string text = method + " " + target +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
                       extraHeaders;
    if (withLength && !body.empty())
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
  }

  // Sends `raw`, optionally half-closes, and reads the whole reply while this thread serves.
  HttpReply exchange(const std::string& raw, bool closeWrite = false) {
    std::string reply;
    runClientWhileServing(
        [&] {
          int fd = connectLoopback(port_);
          if (fd < 0) return;
          sendRaw(fd, raw);
          if (closeWrite) shutdown(fd, SHUT_WR);
          reply = readAll(fd);
          close(fd);
        },
        [&] { web_->handleClient(); });
    return parseReply(reply);
  }

  std::string multipart(const std::string& boundary, const std::string& file) {
    return "--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi%41\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"my%20file.bin\"\r\n"
           "Content-Type: application/octet-stream\r\n\r\n" +
           file + "\r\n--" + boundary + "--\r\n";
  }

  int port_ = 0;
  std::unique_ptr<WebServer> web_;
  int handlerCalls_ = 0;
  std::vector<UploadEvent> uploads_;
  std::string uploaded_;
};

TEST_F(WebServerTest, StartsOnLoopbackAndNamesItsUrl) {
  EXPECT_EQ(WebServer(80).localUrl(), "http://127.0.0.1:8080/");
  EXPECT_EQ(WebServer(81).localUrl(), "http://127.0.0.1:81/");
  std::string printed = begin();
  std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/";
  EXPECT_EQ(printed, "[DESKTOP][WebServer] Web UI listening at " + url + "\n");
  EXPECT_EQ(web_->localUrl(), url);

  // A second server on the same port cannot listen and says so.
  WebServer other(80);
  testing::internal::CaptureStdout();
  other.begin();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[DESKTOP][WebServer] could not listen on port " + std::to_string(port_) +
                "; web UI disabled. Set QUORREL_DESKTOP_WEB_PORT to another port.\n");
  other.handleClient();  // idle, harmless
}

TEST_F(WebServerTest, BindAddressFromTheEnvironment) {
  setenv("QUORREL_DESKTOP_WEB_BIND", "127.0.0.2", 1);
  std::string printed = begin();
  EXPECT_EQ(web_->localUrl(), "http://127.0.0.2:" + std::to_string(port_) + "/");
  EXPECT_EQ(printed.find("[WARN]"), std::string::npos);
  EXPECT_EQ(connectLoopback(port_, "127.0.0.1"), -1) << "bound to 127.0.0.2 only";

  web_ = std::make_unique<WebServer>(80);
  setenv("QUORREL_DESKTOP_WEB_BIND", "0.0.0.0", 1);
  printed = begin();
  EXPECT_NE(printed.find("[DESKTOP][WARN] the web UI is bound to 0.0.0.0 and has no login"),
            std::string::npos)
      << printed;
  EXPECT_EQ(web_->localUrl(), "http://127.0.0.1:" + std::to_string(port_) + "/");
  // Bound beyond loopback, any Host is served.
  addRoutes();
  EXPECT_EQ(exchange("GET /app/files HTTP/1.1\r\nHost: display.lan\r\n\r\n").status, 200);
}

TEST_F(WebServerTest, RequestsGetTheirDocumentedAnswers) {
  addRoutes();
  begin();
  const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    const char* name;
    std::string raw;
    int status;
    std::string body;
  } cases[] = {
      {"PUT matches no route", request("PUT", "/app/files"), 404, "Not found: /app/files"},
      {"HEAD matches no route", request("HEAD", "/app/files"), 404, "Not found: /app/files"},
      {"GET to a POST-only path", request("GET", "/save"), 404, "Not found: /save"},
      {"unknown path", request("GET", "/x"), 404, "Not found: /x"},
      {"escaped slash reaches the route, first duplicate wins",
       request("GET", "/app%2Ffiles?x=1&x=2"), 200, "files 1"},
      {"trailing slash is another path", request("GET", "/app/files/"), 404,
       "Not found: /app/files/"},
      {"broken escapes stay literal", request("GET", "/a%zz%4+b"), 404, "Not found: /a%zz%4 b"},
      {"plain body", request("POST", "/echo", "Content-Type: text/plain\r\n", "hello"), 200,
       "plain=hello|a=|b=no|q="},
      {"form body after query, empty names dropped",
       request("POST", "/echo?q=%51&a=first", form, "a=%41&=x&b&a=2"), 200,
       "plain=|a=first|b=yes|q=Q"},
      {"GET body ignored", request("GET", "/app/files?x=2", form, "x=3"), 200, "files 2"},
      {"handler that sends nothing", request("GET", "/nothing"), 204, ""},
      {"request line without target", "GET\r\nHost: 127.0.0.1\r\n\r\n", 400, "Bad request"},
      {"empty request line", "\r\n\r\n", 400, "Bad request"},
      {"chunked body cannot be read",
       request("POST", "/echo", "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n", 400,
       "Bad request"},
      {"foreign Host", "GET /app/files HTTP/1.1\r\nHost: evil.example:80\r\n\r\n", 403,
       "Forbidden"},
      {"missing Host", "GET /app/files HTTP/1.0\r\n\r\n", 403, "Forbidden"},
      {"localhost is loopback", "GET /app/files HTTP/1.1\r\nHost: localhost\r\n\r\n", 200,
       "files "},
      {"POST from another origin", request("POST", "/save", "Origin: http://evil.example\r\n"), 403,
       "Forbidden"},
      {"POST from its own page",
       request("POST", "/save", "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\n"), 200,
       "saved"},
      {"GET with a foreign Origin is only a read", request("GET", "/x", "Origin: http://e\r\n"),
       404, "Not found: /x"},
  };
  for (const Case& c : cases) {
    HttpReply reply = exchange(c.raw);
    EXPECT_EQ(reply.status, c.status) << c.name << "\n" << reply.head;
    EXPECT_EQ(reply.body, c.body) << c.name;
    if (c.status != 0) {
      EXPECT_NE(reply.head.find("\r\nContent-Length: " + std::to_string(c.body.size())),
                std::string::npos)
          << c.name;
      EXPECT_NE(reply.head.find("\r\nConnection: close"), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(handlerCalls_, 2);
}

TEST_F(WebServerTest, ResponseHeadersStayOneLineEach) {
  addRoutes();
  begin();
  HttpReply reply = exchange(request("GET", "/headers"));
  EXPECT_EQ(reply.head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n"
            "Connection: keep-alive\r\nX-Split: aInjected: 1");
}

TEST_F(WebServerTest, BodiesThatCannotBeReadWholeNeverReachAHandler) {
  setenv("QUORREL_DESKTOP_HTTP_MAX_BODY", "1000", 1);
  addRoutes();
  begin();
  const std::string plain = "Content-Type: text/plain\r\n";
  struct Case {
    const char* name;
    std::string raw;
  } cases[] = {
      {"body shorter than announced, peer done",
       request("POST", "/echo", plain + "Content-Length: 10\r\n", "abcd", false)},
      {"announced body over the limit", request("POST", "/echo", plain, std::string(1001, 'x'))},
      {"header block that never ends", "GET / HTTP/1.1\r\n" + std::string(64 * 1024, 'h')},
  };
  for (const Case& c : cases) {
    HttpReply reply = exchange(c.raw, true);
    EXPECT_EQ(reply.status, 400) << c.name;
    EXPECT_EQ(reply.body, "Bad request") << c.name;
  }
  EXPECT_EQ(handlerCalls_, 0);
  // Exactly at the limit is fine.
  EXPECT_EQ(exchange(request("POST", "/echo", plain, std::string(1000, 'y'))).status, 200);
}

TEST_F(WebServerTest, HeaderFloodFailsFastWithoutThePeerClosing) {
  begin();
  web_->setTimeLimits(20000, 20000);  // only the size cap can end this request early
  std::string reply;
  auto start = Clock::now();
  runClientWhileServing(
      [&] {
        int fd = connectLoopback(port_);
        std::thread flood([fd] { sendRaw(fd, "GET / HTTP/1.1\r\n" + std::string(1 << 20, 'h')); });
        reply = readAll(fd);
        shutdown(fd, SHUT_RDWR);
        flood.join();
        close(fd);
      },
      [&] { web_->handleClient(); });
  EXPECT_EQ(parseReply(reply).status, 400);
  EXPECT_LT(msSince(start), 10000) << "answered at the size cap, not at a time-out";
}

TEST_F(WebServerTest, ExpectContinueGetsTheInterimAnswerBeforeTheBody) {
  addRoutes();
  begin();
  std::string interim;
  std::string rest;
  runClientWhileServing(
      [&] {
        int fd = connectLoopback(port_, "127.0.0.1", 5000);
        sendRaw(fd, request("POST", "/echo",
                            "Content-Type: text/plain\r\nExpect: 100-continue\r\n"
                            "Content-Length: 5\r\n",
                            "", false));
        char buf[64];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) interim.assign(buf, static_cast<size_t>(n));
        sendRaw(fd, "hello");
        rest = readAll(fd);
        close(fd);
      },
      [&] { web_->handleClient(); });
  EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  HttpReply reply = parseReply(rest);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "plain=hello|a=|b=no|q=");
}

TEST_F(WebServerTest, MultipartFieldsAndChunkedUploads) {
  addRoutes();
  begin();
  std::string file;
  for (int i = 0; i < 10000; ++i) file += static_cast<char>('a' + i % 26);
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    std::vector<size_t> chunks;
    std::string field;
  } cases[] = {
      {"plain boundary",
       "multipart/form-data; boundary=XyZ",
       multipart("XyZ", file),
       {0, 4096, 4096, 1808, 0},
       "hi%41"},
      {"quoted boundary",
       "multipart/form-data; boundary=\"q b\"",
       multipart("q b", file),
       {0, 4096, 4096, 1808, 0},
       "hi%41"},
      {"empty file", "multipart/form-data; boundary=XyZ", multipart("XyZ", ""), {0, 0}, "hi%41"},
      {"final part cut short is dropped",
       "multipart/form-data; boundary=XyZ",
       multipart("XyZ", file).substr(0, 300),
       {},
       "hi%41"},
      {"no boundary", "multipart/form-data", multipart("XyZ", file), {}, ""},
  };
  for (const Case& c : cases) {
    uploads_.clear();
    uploaded_.clear();
    handlerCalls_ = 0;
    HttpReply reply = exchange(
        request("POST", "/upload?q=early", "Content-Type: " + c.contentType + "\r\n", c.body));
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(reply.body, "field=" + c.field) << c.name;
    EXPECT_EQ(handlerCalls_, 1) << c.name;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < uploads_.size(); ++i) {
      const UploadEvent& e = uploads_[i];
      sizes.push_back(e.size);
      int expected = i == 0 ? UPLOAD_FILE_START
                            : (i + 1 == uploads_.size() ? UPLOAD_FILE_END : UPLOAD_FILE_WRITE);
      EXPECT_EQ(e.status, expected) << c.name << " event " << i;
      EXPECT_EQ(e.filename, "my file.bin") << c.name;
      EXPECT_EQ(e.queryArg, "early") << c.name << ": query arguments are there during uploads";
    }
    EXPECT_EQ(sizes, c.chunks) << c.name;
    if (c.chunks.size() > 2) {
      EXPECT_EQ(uploaded_, file) << c.name;
    }
  }
}

TEST_F(WebServerTest, CurlUploadsWithExpectContinue) {
  addRoutes();
  begin();
  std::string file(10000, 'z');
  writeHostFile(at("up.bin"), file);
  std::string out;
  runClientWhileServing(
      [&] {
        std::string command =
            "curl -s --noproxy '*' -H 'Expect: 100-continue' -F note=curl -F "
            "'file=@" +
            at("up.bin") + "' http://127.0.0.1:" + std::to_string(port_) + "/upload?q=c";
        FILE* p = popen(command.c_str(), "r");
        char buf[256];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (p) pclose(p);
      },
      [&] { web_->handleClient(); });
  EXPECT_EQ(out, "field=curl");
  EXPECT_EQ(uploaded_, file);
  ASSERT_EQ(uploads_.size(), 5u);
  EXPECT_EQ(uploads_[0].filename, "up.bin");
  EXPECT_EQ(uploads_[3].size, 1808u);
}

TEST_F(WebServerTest, SlowStalledAndVanishingPeersAreDroppedAndServingGoesOn) {
  addRoutes();
  web_->on("/big", HTTP_GET,
           [this] { web_->send(200, "text/plain", String(std::string(32 << 20, 'b'))); });
  begin();
  web_->setTimeLimits(800, 300);
  struct Case {
    const char* name;
    std::function<void(int fd)> client;  // closes the socket when done
  } cases[] = {
      {"trickles a byte every 50 ms",
       [](int fd) {
         sendRaw(fd, "GET /app/files HTTP/1.1\r\n");
         for (int i = 0; i < 60 && sendRaw(fd, "X"); ++i) usleep(50000);
         close(fd);
       }},
      {"goes silent mid-head",
       [](int fd) {
         sendRaw(fd, "GET /app/files HTTP/1.1\r\n");
         usleep(1500000);
         close(fd);
       }},
      {"resets right after asking",
       [](int fd) {
         sendRaw(fd, "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
         struct linger hard = {1, 0};
         setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
         close(fd);
       }},
      {"never reads a large answer",
       [](int fd) {
         sendRaw(fd, "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
         usleep(1500000);
         close(fd);
       }},
  };
  for (const Case& c : cases) {
    int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0);
    std::thread peer([&] { c.client(fd); });
    usleep(20000);
    auto start = Clock::now();
    web_->handleClient();
    long held = msSince(start);
    EXPECT_LT(held, 3000) << c.name << ": the call stays near its deadline";
    peer.join();
    EXPECT_EQ(exchange(request("GET", "/app/files?x=ok")).body, "files ok") << c.name;
  }
}

TEST_F(WebServerTest, AtMostFourConnectionsPerCall) {
  addRoutes();
  begin();
  std::vector<int> fds;
  for (int i = 0; i < 5; ++i) {
    int fd = connectLoopback(port_, "127.0.0.1", 200);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendRaw(fd, request("GET", "/app/files?x=" + std::to_string(i))));
    fds.push_back(fd);
  }
  usleep(50000);
  web_->handleClient();
  int answered = 0;
  for (int fd : fds) answered += parseReply(readAll(fd)).status == 200;
  EXPECT_EQ(answered, 4);
  web_->handleClient();
  answered = 0;
  for (int fd : fds) {
    answered += parseReply(readAll(fd)).status == 200;
    close(fd);
  }
  EXPECT_EQ(answered, 1);
}

TEST_F(WebServerTest, StreamFileAndSendWithoutClient) {
  std::string content(10000, 's');
  content += "end";
  writeHostFile(at("page.html"), content);
  web_->on("/page", HTTP_GET, [this] {
    fs::File f = desktopOpenHostFile(at("page.html"), "rb");
    web_->sendHeader("Cache-Control", "no-store");
    web_->streamFile(f, "text/html");
  });
  begin();
  HttpReply reply = exchange(request("GET", "/page"));
  EXPECT_EQ(reply.head,
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10003\r\n"
            "Cache-Control: no-store\r\nConnection: close");
  EXPECT_EQ(reply.body, content);

  testing::internal::CaptureStdout();
  web_->send(200, "text/plain", "ok");
  fs::File f = desktopOpenHostFile(at("page.html"), "rb");
  web_->streamFile(f, "text/html");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[DESKTOP][WebServer] send 200 text/plain (2 bytes) without active client\n");
}

}  // namespace
