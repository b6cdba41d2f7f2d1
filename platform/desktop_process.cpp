#include "desktop_process.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/eventfd.h>
#include <unistd.h>

#include "desktop_stop_signals.h"
#include "desktop_trace.h"
#include "desktop_window.h"
#include "http_async.h"

bool gDesktopRunning = true;

namespace {

volatile sig_atomic_t gStopRequested = 0;
// Becomes readable with the first stop request and stays so; -1 until the
// handlers are installed.
volatile sig_atomic_t gStopWakeFd = -1;

void writeAll(int fd, const char* data, size_t n) {
  while (fd >= 0 && n > 0) {
    ssize_t w = write(fd, data, n);
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// The descriptor wakes the cycle's wait whichever thread the signal landed on,
// and also when it landed just before the wait began.
void stopHandler(int) {
  const int savedErrno = errno;
  gStopRequested = 1;
  const uint64_t one = 1;
  if (gStopWakeFd >= 0) (void)!write(gStopWakeFd, &one, sizeof one);
  errno = savedErrno;
}

alignas(16) char gAltStack[64 * 1024];

}  // namespace

bool desktopRunning() {
  if (gStopRequested) gDesktopRunning = false;
  return gDesktopRunning;
}

int desktopStopWakeFd() { return gStopWakeFd; }

void desktopForgetStopRequest() {
  gStopRequested = 0;
  uint64_t count = 0;
  if (gStopWakeFd >= 0) (void)!read(gStopWakeFd, &count, sizeof count);
}

void desktopShutdown() {
  desktopHttpStopAll();
  desktopWindowShutdown();
  desktopCloseLog();
}

// The line is written whatever QUORREL_DESKTOP_TRACE says: a fatal line is never silenced.
void desktopSignalHandler(int signalNumber) {
  char line[128];
  size_t n = 0;
  auto put = [&](const char* text) {
    while (*text && n < sizeof line) line[n++] = *text++;
  };
  put("[DESKTOP][FATAL] signal ");
  char digits[12];
  size_t d = 0;
  unsigned value = static_cast<unsigned>(signalNumber);
  do {
    digits[d++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value && d < sizeof digits);
  while (d > 0 && n < sizeof line) line[n++] = digits[--d];
  put(" caught. Emergency exit without SDL shutdown.\n");
  writeAll(STDOUT_FILENO, line, n);
  writeAll(desktopLogFd(), line, n);
  _exit(128 + signalNumber);
}

void desktopInstallSignalHandlers() {
  stack_t altStack;
  std::memset(&altStack, 0, sizeof altStack);
  altStack.ss_sp = gAltStack;
  altStack.ss_size = sizeof gAltStack;
  sigaltstack(&altStack, nullptr);

  struct sigaction fatal;
  std::memset(&fatal, 0, sizeof fatal);
  fatal.sa_handler = desktopSignalHandler;
  fatal.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL}) sigaction(sig, &fatal, nullptr);

  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // A peer gone mid-answer, and a write past the file-size limit (RLIMIT_FSIZE),
  // fail as the write that met them (EPIPE, EFBIG), like a full disk, instead of
  // ending the process: a save then reports its failure and the old file stays.
  for (int sig : {SIGPIPE, SIGXFSZ}) sigaction(sig, &ignore, nullptr);

  if (gStopWakeFd < 0) gStopWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  struct sigaction stop;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = stopHandler;
  sigemptyset(&stop.sa_mask);
  const sigset_t stopSignals = desktopStopSignalSet();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&stopSignals, sig) == 1) sigaction(sig, &stop, nullptr);
  }
}
