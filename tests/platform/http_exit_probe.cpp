// Ends the way a test binary does: a request still outstanding and no
// desktopHttpStopAll(). The object holding the request is a function static
// made before the first request, as the sketch's polls are, so at exit it is
// destroyed after everything the first request set up and abandons its
// request last. Exit code 0; a sanitizer report or a hang fails it.
#include <cstdio>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_async.h"

namespace {

AsyncHttpGet& heldGet() {
  static AsyncHttpGet get;
  return get;
}

// A loopback port whose kernel completes the connection and takes the
// request, but nobody ever answers.
int silentListener(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

int main() {
  AsyncHttpGet& get = heldGet();
  int port = 0;
  if (silentListener(port) < 0) {
    std::perror("listener");
    return 2;
  }
  get.setConnectTimeout(30000);
  get.setTimeout(60000);
  get.setTotalTimeout(60000);
  if (!get.start(String(("http://127.0.0.1:" + std::to_string(port) + "/").c_str()))) return 3;
  return get.outstanding() ? 0 : 4;
}
