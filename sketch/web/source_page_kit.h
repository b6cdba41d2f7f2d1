#pragma once
// What the settings pages of the optional sources share: one form of titled
// sections with a save button below, and a save that reads the posted fields,
// writes the file, reloads it and answers with a result page.

#include <Arduino.h>

#include "form_kit.h"
#include "state/app_config.h"
#include "state/heard_model.h"

// The page head and the opening of the form posting to `route`.
String sourcePageStart(const String& title, const char* activeNav, const String& subtitle,
                       const char* formId, const char* route);
// Opens a section: head, body and the grid its rows sit in ("quick-grid" for
// the action cards, else "form-grid"). Heading and lead are HTML as given.
String sourceSectionStart(const char* id, const String& heading, const String& lead,
                          bool actionCards = false);
// Closes the grid with the section's note (HTML as given), then the section.
String sourceSectionEnd(const String& note);
// The save button, the end of the form and the page.
String sourcePageEnd(const char* formId);
// The page goes out whole, never cached by the browser.
void sendSourcePage(const String& page);

// Posted values as the saves read them: a check box counts by its presence,
// an absent field reads as "" and as the number 0.
bool postedFlag(const char* name);
String postedText(const char* name);
String postedTrimmed(const char* name);
long postedNumber(const char* name);
// A number held in 16 bits: only the low 16 bits of the posted value count,
// so -1 reads as 65535; then kept within lo..hi.
uint16_t postedU16Clamped(const char* name, uint16_t lo, uint16_t hi);
// As above, but 0 or less (no number included) first becomes `fallback`.
uint16_t postedU16Defaulted(const char* name, uint16_t fallback, uint16_t lo, uint16_t hi);
// An SSH port: a positive number within 1..65535, else 22.
uint16_t postedSshPort(const char* name);
// A password field: the stored secret stays when the field is posted empty.
void keepSecretUnlessPosted(String& secret, const String& posted);

// The over-long check of a set of action cards: each label and command as
// the card reader stores it (trimmed), under "Slot n <row label>".
void checkActionRowTexts(OverLongTextCheck& over, const char* prefix, int count,
                         const char* labelKey, const char* commandKey, const char* commandLabel);

struct SaveAnswer {
  const char* title;
  const char* lead;
  const char* detail;
};

// Refuses a save with a text past its cap: 400 under the page's failure
// title, nothing stored. True when it answered.
bool refuseOverLongText(const OverLongTextCheck& over, const SaveAnswer& failure);
// A save that switched the source shown off leaves it for the hotspot's live page.
void leaveSourceIfSwitchedOff(WatchSource source);
// Writes the file and, when that worked, reloads and re-applies it.
bool saveAndApplyConfig();
void answerSave(bool ok, const SaveAnswer& success, const SaveAnswer& failure);
