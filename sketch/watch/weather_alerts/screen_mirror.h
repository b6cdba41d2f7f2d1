#pragma once
// The screen-mirror receiver. This program has none, so these do nothing.

void screenMirrorBeginIfNeeded();
void screenMirrorStop();
void screenMirrorService();
// Draws the whole mirror page: header tabs, the mirror area and the footer.
void drawScreenMirrorPage();
