#include "web_routes.h"

#include <Arduino.h>

#include "config_page.h"
#include "config_save.h"
#include "config_transfer.h"

void setupWebServer() {
  // One table, in the order the routes are matched.
  server.on("/", HTTP_GET, handleRoot);
  server.on("/save", HTTP_POST, handleSave);
  server.on("/export", HTTP_GET, handleExportConfig);
  server.on("/import", HTTP_POST, handleImportConfig, handleImportConfigUpload);
  server.begin();
}
