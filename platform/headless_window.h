#pragma once
// What the headless stand-in shows tests of the window it pretends to be.

#include <cstdint>

#include "desktop_window.h"

// Presents since the start (or the last reset), and the picture last uploaded
// (800 x 480, turned as the window would show it; null before the first).
int headlessWindowPresentCount();
const uint32_t* headlessWindowPicture();
// The pixels sent to the window since the start (or the last reset), and the
// part of the window the last present sent (window coordinates).
long long headlessWindowSentArea();
DesktopFrameRect headlessWindowLastSent();
// Event pumps while the window was open, since the start (or the last reset).
int headlessWindowPumpCount();
// Pretends the user closes the window, seen by that pump (counted as above); 0: never.
void headlessWindowCloseAtPump(int pumps);
// Pretends the window lost its content, as an expose event would say.
void headlessWindowRequestRepaint();
// The next present fails, and the window asks for a repaint as the real one does.
void headlessWindowFailNextPresent();
void headlessWindowReset();
