#pragma once
// GET "/export" downloads the configuration file as it is (the user's own
// backup, passwords included); POST "/import" uploads one to replace it.

void handleExportConfig();
// Upload stages of the import: the part lands in IMPORT_CONFIG_TEMP_FILE.
void handleImportConfigUpload();
// Applies the uploaded file (400 with the reason when it cannot) and removes it.
void handleImportConfig();
// As at the start: no import's upload open.
void resetConfigImport();
// At start, once the storage is mounted: the upload of an import that a stop
// cut off goes (the file manager may not delete it).
void removeLeftoverConfigImport();
