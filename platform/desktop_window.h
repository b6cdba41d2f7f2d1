#pragma once
// The window seam: the program links the SDL window, tests and benchmarks a
// headless stand-in. Drawing itself always lands in the frame in memory.

#include <cstdint>

// Reads waiting window events once (mouse, close); nothing before the window exists.
void desktopPollEventsOnly();
// The host cycle reads window events once at the start of each turn and says
// when the turn is over; a flush() or a touch read inside a turn leaves new
// events to the next turn's read. Programs without the cycle (the touch probe,
// benchmarks) get events from every flush() and touch read. windowQuiet: the
// wait before the turn found the window's connection silent, so only events
// already queued are read and the connection is not asked again.
void desktopBeginTurnEvents(bool windowQuiet = false);
void desktopEndTurnEvents();
// desktopPollEventsOnly(), unless the host cycle read this turn's events.
void desktopPollEventsOutsideTurn();

// The connection window events arrive on, for poll(); -1 in the stand-in,
// before the window exists, or when the video driver offers none.
int desktopWindowEventFd();
// Events already read off that connection but not pumped: poll() cannot see them.
bool desktopWindowEventsQueued();

// QUORREL_DESKTOP_SDL_EVENTS=1 selects the raw event loop (any button, Esc or q quits).
bool desktopSdlEventPollingEnabled();

// The default pump; false once a close was seen.
bool desktopPumpWindowMessages();

// Opens the window and the road its pictures take: by default SDL's window
// surface, with QUORREL_DESKTOP_ACCEL (not "0") a renderer and a streaming
// texture; each road falls back on the other. The trace names SDL's video
// driver and what SDL made. A failure writes one fatal trace line, ends the
// run (exit code 1) and returns false; so does a video driver that shows
// nothing (offscreen, dummy) unless SDL_VIDEODRIVER asks for it.
bool desktopWindowOpen();
bool desktopWindowExists();
// A start-up failure was seen: main returns 1.
bool desktopWindowFailed();

// A rectangle of the frame, in frame pixels: what drawing changed since the
// last present.
struct DesktopFrameRect {
  int x, y, w, h;
};

// Sends the part `changed` of the frame (800 x 480, turned by 180 degrees
// when asked) to the window. Through the window's surface only that part is
// sent, unless SDL made the surface anew: then the whole picture goes. Through
// a renderer, whose back buffer is undefined after a present, the whole frame
// is copied and presented; once a renderer failed, the next present destroys
// it and goes through the window's surface. A null frame shows the last
// picture again, whole.
// False when nothing could be shown (said once in the trace until a present
// works again): the window then asks for a repaint, and the caller sends the
// whole frame with its next drawing.
bool desktopWindowPresent(const uint32_t* frame, bool rotate180, const DesktopFrameRect& changed);
// True once after the window lost its content (exposed, restored, shown,
// resized). The cycle presents the last upload again when it reads the turn's
// events (desktopBeginTurnEvents), so an idle page is repaired at once.
bool desktopWindowTakeRepaintRequest();

// Where a part of the frame lands in the window: turned, in the opposite corner.
DesktopFrameRect desktopWindowRectOf(const DesktopFrameRect& part, bool rotate180);
// The upload copy both windows share: the part `part` of the frame into dst,
// which points at where that part lands in the window (desktopWindowRectOf);
// dst rows are dstPitchBytes apart.
void desktopCopyFrameRect(const uint32_t* frame, bool rotate180, const DesktopFrameRect& part,
                          uint32_t* dst, int dstPitchBytes);

// Destroys texture, renderer and window when they exist and quits SDL; safe
// when nothing was created.
void desktopWindowShutdown();
