/*
 * Serves the Screen Mirror settings form and saves it. The page shows the current cfg values as
 * rows of one form posting back to /app/screen-mirror. The save reads every field through the
 * shared posted-value helpers, clamping each number into its configured range, then writes the
 * file. Only after a successful write does it touch the running receiver and re-apply the
 * configuration; then it answers with a saved or not-saved page.
 */
#include "screen_mirror_settings_page.h"

#include <Arduino.h>

#include "page_frame.h"
#include "source_page_kit.h"
#include "sources/config_reload.h"
#include "sources/watch/screen_mirror.h"
#include "state/canonical_values.h"
#include "state/config_file.h"
#include "state/globals.h"

namespace {

// The web UI's usual port stays free for the web UI.
constexpr uint16_t kWebUiPort = 80;

// Result-page texts for answerSave, in the order title, lead, detail.
const SaveAnswer kSaved = {"Screen Mirror settings saved", "Screen Mirror WATCH source settings were saved.",
                           "Tap WATCH on the display and choose MIRROR. The WebSocket/JPEG receiver "
                           "is disabled in the desktop build, so point the PC sender at a board "
                           "display."};
const SaveAnswer kNotSaved = {"Screen Mirror save failed",
                              "The Screen Mirror settings could not be saved.",
                              "Check storage and try again."};

}  // namespace

// Numeric settings are shown as their stored values, so an unchanged form posts back a full set
// that the save clamps again.
void handleScreenMirrorPage() {
  String page = sourcePageStart("&#128250; Screen Mirror", "screen-mirror",
                                "Configure the ESP32 WebSocket receiver used by the PC "
                                "screen-mirroring sender.",
                                "screen-mirror-form", "/app/screen-mirror");
  page += sourceSectionStart("screen-mirror-source", "&#128250; Screen Mirror watch source",
                             "Adds a WATCH page that receives JPEG frames over WebSocket and draws "
                             "them between the display header and footer.");
  page += checkboxRow("Enable Screen Mirror", "screen_mirror_enabled", cfg.screenMirrorEnabled,
                      "Adds Screen Mirror as a selectable WATCH source. The WebSocket/JPEG receiver "
                      "is disabled in the desktop build: no server starts here, and the display's "
                      "Screen Mirror page stays empty.");
  page += formRow("WebSocket port", "screen_mirror_port", String(cfg.screenMirrorPort), "number", "81");
  page += formRow("Frame width", "screen_mirror_frame_width", String(cfg.screenMirrorFrameWidth),
                  "number", "320 / 480 / 800");
  page += formRow("Frame height", "screen_mirror_frame_height", String(cfg.screenMirrorFrameHeight),
                  "number", "240 / 320 / 480");
  page += formRow("Maximum JPEG KB", "screen_mirror_max_jpeg_kb", String(cfg.screenMirrorMaxJpegKb),
                  "number", "300");
  page += formRow("Refresh interval ms", "screen_mirror_refresh_ms", String(cfg.screenMirrorRefreshMs),
                  "number", "1000");
  page += sourceSectionEnd(
      "This build has no receiver URL: the WebSocket/JPEG receiver is disabled in the desktop "
      "build, so point the PC sender at a board display. Supported sender presets include <span "
      "class='mono'>320x240</span>, <span "
      "class='mono'>480x320</span> and <span class='mono'>800x480</span>. For the cleanest fit, "
      "configure the PC sender to the same size as this page. The refresh interval controls how "
      "often the CYD asks the PC sender for exactly one new frame. If the incoming JPEG is larger "
      "than the space between header and footer, the display clips it rather than drawing over the "
      "UI chrome.");
  page += sourcePageEnd("screen-mirror-form");
  sendSourcePage(page);
}

void handleSaveScreenMirror() {
  // The previous state is kept before the posted values overwrite cfg, because the restart
  // decision below compares against it.
  const bool wasEnabled = cfg.screenMirrorEnabled;
  const uint16_t oldPort = cfg.screenMirrorPort;

  cfg.screenMirrorEnabled = postedFlag("screen_mirror_enabled");
  // An absent port field reads as 0, which the clamp raises to SCREEN_MIRROR_PORT_MIN.
  cfg.screenMirrorPort =
      postedU16Clamped("screen_mirror_port", SCREEN_MIRROR_PORT_MIN, SCREEN_MIRROR_PORT_MAX);
  // Checked after clamping, so a port of 80 that survives the range check is swapped for the
  // default instead of clashing with the web UI.
  if (cfg.screenMirrorPort == kWebUiPort) cfg.screenMirrorPort = SCREEN_MIRROR_PORT_DEFAULT;
  cfg.screenMirrorFrameWidth = postedU16Clamped(
      "screen_mirror_frame_width", SCREEN_MIRROR_FRAME_WIDTH_MIN, SCREEN_MIRROR_FRAME_WIDTH_MAX);
  cfg.screenMirrorFrameHeight = postedU16Clamped(
      "screen_mirror_frame_height", SCREEN_MIRROR_FRAME_HEIGHT_MIN, SCREEN_MIRROR_FRAME_HEIGHT_MAX);
  cfg.screenMirrorMaxJpegKb = postedU16Clamped(
      "screen_mirror_max_jpeg_kb", SCREEN_MIRROR_MAX_JPEG_KB_MIN, SCREEN_MIRROR_MAX_JPEG_KB_MAX);
  cfg.screenMirrorRefreshMs = postedU16Clamped(
      "screen_mirror_refresh_ms", SCREEN_MIRROR_REFRESH_MS_MIN, SCREEN_MIRROR_REFRESH_MS_MAX);

  // Run before saving so the display's current source and page agree with the flag that gets
  // stored.
  leaveSourceIfSwitchedOff(WATCH_SCREEN_MIRROR);

  const bool ok = saveConfigToFile();
  if (ok) {
    // A receiver that keeps its port keeps running: its sender stays connected.
    if (!cfg.screenMirrorEnabled) {
      // Switched off: the receiver is stopped whether or not it was running.
      screenMirrorStop();
    } else if (!wasEnabled || cfg.screenMirrorPort != oldPort) {
      // Newly enabled or moved port: stop first so the receiver starts fresh on the new port.
      screenMirrorStop();
      screenMirrorBeginIfNeeded();
    }
    // Re-applies the whole configuration, not only the Screen Mirror fields; skipped when the
    // write failed.
    applyConfigAfterLoad();
  }
  // ok selects kSaved as a 200 page, or kNotSaved as a 400 error page.
  answerSave(ok, kSaved, kNotSaved);
}
