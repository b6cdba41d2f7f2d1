#pragma once
// A helper program (a small python3 server) run beside a test. It lives until
// stop() or the end of the test process: closing its standard input ends it.

#include <string>
#include <vector>

class PeerProcess {
public:
  ~PeerProcess() { stop(); }
  // Starts the program and returns its first output line ("" on failure).
  std::string start(const std::vector<std::string>& argv);
  void stop();

private:
  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};
