/*
 * Connects to an X display, finds the program's mapped top-level window, then reads rectangles of
 * its pixels back and sends it synthetic left-button taps. find must succeed first: until then
 * window_ is 0, so grab returns "" and tap does nothing. tapUntilChanged grabs the rectangle,
 * taps, and hands the earlier grab to waitChanged, which grabs again every millisecond until the
 * bytes differ. The constructor installs an X error handler for the whole process that ignores
 * every error, so a failed request shows up as an empty or null result.
 */
#include "window_probe.h"

#include <chrono>
#include <cstring>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

// A window that went away between the search and the read must not end the benchmark.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Returns -1 when the _NET_WM_PID atom was never interned on the server, or when the property is
// missing or is not a single 32-bit CARDINAL. Xlib returns format-32 data as longs, so the value
// is read at unsigned long width.
long windowPid(Display* d, Window w) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  if (pidAtom == None) return -1;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

bool titled(Display* d, Window w, const char* title) {
  char* name = nullptr;
  const bool same = XFetchName(d, w, &name) && name && std::strcmp(name, title) == 0;
  if (name) XFree(name);
  return same;
}

bool viewable(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

}  // namespace

// Tries for up to 50 × 100 ms, about five seconds, before giving up with display_ left null.
WindowProbe::WindowProbe(const std::string& display) {
  // A server that has just told its display number may not take connections yet.
  for (int attempt = 0; attempt < 50 && !display_; ++attempt) {
    display_ = XOpenDisplay(display.c_str());
    if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (display_) XSetErrorHandler(ignoreXError);
}

WindowProbe::~WindowProbe() {
  if (display_) XCloseDisplay(display_);
}

// window_ is cleared first so that a failed search leaves no window from an earlier one. The
// root's direct children are scanned every 20 ms until the deadline.
bool WindowProbe::find(const char* title, int pid, int timeoutMs) {
  if (!display_) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  window_ = 0;
  while (Clock::now() < deadline) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !window_; ++i) {
        // Without a window manager the program's window is a child of the root.
        // A window without _NET_WM_PID still counts: only the program opens one with this title.
        const long owner = titled(display_, children[i], title) ? windowPid(display_, children[i]) : 0;
        // Accepts a titled window whose pid matches, or whose pid property is absent, but only
        // while it is viewable.
        if ((owner == pid || owner == -1) && viewable(display_, children[i])) {
          window_ = children[i];
        }
      }
      if (children) XFree(children);
    }
    if (window_) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The string holds bytes_per_line × height bytes, row padding included, and callers compare it
// byte for byte. If the rectangle is not inside the window, XGetImage fails, the error is ignored
// and the result is "".
std::string WindowProbe::grab(const WindowRect& r) {
  if (!display_ || !window_) return "";
  XImage* image = XGetImage(display_, window_, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h),
                            AllPlanes, ZPixmap);
  if (!image) return "";
  std::string pixels(image->data, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height));
  XDestroyImage(image);
  return pixels;
}

void WindowProbe::tap(int x, int y) {
  if (!display_ || !window_) return;
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  // XTest motion on screen -1 takes coordinates relative to the root, so the window point is
  // translated first.
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  // Flushes the queued requests without waiting for the server to process them.
  XFlush(display_);
}

double WindowProbe::tapUntilChanged(int x, int y, const WindowRect& r, int timeoutMs) {
  const std::string before = grab(r);
  // With no readable before-image nothing is tapped, and the timeout is reported as if the tap got
  // no answer.
  if (before.empty()) return timeoutMs;
  // The clock starts after the first grab, so only the tap and the wait are timed. For example,
  // with a 500 ms timeout and a change seen 37.2 ms after the tap, the result is 37.2.
  const auto start = Clock::now();
  tap(x, y);
  const double ms = waitChanged(r, before, timeoutMs)
                        ? std::chrono::duration<double, std::milli>(Clock::now() - start).count()
                        : timeoutMs;
  return ms < timeoutMs ? ms : timeoutMs;
}

bool WindowProbe::waitChanged(const WindowRect& r, const std::string& before, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    const std::string now = grab(r);
    // An empty grab never counts as a change, so a failed read just leads to another try.
    if (!now.empty() && now != before) return true;
    // A short breath: on two cores a read without pause would slow the program it times.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}
