#pragma once
// The screen-mirror page. This program has no receiver, so it shows no
// picture: only a panel saying why, on the black mirror area.

// The mirror area: the body band between the header and the footer.
int screenMirrorAreaX();
int screenMirrorAreaY();
int screenMirrorAreaW();
int screenMirrorAreaH();

// A tap on the mirror page; always false: the tap goes on to the page's own targets.
bool screenMirrorHandleTouch(int x, int y);
// Draws the whole mirror page: header tabs, the mirror area with its panel, and the footer.
void drawScreenMirrorPage();
// The panel of the enabled page: the receiver is not part of this build.
void screenMirrorDrawStatusOverlay();
