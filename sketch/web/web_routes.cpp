/*
 * Registers every route of the web UI on the shared server and then starts it. Most settings pages
 * pair a GET that renders a form with a POST to the same path that saves it; the target lists, the
 * file-manager API, configuration transfer and firmware update use their own paths. Routes given
 * two handlers take an upload: the second handler receives the body as it arrives and the first
 * answers once the body is complete.
 */
#include "web_routes.h"

#include <Arduino.h>

#include "adsb_settings_page.h"
#include "alerts_settings_page.h"
#include "aprs_settings_page.h"
#include "config_page.h"
#include "config_save.h"
#include "config_transfer.h"
#include "dvswitch_settings_page.h"
#include "file_manager_api.h"
#include "file_manager_page.h"
#include "firmware_page.h"
#include "hamqsl_settings_page.h"
#include "quick_action_rows.h"
#include "screen_mirror_settings_page.h"
#include "svxlink_settings_page.h"
#include "target_lists_page.h"

void setupWebServer() {
  // One table, in the order the routes are matched.
  server.on("/", HTTP_GET, handleRoot);
  server.on("/save", HTTP_POST, handleSave);
  server.on("/app/dvswitch", HTTP_GET, handleDvswitchPage);
  server.on("/app/dvswitch", HTTP_POST, handleSaveDvswitch);
  server.on("/app/svxlink", HTTP_GET, handleSvxlinkPage);
  server.on("/app/svxlink", HTTP_POST, handleSaveSvxlink);
  server.on("/app/aprs", HTTP_GET, handleAprsPage);
  server.on("/app/aprs", HTTP_POST, handleSaveAprs);
  server.on("/app/hamqsl", HTTP_GET, handleHamqslPage);
  server.on("/app/hamqsl", HTTP_POST, handleSaveHamqsl);
  server.on("/app/screen-mirror", HTTP_GET, handleScreenMirrorPage);
  server.on("/app/screen-mirror", HTTP_POST, handleSaveScreenMirror);
  server.on("/app/adsb", HTTP_GET, handleAdsbPage);
  server.on("/app/adsb", HTTP_POST, handleSaveAdsb);
  server.on("/app/alerts", HTTP_GET, handleAlertsPage);
  server.on("/app/alerts", HTTP_POST, handleSaveAlerts);
  server.on("/app/target-lists", HTTP_GET, handleTargetListsPage);
  // Target lists use two sub-paths for their POSTs, because saving the sources and starting a
  // download are separate actions on the same page.
  server.on("/app/target-lists/save", HTTP_POST, handleSaveTargetLists);
  // The answer to this POST is held back until the download ends; serviceTargetListUpdates, run in
  // the main cycle, sends it.
  server.on("/app/target-lists/update", HTTP_POST, handleUpdateTargetLists);
  server.on("/app/files", HTTP_GET, handleFileManagerPage);
  server.on("/api/files/list", HTTP_GET, handleFileManagerList);
  server.on("/api/files/download", HTTP_GET, handleFileManagerDownload);
  server.on("/api/files/read", HTTP_GET, handleFileManagerRead);
  server.on("/api/files/save", HTTP_POST, handleFileManagerSave);
  server.on("/api/files/delete", HTTP_POST, handleFileManagerDelete);
  server.on("/api/files/mkdir", HTTP_POST, handleFileManagerMkdir);
  server.on("/api/files/rename", HTTP_POST, handleFileManagerRename);
  // handleFileManagerUploadData receives each chunk of the upload body, and
  // handleFileManagerUploadDone replies after the last one.
  server.on("/api/files/upload", HTTP_POST, handleFileManagerUploadDone, handleFileManagerUploadData);
  // It runs a command, so another site's page may not trigger it.
  server.onAction("/quick-action", HTTP_GET, handleRunQuickAction);
  server.on("/export", HTTP_GET, handleExportConfig);
  // The same two-handler pattern: handleImportConfigUpload takes the file's chunks and
  // handleImportConfig answers at the end.
  server.on("/import", HTTP_POST, handleImportConfig, handleImportConfigUpload);
  server.on("/app/ota", HTTP_GET, handleOtaPage);
  // As with import, handleOtaUpload takes the firmware chunks and handleOtaUpdate replies once the
  // body is complete.
  server.on("/app/ota", HTTP_POST, handleOtaUpdate, handleOtaUpload);
  server.begin();
}
