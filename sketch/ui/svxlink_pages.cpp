// The SvxLink node's live and heard pages.
#include "svxlink_pages.h"

#include "sources/dmr_user_lookup.h"
#include "sources/remote_actions.h"
#include "sources/svxlink_source.h"
#include "sources/target_labels.h"
#include "state/backend_urls.h"
#include "state/globals.h"
#include "state/heard_browse.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/flags.h"
#include "ui/heard_layout.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

namespace {

// The clock part of "YYYY-MM-DD hh:mm:ss"; shorter texts as they are.
String heardTimeText(const HeardRecord& r) {
  return r.timeUtc.length() > 11 ? r.timeUtc.substring(11) : r.timeUtc;
}

bool reflectorDown(const String& status) { return status.equalsIgnoreCase("Not connected"); }

bool hasUsableCallsign(const HeardRecord& r) {
  return r.valid && normalizeHamCallsign(r.callsign).length() > 0;
}

void drawTalkGroupPanel() {
  fillSoftPanel(20, 348, 760, 88, theme.panel, theme.border, 10);
  tft.setTextDatum(0);
  tft.setTextFont(svxlinkSmallTextFont());
  tft.setTextColor(theme.subtext, theme.panel);
  tft.drawString("TG default", 45, 362);
  tft.drawString("TG monitor", 280, 362);
  tft.drawString("TG active", 575, 362);

  // The columns the marquee tick redraws in place: a value drawn any wider
  // here would run into the next column until the first tick.
  struct Column {
    const String& text;
    int x, width;
    uint16_t color;
  } columns[] = {{svxlinkDefaultTg, 45, 210, theme.text},
                 {svxlinkMonitorTgs, 280, 270, theme.warn},
                 {svxlinkActiveTg, 575, 180, theme.accent}};
  tft.setTextFont(2);
  for (const Column& c : columns) {
    tft.setTextColor(c.color, theme.panel);
    drawScrollingTextInCurrentFont(c.text.length() > 0 ? c.text : String("-"), c.x, 398, c.width);
  }
}

}  // namespace

void drawSvxlinkLivePage() {
  drawTopTabs();
  const bool transmitting = svxlinkRadioStatus.equalsIgnoreCase("TX") || svxlinkRadioStatus.indexOf("TX") >= 0;
  const bool receiving = svxlinkRadioStatus.equalsIgnoreCase("RX") || svxlinkRadioStatus.indexOf("RX") >= 0;
  const uint16_t stateColor = transmitting ? theme.tx : receiving ? theme.rx : theme.good;
  const bool aprsBadge = svxlinkAprsAlertVisible();

  fillSoftPanel(20, 76, 760, 68, theme.panel, theme.border, 12);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.subtext, theme.panel);
  // The line ends one glyph cell before the APRS badge or the ACTIONS box.
  const UiRect& badge = SVXLINK_APRS_BADGE;
  const UiRect& actions = SVXLINK_ACTIONS_BUTTON;
  tft.drawString(fitTextInCurrentFont("Host: " + displayBackendHost(), (aprsBadge ? badge.x : actions.x) - 12 - 45), 45,
                 98);

  if (aprsBadge) {
    fillSoftPanel(badge.x, badge.y, badge.w, badge.h, theme.panel2, theme.accent, 8);
    tft.setTextDatum(4);
    tft.setTextColor(theme.accent, theme.panel2);
    tft.drawString("APRS", badge.centerX(), badge.centerY());
  }

  const bool ready = hasConfiguredQuickActions(true, false);
  fillSoftPanel(actions.x, actions.y, actions.w, actions.h, theme.panel2, ready ? theme.good : theme.border, 8);
  tft.setTextDatum(4);
  tft.setTextColor(ready ? theme.good : theme.subtext, theme.panel2);
  tft.drawString("ACTIONS", actions.centerX(), actions.centerY());

  // A stopped node or a dashboard that fails leaves no radio status to trust:
  // say why instead, in place of it.
  const String problem = svxlinkNodeProblemText();
  // Both status boxes are 365 wide; their texts keep 20 pixels from each side.
  const int statusTextW = 365 - 40;
  fillSoftPanel(20, 156, 365, 68, theme.panel2, theme.border, 10);
  if (problem.length() > 0) {
    tft.setTextColor(theme.bad, theme.panel2);
    tft.drawString(fitTextInCurrentFont(problem, statusTextW), 203, 180);
  } else {
    // Nothing read yet (or a page that tells nothing of the radio): no state to call good.
    tft.setTextColor(svxlinkRadioStatus.length() > 0 ? stateColor : theme.subtext, theme.panel2);
    tft.drawString(svxlinkRadioStatus.length() > 0 ? fitTextInCurrentFont(svxlinkRadioStatus, statusTextW)
                                                   : String("LISTEN"),
                   203, 180);
  }
  tft.setTextFont(svxlinkSmallTextFont());
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString("Radio status", 203, 210);

  fillSoftPanel(415, 156, 365, 68, theme.panel2, theme.border, 10);
  tft.setTextFont(2);
  // Only a connection the dashboard reports is good; "No status" or none is not.
  const String reflector = svxlinkShownReflectorStatus();
  String lower = reflector;
  lower.toLowerCase();
  const bool connected = lower.startsWith("connected");
  tft.setTextColor(reflectorDown(reflector) ? theme.bad : connected ? theme.good : theme.subtext, theme.panel2);
  tft.drawString(reflector.length() > 0 ? fitTextInCurrentFont(reflector, statusTextW) : String("Unknown"), 598, 180);
  tft.setTextFont(svxlinkSmallTextFont());
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString("Reflector", 598, 210);

  drawSvxlinkLastHeardCard(20, 236, 760, 100);
  drawTalkGroupPanel();
  tft.setTextDatum(0);
  drawFooter();
}

const HeardRecord* svxlinkLastHeardCardRecord() {
  // The live record stays shown after its hold time, for as long as it is valid.
  if (hasUsableCallsign(liveRecord)) return &liveRecord;
  if (heardCount > 0 && hasUsableCallsign(heardList[0])) return &heardList[0];
  return nullptr;
}

String svxlinkLastHeardDetailLine() {
  const HeardRecord* rec = svxlinkLastHeardCardRecord();
  if (!rec) return "Waiting for SVXLink activity";
  const String timeText = heardTimeText(*rec);
  const String targetLine = resolveTargetDisplay(*rec);
  return timeText.length() > 0 ? targetLine + "  " + timeText : targetLine;
}

void drawSvxlinkLastHeardCard(int x, int y, int w, int h) {
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 10);

  const HeardRecord* rec = svxlinkLastHeardCardRecord();
  const String operatorLine = rec ? formatCallsignName(rec->callsign, radioIdDisplayNameForRecord(*rec, true), 0, 0)
                                 : String("No last heard yet");

  const int flagW = responsiveFlagIconSize();
  const int flagH = flagW;
  const int flagX = x + 30;
  const int flagY = constrain(y + (h - flagH) / 2, y + 10, y + h - flagH - 10);
  drawFlagForCallsign(flagX, flagY, flagW, flagH, rec ? rec->callsign : getDeviceCallsign(), theme.panel2);

  const int textX = flagX + flagW + 25;
  const int textW = max(100, w - (textX - x) - 30);
  int font = 4;
  const String fitted = fitLivePanelPrimaryText(operatorLine, textW, font);
  tft.setTextFont(static_cast<uint8_t>(font));
  tft.setTextDatum(3);
  tft.setTextColor(rec ? theme.warn : theme.text, theme.panel2);
  tft.drawString(fitted, textX, font > 3 ? y + 36 + 2 : y + 36);

  // Top-left at the band the marquee tick redraws: our font 2 is 14 pixels
  // high, so centring it on y + h - 20 would sit one pixel lower.
  const String detailLine = svxlinkLastHeardDetailLine();
  tft.setTextDatum(0);
  tft.setTextFont(svxlinkSmallTextFont());
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString(scrollingTextFrameInCurrentFont(detailLine, textW), textX, y + h - 28);
}

void drawSvxlinkHeardPage() {
  drawTopTabs();
  normalizeSvxlinkHeardBrowseState();

  fillSoftPanel(15, 72, 770, 368, theme.panel, theme.border, 12);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, theme.panel);
  tft.drawString("SVXLINK HEARD", 40, 92);
  tft.setTextFont(svxlinkSmallTextFont());
  tft.setTextColor(theme.subtext, theme.panel);
  const String problem = svxlinkNodeProblemText();
  const String reflector = svxlinkShownReflectorStatus();
  const String subtitle = reflector.length() > 0 ? "Reflector: " + reflector : String("Tap rows for details");
  tft.drawString(fitTextInCurrentFont(subtitle, 715), 40, 128);

  const int perPage = LAST_HEARD_ROWS_PER_PAGE;
  const int pageCount = heardCount > 0 ? (heardCount + perPage - 1) / perPage : 0;
  const int pageStart = lastHeardPageIndex * perPage;
  const int rows = max(0, min(perPage, heardCount - pageStart));

  const UiRect& prev = HEARD_PREV_BUTTON;
  const UiRect& reflectorBox = SVXLINK_HEARD_REFLECTOR_BOX;
  const UiRect& pageBox = HEARD_PAGE_BOX;
  const UiRect& next = HEARD_NEXT_BUTTON;
  for (const UiRect& box : {prev, reflectorBox, pageBox, next})
    fillSoftPanel(box.x, box.y, box.w, box.h, theme.panel2, theme.border, 6);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(lastHeardPageIndex > 0 ? theme.text : theme.subtext, theme.panel2);
  tft.drawString("<", prev.centerX(), prev.centerY());
  // 15 pixels kept on each side; the text stands one pixel right of the box's centre.
  const int reflectorTextW = reflectorBox.w - 30;
  const int reflectorTextX = reflectorBox.centerX() + 1;
  if (problem.length() > 0) {
    tft.setTextColor(theme.bad, theme.panel2);
    tft.drawString(fitTextInCurrentFont(problem, reflectorTextW), reflectorTextX, reflectorBox.centerY());
  } else {
    // The state's colour on the live page: red for "Not connected".
    tft.setTextColor(reflectorDown(reflector) ? theme.bad : theme.warn, theme.panel2);
    tft.drawString(reflector.length() > 0 ? fitTextInCurrentFont(reflector, reflectorTextW) : String("SVXLINK"),
                   reflectorTextX, reflectorBox.centerY());
  }
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString(heardCount > 0 ? String(lastHeardPageIndex + 1) + "/" + String(max(1, pageCount)) : String("--"),
                 pageBox.centerX(), pageBox.centerY());
  tft.setTextColor(pageCount > lastHeardPageIndex + 1 ? theme.text : theme.subtext, theme.panel2);
  tft.drawString(">", next.centerX(), next.centerY());

  tft.setTextDatum(0);
  tft.setTextFont(2);
  for (int i = 0; i < rows; ++i) {
    const HeardRecord& r = heardList[pageStart + i];
    const UiRect row = heardRowBox(i);
    const int y = row.y;
    const uint16_t bg = (i % 2 == 0) ? theme.panel2 : mix565(theme.panel2, theme.bg, 0.18f);
    fillSoftPanel(row.x, y, row.w, row.h, bg, theme.border, 6);
    tft.setTextColor(theme.accent, bg);
    // Texts end one glyph cell before the next column, the time 15 pixels inside the row.
    tft.drawString(fitTextInCurrentFont(normalizeHamCallsign(r.callsign), 245 - 12 - 50), 50, y + 10);
    tft.setTextColor(theme.warn, bg);
    drawScrollingTextInCurrentFont(resolveTargetDisplay(r), 245, y + 10, 330);
    tft.setTextColor(theme.subtext, bg);
    tft.drawString(fitTextInCurrentFont(heardTimeText(r), row.right() - 15 - 595), 595, y + 10);
  }

  if (heardCount == 0) {
    tft.setTextColor(theme.subtext, theme.panel);
    tft.drawString(fitTextInCurrentFont("No SVXLink traffic yet", 715), 45, 236);
  }
  drawFooter();
}
