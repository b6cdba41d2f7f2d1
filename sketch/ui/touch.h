#pragma once
// Taps, holds and swipes on the panel.

// One turn's touch handling: popups first, then the header, then the page.
void handleTouch();
