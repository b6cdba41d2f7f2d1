// File transfers through the web UI of the built program, each beside a
// yardstick on the same file in the same folder (the run's own, so the same
// disk): a 50 MiB upload against cp, a 50 MiB download against lighttpd, and
// a 512-file ZIP package uploaded and extracted against cp of the package and
// unzip -o. The program runs under Xvfb as a user runs it; while an upload or
// an extraction is under way, header tabs are tapped through XTest and the
// window is read back until the picture changes. Then the web UI's capacity:
// 150 clients posting a package each at once, and 64 readers that take
// nothing of a large download, each with a page and a save sent meanwhile.
//
// Run (RelWithDebInfo or Release, no sanitizers):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build-bench -j2 --target quorrel-desktop quorrel_file_transfer_bench
//   build-bench/bench/quorrel_file_transfer_bench [--benchmark_filter=Upload]
// QUORREL_DESKTOP_BIN=path times another binary of the program.
//
// Counters: *_ms are medians of a few rounds; vs_cp, vs_cp_unzip are the
// program's time over the yardstick's (targets: at most 5 and 1.5); vs_lighttpd
// is the program's download rate over lighttpd's, each over all its rounds
// (target: at least 0.5);
// peak_rss_over_idle_MiB is the highest VmRSS sampled every 2 ms during the
// timed uploads minus the idle figure taken before them (target: at most 4),
// hwm_over_idle_MiB the same from the kernel's high-water mark; tap_p95_ms
// from a tap to the first changed pixel (target: at most 50; a tap that
// changed nothing in 20 s counts as 20000). The program syncs what it stores,
// cp and unzip do not: cp_sync_ms is cp followed by fsync of the copy, for
// reference. Capacity: page_ms and save_ms while the clients press (target: a
// few hundred ms at most, never their whole transfer), taken / refused (503)
// of the packages or downloads, answered_ms until every package client had its
// answer, peak_fds the program's most open descriptors meanwhile (target: well
// under 1024). Nothing here fails on a figure; it only reports. A few minutes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "loopback_client.h"
#include "program_harness.h"
#include "window_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kBigBytes = 50LL << 20;
constexpr double kMiB = 1048576.0;
constexpr int kTimedRounds = 3;
// Downloads are short and vary more from one to the next.
constexpr int kDownloadRounds = 9;
constexpr int kTapTimeoutMs = 20000;
constexpr int kRequestTimeoutMs = 120000;
// Taps per case: at least this many, within the budget below.
constexpr size_t kTapSamples = 10;
constexpr int kTapRequestsMax = 40;
constexpr double kTapBudgetSeconds = 120.0;
// Longer than the touch debounce (220 ms), so every tap counts as a new one.
constexpr int kTapGapMs = 300;
constexpr int kPackageFiles = 512;

// LAST and STATUS in the header: each tap moves the highlight to the other.
// The clock box beside the tabs stays out of the read: it ticks by itself.
constexpr WindowRect kTabStrip{15, 12, 575, 48};
struct Point {
  int x, y;
};
constexpr Point kTabLast{227, 36};
constexpr Point kTabStatus{372, 36};

// The harness reads the fixture server's READY line once and closes the pipe:
// an unbuffered server writes its newline after that and dies of it.
const bool kFixtureLineInOneWrite = [] { return unsetenv("PYTHONUNBUFFERED") == 0; }();

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Nearest rank: with ten samples p95 is the slowest one.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

double median(const std::vector<double>& values) { return percentile(values, 0.5); }

long long fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A field of /proc/<pid>/status in KiB; -1 when the process is gone.
long statusKb(int pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// The kernel's high-water mark starts again from the resident size now.
void resetPeak(int pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// Runs a program (no shell between, so its start costs the same for every
// yardstick) and returns its milliseconds, or -1 when it failed.
double runTimed(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double ms = millisSince(start);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Writeback of an earlier round must not land in the next one's time.
void syncAll() { runTimed({"sync"}); }

bool fsyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// Incompressible, from a fixed seed.
bool writeRandomFile(const std::string& path, int64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> block(1 << 17);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int64_t done = 0; done < bytes && out;) {
    for (uint64_t& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    const int64_t n = std::min<int64_t>(bytes - done, static_cast<int64_t>(block.size() * sizeof(uint64_t)));
    out.write(reinterpret_cast<const char*>(block.data()), n);
    done += n;
  }
  return static_cast<bool>(out);
}

// 512 deflated entries in 16 folders: mostly small text, some of a few dozen
// KiB, a few of several hundred; every fourth one random bytes. Expanded it
// stays well under the program's 32 MiB limit for a package.
constexpr char kMakePackage[] = R"(
import random, sys, zipfile
rng = random.Random(38)
table = bytes((b"abcdefghijklmnopqrstuvwxyz0123456789 \n|" * 7)[i] for i in range(256))
total = 0
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(int(sys.argv[2])):
        r = rng.random()
        size = rng.randint(256, 8192) if r < 0.7 else rng.randint(16384, 131072) if r < 0.95 else rng.randint(262144, 786432)
        data = rng.randbytes(size)
        if i % 4:
            data = data.translate(table)
        z.writestr("pack/%02d/file%03d.%s" % (i // 32, i, "txt" if i % 4 else "bin"), data)
        total += size
sys.exit(0 if total < 30 * 1048576 else 1)
)";

// ---- HTTP over loopback, our own client: the same one for the program and the yardstick ----

struct TransferReply {
  int status = 0;
  std::string body;     // kept only when asked for
  int64_t bodyBytes = 0;
};

// Reads a reply to its end (Content-Length, or the peer closing); the body is
// counted and, when `keep` says so, kept.
TransferReply readReply(int fd, bool keep) {
  TransferReply reply;
  std::vector<char> buf(1 << 18);
  std::string head;
  int64_t length = -1;
  bool inBody = false;
  for (;;) {
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    size_t at = 0;
    if (!inBody) {
      head.append(buf.data(), static_cast<size_t>(n));
      const size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      std::sscanf(head.c_str(), "HTTP/%*s %d", &reply.status);
      std::string lower = head.substr(0, end);
      for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      const size_t field = lower.find("\r\ncontent-length:");
      if (field != std::string::npos) length = std::atoll(lower.c_str() + field + 17);
      const size_t already = head.size() - (end + 4);
      if (keep) reply.body.append(head, end + 4, std::string::npos);
      reply.bodyBytes += static_cast<int64_t>(already);
      inBody = true;
      at = static_cast<size_t>(n);
    }
    if (at < static_cast<size_t>(n)) {
      if (keep) reply.body.append(buf.data() + at, static_cast<size_t>(n) - at);
      reply.bodyBytes += n - static_cast<ssize_t>(at);
    }
    if (length >= 0 && reply.bodyBytes >= length) break;
  }
  return reply;
}

TransferReply getFile(int port, const std::string& target) {
  const int fd = connectLoopback(port, "127.0.0.1", kRequestTimeoutMs);
  if (fd < 0) return {};
  sendRaw(fd, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nConnection: close\r\n\r\n");
  const TransferReply reply = readReply(fd, false);
  close(fd);
  return reply;
}

// One file as the field "file" of a multipart/form-data POST, read from disk
// as it is sent.
TransferReply postFile(int port, const std::string& target, const std::string& path, const std::string& name) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const long long size = fileSize(path);
  if (file < 0 || size < 0) {
    if (file >= 0) close(file);
    return {};
  }
  const std::string boundary = "----quorrel-bench-7d3f1c";
  const std::string preamble = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                               name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  const std::string closing = "\r\n--" + boundary + "--\r\n";
  const long long length = static_cast<long long>(preamble.size() + closing.size()) + size;
  const int fd = connectLoopback(port, "127.0.0.1", kRequestTimeoutMs);
  bool sent = fd >= 0 && sendRaw(fd, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                         "\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=" +
                                         boundary + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
                                         preamble);
  std::vector<char> block(1 << 18);
  while (sent) {
    const ssize_t n = read(file, block.data(), block.size());
    if (n <= 0) break;
    for (ssize_t off = 0; sent && off < n;) {
      const ssize_t put = send(fd, block.data() + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
      sent = put > 0;
      off += put > 0 ? put : 0;
    }
  }
  close(file);
  if (sent) sendRaw(fd, closing);
  TransferReply reply = fd >= 0 ? readReply(fd, true) : TransferReply{};
  if (fd >= 0) close(fd);
  return reply;
}

// A form POST, as the configuration page sends it.
TransferReply postForm(int port, const std::string& target, const std::string& form) {
  const int fd = connectLoopback(port, "127.0.0.1", kRequestTimeoutMs);
  if (fd < 0) return {};
  sendRaw(fd, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(form.size()) + "\r\n\r\n" + form);
  const TransferReply reply = readReply(fd, false);
  close(fd);
  return reply;
}

bool okReply(const TransferReply& reply) {
  return reply.status == 200 && reply.body.find("\"ok\":true") != std::string::npos;
}

// ---- the program under Xvfb, on a dashboard that answers at once ----

class TransferSession {
public:
  // "" once the program shows its window, else what is missing.
  std::string start() {
    if (!toolExists("Xvfb")) return "Xvfb is missing: scripts/install-deps.sh installs it";
    if (x_.display().empty()) return "Xvfb did not start";
    if (fixture_.port() <= 0 || !fixture_.serve("/api/last_heard.php", "pistar/poll_last_heard.json", "") ||
        !fixture_.serve("/mmdvmhost/repeaterinfo.php", "pistar/status_modes_radio.html", "")) {
      return "the fixture server did not start";
    }
    run_ = std::make_unique<ProgramRun>(x_.display(), config());
    window_ = std::make_unique<WindowProbe>(x_.display());
    if (!window_->connected()) return "no connection to the X server";
    if (!run_->waitOutput("[DESKTOP] post-boot: complete", kTapTimeoutMs) ||
        !window_->find(kProgramWindowTitle, run_->pid(), kTapTimeoutMs)) {
      return "the program did not start (QUORREL_DESKTOP_BIN?)";
    }
    // What the tab strip shows on each of the two pages the taps move between.
    if (!showPage(kTabLast, last_) || !showPage(kTabStatus, status_)) return "the header tabs did not answer";
    return "";
  }

  ProgramRun& run() { return *run_; }
  int port() const { return run_->port(); }
  int pid() const { return run_->pid(); }
  std::string sd(const std::string& relative) const { return run_->at("sdcard/" + relative); }

  // VmRSS once start-up has settled: the median of a second's samples.
  double idleRssKb() {
    sleepMs(2000);
    std::vector<double> kb;
    for (int i = 0; i < 50; ++i) {
      kb.push_back(static_cast<double>(statusKb(pid(), "VmRSS:")));
      sleepMs(20);
    }
    return median(kb);
  }

  // The next tap may go in once the last one is past the debounce.
  void waitTapReady() {
    const double left = kTapGapMs - millisSince(lastTap_);
    if (left > 0) sleepMs(static_cast<int>(left));
  }

  // Taps the tab not highlighted now; the milliseconds to the changed strip.
  double tapOther() {
    waitTapReady();
    const Point p = window_->grab(kTabStrip) == last_ ? kTabStatus : kTabLast;
    const double ms = window_->tapUntilChanged(p.x, p.y, kTabStrip, kTapTimeoutMs);
    lastTap_ = Clock::now();
    return ms;
  }

  // Runs `request` on a thread of its own and, once `underWay` holds, taps
  // for as long as it is open. Taps are added to `ms`.
  void tapDuring(const std::function<void()>& request, const std::function<bool()>& underWay,
                 std::vector<double>& ms) {
    waitTapReady();
    std::atomic<bool> done{false};
    std::thread client([&] {
      request();
      done = true;
    });
    while (!done && !underWay()) sleepMs(1);
    while (!done) {
      ms.push_back(tapOther());
      while (!done && millisSince(lastTap_) < kTapGapMs) sleepMs(1);
    }
    client.join();
  }

private:
  // Until the strip has stayed the same for `stillMs`.
  std::string stillStrip(int stillMs) {
    std::string last = window_->grab(kTabStrip);
    auto since = Clock::now();
    for (const auto start = Clock::now(); millisSince(start) < kTapTimeoutMs;) {
      sleepMs(20);
      const std::string now = window_->grab(kTabStrip);
      if (now != last) {
        last = now;
        since = Clock::now();
      } else if (millisSince(since) >= stillMs) {
        break;
      }
    }
    return last;
  }

  // A tap right after start-up may meet the boot picture: tried again then.
  bool showPage(Point tab, std::string& strip) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string before = stillStrip(kTapGapMs);
      window_->tap(tab.x, tab.y);
      window_->waitChanged(kTabStrip, before, 5000);
      strip = stillStrip(kTapGapMs);
      lastTap_ = Clock::now();
      if (!strip.empty() && strip != before) return true;
    }
    return false;
  }

  // Every host on loopback, nothing that redraws by itself.
  std::string config() {
    return "{\"backend\":\"pistar\",\"pistar_host\":\"127.0.0.1:" + std::to_string(fixture_.port()) +
           "\",\"wifi_ssid\":\"Shack\",\"wifi_pass\":\"secret-pass\",\"refresh_ms\":1000,"
           "\"screensaver_enabled\":false,\"scrolling_text_enabled\":false,"
           "\"radioid_lookup_enabled\":false,\"target_list_lookup_enabled\":false,"
           "\"start_page_after_boot\":\"mmdvm_live\"}";
  }

  Xvfb x_;
  FixtureDashboard fixture_;
  std::unique_ptr<ProgramRun> run_;
  std::unique_ptr<WindowProbe> window_;
  std::string last_;
  std::string status_;
  Clock::time_point lastTap_ = Clock::now();
};

// On this shared machine an X server now and then is gone before the first
// connection: a session that did not start is tried once more.
std::unique_ptr<TransferSession> startSession(benchmark::State& state) {
  std::string why;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto session = std::make_unique<TransferSession>();
    why = session->start();
    if (why.empty()) return session;
    std::fprintf(stderr, "start-up failed: %s\n", why.c_str());
  }
  state.SkipWithError(why.c_str());
  return nullptr;
}

void reportTaps(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["tap_p50_ms"] = percentile(ms, 0.50);
  state.counters["tap_p95_ms"] = percentile(ms, 0.95);
  state.counters["tap_samples"] = static_cast<double>(ms.size());
  state.counters["tap_timeouts"] =
      static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v >= kTapTimeoutMs; }));
}

// Requests with taps during them until enough taps are in (or the budget is spent).
std::vector<double> tapSamples(TransferSession& s, const std::function<bool()>& prepare,
                               const std::function<void()>& request, const std::function<bool()>& underWay) {
  std::vector<double> ms;
  const auto start = Clock::now();
  for (int i = 0; i < kTapRequestsMax && ms.size() < kTapSamples &&
                  std::chrono::duration<double>(Clock::now() - start).count() < kTapBudgetSeconds;
       ++i) {
    if (!prepare()) break;
    s.tapDuring(request, underWay, ms);
  }
  return ms;
}

// A 50 MiB upload to /up against cp of the same file; the program's memory
// sampled during the timed uploads; then taps during further uploads.
void BM_FileUpload50MiB(benchmark::State& state) {
  const std::unique_ptr<TransferSession> session = startSession(state);
  if (!session) return;
  TransferSession& s = *session;
  const std::string source = s.run().at("big.bin");
  const std::string copyDir = s.run().at("cp");
  const std::string uploaded = s.sd("up/big.bin");
  if (!writeRandomFile(source, kBigBytes) || mkdir(copyDir.c_str(), 0755) != 0 ||
      mkdir(s.sd("up").c_str(), 0755) != 0) {
    state.SkipWithError("could not write the 50 MiB file");
    return;
  }
  const std::string target = "/api/files/upload?dir=/up";
  const double idleKb = s.idleRssKb();
  std::vector<double> uploadMs, cpMs, cpSyncMs;
  double peakKb = 0;
  double hwmKb = 0;
  for (auto _ : state) {
    for (int round = 0; round < kTimedRounds; ++round) {
      unlink(uploaded.c_str());
      unlink((copyDir + "/big.bin").c_str());
      syncAll();
      resetPeak(s.pid());
      std::atomic<bool> done{false};
      std::thread sampler([&] {
        while (!done) {
          peakKb = std::max(peakKb, static_cast<double>(statusKb(s.pid(), "VmRSS:")));
          sleepMs(2);
        }
      });
      const auto start = Clock::now();
      const TransferReply reply = postFile(s.port(), target, source, "big.bin");
      uploadMs.push_back(millisSince(start));
      done = true;
      sampler.join();
      hwmKb = std::max(hwmKb, static_cast<double>(statusKb(s.pid(), "VmHWM:")));
      if (!okReply(reply) || fileSize(uploaded) != kBigBytes) {
        state.SkipWithError(("the upload failed: " + std::to_string(reply.status) + " " + reply.body).c_str());
        return;
      }
      syncAll();
      cpMs.push_back(runTimed({"cp", source, copyDir + "/big.bin"}));
      unlink((copyDir + "/big.bin").c_str());
      syncAll();
      const auto syncStart = Clock::now();
      if (runTimed({"cp", source, copyDir + "/big.bin"}) < 0 || !fsyncFile(copyDir + "/big.bin")) {
        state.SkipWithError("cp failed");
        return;
      }
      cpSyncMs.push_back(millisSince(syncStart));
    }
  }
  const std::vector<double> taps = tapSamples(
      s, [&] { unlink(uploaded.c_str()); syncAll(); return true; },
      [&] { postFile(s.port(), target, source, "big.bin"); }, [] { return true; });

  state.counters["upload_ms"] = median(uploadMs);
  state.counters["cp_ms"] = median(cpMs);
  state.counters["vs_cp"] = median(uploadMs) / median(cpMs);
  state.counters["cp_sync_ms"] = median(cpSyncMs);
  state.counters["vs_cp_sync"] = median(uploadMs) / median(cpSyncMs);
  state.counters["upload_MiBps"] = static_cast<double>(kBigBytes) / kMiB / (median(uploadMs) / 1000.0);
  state.counters["idle_rss_MiB"] = idleKb / 1024.0;
  state.counters["peak_rss_over_idle_MiB"] = (peakKb - idleKb) / 1024.0;
  state.counters["hwm_over_idle_MiB"] = (hwmKb - idleKb) / 1024.0;
  reportTaps(state, taps);
}

// lighttpd on a free loopback port serving one folder, from a minimal
// configuration in a temporary folder of its own.
class Lighttpd {
public:
  static std::string binary() {
    if (toolExists("lighttpd")) return "lighttpd";
    return access("/usr/sbin/lighttpd", X_OK) == 0 ? "/usr/sbin/lighttpd" : "";
  }

  explicit Lighttpd(const std::string& root) : port_(freeLoopbackPort()) {
    char templ[] = "/tmp/quorrel-lighttpd-XXXXXX";
    if (!mkdtemp(templ)) return;
    dir_ = templ;
    const std::string conf = dir_ + "/lighttpd.conf";
    std::ofstream(conf) << "server.document-root = \"" << root << "\"\n"
                        << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
                        << "server.errorlog = \"" << dir_ << "/error.log\"\n";
    const std::string program = binary();
    pid_ = fork();
    if (pid_ == 0) {
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      dup2(devNull, 2);
      execlp(program.c_str(), program.c_str(), "-D", "-f", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Lighttpd() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) runTimed({"rm", "-rf", dir_});
  }
  Lighttpd(const Lighttpd&) = delete;
  Lighttpd& operator=(const Lighttpd&) = delete;

  bool waitReady() {
    const auto start = Clock::now();
    while (pid_ > 0 && millisSince(start) < 5000) {
      const int fd = connectLoopback(port_);
      if (fd >= 0) {
        close(fd);
        return true;
      }
      sleepMs(20);
    }
    return false;
  }
  int port() const { return port_; }

private:
  int pid_ = -1;
  int port_;
  std::string dir_;
};

double mibPerSecond(int64_t bytes, double ms) { return static_cast<double>(bytes) / kMiB / (ms / 1000.0); }

// The same 50 MiB file, in the program's /up, downloaded from the program
// and from lighttpd serving that folder, round by round.
void BM_FileDownload50MiB(benchmark::State& state) {
  const std::unique_ptr<TransferSession> session = startSession(state);
  if (!session) return;
  TransferSession& s = *session;
  const std::string folder = s.sd("up");
  if (mkdir(folder.c_str(), 0755) != 0 || !writeRandomFile(folder + "/big.bin", kBigBytes)) {
    state.SkipWithError("could not write the 50 MiB file");
    return;
  }
  syncAll();
  const bool haveLighttpd = !Lighttpd::binary().empty();
  std::unique_ptr<Lighttpd> yardstick;
  if (haveLighttpd) {
    yardstick = std::make_unique<Lighttpd>(folder);
    if (!yardstick->waitReady()) {
      state.SkipWithError("lighttpd did not start");
      return;
    }
  } else {
    std::fprintf(stderr, "lighttpd is not installed: the program's rate only\n");
    state.SetLabel("lighttpd is not installed: the program's rate only");
  }
  std::vector<double> programMs, lighttpdMs;
  // Round times vary tenfold from one to the next: the rate is over all rounds.
  auto rate = [](const std::vector<double>& ms) {
    double total = 0;
    for (double v : ms) total += v;
    return mibPerSecond(kBigBytes * static_cast<int64_t>(ms.size()), total);
  };
  for (auto _ : state) {
    for (int round = 0; round < kDownloadRounds; ++round) {
      auto start = Clock::now();
      TransferReply reply = getFile(s.port(), "/api/files/download?p=/up/big.bin");
      programMs.push_back(millisSince(start));
      if (reply.status != 200 || reply.bodyBytes != kBigBytes) {
        state.SkipWithError(("the program's download failed: " + std::to_string(reply.status) + ", " +
                             std::to_string(reply.bodyBytes) + " bytes").c_str());
        return;
      }
      if (!yardstick) continue;
      start = Clock::now();
      reply = getFile(yardstick->port(), "/big.bin");
      lighttpdMs.push_back(millisSince(start));
      if (reply.status != 200 || reply.bodyBytes != kBigBytes) {
        state.SkipWithError("lighttpd's download failed");
        return;
      }
    }
  }
  state.counters["download_ms"] = median(programMs);
  state.counters["download_min_ms"] = *std::min_element(programMs.begin(), programMs.end());
  state.counters["download_max_ms"] = *std::max_element(programMs.begin(), programMs.end());
  state.counters["download_MiBps"] = rate(programMs);
  if (yardstick) {
    state.counters["lighttpd_ms"] = median(lighttpdMs);
    state.counters["lighttpd_MiBps"] = rate(lighttpdMs);
    state.counters["vs_lighttpd"] = rate(programMs) / rate(lighttpdMs);
  }
}

// A 512-file package uploaded to /pkg with extract=1 against cp of the
// package and unzip -o into a folder beside it; then taps while further
// uploads of it are being extracted. Each round starts from empty folders.
void BM_ZipPackageUploadExtract(benchmark::State& state) {
  if (!toolExists("unzip") || !toolExists("python3")) {
    state.SkipWithError("unzip and python3 are needed");
    return;
  }
  const std::unique_ptr<TransferSession> session = startSession(state);
  if (!session) return;
  TransferSession& s = *session;
  const std::string package = s.run().at("pkg.zip");
  const std::string unzipDir = s.run().at("unzip");
  const std::string extractDir = s.sd("pkg");
  if (runTimed({"python3", "-c", kMakePackage, package, std::to_string(kPackageFiles)}) < 0) {
    state.SkipWithError("could not build the package");
    return;
  }
  const std::string target = "/api/files/upload?dir=/pkg&extract=1";
  auto emptyFolders = [&] {
    runTimed({"rm", "-rf", extractDir, unzipDir});
    const bool made = mkdir(extractDir.c_str(), 0755) == 0 && mkdir(unzipDir.c_str(), 0755) == 0;
    syncAll();
    return made;
  };
  const std::string files = "\"files\":" + std::to_string(kPackageFiles);
  std::vector<double> programMs, yardstickMs;
  double expandedBytes = 0;
  for (auto _ : state) {
    for (int round = 0; round < kTimedRounds; ++round) {
      if (!emptyFolders()) {
        state.SkipWithError("could not make the folders");
        return;
      }
      const auto start = Clock::now();
      const TransferReply reply = postFile(s.port(), target, package, "pkg.zip");
      programMs.push_back(millisSince(start));
      if (!okReply(reply) || reply.body.find(files) == std::string::npos) {
        state.SkipWithError(("the package failed: " + std::to_string(reply.status) + " " + reply.body).c_str());
        return;
      }
      const size_t bytes = reply.body.find("\"bytes\":");
      if (bytes != std::string::npos) expandedBytes = std::atof(reply.body.c_str() + bytes + 8);
      syncAll();
      const double cpMs = runTimed({"cp", package, unzipDir + "/pkg.zip"});
      const double unzipMs = runTimed({"unzip", "-o", "-q", unzipDir + "/pkg.zip", "-d", unzipDir});
      if (cpMs < 0 || unzipMs < 0) {
        state.SkipWithError("cp or unzip failed");
        return;
      }
      yardstickMs.push_back(cpMs + unzipMs);
    }
  }
  // Extraction is under way once the whole package is stored (it is removed
  // when done) or the first of its folders is there.
  const std::vector<double> taps = tapSamples(
      s, emptyFolders, [&] { postFile(s.port(), target, package, "pkg.zip"); },
      [&] { return exists(extractDir + "/.upload_pkg.zip") || exists(extractDir + "/pack"); });

  state.counters["package_MiB"] = static_cast<double>(fileSize(package)) / kMiB;
  state.counters["expanded_MiB"] = expandedBytes / kMiB;
  state.counters["upload_extract_ms"] = median(programMs);
  state.counters["cp_unzip_ms"] = median(yardstickMs);
  state.counters["vs_cp_unzip"] = median(programMs) / median(yardstickMs);
  reportTaps(state, taps);
}

// Descriptors the process has open now; -1 when it is gone.
int openDescriptors(int pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!dir) return -1;
  int n = 0;
  while (readdir(dir)) ++n;
  closedir(dir);
  return n - 2;  // . and ..
}

// The most descriptors the process had open while `work` ran.
int peakDescriptorsDuring(int pid, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  int peak = openDescriptors(pid);
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak, openDescriptors(pid));
      sleepMs(2);
    }
  });
  work();
  done = true;
  sampler.join();
  return peak;
}

// A page and a save sent while clients press the web UI; their times in ms.
void pageAndSave(int port, double& pageMs, double& saveMs) {
  auto start = Clock::now();
  const TransferReply page = getFile(port, "/");
  pageMs = page.status == 200 ? millisSince(start) : -1;
  start = Clock::now();
  const TransferReply save =
      postForm(port, "/save", "backend=pistar&pistar_host=127.0.0.1&wifi_ssid_1=Shack&brightness=77");
  saveMs = save.status == 200 ? millisSince(start) : -1;
}

// 150 clients post a package each at once (one that unpacks to 16 MiB from a
// few KiB); a page and a save go in meanwhile.
void BM_ManyPackageUploadsAtOnce(benchmark::State& state) {
  if (!toolExists("python3")) {
    state.SkipWithError("python3 is needed");
    return;
  }
  const std::unique_ptr<TransferSession> session = startSession(state);
  if (!session) return;
  TransferSession& s = *session;
  const std::string package = s.run().at("zeros.zip");
  if (runTimed({"python3", "-c",
                "import sys, zipfile\n"
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    z.writestr('zeros.bin', bytes(16 << 20))\n",
                package}) < 0) {
    state.SkipWithError("could not build the package");
    return;
  }
  constexpr int kClients = 150;
  std::vector<TransferReply> replies(kClients);
  double pageMs = -1, saveMs = -1, answeredMs = 0;
  int peak = 0;
  for (auto _ : state) {
    peak = peakDescriptorsDuring(s.pid(), [&] {
      const auto start = Clock::now();
      std::vector<std::thread> clients;
      for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
          replies[i] = postFile(s.port(), "/api/files/upload?dir=/many/" + std::to_string(i) + "&extract=1", package,
                                "zeros.zip");
        });
      }
      pageAndSave(s.port(), pageMs, saveMs);
      for (std::thread& t : clients) t.join();
      answeredMs = millisSince(start);
    });
  }
  const auto taken = std::count_if(replies.begin(), replies.end(), okReply);
  const auto refused =
      std::count_if(replies.begin(), replies.end(), [](const TransferReply& r) { return r.status == 503; });
  state.counters["clients"] = kClients;
  state.counters["taken"] = static_cast<double>(taken);
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["other"] = static_cast<double>(kClients - taken - refused);
  state.counters["page_ms"] = pageMs;
  state.counters["save_ms"] = saveMs;
  state.counters["answered_ms"] = answeredMs;
  state.counters["peak_fds"] = peak;
}

// 64 readers ask for a 64 MiB download and read nothing; a page and a save go
// in while they hold their places.
void BM_ReadersThatTakeNothing(benchmark::State& state) {
  const std::unique_ptr<TransferSession> session = startSession(state);
  if (!session) return;
  TransferSession& s = *session;
  const std::string folder = s.sd("dl");
  if (mkdir(folder.c_str(), 0755) != 0 || !writeRandomFile(folder + "/big.bin", 64LL << 20)) {
    state.SkipWithError("could not write the download");
    return;
  }
  constexpr int kReaders = 64;
  double pageMs = -1, saveMs = -1;
  int going = 0, refused = 0, peak = 0;
  for (auto _ : state) {
    std::vector<int> readers;
    peak = peakDescriptorsDuring(s.pid(), [&] {
      for (int i = 0; i < kReaders; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(s.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
          close(fd);
          continue;
        }
        sendRaw(fd, "GET /api/files/download?p=/dl/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        readers.push_back(fd);
      }
      // Each has its answer's head before the page goes in.
      going = refused = 0;
      for (int fd : readers) {
        char head[13] = {};
        if (recv(fd, head, 12, MSG_WAITALL) == 12) {
          going += std::strncmp(head, "HTTP/1.1 200", 12) == 0;
          refused += std::strncmp(head, "HTTP/1.1 503", 12) == 0;
        }
      }
      pageAndSave(s.port(), pageMs, saveMs);
    });
    for (int fd : readers) close(fd);
  }
  state.counters["readers"] = kReaders;
  state.counters["taken"] = going;
  state.counters["refused"] = refused;
  state.counters["page_ms"] = pageMs;
  state.counters["save_ms"] = saveMs;
  state.counters["peak_fds"] = peak;
}

}  // namespace

BENCHMARK(BM_FileUpload50MiB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FileDownload50MiB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZipPackageUploadExtract)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ManyPackageUploadsAtOnce)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReadersThatTakeNothing)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
