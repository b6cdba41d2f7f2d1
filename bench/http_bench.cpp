// The web server and the HTTP client over loopback. The server is polled in a
// tight loop on its own thread here; in the program the main cycle wakes when
// a connection waits (quorrel_program_bench times that).
#include <benchmark/benchmark.h>

#include <Arduino.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "loopback_client.h"

namespace {

// Wraps a WebServer that is polled on its own thread. The constructor picks a free loopback port
// and puts it in QUORREL_DESKTOP_WEB_PORT. Each benchmark registers its routes with on() before
// start(), so the polling thread never runs at the same time as route set-up.
class ServerThread {
public:
  ServerThread() {
    port_ = freeLoopbackPort();
    setenv("QUORREL_DESKTOP_WEB_PORT", std::to_string(port_).c_str(), 1);
  }
  ~ServerThread() {
    // Raising stop_ first lets the loop end after its current poll. The join then happens before
    // web_ is destroyed, since the thread uses this.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    unsetenv("QUORREL_DESKTOP_WEB_PORT");
  }
  WebServer& web() { return web_; }
  int port() const { return port_; }
  void start() {
    web_.begin();
    thread_ = std::thread([this] {
      while (!stop_) {
        web_.handleClient();
        // Yielding between polls leaves the CPU to the client thread that is sending requests.
        sched_yield();
      }
    });
  }

private:
  int port_;
  WebServer web_{80};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Returns the number after the first /proc/self/status line that starts with field, or -1 if no
// line matches. atol skips the character after the field and any blanks, so "VmRSS:\t  2048 kB"
// gives 2048.
long readStatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, std::strlen(field), field) == 0)
      return std::atol(line.c_str() + std::strlen(field) + 1);
  }
  return -1;
}

// The vector is taken by value, so sorting it leaves the caller's samples untouched. With 10
// samples the median is index 5, and p95 is min(9, 9) = index 9. With 100 samples, p95 is index
// 95.
void setPercentiles(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

// A browser-sized page: the whole response is built and sent in one piece.
void BM_ServePage300KiB(benchmark::State& state) {
  ServerThread server;
  const String page(std::string(300 * 1024, 'p'));
  server.web().on("/page", HTTP_GET, [&] { server.web().send(200, "text/html", page); });
  server.start();
  const std::string request =
      "GET /page HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int fd = connectLoopback(server.port());
    sendRaw(fd, request);
    std::string reply = readAll(fd);
    close(fd);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    // The reply includes headers, so being shorter than the body alone proves the page did not
    // arrive whole.
    if (reply.size() < page.length()) state.SkipWithError("short reply");
  }
  setPercentiles(state, micros);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.length()));
}
BENCHMARK(BM_ServePage300KiB)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A firmware-sized multipart upload; peak memory should stay near one copy of the body.
void BM_MultipartUpload100MiB(benchmark::State& state) {
  constexpr size_t kFile = 100u * 1024u * 1024u;
  ServerThread server;
  std::atomic<size_t> received{0};
  server.web().on(
      "/upload", HTTP_POST, [&] { server.web().send(200, "text/plain", "ok"); },
      [&] {
        HTTPUpload& up = server.web().upload();
        // Only UPLOAD_FILE_WRITE chunks are added, so received counts file content only, not the
        // boundary lines.
        if (up.status == UPLOAD_FILE_WRITE) received += up.currentSize;
      });
  server.start();
  const std::string before =
      "--B0undary\r\nContent-Disposition: form-data; name=\"f\"; filename=\"fw.bin\"\r\n\r\n";
  const std::string after = "\r\n--B0undary--\r\n";
  // Content-Length covers before, the file and after, and head already ends with before. The loop
  // therefore sends only the file blocks and then after.
  const std::string head =
      "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
      "multipart/form-data; boundary=B0undary\r\nContent-Length: " +
      std::to_string(before.size() + kFile + after.size()) + "\r\n\r\n" + before;
  const std::string block(1 << 20, 'u');
  double peakMiB = 0;
  for (auto _ : state) {
    received = 0;
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak-RSS mark
    // The base is read right after the mark is reset, so VmHWM minus base is the growth during
    // this upload alone.
    long baseKiB = readStatusKiB("VmRSS:");
    int fd = connectLoopback(server.port());
    sendRaw(fd, head);
    // The file is sent in 1 MiB blocks, and 100 of them add up to exactly kFile.
    for (size_t sent = 0; sent < kFile; sent += block.size()) sendRaw(fd, block);
    sendRaw(fd, after);
    std::string reply = readAll(fd);
    close(fd);
    // The largest growth over all iterations is kept and reported.
    peakMiB = std::max(peakMiB, (readStatusKiB("VmHWM:") - baseKiB) / 1024.0);
    if (received != kFile) state.SkipWithError("upload incomplete");
  }
  state.counters["peak_rss_growth_MiB"] = peakMiB;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFile));
}
// The iteration count is fixed at 5 uploads of 100 MiB each.
BENCHMARK(BM_MultipartUpload100MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What one small GET costs the display: handle set-up, connect, request, teardown.
void BM_ClientGetLoopback(benchmark::State& state) {
  clearProxyEnvironment();
  ServerThread server;
  server.web().on("/small", HTTP_GET,
                  [&] { server.web().send(200, "application/json", "{\"ok\":1}"); });
  server.start();
  const String url = String("http://127.0.0.1:" + std::to_string(server.port()) + "/small");
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    HTTPClient client;
    WiFiClient plain;
    client.begin(plain, url);
    client.setTimeout(3000);
    // Any status other than 200 marks the run as failed, but the sample is still recorded.
    if (client.GET() != 200) state.SkipWithError("GET failed");
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  setPercentiles(state, micros);
}
BENCHMARK(BM_ClientGetLoopback)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
