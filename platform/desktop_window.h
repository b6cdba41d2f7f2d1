#pragma once
// The window seam: the program links the SDL window, tests and benchmarks a
// headless stand-in. Drawing itself always lands in the frame in memory.

// Reads waiting window events once (mouse, close); nothing before the window exists.
void desktopPollEventsOnly();

// QUORREL_DESKTOP_SDL_EVENTS=1 selects the raw event loop (any button, Esc or q quits).
bool desktopSdlEventPollingEnabled();

// The default pump; false once a close was seen.
bool desktopPumpWindowMessages();

// Destroys renderer and window when they exist; safe when nothing was created.
void desktopWindowShutdown();
