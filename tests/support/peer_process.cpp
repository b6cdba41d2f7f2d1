/*
 * Forks a helper program with pipes on its standard input and output, reads its first output line
 * as the start result, and on stop closes both pipes, then terminates and reaps the child.
 */
#include "peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

std::string PeerProcess::start(const std::vector<std::string>& argv) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return "";
  if (pipe2(out, O_CLOEXEC) != 0) return "";
  pid_ = fork();
  if (pid_ == 0) {
    // The pipe ends are close-on-exec, so only the dup2 copies on descriptors 0 and 1 survive
    // execvp; 127 marks a failed exec.
    dup2(in[0], 0);
    dup2(out[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
  std::string line;
  char c;
  struct pollfd p = {output_, POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(output_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void PeerProcess::stop() {
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  input_ = output_ = -1;
  if (pid_ > 0) {
    // SIGTERM follows the closed input, and waitpid reaps the child so it leaves no zombie.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}
