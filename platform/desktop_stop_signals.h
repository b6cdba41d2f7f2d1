#pragma once
// The signals that ask the main cycle for an orderly stop. Threads started
// beside the cycle block them, so the kernel hands them to a thread that
// reacts; fatal signals stay deliverable everywhere.

#include <pthread.h>
#include <signal.h>

inline sigset_t desktopStopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// While alive, the calling thread blocks the stop signals; a thread started
// meanwhile inherits that mask from its first instruction on.
class DesktopStopSignalsBlocked {
public:
  DesktopStopSignalsBlocked() {
    const sigset_t stop = desktopStopSignalSet();
    pthread_sigmask(SIG_BLOCK, &stop, &previous_);
  }
  ~DesktopStopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  DesktopStopSignalsBlocked(const DesktopStopSignalsBlocked&) = delete;
  DesktopStopSignalsBlocked& operator=(const DesktopStopSignalsBlocked&) = delete;

private:
  sigset_t previous_;
};
