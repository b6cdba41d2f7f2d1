#pragma once
// The program's window seen from outside, as a user sees and touches it: taps
// through XTest and the window's pixels read back with XGetImage, fast enough
// to time a tap's answer to a few milliseconds (xwd takes far longer).

#include <string>

struct _XDisplay;

// The program's window, as its title bar names it.
constexpr char kProgramWindowTitle[] = "Quorrel - Desktop";

struct WindowRect {
  int x, y, w, h;
};

class WindowProbe {
public:
  explicit WindowProbe(const std::string& display);
  ~WindowProbe();
  WindowProbe(const WindowProbe&) = delete;
  WindowProbe& operator=(const WindowProbe&) = delete;
  bool connected() const { return display_ != nullptr; }
  // The connection and the window found, for a caller with questions of its own for the server.
  _XDisplay* display() const { return display_; }
  unsigned long window() const { return window_; }

  // Waits for the mapped top-level window titled `title` of process `pid`.
  bool find(const char* title, int pid, int timeoutMs);
  // The pixels of a rectangle of the window; "" when it could not be read.
  std::string grab(const WindowRect& r);
  // A left-button press and release at a point of the window.
  void tap(int x, int y);
  // Taps and reads `r` back until it differs from what it showed before the
  // tap: the milliseconds that took, or timeoutMs when it never did.
  double tapUntilChanged(int x, int y, const WindowRect& r, int timeoutMs);
  // Reads `r` until it differs from `before`; false after timeoutMs.
  bool waitChanged(const WindowRect& r, const std::string& before, int timeoutMs);

private:
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
};
