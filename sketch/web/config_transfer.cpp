/*
 * Serves the configuration as a download and takes one back as an upload. The export first
 * rewrites CONFIG_FILE from the settings in use, then streams that file. The import runs in two
 * steps that share the file-scope uploadFile: the upload handler writes each part into
 * IMPORT_CONFIG_TEMP_FILE, then the request handler applies that file and removes it whatever the
 * result. removeLeftoverConfigImport clears a temporary file that an interrupted import left
 * behind.
 */
#include "config_transfer.h"

#include <Arduino.h>

#include "page_frame.h"
#include "sources/config_reload.h"
#include "state/app_config.h"
#include "state/config_file.h"

void handleExportConfig() {
  // The file is written from what is in use, so the download matches the display.
  if (!saveConfigToFile()) {
    server.send(500, "text/plain", "Failed to prepare config export");
    return;
  }
  // Opened only after the save above succeeded, so the stream carries the file just written.
  fs::File file = storageOpen(CONFIG_FILE, "rb");
  if (!file) {
    server.send(404, "text/plain", "Config file not found");
    return;
  }
  server.sendHeader("Cache-Control", "no-store");
  server.sendHeader("Content-Disposition", "attachment; filename=\"quorrel-config.json\"");
  server.streamFile(file, "application/json");
  file.close();
}

namespace {

// The import's upload while its parts come in.
fs::File uploadFile;

}  // namespace

void handleImportConfigUpload() {
  HTTPUpload& upload = server.upload();
  switch (upload.status) {
    case UPLOAD_FILE_START:
      // A leftover from an earlier import is removed before this upload's file is opened.
      storageRemove(IMPORT_CONFIG_TEMP_FILE);
      // If the open fails, uploadFile stays false and the writes below are skipped, so
      // handleImportConfig finds no file and reports that nothing was uploaded.
      uploadFile = storageOpen(IMPORT_CONFIG_TEMP_FILE, "wb");
      break;
    case UPLOAD_FILE_WRITE:
      if (uploadFile && uploadFile.write(upload.buf, upload.currentSize) != upload.currentSize) {
        // A short write loses the upload; the handler then finds no file.
        uploadFile.close();
        storageRemove(IMPORT_CONFIG_TEMP_FILE);
      }
      break;
    case UPLOAD_FILE_END:
      if (uploadFile) uploadFile.close();
      break;
    // An aborted transfer's partial file is closed and deleted, so it is never applied.
    case UPLOAD_FILE_ABORTED:
      if (uploadFile) uploadFile.close();
      storageRemove(IMPORT_CONFIG_TEMP_FILE);
      break;
    default:
      break;
  }
}

void handleImportConfig() {
  if (!storageExists(IMPORT_CONFIG_TEMP_FILE)) {
    sendWebMessagePage("Config import failed", "No config file was uploaded.",
                       "Choose an exported JSON config and try again.", true);
    return;
  }
  String err;
  const bool ok = applyConfigFromFile(IMPORT_CONFIG_TEMP_FILE, &err);
  // Removed after applying, on success and on failure alike, so the next import works only from
  // its own upload.
  storageRemove(IMPORT_CONFIG_TEMP_FILE);
  if (ok) {
    sendWebMessagePage("Config imported",
                       "The uploaded configuration was applied and the device is refreshing its "
                       "network and runtime settings.",
                       "If Wi-Fi credentials changed, reconnect using the new device address or "
                       "use the setup AP again if the station connection cannot be established.",
                       false);
    return;
  }
  // An empty error from applyConfigFromFile falls back to a generic message.
  sendWebMessagePage("Config import failed",
                     err.isEmpty() ? String("The uploaded config could not be applied.") : err,
                     "Use a JSON file exported by this device UI.", true);
}

// Only closes the handle; any temporary file on storage stays until the next import start or
// removeLeftoverConfigImport.
void resetConfigImport() { uploadFile.close(); }

void removeLeftoverConfigImport() {
  // Nothing happens when no temporary file is present; the trace is written only when the removal
  // succeeds.
  if (!storageExists(IMPORT_CONFIG_TEMP_FILE)) return;
  if (storageRemove(IMPORT_CONFIG_TEMP_FILE)) {
    desktopTrace("[DESKTOP][FS] removed %s, the upload of an interrupted configuration import\n",
                 IMPORT_CONFIG_TEMP_FILE);
  }
}
