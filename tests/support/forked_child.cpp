#include "forked_child.h"

#include <cerrno>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

#include "http_async.h"

pid_t forkWithWorkersJoined() {
  desktopHttpWorkersRunning();  // joins those whose request is over
  return fork();
}

int runInForkedChild(const std::function<int()>& body) {
  std::fflush(nullptr);  // buffered output would otherwise be written twice
  pid_t pid = forkWithWorkersJoined();
  if (pid < 0) return -1;
  if (pid == 0) {
    int code = body();
    std::fflush(nullptr);
    _exit(code & 0xff);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
