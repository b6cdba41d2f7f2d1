#pragma once
// The window seam: the program links the SDL window, tests and benchmarks a
// headless stand-in. Drawing itself always lands in the frame in memory.

#include <cstdint>

// Reads waiting window events once (mouse, close); nothing before the window exists.
void desktopPollEventsOnly();

// QUORREL_DESKTOP_SDL_EVENTS=1 selects the raw event loop (any button, Esc or q quits).
bool desktopSdlEventPollingEnabled();

// The default pump; false once a close was seen.
bool desktopPumpWindowMessages();

// Opens window, renderer and streaming texture. A failure writes one fatal
// trace line, ends the run (exit code 1) and returns false.
bool desktopWindowOpen();
bool desktopWindowExists();
// A start-up failure was seen: main returns 1.
bool desktopWindowFailed();

// Uploads the frame (800 x 480, turned by 180 degrees when asked), copies it
// 1:1 and presents. A null frame presents the last upload again.
void desktopWindowPresent(const uint32_t* frame, bool rotate180);
// True once after the window lost its content (exposed, restored).
bool desktopWindowTakeRepaintRequest();

// The upload copy both windows share: dst rows are dstPitchBytes apart.
void desktopCopyFrameForPresent(const uint32_t* frame, bool rotate180, uint32_t* dst,
                                int dstPitchBytes);

// Destroys texture, renderer and window when they exist and quits SDL; safe
// when nothing was created.
void desktopWindowShutdown();
