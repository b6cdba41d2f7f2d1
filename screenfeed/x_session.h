#pragma once
// The one connection to the X server, held for the whole run.

#include <X11/Xlib.h>

class XSession {
public:
  // Throws std::runtime_error("cannot open the X display") when $DISPLAY cannot be opened.
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  Display* display() const { return display_; }

private:
  Display* display_ = nullptr;
};

// Catches the X errors of the requests made while it lives (Xlib's default
// handler would end the program on them).
class XErrorTrap {
public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  // Waits for the server's answers; true when none of them was an error.
  bool ok();

private:
  Display* display_;
};
