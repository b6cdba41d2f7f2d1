#pragma once
// The display's own pages, the same whatever the watch source: status with
// the brightness slider, access point, session statistics, about, and the
// boot-ready page shown while the display waits for its setup.

// Each draws the tab bar, its body and the footer, without flushing.
void drawSetupPage();
void drawBrightnessSlider();
void drawApModePage();
void drawInfoPage();
void drawAboutPage();
// The whole screen, flushed.
void drawDesktopBootReadyPage();
