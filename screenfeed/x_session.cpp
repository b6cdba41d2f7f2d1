/*
 * Opens the X display once and sends X errors into a shared counter that XErrorTrap resets and
 * reads; a lost server ends the process.
 */
#include "x_session.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

int g_errors = 0;

int countError(Display*, XErrorEvent*) {
  g_errors++;
  return 0;
}

int lostServer(Display*) {
  static const char text[] = "lost the connection to the X display\n";
  ssize_t ignored = write(2, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

XSession::XSession() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
  XSetErrorHandler(countError);
  XSetIOErrorHandler(lostServer);
}

XSession::~XSession() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
  // Syncing first lets the errors of earlier requests arrive before the count is reset, so only
  // this trap's requests are counted.
  XSync(display_, False);
  g_errors = 0;
}

XErrorTrap::~XErrorTrap() { XSync(display_, False); }

bool XErrorTrap::ok() {
  XSync(display_, False);
  return g_errors == 0;
}
