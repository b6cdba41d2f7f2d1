#pragma once
// What the window pumps tell the touch layer. Platform-private: the sketch
// reads touches through `ts` alone.

extern bool gMouseDown;
extern int gMouseX;
extern int gMouseY;

// Pointer events in window pixels. The default pump (raw false) takes the left
// button only, clamps positions to the surface and keeps a drag that left the
// window at its last inside point; the raw SDL loop takes any button, unclamped.
void desktopPointerMotion(int x, int y, bool raw);
void desktopPointerButton(bool down, bool leftButton, int x, int y, bool raw);

// Back to the start state: not pressed at (0, 0), nothing latched.
void desktopTouchReset();
