#pragma once
// The popups drawn over a page.

#include "state/heard_model.h"

void drawDetailPopup(const HeardRecord& r);
void drawModeConfirmPopup();
void drawQuickActionsPopup();
void drawWatchSourcePopup();

// The watch-source chooser: the options whose feature is on, in their fixed
// order, and where the panel and each option's button stand. The drawing and
// the taps read the same layout.
constexpr int WATCH_SOURCE_OPTION_MAX = 8;
struct WatchSourcePopupLayout {
  int count = 0;
  WatchSource sources[WATCH_SOURCE_OPTION_MAX] = {};
  const char* labels[WATCH_SOURCE_OPTION_MAX] = {};
  int popupX = 0, popupY = 0, popupW = 0, popupH = 0;
  int cols = 1, btnW = 0, btnH = 60, gapX = 0, startX = 0, row1Y = 0;
  int buttonX(int k) const { return startX + (k % cols) * (btnW + gapX); }
  int buttonY(int k) const { return row1Y + (k / cols) * 80; }
};
WatchSourcePopupLayout watchSourcePopupLayout();

// The quick-actions popup and the button of slot s (two columns).
constexpr int QUICK_ACTION_POPUP_X = 87;
constexpr int QUICK_ACTION_POPUP_Y = 112;
constexpr int QUICK_ACTION_POPUP_W = 625;
constexpr int QUICK_ACTION_POPUP_H = 256;
void quickActionSlotRect(int slot, int& x, int& y, int& w, int& h);
