// The web server at its cap on open connections: 100 peers that never say a
// word and reconnect the moment they are closed hold every place, while plain
// GETs come in on new connections. The server runs as the host cycle runs it:
// one call, then a wait on the descriptors it names (at most 10 ms), on a
// thread of its own, so a server that spins shows in its CPU time: first for
// a second with the silent peers alone (idle_*), then while GETs come back to
// back (the GET times, and the server's CPU time and the peers' reconnects
// meanwhile).
#include <benchmark/benchmark.h>

#include <Arduino.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class WaitingServer {
public:
  WaitingServer() : port_(freeLoopbackPort()) {
    setenv("QUORREL_DESKTOP_WEB_PORT", std::to_string(port_).c_str(), 1);
  }
  ~WaitingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    unsetenv("QUORREL_DESKTOP_WEB_PORT");
  }
  WebServer& web() { return web_; }
  int port() const { return port_; }
  // CPU seconds the serving thread has used so far.
  double cpuSeconds() const { return cpu_; }
  void start() {
    web_.begin();
    thread_ = std::thread([this] {
      std::vector<std::pair<int, short>> waits;
      std::vector<struct pollfd> polled;
      while (!stop_) {
        web_.handleClient();
        waits.clear();
        web_.appendWaitFds(waits);
        polled.clear();
        for (const auto& w : waits) polled.push_back({w.first, w.second, 0});
        poll(polled.data(), polled.size(), 10);
        cpu_ = threadCpuSeconds();
      }
    });
  }

private:
  int port_;
  WebServer web_{80};
  std::atomic<bool> stop_{false};
  std::atomic<double> cpu_{0};
  std::thread thread_;
};

// Peers that connect, say nothing, and reconnect at once whenever they are closed.
class SilentPeers {
public:
  SilentPeers(int port, int count) {
    thread_ = std::thread([this, port, count] {
      std::vector<int> fds;
      for (int i = 0; i < count; ++i) fds.push_back(connectLoopback(port));
      std::vector<struct pollfd> polled;
      while (!stop_) {
        polled.clear();
        for (int fd : fds) polled.push_back({fd, POLLIN | POLLRDHUP, 0});
        if (poll(polled.data(), polled.size(), 10) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
          if (!polled[i].revents) continue;
          close(fds[i]);
          fds[i] = connectLoopback(port);
          ++reconnects_;
        }
      }
      for (int fd : fds) close(fd);
    });
  }
  ~SilentPeers() {
    stop_ = true;
    thread_.join();
  }
  long reconnects() const { return reconnects_; }

private:
  std::atomic<bool> stop_{false};
  std::atomic<long> reconnects_{0};
  std::thread thread_;
};

void BM_GetAtTheCapWithSilentPeers(benchmark::State& state) {
  WaitingServer server;
  server.web().on("/small", HTTP_GET,
                  [&] { server.web().send(200, "application/json", "{\"ok\":1}"); });
  server.start();
  SilentPeers peers(server.port(), 100);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every place taken
  // What the full server costs with nobody asking anything: one second of the peers alone.
  const double idleCpuBefore = server.cpuSeconds();
  const long idleReconnectsBefore = peers.reconnects();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  state.counters["idle_server_cpu_percent"] = 100.0 * (server.cpuSeconds() - idleCpuBefore);
  state.counters["idle_reconnects_per_s"] =
      static_cast<double>(peers.reconnects() - idleReconnectsBefore);
  const std::string request =
      "GET /small HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
  const double cpuBefore = server.cpuSeconds();
  const long reconnectsBefore = peers.reconnects();
  const auto wallBefore = Clock::now();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    int fd = connectLoopback(server.port());
    sendRaw(fd, request);
    const HttpReply reply = parseReply(readAll(fd));
    close(fd);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (reply.status != 200) {
      state.SkipWithError("a GET at the cap was not answered");
      return;
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
  // While GETs come back to back: their own cost, and that of any churn they cause.
  state.counters["server_cpu_percent"] = 100.0 * (server.cpuSeconds() - cpuBefore) / wall;
  state.counters["reconnects_per_s"] =
      static_cast<double>(peers.reconnects() - reconnectsBefore) / wall;
}
BENCHMARK(BM_GetAtTheCapWithSilentPeers)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
