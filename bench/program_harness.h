#pragma once
// The built display program run as a user runs it, for the benchmarks that
// time it from outside: a private X server, the program in a temporary folder
// of its own, and the shared fixture server for the services it asks.

#include <string>
#include <vector>

struct _XDisplay;

// QUORREL_DESKTOP_BIN or the binary this build made, as an absolute path.
std::string programPath();
bool toolExists(const char* name);
std::string readFile(const std::string& path);

// What a process has cost so far: CPU time of all its threads, those that
// ended included, and the context switches of the threads alive now.
struct Usage {
  double cpuSeconds = 0;
  long long switches = 0;
};
Usage usageOf(int pid);
// Percent of one core spent between two readings `seconds` apart.
double cpuPercent(const Usage& before, const Usage& after, double seconds);

// A private X server on the first free display number (Xvfb picks it), ready
// once constructed: it has answered a connection, which it keeps so that the
// server never resets between two clients.
class Xvfb {
public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }  // "" when it did not start
  int pid() const { return pid_; }
  // Why display() is "": what went wrong, for a benchmark's error.
  const std::string& failure() const { return failure_; }

private:
  int pid_ = -1;
  std::string display_;
  std::string failure_;
  _XDisplay* held_ = nullptr;
};

// One run of the program in a temporary folder of its own, its output to
// stdout.txt there; the folder goes with the run.
class ProgramRun {
public:
  // display "" runs with SDL's dummy video driver.
  // config: the text of sdcard/config.json; "" starts without one (setup mode).
  // extraEnv: "NAME=value" entries added to the program's environment.
  // program: the binary to run; "" runs programPath().
  explicit ProgramRun(const std::string& display, const std::string& config = "",
                      const std::vector<std::string>& extraEnv = {}, const std::string& program = "");
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // True once the first loop() returned (at most 20 s).
  bool waitStarted();
  // True once the output holds `text` (false when the program ended first).
  bool waitOutput(const std::string& text, int timeoutMs);
  // Sends `sig` and waits for the exit; past `timeoutMs` the program is killed.
  // Returns the milliseconds until it ended by itself, or timeoutMs.
  double stopWith(int sig, int timeoutMs);
  int pid() const { return pid_; }
  int port() const { return port_; }
  // A path inside the run's working folder.
  std::string at(const std::string& relative) const { return dir_ + "/" + relative; }

private:
  int pid_ = -1;
  int port_;
  std::string dir_;
};

// The shared fixture server (tests/fixtures/dashboard_server.py) on a free
// loopback port, steered over its control paths.
class FixtureDashboard {
public:
  FixtureDashboard();
  ~FixtureDashboard();
  FixtureDashboard(const FixtureDashboard&) = delete;
  FixtureDashboard& operator=(const FixtureDashboard&) = delete;
  int port() const { return port_; }
  // how: "" whole at once, "late", "trickle", "short" or "stall" (see the server).
  bool serve(const std::string& path, const std::string& file, const std::string& how);
  // Late or trickling replies being sent now; -1 when the server does not answer.
  int openReplies();

private:
  std::string control(const std::string& pathAndQuery);
  int pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};
