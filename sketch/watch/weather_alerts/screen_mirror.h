#pragma once
// The screen-mirror receiver. This program has none, so these do nothing.

void screenMirrorBeginIfNeeded();
void screenMirrorStop();
void screenMirrorService();
// A tap on the mirror page; false (and nothing done) without a receiver.
bool screenMirrorHandleTouch(int x, int y);
// Draws the whole mirror page: header tabs, the mirror area and the footer.
void drawScreenMirrorPage();
