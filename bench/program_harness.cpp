#include "program_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "loopback_client.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void stopChild(int& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Every peer is on loopback: a proxy from the caller's environment would only get in between.
bool isProxyVariable(const std::string& entry) {
  const std::string name = entry.substr(0, entry.find('='));
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "http_proxy" || lower == "https_proxy" || lower == "all_proxy" || lower == "no_proxy";
}

// The program starts in a folder of its own, so a relative path would miss it.
std::string absolutePath(const std::string& path) {
  char* absolute = realpath(path.c_str(), nullptr);
  const std::string result = absolute ? absolute : path;
  std::free(absolute);
  return result;
}

// Clock ticks (10 ms) from /proc, for a kernel that refuses another process's CPU clock.
double procStatCpuSeconds(const std::string& stat) {
  // Fields after the command (which may hold spaces): state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::atoll(field.c_str());
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

std::string programPath() {
  const char* path = std::getenv("QUORREL_DESKTOP_BIN");
  return absolutePath(path && *path ? path : QUORREL_DESKTOP_BIN_DEFAULT);
}

bool toolExists(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Usage usageOf(int pid) {
  Usage usage;
  const std::string base = "/proc/" + std::to_string(pid);
  // The process CPU clock counts nanoseconds; /proc/PID/stat only whole ticks, a
  // large share of what an idle program spends in a few seconds.
  clockid_t clock;
  timespec spent{};
  if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &spent) == 0) {
    usage.cpuSeconds = static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
  } else {
    usage.cpuSeconds = procStatCpuSeconds(readFile(base + "/stat"));
  }
  if (DIR* tasks = opendir((base + "/task").c_str())) {
    while (struct dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::istringstream status(readFile(base + "/task/" + entry->d_name + "/status"));
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
          usage.switches += std::atoll(line.c_str() + line.find(':') + 1);
        }
      }
    }
    closedir(tasks);
  }
  return usage;
}

double cpuPercent(const Usage& before, const Usage& after, double seconds) {
  return 100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds;
}

Xvfb::Xvfb() {
  if (!toolExists("Xvfb")) {
    failure_ = "Xvfb is missing: scripts/install-deps.sh installs it";
    return;
  }
  // Close-on-exec, so that no other child started meanwhile holds the write end
  // open: a server that fails must close the pipe for the read below to end.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    failure_ = "Xvfb: no pipe";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    fcntl(fds[1], F_SETFD, 0);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
           "1024x768x24", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  auto msLeft = [&] {
    return static_cast<int>(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  // The number comes once the server listens, maybe in more than one write; the
  // server closes the pipe after it, or when it fails.
  std::string number;
  for (char c = 0; pid_ > 0 && number.size() < 16;) {
    pollfd readable{fds[0], POLLIN, 0};
    if (poll(&readable, 1, msLeft()) <= 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (pid_ < 0 || number.empty()) {
    failure_ = pid_ < 0 ? "Xvfb: fork failed" : "Xvfb did not tell its display number";
    stopChild(pid_);
    return;
  }
  // Listening is not answering yet on a loaded machine: wait for a connection
  // to be accepted, and keep it.
  const std::string display = ":" + number;
  while (!held_ && msLeft() > 0) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "Xvfb on " + display + " ended before it answered";
      return;
    }
    held_ = XOpenDisplay(display.c_str());
    if (!held_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!held_) {
    failure_ = "Xvfb on " + display + " did not answer within 30 s";
    stopChild(pid_);
    return;
  }
  display_ = display;
}

Xvfb::~Xvfb() {
  // Closed while the server still runs: Xlib ends the process on a lost connection.
  if (held_) XCloseDisplay(held_);
  stopChild(pid_);
}

ProgramRun::ProgramRun(const std::string& display, const std::string& config, const std::vector<std::string>& extraEnv,
                       const std::string& program)
    : port_(freeLoopbackPort()) {
  char templ[] = "/tmp/quorrel-bench-XXXXXX";
  if (!mkdtemp(templ)) return;
  dir_ = templ;
  if (!config.empty()) {
    mkdir((dir_ + "/sdcard").c_str(), 0700);
    std::ofstream(dir_ + "/sdcard/config.json") << config;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("QUORREL_DESKTOP_", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0 ||
        entry.rfind("DISPLAY=", 0) == 0 || isProxyVariable(entry)) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("QUORREL_DESKTOP_WEB_PORT=" + std::to_string(port_));
  env.push_back(display.empty() ? "SDL_VIDEODRIVER=dummy" : "DISPLAY=" + display);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  const std::string binary = program.empty() ? programPath() : absolutePath(program);
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(dir_.c_str()) != 0) _exit(127);
    int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(binary.c_str()), nullptr};
    execve(binary.c_str(), argv, envp.data());
    _exit(127);
  }
}

ProgramRun::~ProgramRun() {
  stopChild(pid_);
  if (!dir_.empty()) nftw(dir_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool ProgramRun::waitStarted() { return waitOutput("[DESKTOP] main: first loop() returned.", 20000); }

bool ProgramRun::waitOutput(const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (readFile(dir_ + "/stdout.txt").find(text) != std::string::npos) return true;
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

double ProgramRun::stopWith(int sig, int timeoutMs) {
  if (pid_ <= 0) return 0;
  const auto start = Clock::now();
  kill(pid_, sig);
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return timeoutMs;
}

FixtureDashboard::FixtureDashboard() {
  int out[2];
  int in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execlp("python3", "python3", QUORREL_SOURCE_DIR "/tests/fixtures/dashboard_server.py",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  stdin_ = in[1];
  // The whole line: an unbuffered server writes its end apart, and a pipe
  // closed before that would end the server.
  std::string line;
  char c = 0;
  while (line.size() < 64 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  std::sscanf(line.c_str(), "READY %d", &port_);
}

FixtureDashboard::~FixtureDashboard() {
  if (stdin_ >= 0) close(stdin_);  // the server ends with its input
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::string FixtureDashboard::control(const std::string& pathAndQuery) {
  const int fd = connectLoopback(port_);
  if (fd < 0) return "";
  sendRaw(fd, "GET /_control/" + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string reply = readAll(fd);
  close(fd);
  return reply;
}

bool FixtureDashboard::serve(const std::string& path, const std::string& file, const std::string& how) {
  return control("serve?path=" + path + "&file=" + file + "&how=" + how).compare(0, 13, "HTTP/1.0 200 ") == 0;
}

int FixtureDashboard::openReplies() {
  const std::string reply = control("open");
  const size_t body = reply.find("\r\n\r\n");
  if (reply.compare(0, 13, "HTTP/1.0 200 ") != 0 || body == std::string::npos) return -1;
  return std::atoi(reply.c_str() + body + 4);
}
