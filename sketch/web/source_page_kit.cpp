/*
 * Implements the building blocks shared by the optional sources' settings pages: HTML pieces that
 * open and close the form and its sections, readers that turn posted fields into typed and bounded
 * values, and the save-side steps of checking text lengths, leaving a disabled source, writing and
 * reloading the file, and answering. A page handler concatenates the pieces in order and sends
 * them with sendSourcePage; a save handler reads, checks, assigns cfg, then calls
 * saveAndApplyConfig and answerSave.
 */
#include "source_page_kit.h"

#include <Arduino.h>

#include "page_frame.h"
#include "sources/config_reload.h"
#include "state/canonical_values.h"
#include "state/config_file.h"
#include "state/globals.h"
#include "state/text_helpers.h"

namespace {

constexpr uint16_t SSH_PORT_DEFAULT = 22;

uint16_t clamp16(uint16_t value, uint16_t lo, uint16_t hi) {
  return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace

String sourcePageStart(const String& title, const char* activeNav, const String& subtitle,
                       const char* formId, const char* route) {
  String page = pageTop(title, activeNav, subtitle);
  // The 16000 extra bytes are reserved once so that the many appends of a source page rarely
  // reallocate.
  page.reserve(page.length() + 16000);
  page += String("<form id='") + formId + "' method='POST' action='" + route + "'>";
  return page;
}

String sourceSectionStart(const char* id, const String& heading, const String& lead,
                          bool actionCards) {
  return webSectionStart(id, heading, lead) +
         (actionCards ? "<div class='quick-grid'>" : "<div class='form-grid'>");
}

String sourceSectionEnd(const String& note) {
  // The leading </div> closes the grid opened by sourceSectionStart, so the two must be paired.
  return "</div><div class='mini-note'>" + note + "</div>" + webSectionEnd();
}

String sourcePageEnd(const char* formId) {
  return String(
             "<div class='footer-actions' style='margin-top:18px'>"
             "<button class='btn btn-secondary' type='submit' form='") +
         formId + "'>&#128190; Save configuration</button></div></form>" + pageBottom();
}

void sendSourcePage(const String& page) {
  sendNoCacheHeaders();
  server.send(200, "text/html", page);
}

bool postedFlag(const char* name) { return server.hasArg(name); }
String postedText(const char* name) { return server.arg(name); }
String postedTrimmed(const char* name) { return trimSafe(server.arg(name)); }
long postedNumber(const char* name) { return server.arg(name).toInt(); }

uint16_t postedU16Clamped(const char* name, uint16_t lo, uint16_t hi) {
  return clamp16(static_cast<uint16_t>(postedNumber(name)), lo, hi);
}

uint16_t postedU16Defaulted(const char* name, uint16_t fallback, uint16_t lo, uint16_t hi) {
  long value = postedNumber(name);
  // An absent field reads as 0 and so takes the fallback: "" with fallback 1000 gives 1000 before
  // clamping.
  if (value <= 0) value = fallback;
  return clamp16(static_cast<uint16_t>(value), lo, hi);
}

uint16_t postedSshPort(const char* name) {
  const long port = postedNumber(name);
  // Unlike the 16-bit readers this saturates instead of wrapping: 70000 becomes 65535, while 0 or
  // an absent field gives 22.
  return port > 0 ? static_cast<uint16_t>(constrain(port, 1L, 65535L)) : SSH_PORT_DEFAULT;
}

void keepSecretUnlessPosted(String& secret, const String& posted) {
  if (!posted.isEmpty()) secret = posted;
}

void checkActionRowTexts(OverLongTextCheck& over, const char* prefix, int count,
                         const char* labelKey, const char* commandKey, const char* commandLabel) {
  for (int n = 1; n <= count; ++n) {
    // Builds the same keys as readActionRowsFromForm, such as svxlink_action_2_label, and trims
    // the same way, so the checked text is what would be stored.
    const String base = String(prefix) + String(n) + "_";
    const String slot = "Slot " + String(n) + " ";
    over.check(slot + "Button label", labelKey, trimSafe(server.arg(base + "label")));
    over.check(slot + commandLabel, commandKey, trimSafe(server.arg(base + "command")));
  }
}

bool refuseOverLongText(const OverLongTextCheck& over, const SaveAnswer& failure) {
  if (!over.found()) return false;
  sendWebMessagePage(failure.title, over.message(),
                     "Nothing was stored. Shorten that value and save again.", true);
  return true;
}

void leaveSourceIfSwitchedOff(WatchSource source) {
  // Only the source currently shown and now disabled is left; any other combination changes
  // nothing.
  if (currentWatchSource != source || watchSourceEnabled(source)) return;
  setCurrentWatchSource(WATCH_MMDVM);
  currentPage = PAGE_LIVE;
}

bool saveAndApplyConfig() {
  if (!saveConfigToFile()) return false;
  applyConfigAfterLoad();
  return true;
}

void answerSave(bool ok, const SaveAnswer& success, const SaveAnswer& failure) {
  const SaveAnswer& answer = ok ? success : failure;
  sendWebMessagePage(answer.title, answer.lead, answer.detail, !ok);
}
