#include "web_routes.h"

#include <Arduino.h>

#include "config_page.h"
#include "config_save.h"
#include "config_transfer.h"
#include "file_manager_api.h"
#include "file_manager_page.h"
#include "firmware_page.h"
#include "quick_action_rows.h"
#include "target_lists_page.h"

void setupWebServer() {
  // One table, in the order the routes are matched.
  server.on("/", HTTP_GET, handleRoot);
  server.on("/save", HTTP_POST, handleSave);
  server.on("/app/target-lists", HTTP_GET, handleTargetListsPage);
  server.on("/app/target-lists/save", HTTP_POST, handleSaveTargetLists);
  server.on("/app/target-lists/update", HTTP_POST, handleUpdateTargetLists);
  server.on("/app/files", HTTP_GET, handleFileManagerPage);
  server.on("/api/files/list", HTTP_GET, handleFileManagerList);
  server.on("/api/files/download", HTTP_GET, handleFileManagerDownload);
  server.on("/api/files/read", HTTP_GET, handleFileManagerRead);
  server.on("/api/files/save", HTTP_POST, handleFileManagerSave);
  server.on("/api/files/delete", HTTP_POST, handleFileManagerDelete);
  server.on("/api/files/mkdir", HTTP_POST, handleFileManagerMkdir);
  server.on("/api/files/rename", HTTP_POST, handleFileManagerRename);
  server.on("/api/files/upload", HTTP_POST, handleFileManagerUploadDone, handleFileManagerUploadData);
  // It runs a command, so another site's page may not trigger it.
  server.onAction("/quick-action", HTTP_GET, handleRunQuickAction);
  server.on("/export", HTTP_GET, handleExportConfig);
  server.on("/import", HTTP_POST, handleImportConfig, handleImportConfigUpload);
  server.on("/app/ota", HTTP_GET, handleOtaPage);
  server.on("/app/ota", HTTP_POST, handleOtaUpdate, handleOtaUpload);
  server.begin();
}
