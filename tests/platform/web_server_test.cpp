#include <gtest/gtest.h>

#include <Arduino.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "host_files.h"
#include "loopback_client.h"
#include "monotonic_clock.h"
#include "temp_dir.h"

namespace {

// An answer as a client collects it while the test thread serves: whatever
// has arrived so far, and whether the server has closed the connection.
struct Collected {
  explicit Collected(int socket) : fd(socket) {}
  int fd;
  std::string got;
  bool closed = false;
  bool poll() {
    if (!closed) got += readNow(fd, &closed);
    return closed;
  }
};

// A body too large to sit in the socket buffers of both ends.
const String& bigAnswer() {
  static const String big(std::string(32 << 20, 'b'));
  return big;
}

struct UploadEvent {
  int status;
  std::string filename;
  size_t size;
  std::string queryArg;
};

// Request deadline and stall limit for tests that are not about them.
constexpr uint32_t kHangGuardMs = 120000;
// Serving calls (each with a millisecond's rest) before a wait is taken for a hang.
constexpr int kHangGuardCalls = 30000;

// Serves until `done` holds, at most `maxCalls` calls; true if it did.
bool serveUntil(WebServer& web, const std::function<bool()>& done, int maxCalls = 5000) {
  return callsUntil([&web] { web.handleClient(); usleep(1000); }, done, maxCalls) <= maxCalls;
}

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
                             "QUORREL_DESKTOP_HTTP_MAX_BODY", "QUORREL_DESKTOP_TRACE"}) {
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

  // `content` as a host file that GET /file streams.
  void addFileRoute(const char* name, const std::string& content) {
    writeHostFile(at(name), content);
    const std::string path = at(name);
    web_->on("/file", HTTP_GET, [this, path] {
      fs::File f = desktopOpenHostFile(path, "rb");
      web_->streamFile(f, "application/octet-stream");
    });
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
    w.on("/big", HTTP_GET, [&w] { w.send(200, "text/plain", bigAnswer()); });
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

  // Serves until the client has the whole answer (the server closed), at most `maxCalls` calls.
  int serveUntilClosed(Collected& client, int maxCalls = 200) {
    return callsUntil([this] { web_->handleClient(); usleep(1000); },
                      [&client] { return client.poll(); }, maxCalls);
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
      {"NUL inside Host is not cut short",
       std::string("GET /app/files HTTP/1.1\r\nHost: 127.0.0.1") + '\0' + ".evil.com\r\n\r\n", 403,
       "Forbidden"},
      {"two Host headers", "GET /app/files HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n",
       400, "Bad request"},
      {"two Content-Length headers",
       request("POST", "/echo", "Content-Length: 0\r\nContent-Length: 0\r\n"), 400, "Bad request"},
      {"Content-Length with a tail", request("POST", "/echo", "Content-Length: 0abc\r\n"), 400,
       "Bad request"},
      {"Content-Length with a sign", request("POST", "/echo", "Content-Length: +0\r\n"), 400,
       "Bad request"},
      {"Content-Length that is no number", request("POST", "/echo", "Content-Length: abc\r\n"), 400,
       "Bad request"},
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
      EXPECT_NE(reply.head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos)
          << c.name;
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
            "X-Content-Type-Options: nosniff\r\nConnection: keep-alive\r\nX-Split: aInjected: 1");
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
  // Only the size cap can end this request: the client gives up reading long before these limits.
  web_->setTimeLimits(120000, 120000);
  std::string reply;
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
  EXPECT_EQ(parseReply(reply).status, 400) << "answered at the size cap, while the peer still sends";
}

TEST_F(WebServerTest, OverLimitBodyGetsItsAnswerRatherThanAReset) {
  setenv("QUORREL_DESKTOP_HTTP_MAX_BODY", "1000", 1);
  addRoutes();
  begin();
  // On a busy machine a peer may stall for seconds: the limits only guard against a hang.
  web_->setTimeLimits(kHangGuardMs, kHangGuardMs);
  writeHostFile(at("body.txt"), std::string(8 << 20, 'x'));
  // curl is still sending when the server answers; a reset would make it report a send
  // failure instead of the answer.
  const std::string command = "curl -s --noproxy '*' -w ' %{http_code}' -H 'Content-Type: "
                              "text/plain' --data-binary @" + at("body.txt") +
                              " http://127.0.0.1:" + std::to_string(port_) + "/echo";
  for (int round = 0; round < 5; ++round) {
    std::string out;
    runClientWhileServing([&] { out = commandOutput(command); }, [&] { web_->handleClient(); });
    EXPECT_EQ(out, "Bad request 400") << "round " << round;
  }
  // A client that sends its whole request before it reads.
  for (int round = 0; round < 5; ++round) {
    std::string reply;
    runClientWhileServing(
        [&] {
          int fd = connectLoopback(port_);
          sendRaw(fd, request("POST", "/echo", "Content-Type: text/plain\r\n",
                              std::string(8 << 20, 'x')));
          reply = readAll(fd);
          close(fd);
        },
        [&] { web_->handleClient(); });
    EXPECT_EQ(parseReply(reply).body, "Bad request") << "round " << round;
  }
  EXPECT_EQ(handlerCalls_, 0);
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
  // The file goes on in chunks of at most 4096 bytes as it arrives; a part
  // whose closing delimiter never comes ends as aborted.
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    size_t events;  // 0: the upload handler is never called
    std::string data;
    int last;
    std::string field;
  } cases[] = {
      {"plain boundary", "multipart/form-data; boundary=XyZ", multipart("XyZ", file), 5, file,
       UPLOAD_FILE_END, "hi%41"},
      {"quoted boundary", "multipart/form-data; boundary=\"q b\"", multipart("q b", file), 5,
       file, UPLOAD_FILE_END, "hi%41"},
      {"empty file", "multipart/form-data; boundary=XyZ", multipart("XyZ", ""), 2, "",
       UPLOAD_FILE_END, "hi%41"},
      {"final part cut short is aborted", "multipart/form-data; boundary=XyZ",
       multipart("XyZ", file).substr(0, 300), 3, "", UPLOAD_FILE_ABORTED, "hi%41"},
      {"no boundary", "multipart/form-data", multipart("XyZ", file), 0, "", 0, ""},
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
    if (c.events == 0) {
      EXPECT_TRUE(uploads_.empty()) << c.name;
      continue;
    }
    ASSERT_GE(uploads_.size(), c.events) << c.name;
    if (c.last == UPLOAD_FILE_END) {
      EXPECT_EQ(uploaded_, c.data) << c.name;
    }
    for (size_t i = 0; i < uploads_.size(); ++i) {
      const UploadEvent& e = uploads_[i];
      const bool last = i + 1 == uploads_.size();
      const int expected = i == 0 ? UPLOAD_FILE_START : (last ? c.last : UPLOAD_FILE_WRITE);
      EXPECT_EQ(e.status, expected) << c.name << " event " << i;
      if (expected == UPLOAD_FILE_WRITE) {
        EXPECT_GT(e.size, 0u) << c.name << " event " << i;
        EXPECT_LE(e.size, 4096u) << c.name << " event " << i;
      } else {
        EXPECT_EQ(e.size, 0u) << c.name << " event " << i;
      }
      EXPECT_EQ(e.filename, "my%20file.bin") << c.name;
      EXPECT_EQ(e.queryArg, "early") << c.name << ": query arguments are there during uploads";
    }
  }
}

TEST_F(WebServerTest, UploadsStreamPastTheBodyCapOneAtATimeAndALeavingClientAborts) {
  addRoutes();
  begin();
  web_->setTimeLimits(kHangGuardMs, kHangGuardMs);
  // Forms keep the cap; a file upload is limited only by what takes its bytes.
  setenv("QUORREL_DESKTOP_HTTP_MAX_BODY", "65536", 1);
  EXPECT_EQ(exchange(request("POST", "/echo", "Content-Type: text/plain\r\n",
                             std::string(70000, 'x'))).body,
            "Bad request");
  std::string first(3 << 20, '\0');
  std::string second(1 << 20, '\0');
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7 + (i >> 12));
  for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<char>(i * 13 + 1);
  // The first client sends half its file and waits; the second sends all of
  // its own meanwhile. The handlers keep one upload's state, so the second is
  // read only once the first is over: their chunks never interleave.
  const std::string body1 = multipart("AaB", first);
  const std::string body2 = multipart("CcD", second);
  std::string reply1;
  std::string reply2;
  // Seen by the serving thread, read by the peers.
  std::atomic<size_t> uploadEvents{0};
  auto serve = [&] {
    web_->handleClient();
    uploadEvents = uploads_.size();
  };
  runClientWhileServing(
      [&] {
        int fd1 = connectLoopback(port_);
        int fd2 = connectLoopback(port_);
        sendRaw(fd1, request("POST", "/upload?q=one",
                             "Content-Type: multipart/form-data; boundary=AaB\r\n"
                             "Content-Length: " + std::to_string(body1.size()) + "\r\n",
                             "", false));
        sendRaw(fd1, body1.substr(0, body1.size() / 2));
        // The second request comes while the first upload is under way.
        waitUntil([&] { return uploadEvents > 0; });
        std::atomic<bool> secondSending{false};
        std::thread other([&] {
          secondSending = true;
          sendRaw(fd2, request("POST", "/upload?q=two",
                               "Content-Type: multipart/form-data; boundary=CcD\r\n", body2));
          reply2 = readAll(fd2);
        });
        waitUntil([&] { return secondSending.load(); });
        sendRaw(fd1, body1.substr(body1.size() / 2));
        reply1 = readAll(fd1);
        other.join();
        close(fd1);
        close(fd2);
      },
      serve);
  EXPECT_EQ(parseReply(reply1).body, "field=hi%41");
  EXPECT_EQ(parseReply(reply2).body, "field=hi%41");
  EXPECT_EQ(handlerCalls_, 2);
  EXPECT_EQ(uploaded_, first + second);
  std::vector<int> order;
  for (const UploadEvent& e : uploads_) {
    if (e.status != UPLOAD_FILE_WRITE) order.push_back(e.status);
    EXPECT_EQ(e.queryArg, order.size() <= 2 ? "one" : "two") << "each sees its own arguments";
  }
  EXPECT_EQ(order, (std::vector<int>{UPLOAD_FILE_START, UPLOAD_FILE_END, UPLOAD_FILE_START,
                                     UPLOAD_FILE_END}));

  // A client that leaves in the middle: the handler hears it, the route never runs.
  uploads_.clear();
  uploadEvents = 0;
  handlerCalls_ = 0;
  runClientWhileServing(
      [&] {
        int fd = connectLoopback(port_);
        sendRaw(fd, request("POST", "/upload?q=gone",
                            "Content-Type: multipart/form-data; boundary=AaB\r\n"
                            "Content-Length: " + std::to_string(body1.size()) + "\r\n",
                            "", false));
        sendRaw(fd, body1.substr(0, 100000));
        waitUntil([&] { return uploadEvents > 0; });
        close(fd);
      },
      serve);
  ASSERT_TRUE(serveUntil(
      *web_, [&] { return !uploads_.empty() && uploads_.back().status == UPLOAD_FILE_ABORTED; }, kHangGuardCalls))
      << "the leaving is heard";
  ASSERT_FALSE(uploads_.empty());
  EXPECT_EQ(uploads_.front().status, UPLOAD_FILE_START);
  EXPECT_EQ(uploads_.back().status, UPLOAD_FILE_ABORTED);
  EXPECT_EQ(handlerCalls_, 0);

  // Refused at its head, an upload never reaches its handler.
  uploads_.clear();
  HttpReply refused = exchange(request("POST", "/upload",
                                       "Origin: http://elsewhere.example\r\n"
                                       "Content-Type: multipart/form-data; boundary=AaB\r\n",
                                       body2));
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(uploads_.empty());
  EXPECT_EQ(handlerCalls_, 0);
}

TEST_F(WebServerTest, AFilePartEndsOnlyOnceItsWholeRequestIsIn) {
  addRoutes();
  begin();
  web_->setTimeLimits(10000, 300);
  // The closing delimiter arrives, the announced body does not: the file part
  // is whole but its request is not, so the handler hears an abort, never an
  // end, and the route never runs.
  const std::string body = multipart("AaB", std::string(9000, 'q'));
  const std::string head = request("POST", "/upload?q=short",
                                   "Content-Type: multipart/form-data; boundary=AaB\r\n"
                                   "Content-Length: " +
                                       std::to_string(body.size() + 10) + "\r\n",
                                   "", false);
  enum class Ending { HalfClose, Close, Silence };
  struct Case {
    const char* name;
    Ending ending;
  } cases[] = {
      {"the client says it is done", Ending::HalfClose},
      {"the client leaves", Ending::Close},
      {"the client falls silent", Ending::Silence},
  };
  for (const Case& c : cases) {
    uploads_.clear();
    uploaded_.clear();
    handlerCalls_ = 0;
    std::string reply;
    std::atomic<bool> allRead{false};
    runClientWhileServing(
        [&] {
          int fd = connectLoopback(port_);
          sendRaw(fd, head + body);
          if (c.ending == Ending::HalfClose) shutdown(fd, SHUT_WR);
          if (c.ending == Ending::Close) {
            // Closed once the server has read every byte it was sent.
            while (!allRead) usleep(1000);
            close(fd);
            return;
          }
          reply = readAll(fd);
          close(fd);
        },
        [&] {
          web_->handleClient();
          if (uploaded_.size() >= 9000) allRead = true;
        });
    if (c.ending == Ending::Close) {
      // Nothing answers a client that left; the abort is heard once the close is.
      for (int i = 0; i < 5000 && (uploads_.empty() || uploads_.back().status != UPLOAD_FILE_ABORTED); ++i) {
        web_->handleClient();
        usleep(1000);
      }
    } else {
      EXPECT_EQ(parseReply(reply).status, 400) << c.name;
    }
    EXPECT_EQ(uploaded_, std::string(9000, 'q')) << c.name;
    ASSERT_FALSE(uploads_.empty()) << c.name;
    EXPECT_EQ(uploads_.front().status, UPLOAD_FILE_START) << c.name;
    EXPECT_EQ(uploads_.back().status, UPLOAD_FILE_ABORTED) << c.name;
    for (const UploadEvent& e : uploads_) EXPECT_NE(e.status, UPLOAD_FILE_END) << c.name;
    EXPECT_EQ(handlerCalls_, 0) << c.name;
  }
  // The same body whole: the end comes, then the route.
  uploads_.clear();
  handlerCalls_ = 0;
  EXPECT_EQ(exchange(request("POST", "/upload", "Content-Type: multipart/form-data; boundary=AaB\r\n", body)).status,
            200);
  ASSERT_FALSE(uploads_.empty());
  EXPECT_EQ(uploads_.back().status, UPLOAD_FILE_END);
  EXPECT_EQ(handlerCalls_, 1);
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
        out = commandOutput(command);
      },
      [&] { web_->handleClient(); });
  EXPECT_EQ(out, "field=curl");
  EXPECT_EQ(uploaded_, file);
  ASSERT_GE(uploads_.size(), 4u);
  EXPECT_EQ(uploads_.front().status, UPLOAD_FILE_START);
  EXPECT_EQ(uploads_.front().filename, "up.bin");
  EXPECT_EQ(uploads_.back().status, UPLOAD_FILE_END);
}

TEST_F(WebServerTest, SlowStalledAndVanishingPeersAreDroppedAndServingGoesOn) {
  addRoutes();
  begin();
  web_->setTimeLimits(1000, 200);
  struct Case {
    const char* name;
    std::function<std::string(int fd)> client;  // returns what it received
    int status;                                 // of that answer; 0: none at all
    const char* trace;                          // a line the server must have written
  } cases[] = {
      {"trickles a byte every 50 ms, past the request deadline",
       [](int fd) {
         std::string got;
         bool closed = false;
         sendRaw(fd, "GET /app/files HTTP/1.1\r\n");
         for (int i = 0; i < 400 && !closed; ++i) {
           sendRaw(fd, "X");
           usleep(50000);
           got += readNow(fd, &closed);
         }
         return got;
       },
       400, nullptr},
      {"goes silent mid-head",
       [](int fd) {
         sendRaw(fd, "GET /app/files HTTP/1.1\r\n");
         return readAll(fd);
       },
       400, nullptr},
      {"connects and never says a word", [](int fd) { return readAll(fd); }, 0, nullptr},
      {"resets right after asking",
       [](int fd) {
         sendRaw(fd, "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
         struct linger hard = {1, 0};
         setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
         return std::string();
       },
       0, nullptr},
      {"never reads a large answer",
       [](int fd) {
         sendRaw(fd, "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
         waitPeerClosed(fd, 20000);
         return std::string();
       },
       0, "[DESKTOP][WebServer] answer to /big cut after "},
  };
  for (const Case& c : cases) {
    int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0);
    std::string got;
    testing::internal::CaptureStdout();
    runClientWhileServing([&] { got = c.client(fd); }, [&] { web_->handleClient(); });
    close(fd);
    // The next client is served whatever the last one left behind.
    EXPECT_EQ(exchange(request("GET", "/app/files?x=ok")).body, "files ok") << c.name;
    std::string printed = testing::internal::GetCapturedStdout();
    if (c.status) {
      EXPECT_EQ(parseReply(got).status, c.status) << c.name << "\n" << got.substr(0, 200);
    } else {
      EXPECT_EQ(got, "") << c.name;
    }
    if (c.trace) {
      EXPECT_NE(printed.find(c.trace), std::string::npos) << c.name << "\n" << printed;
    }
  }
}

TEST_F(WebServerTest, ACallNeverWaitsForASlowPeer) {
  addRoutes();
  begin();
  // Default limits: a call that waited on the peer would hold the display for seconds.
  struct Case {
    const char* name;
    std::string first;  // sent before the calls
    std::string rest;   // sent only after those calls have returned
    std::string body;
  } cases[] = {
      {"silent after connecting", "", request("GET", "/app/files?x=1"), "files 1"},
      {"head in two pieces", request("GET", "/app/files?x=2").substr(0, 20),
       request("GET", "/app/files?x=2").substr(20), "files 2"},
      {"body in two pieces",
       request("POST", "/echo", "Content-Type: text/plain\r\nContent-Length: 10\r\n", "", false) +
           "abcd",
       "efghij", "plain=abcdefghij|a=|b=no|q="},
  };
  for (const Case& c : cases) {
    Collected client{connectLoopback(port_)};
    ASSERT_GE(client.fd, 0);
    sendRaw(client.fd, c.first);
    for (int i = 0; i < 3; ++i) web_->handleClient();
    client.poll();
    EXPECT_EQ(client.got, "") << c.name << ": nothing is answered before the request is whole";
    EXPECT_FALSE(client.closed) << c.name;
    sendRaw(client.fd, c.rest);
    EXPECT_LE(serveUntilClosed(client), 20) << c.name;
    HttpReply reply = parseReply(client.got);
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
    close(client.fd);
  }
}

TEST_F(WebServerTest, IdleConnectionsCannotLockOutAGoodClient) {
  addRoutes();
  begin();
  // Browsers open speculative connections and may never use them; an attacker opens thousands.
  std::vector<int> idle;
  for (int i = 0; i < 300; ++i) {
    int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  Collected good{connectLoopback(port_)};
  ASSERT_GE(good.fd, 0);
  sendRaw(good.fd, request("GET", "/app/files?x=good"));
  int calls = callsUntil([this] { web_->handleClient(); }, [&good] { return good.poll(); }, 8);
  EXPECT_LE(calls, 8);
  EXPECT_EQ(parseReply(good.got).body, "files good");
  close(good.fd);

  std::vector<std::pair<int, short>> waits;
  web_->appendWaitFds(waits);
  EXPECT_LE(waits.size(), 65u) << "the listening socket and a bounded number of connections";
  int dropped = 0;
  for (int fd : idle) {
    bool closed = false;
    EXPECT_EQ(readNow(fd, &closed), "") << "an idle connection never gets an answer";
    dropped += closed;
    close(fd);
  }
  EXPECT_GE(dropped, 300 - 64);
}

TEST_F(WebServerTest, SlowReadersGetWholeAnswersPastTheRequestDeadline) {
  std::string content(12 << 20, 'f');
  addRoutes();
  addFileRoute("large.bin", content);
  begin();
  // The deadline is for receiving a request; an answer only has to keep moving.
  web_->setTimeLimits(100, 3000);
  struct Case {
    const char* path;
    size_t length;
  } cases[] = {{"/big", bigAnswer().length()}, {"/file", content.size()}};
  for (const Case& c : cases) {
    std::string reply;
    runClientWhileServing(
        [&] {
          int fd = connectLoopback(port_);
          sendRaw(fd, request("GET", c.path));
          usleep(500000);  // past the deadline before the first read
          reply = readAll(fd);
          close(fd);
        },
        [&] { web_->handleClient(); });
    HttpReply parsed = parseReply(reply);
    EXPECT_EQ(parsed.status, 200) << c.path;
    EXPECT_EQ(parsed.body.size(), c.length) << c.path;
  }
}

TEST_F(WebServerTest, WaitDescriptorsFollowEachConnection) {
  addRoutes();
  begin();
  auto waits = [this] {
    std::vector<std::pair<int, short>> out;
    web_->appendWaitFds(out);
    return out;
  };
  ASSERT_EQ(waits().size(), 1u);
  EXPECT_EQ(waits()[0].second, POLLIN);

  int silent = connectLoopback(port_);
  int reader = connectLoopback(port_);
  sendRaw(reader, request("GET", "/big"));
  ASSERT_TRUE(serveUntil(
      *web_,
      [&] {
        auto now = waits();
        return now.size() == 3u && now[2].second == POLLOUT;
      },
      kHangGuardCalls))
      << "both taken in, the reader's answer under way";
  auto list = waits();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].second, POLLIN) << "receiving";
  EXPECT_EQ(list[2].second, POLLOUT) << "an answer is pending";

  // What it returns is what a host cycle polls: the silent peer speaking wakes it.
  sendRaw(silent, "G");
  std::vector<struct pollfd> fds;
  for (auto& w : list) fds.push_back({w.first, w.second, 0});
  ASSERT_GT(poll(fds.data(), fds.size(), 5000), 0);
  EXPECT_TRUE(fds[1].revents & POLLIN);
  close(silent);
  close(reader);
}

// The host cycle's wait tells the next call what it found of the listening
// socket: found with nobody waiting, it is not asked again in that call (an
// accept that could only fail); a newcomer since is taken by the call after,
// and an answer naming it readable, or none at all, leaves accepting as it was.
TEST_F(WebServerTest, AListeningSocketTheWaitFoundQuietIsNotAskedInTheNextCall) {
  addRoutes();
  begin();
  std::vector<std::pair<int, short>> waits;
  web_->appendWaitFds(waits);
  ASSERT_EQ(waits.size(), 1u);
  const int listener = waits[0].first;
  struct Case {
    const char* what;
    std::vector<std::pair<int, short>> answer;
    bool takenAtOnce;
  };
  const Case cases[] = {
      {"found quiet", {{listener, 0}}, false},
      {"found readable", {{listener, POLLIN}}, true},
      {"not asked by the wait", {{listener + 1000, 0}}, true},
      {"no wait before the call", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A newcomer after the wait, its request whole before the call.
    const int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendRaw(fd, request("GET", "/app/files?x=1")));
    web_->takeWaitAnswer(c.answer);
    web_->handleClient();
    bool closed = false;
    const std::string now = readNow(fd, &closed);
    EXPECT_EQ(!now.empty(), c.takenAtOnce);
    // What one wait found holds for one call only.
    web_->handleClient();
    EXPECT_EQ(parseReply(now + readAll(fd)).body, "files 1");
    close(fd);
  }
}

TEST_F(WebServerTest, HugeAnnouncedBodyIsNotReservedAhead) {
  setenv("QUORREL_DESKTOP_HTTP_MAX_BODY", "1000000000000000000", 1);
  addRoutes();
  begin();
  HttpReply reply = exchange(request("POST", "/echo",
                                     "Content-Type: text/plain\r\n"
                                     "Content-Length: 900000000000000000\r\n",
                                     "abc", false),
                             true);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(handlerCalls_, 0);
  EXPECT_EQ(exchange(request("GET", "/app/files?x=on")).body, "files on");
}

TEST_F(WebServerTest, OutOfMemoryAnswers500AndServingGoesOn) {
  addRoutes();
  web_->on("/greedy", HTTP_GET, [] { throw std::bad_alloc(); });
  begin();
  HttpReply reply = exchange(request("GET", "/greedy"));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(exchange(request("GET", "/app/files?x=on")).body, "files on");
}

TEST_F(WebServerTest, CrossSiteRequestsThatActAreRefused) {
  addRoutes();
  int acted = 0;
  web_->onAction("/act", HTTP_GET, [this, &acted] {
    ++acted;
    web_->send(200, "text/plain", "done");
  });
  begin();
  const std::string self = "http://127.0.0.1:" + std::to_string(port_);
  const std::string otherPort = "http://127.0.0.1:" + std::to_string(port_ + 1);
  struct Case {
    std::string method;
    std::string path;
    std::string headers;
    int status;
  } cases[] = {
      {"GET", "/act", "", 200},  // curl and other direct clients
      {"GET", "/act", "Sec-Fetch-Site: same-origin\r\n", 200},
      {"GET", "/act", "Sec-Fetch-Site: none\r\n", 200},  // typed into the address bar
      {"GET", "/act", "Sec-Fetch-Site: cross-site\r\n", 403},
      {"GET", "/act", "Sec-Fetch-Site: same-site\r\n", 403},  // another port is another origin
      {"GET", "/act", "Sec-Fetch-Site: same-site\r\nOrigin: " + self + "\r\n", 403},
      {"GET", "/act", "Origin: http://evil.example\r\n", 403},
      {"GET", "/act", "Origin: " + otherPort + "\r\n", 403},
      {"GET", "/act", "Origin: " + self + "\r\n", 200},
      {"GET", "/app/files", "Sec-Fetch-Site: cross-site\r\n", 200},  // only reads
      {"POST", "/save", "Sec-Fetch-Site: cross-site\r\n", 403},
      {"POST", "/save", "Sec-Fetch-Site: same-site\r\n", 403},
      {"POST", "/save", "Sec-Fetch-Site: same-origin\r\nOrigin: " + self + "\r\n", 200},
      {"POST", "/nowhere", "Origin: http://evil.example\r\n", 403},
  };
  int allowedActions = 0;
  for (const Case& c : cases) {
    HttpReply reply = exchange(request(c.method, c.path, c.headers));
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << c.headers;
    if (c.path == "/act" && c.status == 200) ++allowedActions;
  }
  EXPECT_EQ(acted, allowedActions);

  // curl as a user would run it, with and without a browser's header.
  std::string url = self + "/act";
  std::string out;
  runClientWhileServing(
      [&] {
        out = commandOutput("curl -s --noproxy '*' -w ' %{http_code}' " + url) + "|" +
              commandOutput("curl -s --noproxy '*' -w ' %{http_code}' -H 'Sec-Fetch-Site: "
                            "cross-site' " + url);
      },
      [&] { web_->handleClient(); });
  EXPECT_EQ(out, "done 200|Forbidden 403");
}

TEST_F(WebServerTest, NoLoginWarningAndIgnoredBindAddressAlwaysShow) {
  setenv("QUORREL_DESKTOP_TRACE", "0", 1);
  setenv("QUORREL_DESKTOP_WEB_BIND", "0.0.0.0", 1);
  std::string printed = begin();
  EXPECT_NE(printed.find("[DESKTOP][WARN] the web UI is bound to 0.0.0.0 and has no login"),
            std::string::npos)
      << printed;

  web_ = std::make_unique<WebServer>(80);
  setenv("QUORREL_DESKTOP_WEB_BIND", "192.168.1", 1);
  printed = begin();
  EXPECT_NE(printed.find("[DESKTOP][WebServer] QUORREL_DESKTOP_WEB_BIND \"192.168.1\" is not an "
                         "IPv4 address; ignored, the web UI stays on loopback (127.0.0.1).\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(web_->localUrl(), "http://127.0.0.1:" + std::to_string(port_) + "/");
}

TEST_F(WebServerTest, EveryWaitingConnectionIsServedInOneCall) {
  addRoutes();
  begin();
  std::vector<int> fds;
  for (int i = 0; i < 12; ++i) {
    int fd = connectLoopback(port_, "127.0.0.1", 200);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendRaw(fd, request("GET", "/app/files?x=" + std::to_string(i))));
    fds.push_back(fd);
  }
  web_->handleClient();
  for (size_t i = 0; i < fds.size(); ++i) {
    EXPECT_EQ(parseReply(readAll(fds[i])).body, "files " + std::to_string(i));
    close(fds[i]);
  }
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
            "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\nConnection: close");
  EXPECT_EQ(reply.body, content);

  testing::internal::CaptureStdout();
  web_->send(200, "text/plain", "ok");
  fs::File f = desktopOpenHostFile(at("page.html"), "rb");
  web_->streamFile(f, "text/html");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[DESKTOP][WebServer] send 200 text/plain (2 bytes) without active client\n");
}


// The server's cap on open connections (kMaxConnections in web_server.cpp).
constexpr int kCap = 64;
// Of those, what transfers and deferred answers may hold (kMaxHeldPlaces).
constexpr int kHeld = 48;
const char kBusy[] = "Busy: too many transfers at once. Try again in a moment.";

// Connections the server holds open (the listening socket is not counted).
size_t openConnectionsOf(const WebServer& web, int listenPoints = 1) {
  std::vector<std::pair<int, short>> waits;
  web.appendWaitFds(waits);
  return waits.size() >= static_cast<size_t>(listenPoints) ? waits.size() - listenPoints : 0;
}

bool peerClosed(int fd) {
  bool closed = false;
  readNow(fd, &closed);
  return closed;
}

// A peer with a small receive window: a long answer to it stays in progress.
int connectSmallWindow(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  struct timeval limit = {20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(WebServerTest, AtTheCapTricklersGiveWayInTheOrderOfTheirProgress) {
  addRoutes();
  begin();
  // Peers that send their request a little at a time and fill every place.
  const std::string head = "GET /app/files HTTP/1.1\r\n";
  std::vector<int> tricklers;
  for (int i = 0; i < kCap; ++i) {
    int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0) << i;
    tricklers.push_back(fd);
  }
  const int twoBytesEarly = kCap - 2;  // "GE" at once
  const int twoBytesLate = kCap - 1;   // "G" now, "E" a little later
  for (int i = 0; i < kCap - 2; ++i) ASSERT_TRUE(sendRaw(tricklers[i], head));
  ASSERT_TRUE(sendRaw(tricklers[twoBytesEarly], "GE"));
  ASSERT_TRUE(sendRaw(tricklers[twoBytesLate], "G"));
  for (int i = 0; i < 5; ++i) web_->handleClient();
  ASSERT_EQ(openConnectionsOf(*web_), static_cast<size_t>(kCap));
  usleep(20000);
  ASSERT_TRUE(sendRaw(tricklers[twoBytesLate], "E"));
  usleep(2000);
  for (int i = 0; i < 3; ++i) web_->handleClient();

  // A plain GET is answered on its first read and needs no place: nobody leaves.
  for (int round = 0; round < 3; ++round) {
    Collected get{connectLoopback(port_)};
    ASSERT_GE(get.fd, 0);
    sendRaw(get.fd, request("GET", "/app/files?x=" + std::to_string(round)));
    EXPECT_LE(serveUntilClosed(get), 20) << round;
    HttpReply reply = parseReply(get.got);
    EXPECT_EQ(reply.status, 200) << round;
    EXPECT_EQ(reply.body, "files " + std::to_string(round)) << round;
    close(get.fd);
  }
  for (int i = 0; i < kCap; ++i) EXPECT_FALSE(peerClosed(tricklers[i])) << i;

  // A newcomer that stays (its request comes in two pieces, the first longer
  // than any trickler's) pushes out exactly one: the one with the fewest
  // bytes, of equals the one quiet longest.
  const std::string whole = request("GET", "/app/files?x=late");
  const int expectedLeaving[] = {twoBytesEarly, twoBytesLate, 0};
  std::vector<bool> gone(kCap, false);
  std::vector<int> newcomers;
  for (int round = 0; round < 3; ++round) {
    int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0);
    sendRaw(fd, whole.substr(0, head.size() + 10));
    newcomers.push_back(fd);
    for (int i = 0; i < 3; ++i) web_->handleClient();
    EXPECT_EQ(openConnectionsOf(*web_), static_cast<size_t>(kCap)) << round;
    for (int i = 0; i < kCap; ++i) {
      if (gone[i]) continue;
      const bool closed = peerClosed(tricklers[i]);
      EXPECT_EQ(closed, i == expectedLeaving[round]) << "round " << round << ", trickler " << i;
      gone[i] = closed;
    }
  }
  for (int fd : newcomers) {
    Collected rest{fd};
    sendRaw(fd, whole.substr(head.size() + 10));
    EXPECT_LE(serveUntilClosed(rest), 20);
    EXPECT_EQ(parseReply(rest.got).body, "files late");
    close(fd);
  }
  for (int fd : tricklers) close(fd);
}

TEST_F(WebServerTest, AtTheCapSilentPeersGiveWayToRequests) {
  const std::string content(6 << 20, 'a');
  addRoutes();
  addFileRoute("answer.bin", content);
  begin();
  // The cap is what this is about: a busy machine must not run into the time limits.
  web_->setTimeLimits(kHangGuardMs, kHangGuardMs);
  std::vector<int> silent;
  for (int i = 0; i < kCap; ++i) {
    int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0) << i;
    silent.push_back(fd);
    web_->handleClient();  // one at a time: each is quiet for longer than the next
    usleep(1000);
  }
  ASSERT_EQ(openConnectionsOf(*web_), static_cast<size_t>(kCap));
  for (int round = 0; round < 10; ++round) {
    Collected get{connectLoopback(port_)};
    ASSERT_GE(get.fd, 0);
    sendRaw(get.fd, request("GET", "/app/files?x=" + std::to_string(round)));
    EXPECT_LE(serveUntilClosed(get), 20) << round;
    EXPECT_EQ(parseReply(get.got).body, "files " + std::to_string(round)) << round;
    close(get.fd);
  }
  for (int i = 0; i < kCap; ++i) EXPECT_FALSE(peerClosed(silent[i])) << i;

  // Requests that keep their place (an answer too long to go at once, a
  // request in pieces) push out the silent peers quiet the longest, one each.
  int reader = connectSmallWindow(port_);
  ASSERT_GE(reader, 0);
  sendRaw(reader, request("GET", "/file"));
  int partial = connectLoopback(port_);
  ASSERT_GE(partial, 0);
  sendRaw(partial, "GET /app/files?x=p");
  std::vector<bool> closed(kCap, false);
  ASSERT_TRUE(serveUntil(
      *web_,
      [&] {
        for (int i = 0; i < 2; ++i) closed[i] = closed[i] || peerClosed(silent[i]);
        return closed[0] && closed[1] && openConnectionsOf(*web_) == static_cast<size_t>(kCap);
      },
      kHangGuardCalls))
      << "two silent peers gave way";
  for (int i = 2; i < kCap; ++i) EXPECT_FALSE(peerClosed(silent[i])) << i;
  std::string answer;
  runClientWhileServing([&] { answer = readAll(reader); }, [&] { web_->handleClient(); });
  EXPECT_EQ(parseReply(answer).body.size(), content.size());
  Collected rest{partial};
  sendRaw(partial, " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_LE(serveUntilClosed(rest), 20);
  EXPECT_EQ(parseReply(rest.got).body, "files p");
  close(reader);
  close(partial);
  for (int fd : silent) close(fd);
}

TEST_F(WebServerTest, AnAnsweringConnectionIsNeverPushedOut) {
  // An answer that cannot sit whole in the socket buffers (the sender's grows
  // up to 4 MiB here) of a peer that does not read yet.
  const std::string content(6 << 20, 'a');
  addRoutes();
  addFileRoute("answer.bin", content);
  web_->on("/long", HTTP_GET, [this, &content] { web_->send(200, "application/octet-stream", String(content)); });
  begin();
  // Room to read 64 long answers one after another, however busy the machine.
  web_->setTimeLimits(kHangGuardMs, kHangGuardMs);
  web_->setRateWindow(1000000);
  // Files going out hold the places transfers may hold; long answers sent
  // from memory take the rest.
  std::vector<int> readers;
  for (int i = 0; i < kCap; ++i) {
    int fd = connectSmallWindow(port_);
    ASSERT_GE(fd, 0) << i;
    ASSERT_TRUE(sendRaw(fd, request("GET", i < kHeld ? "/file" : "/long")));
    readers.push_back(fd);
  }
  // Every place answers, and the listening socket is not waited on: nothing to spin for.
  std::vector<std::pair<int, short>> waits;
  const bool allAnswering = serveUntil(
      *web_,
      [&] {
        waits.clear();
        web_->appendWaitFds(waits);
        size_t answering = 0;
        for (const auto& w : waits) answering += w.second == POLLOUT ? 1 : 0;
        return answering == static_cast<size_t>(kCap);
      },
      kHangGuardCalls);
  ASSERT_TRUE(allAnswering);
  ASSERT_EQ(waits.size(), static_cast<size_t>(kCap));

  // Newcomers wait in the backlog: no answer, and no connection is cut for them.
  Collected get{connectLoopback(port_)};
  ASSERT_GE(get.fd, 0);
  sendRaw(get.fd, request("GET", "/app/files?x=late"));
  Collected silent{connectLoopback(port_)};
  ASSERT_GE(silent.fd, 0);
  for (int i = 0; i < 20; ++i) {
    web_->handleClient();
    usleep(1000);
  }
  get.poll();
  silent.poll();
  EXPECT_EQ(get.got, "");
  EXPECT_FALSE(get.closed);
  EXPECT_FALSE(silent.closed);

  // Once one answer is done, the newcomer has its place.
  std::string first;
  runClientWhileServing([&] { first = readAll(readers[0]); }, [&] { web_->handleClient(); });
  EXPECT_EQ(parseReply(first).body.size(), content.size());
  EXPECT_LE(serveUntilClosed(get), 50);
  EXPECT_EQ(parseReply(get.got).body, "files late");
  close(get.fd);
  close(silent.fd);

  // Every other answer arrives whole (read by a few peers at once, with wider windows now).
  std::vector<size_t> sizes(kCap, 0);
  runClientWhileServing(
      [&] {
        std::vector<std::thread> readingPeers;
        for (int t = 0; t < 8; ++t) {
          readingPeers.emplace_back([&, t] {
            for (int i = 1 + t; i < kCap; i += 8) {
              int wide = 1 << 20;
              setsockopt(readers[i], SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide);
              sizes[i] = parseReply(readAll(readers[i])).body.size();
            }
          });
        }
        for (std::thread& t : readingPeers) t.join();
      },
      [&] { web_->handleClient(); });
  for (int i = 1; i < kCap; ++i) EXPECT_EQ(sizes[i], content.size()) << i;
  for (int fd : readers) close(fd);
}

TEST_F(WebServerTest, SilentPeersThatReconnectAtOnceCostAFullServerNothing) {
  addRoutes();
  begin();
  // 100 peers that never speak and reconnect the moment they are closed.
  constexpr int kPeers = 100;
  std::atomic<bool> stop{false};
  std::atomic<int> reconnects{0};
  std::thread peers([&] {
    std::vector<int> fds;
    for (int i = 0; i < kPeers; ++i) fds.push_back(connectLoopback(port_));
    while (!stop) {
      std::vector<struct pollfd> polled;
      for (int fd : fds) polled.push_back({fd, POLLIN | POLLRDHUP, 0});
      if (poll(polled.data(), polled.size(), 10) <= 0) continue;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!polled[i].revents) continue;
        close(fds[i]);
        fds[i] = connectLoopback(port_);
        ++reconnects;
      }
    }
    for (int fd : fds) close(fd);
  });
  // The host cycle's way: serve, then wait on what the server names, at most 10 ms.
  int wakes = 0;
  auto turnsFor = [&](int ms) {
    const uint64_t end = desktopMonotonicMs() + ms;
    while (desktopMonotonicMs() < end) {
      web_->handleClient();
      std::vector<std::pair<int, short>> waits;
      web_->appendWaitFds(waits);
      std::vector<struct pollfd> polled;
      for (const auto& w : waits) polled.push_back({w.first, w.second, 0});
      wakes += poll(polled.data(), polled.size(), 10) > 0;
    }
  };
  turnsFor(300);  // the peers connect; the table fills
  EXPECT_EQ(openConnectionsOf(*web_), static_cast<size_t>(kCap));
  const int reconnectsBefore = reconnects;
  wakes = 0;
  turnsFor(1000);
  EXPECT_LE(reconnects - reconnectsBefore, 10)
      << "a full server pushes no silent peer out for another";
  EXPECT_LE(wakes, 10) << "nothing wakes the cycle while nobody says a word";

  // A plain GET among them is answered at once (it pushes out one silent peer).
  for (int round = 0; round < 5; ++round) {
    Collected get{connectLoopback(port_)};
    ASSERT_GE(get.fd, 0);
    sendRaw(get.fd, request("GET", "/app/files?x=" + std::to_string(round)));
    EXPECT_LE(serveUntilClosed(get), 20) << round;
    EXPECT_EQ(parseReply(get.got).body, "files " + std::to_string(round)) << round;
    close(get.fd);
  }
  stop = true;
  peers.join();
}

TEST_F(WebServerTest, ADeferredAnswerOutlivesTheLimitsWhileOthersAreServedAndArrivesWhole) {
  addRoutes();
  uint32_t ticket = 0;
  web_->on("/later", HTTP_GET, [this, &ticket] { ticket = web_->deferAnswer(); });
  begin();
  web_->setTimeLimits(200, 100);
  EXPECT_EQ(web_->deferAnswer(), 0u) << "outside a handler nothing is deferred";

  Collected late{connectLoopback(port_)};
  ASSERT_GE(late.fd, 0);
  sendRaw(late.fd, request("GET", "/later"));
  ASSERT_TRUE(serveUntil(*web_, [&ticket] { return ticket != 0; }));
  EXPECT_TRUE(web_->deferredWaiting(ticket));
  std::vector<std::pair<int, short>> waits;
  web_->appendWaitFds(waits);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[1].second, POLLIN) << "its client leaving wakes the cycle";

  // Past the request deadline and the stall limit, others are served and it still waits.
  usleep(300 * 1000);
  EXPECT_EQ(exchange(request("GET", "/app/files?x=1")).body, "files 1");
  usleep(300 * 1000);
  for (int i = 0; i < 3; ++i) web_->handleClient();
  EXPECT_FALSE(late.poll());
  EXPECT_EQ(late.got, "");
  ASSERT_TRUE(web_->deferredWaiting(ticket));

  // Answered from outside any handler, with more than one call can send.
  EXPECT_TRUE(web_->answerDeferred(ticket, [this] {
    web_->sendHeader("X-Late", "yes");
    web_->send(200, "text/plain", bigAnswer());
  }));
  EXPECT_FALSE(web_->deferredWaiting(ticket));
  EXPECT_FALSE(web_->answerDeferred(ticket, [] { ADD_FAILURE() << "answered twice"; }));
  EXPECT_LE(serveUntilClosed(late, 20000), 20000);
  const HttpReply reply = parseReply(late.got);
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.head.find("\r\nX-Late: yes"), std::string::npos) << reply.head;
  EXPECT_TRUE(reply.body == bigAnswer().str()) << reply.body.size() << " bytes";
  close(late.fd);
  EXPECT_EQ(openConnectionsOf(*web_), 0u);
}

TEST_F(WebServerTest, ADeferredRequestWhoseClientLeftIsDroppedAndServingGoesOn) {
  addRoutes();
  uint32_t ticket = 0;
  web_->on("/later", HTTP_GET, [this, &ticket] { ticket = web_->deferAnswer(); });
  begin();
  setenv("QUORREL_DESKTOP_TRACE", "0", 1);
  const struct {
    const char* name;
    std::function<void(int fd)> leave;
    bool closes;  // the descriptor is gone afterwards
  } cases[] = {
      {"closes", [](int fd) { close(fd); }, true},
      {"resets",
       [](int fd) {
         struct linger hard = {1, 0};
         setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
         close(fd);
       },
       true},
      {"half-closes", [](int fd) { shutdown(fd, SHUT_WR); }, false},
      {"keeps sending", [](int fd) { sendRaw(fd, std::string(2 << 20, 'x')); }, false},
  };
  for (const auto& c : cases) {
    ticket = 0;
    const int fd = connectLoopback(port_);
    ASSERT_GE(fd, 0);
    sendRaw(fd, request("GET", "/later"));
    ASSERT_TRUE(serveUntil(*web_, [&ticket] { return ticket != 0; })) << c.name;
    std::thread client(c.leave, fd);
    EXPECT_TRUE(serveUntil(*web_, [&] { return !web_->deferredWaiting(ticket); })) << c.name;
    client.join();
    EXPECT_FALSE(web_->answerDeferred(ticket, [] { ADD_FAILURE() << "answered a client that left"; }))
        << c.name;
    EXPECT_EQ(openConnectionsOf(*web_), 0u) << c.name;
    EXPECT_EQ(exchange(request("GET", "/app/files?x=2")).body, "files 2") << c.name;
    if (!c.closes) close(fd);
  }
}

TEST_F(WebServerTest, AnAnswerDeferredFromAnotherHandlerKeepsEachAnswerApart) {
  addRoutes();
  std::vector<uint32_t> tickets;
  web_->on("/later", HTTP_GET, [this, &tickets] { tickets.push_back(web_->deferAnswer()); });
  web_->on("/at-once", HTTP_GET, [this] {
    const uint32_t ticket = web_->deferAnswer();
    web_->send(200, "text/plain", "sent after all");
    EXPECT_FALSE(web_->deferredWaiting(ticket)) << "a handler that answers is not deferred";
  });
  web_->on("/release", HTTP_GET, [this, &tickets] {
    web_->sendHeader("X-Release", "1");
    EXPECT_TRUE(web_->answerDeferred(tickets[0], [this] { web_->send(200, "text/plain", "first"); }));
    EXPECT_TRUE(web_->answerDeferred(tickets[1], [] {}));
    web_->send(200, "text/plain", "released");
  });
  begin();
  EXPECT_EQ(exchange(request("GET", "/at-once")).body, "sent after all");

  Collected first{connectLoopback(port_)};
  Collected second{connectLoopback(port_)};
  sendRaw(first.fd, request("GET", "/later"));
  ASSERT_TRUE(serveUntil(*web_, [&tickets] { return tickets.size() == 1; }));
  sendRaw(second.fd, request("GET", "/later"));
  ASSERT_TRUE(serveUntil(*web_, [&tickets] { return tickets.size() == 2; }));
  EXPECT_NE(tickets[0], tickets[1]);

  const HttpReply released = exchange(request("GET", "/release"));
  EXPECT_EQ(released.body, "released");
  EXPECT_NE(released.head.find("X-Release: 1"), std::string::npos);
  EXPECT_LE(serveUntilClosed(first), 200);
  EXPECT_LE(serveUntilClosed(second), 200);
  const HttpReply one = parseReply(first.got);
  EXPECT_EQ(one.body, "first");
  EXPECT_EQ(one.head.find("X-Release"), std::string::npos) << "another request's header";
  EXPECT_EQ(parseReply(second.got).status, 204) << "nothing sent: no content";
  close(first.fd);
  close(second.fd);
}

// Whatever holds places for long (files going out to readers that take
// nothing, answers deferred, uploads waiting for the upload slot), it holds at
// most kHeld: one more is refused at once with a clear answer, and a page and
// a save are still answered while every holder keeps its place.
TEST_F(WebServerTest, TransfersAndDeferredAnswersLeavePlacesForRequests) {
  // As in the program: a file still going out to a reader that left fails its write, no more.
  signal(SIGPIPE, SIG_IGN);
  const std::string content(6 << 20, 'a');
  addRoutes();
  addFileRoute("answer.bin", content);
  std::vector<uint32_t> tickets;
  web_->on("/later", HTTP_GET, [this, &tickets] {
    const uint32_t ticket = web_->deferAnswer();
    if (ticket == 0) {
      web_->send(503, "text/plain", "no place to wait");
    } else {
      tickets.push_back(ticket);
    }
  });
  begin();
  web_->setTimeLimits(10000, 60000);
  web_->setRateWindow(1000000);
  const std::string body = multipart("HoLd", std::string(200000, 'u'));
  const std::string upload = request("POST", "/upload", "Content-Type: multipart/form-data; boundary=HoLd\r\n", body);
  const struct {
    const char* name;
    std::function<int()> open;  // a client that comes to hold a place
    const char* refusal;        // what one too many is answered (503)
  } cases[] = {
      {"files going out",
       [&] {
         const int fd = connectSmallWindow(port_);
         sendRaw(fd, request("GET", "/file"));
         return fd;
       },
       kBusy},
      {"deferred answers",
       [&] {
         const int fd = connectLoopback(port_);
         sendRaw(fd, request("GET", "/later"));
         return fd;
       },
       "no place to wait"},
      {"uploads waiting for the upload slot",
       [&] {
         const int fd = connectLoopback(port_);
         // The first holds the slot with half its body; the others wait, bodies sent.
         sendRaw(fd, uploads_.empty() ? upload.substr(0, upload.size() - body.size() / 2) : upload);
         for (int i = 0; i < 3; ++i) web_->handleClient();
         return fd;
       },
       kBusy},
  };
  for (const auto& c : cases) {
    uploads_.clear();
    std::vector<std::unique_ptr<Collected>> clients;
    for (int i = 0; i < kHeld + 6; ++i) {
      clients.push_back(std::make_unique<Collected>(c.open()));
      ASSERT_GE(clients.back()->fd, 0) << c.name << " " << i;
    }
    auto refused = [&clients] {
      int n = 0;
      for (auto& client : clients) n += client->poll();
      return n;
    };
    ASSERT_TRUE(serveUntil(*web_, [&] { return refused() == 6; })) << c.name << ": " << refused();
    for (auto& client : clients) {
      if (!client->closed) continue;
      const HttpReply reply = parseReply(client->got);
      EXPECT_EQ(reply.status, 503) << c.name;
      EXPECT_EQ(reply.body, c.refusal) << c.name;
    }
    // A page and a save, each on a connection of its own, while every holder holds.
    EXPECT_EQ(exchange(request("GET", "/app/files?x=meanwhile")).body, "files meanwhile") << c.name;
    EXPECT_EQ(exchange(request("POST", "/save", "", "a=1")).body, "saved") << c.name;
    for (int i = 0; i < 5; ++i) web_->handleClient();
    EXPECT_EQ(refused(), 6) << c.name << ": a holder was pushed out";
    for (auto& client : clients) close(client->fd);
    ASSERT_TRUE(serveUntil(*web_, [this] { return openConnectionsOf(*web_) == 0; })) << c.name;
  }
  EXPECT_EQ(tickets.size(), static_cast<size_t>(kHeld));
}

// With a window short enough for a test: a reader or an upload that moves
// less than the minimum rate over a window loses its place (the next upload
// gets the slot), while transfers that keep the rate go on to their end.
TEST_F(WebServerTest, TransfersTooSlowToFinishGiveUpTheirPlaceAndTheUploadSlot) {
  const std::string content(6 << 20, 'r');
  addRoutes();
  addFileRoute("answer.bin", content);
  begin();
  // Only the rate may end a transfer here: silence would take a minute.
  web_->setTimeLimits(10000, 60000);
  web_->setRateWindow(1000);
  const std::string file(1 << 20, 'v');
  const std::string body = multipart("RaTe", file);
  const std::string uploadHead = request("POST", "/upload",
                                         "Content-Type: multipart/form-data; boundary=RaTe\r\n"
                                         "Content-Length: " +
                                             std::to_string(body.size()) + "\r\n",
                                         "", false);
  // Moves `piece` bytes every 50 ms (reads them, or sends them of `toSend`)
  // until the server closes or the transfer is done; returns what it read.
  auto paced = [](int fd, size_t piece, const std::string& toSend) {
    std::string got;
    bool closed = false;
    size_t sent = 0;
    std::vector<char> buf(piece);
    while (!closed) {
      if (toSend.empty()) {
        for (size_t tick = 0; tick < piece && !closed;) {
          const ssize_t n = recv(fd, buf.data(), piece - tick, 0);
          closed = n <= 0;
          if (n > 0) got.append(buf.data(), static_cast<size_t>(n));
          tick += n > 0 ? static_cast<size_t>(n) : 0;
        }
      } else {
        if (sent < toSend.size()) {
          const std::string next = toSend.substr(sent, piece);
          if (!sendRaw(fd, next)) break;
          sent += next.size();
        }
        got += readNow(fd, &closed);
      }
      usleep(50000);
    }
    return got + readAll(fd);
  };
  // Per 50 ms a tenth of the minimum rate, or far above it.
  const size_t slow = WebServer::kMinTransferBytesPerSecond / 200;
  const size_t steady = 256 * 1024;
  const struct {
    const char* name;
    bool upload;
    size_t piece;
    bool whole;         // the transfer reaches its end
    const char* trace;  // what the server logs when it ends one
  } cases[] = {
      {"a reader below the rate", false, slow, false, "[DESKTOP][WebServer] answer to /file cut after "},
      {"an upload below the rate", true, slow, false,
       "[DESKTOP][WebServer] upload to /upload too slow; the upload slot goes to the next"},
      {"a reader keeping the rate", false, steady, true, nullptr},
      {"an upload keeping the rate", true, steady, true, nullptr},
  };
  for (const auto& c : cases) {
    uploads_.clear();
    uploaded_.clear();
    // A slow reader's window stays small, so the answer cannot all sit in the buffers.
    const int fd = c.upload || c.whole ? connectLoopback(port_) : connectSmallWindow(port_);
    ASSERT_GE(fd, 0) << c.name;
    // An upload's file part begins at once: the rest comes at its pace.
    const size_t early = 200;
    sendRaw(fd, c.upload ? uploadHead + body.substr(0, early) : request("GET", "/file"));
    int next = -1;
    std::string got;
    std::string nextGot;
    testing::internal::CaptureStdout();
    runClientWhileServing(
        [&] {
          if (c.upload) {
            // Behind the upload another waits for the slot, its body sent whole.
            usleep(100000);
            next = connectLoopback(port_);
            sendRaw(next, request("POST", "/upload", "Content-Type: multipart/form-data; boundary=RaTe\r\n",
                                  multipart("RaTe", "next")));
          }
          got = paced(fd, c.piece, c.upload ? body.substr(early) : std::string());
          if (next >= 0) nextGot = readAll(next);
        },
        [&] { web_->handleClient(); });
    const std::string printed = testing::internal::GetCapturedStdout();
    close(fd);
    const HttpReply reply = parseReply(got);
    if (c.upload) {
      close(next);
      EXPECT_EQ(reply.status, c.whole ? 200 : 408) << c.name << "\n" << got.substr(0, 300);
      EXPECT_EQ(reply.body, c.whole ? "field=hi%41" : "Upload too slow") << c.name;
      EXPECT_EQ(parseReply(nextGot).body, "field=hi%41") << c.name << ": the upload behind it";
      EXPECT_EQ(uploaded_.size() >= file.size() && uploaded_.compare(0, file.size(), file) == 0, c.whole) << c.name;
      EXPECT_TRUE(uploaded_.size() >= 4 && uploaded_.compare(uploaded_.size() - 4, 4, "next") == 0) << c.name;
      const auto aborted = std::count_if(uploads_.begin(), uploads_.end(),
                                         [](const UploadEvent& e) { return e.status == UPLOAD_FILE_ABORTED; });
      EXPECT_EQ(aborted, c.whole ? 0 : 1) << c.name << ": its handler hears it ended";
    } else {
      EXPECT_EQ(reply.status, 200) << c.name;
      EXPECT_EQ(reply.body.size() == content.size(), c.whole) << c.name << ": " << reply.body.size();
    }
    if (c.trace) {
      EXPECT_NE(printed.find(c.trace), std::string::npos) << c.name << "\n" << printed;
    }
    EXPECT_EQ(exchange(request("GET", "/app/files?x=after")).body, "files after") << c.name;
  }
}

}  // namespace
