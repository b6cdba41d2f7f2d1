#pragma once
// The screen-mirror page. This program has no receiver, so it shows no picture.

// A tap on the mirror page; false (and nothing done) without a receiver.
bool screenMirrorHandleTouch(int x, int y);
// Draws the whole mirror page: header tabs, the mirror area and the footer.
void drawScreenMirrorPage();
