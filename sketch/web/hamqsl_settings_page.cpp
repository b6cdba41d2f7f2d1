/*
 * Serves the settings page of the HamQSL watch source and stores its posted values. A save first
 * fills an empty URL with the default, then checks its length against the configured cap and stops
 * before any field changes if it is too long. It then clears the shown solar data when the switch
 * or URL changed, writes the three fields, moves the display off the source if it was switched
 * off, and answers through saveAndApplyConfig.
 */
#include "hamqsl_settings_page.h"

#include <Arduino.h>

#include "source_page_kit.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/watch_state.h"

namespace {

// The three texts of a save answer: title, lead and detail, shared with answerSave and
// refuseOverLongText.
const SaveAnswer kSaved = {"HAMQSL settings saved", "HAMQSL WATCH source settings were saved.",
                           "Tap WATCH on the display and choose HAMQSL to view propagation "
                           "conditions."};
const SaveAnswer kNotSaved = {"HAMQSL save failed", "The HAMQSL settings could not be saved.",
                              "Check storage and try again."};

}  // namespace

void handleHamqslPage() {
  String page = sourcePageStart("&#9728; HAMQSL", "hamqsl",
                                "Configure HAMQSL/Varnok solar-terrestrial propagation data as an "
                                "optional WATCH screen.",
                                "hamqsl-form", "/app/hamqsl");
  page += sourceSectionStart("hamqsl-source", "&#9728; HAMQSL watch source",
                             "Enable a WATCH page showing solar flux, A/K index, X-ray level, MUF "
                             "and HF/VHF band conditions.");
  page += checkboxRow("Enable HAMQSL", "hamqsl_enabled", cfg.hamqslEnabled,
                      "Adds HAMQSL as a selectable WATCH source.");
  // The placeholder shows the default URL that an empty field is saved as.
  page += formRow("HAMQSL XML URL", "hamqsl_url", cfg.hamqslUrl, "text", HAMQSL_SOLAR_XML_URL_DEFAULT);
  page += formRow("Refresh interval minutes", "hamqsl_refresh_minutes",
                  String(cfg.hamqslRefreshMinutes), "number", "60");
  page += sourceSectionEnd("Default source: <span class='mono'>" +
                           htmlEscape(HAMQSL_SOLAR_XML_URL_DEFAULT) +
                           "</span>. Keep refresh at 60 minutes or more to respect the feed update "
                           "period. The display screen shows a visible HAMQSL/Varnok credit.");
  page += sourcePageEnd("hamqsl-form");
  sendSourcePage(page);
}

void handleSaveHamqsl() {
  String url = postedTrimmed("hamqsl_url");
  // The default is filled in before the length check, so the checked value is the one that gets
  // stored.
  if (url.isEmpty()) url = HAMQSL_SOLAR_XML_URL_DEFAULT;

  OverLongTextCheck over;
  over.check("HAMQSL XML URL", "hamqsl_url", url);
  // Returns before any configuration field changes, so a refused save stores nothing.
  if (refuseOverLongText(over, kNotSaved)) return;

  const bool enabled = postedFlag("hamqsl_enabled");
  // The data shown stays, with its schedule, unless it came from another feed.
  if (enabled != cfg.hamqslEnabled || url != cfg.hamqslUrl) clearHamqslData();
  cfg.hamqslEnabled = enabled;
  cfg.hamqslUrl = url;
  // Out-of-range minutes are clamped between HAMQSL_REFRESH_MINUTES_MIN and
  // HAMQSL_REFRESH_MINUTES_MAX rather than refused.
  cfg.hamqslRefreshMinutes =
      postedU16Clamped("hamqsl_refresh_minutes", HAMQSL_REFRESH_MINUTES_MIN, HAMQSL_REFRESH_MINUTES_MAX);

  // Runs after cfg.hamqslEnabled is updated, so the new switch state decides whether the display
  // leaves this source.
  leaveSourceIfSwitchedOff(WATCH_HAMQSL);

  answerSave(saveAndApplyConfig(), kSaved, kNotSaved);
}
