#pragma once
// The process around the sketch: the running flag, shutdown and signals.

extern bool gDesktopRunning;

// False once the window was closed, the sketch ended the run, or Ctrl+C
// (SIGINT) or SIGTERM asked for an orderly exit.
bool desktopRunning();

// Readable from the first stop request on (SIGINT, SIGTERM), whichever thread
// the signal reached; -1 before desktopInstallSignalHandlers(). Never drained.
int desktopStopWakeFd();
// As before the first stop request: the request forgotten, the descriptor
// drained. The program never calls it; tests start from it.
void desktopForgetStopRequest();

// Tears down the window (when there is one) and closes the trace log.
void desktopShutdown();

// Fatal signals (SIGSEGV, SIGABRT, SIGFPE, SIGILL) log one line and end the
// process with 128 + the signal number; SIGPIPE is ignored; SIGINT and SIGTERM
// (desktop_stop_signals.h) end the main cycle in order.
void desktopInstallSignalHandlers();

void desktopSignalHandler(int signalNumber);
