#pragma once
// The file manager's page "/app/files" (a browser client of "/api/files/")
// and its upload, which stores one file in a folder or unpacks a ZIP package
// there.

#include <Arduino.h>

// The upload in progress, or the last one; reset when an upload starts.
extern fs::File fileManagerUploadFile;
extern String fileManagerUploadPath;
extern String fileManagerUploadDir;
extern String fileManagerUploadName;
extern String fileManagerUploadError;
extern uint64_t fileManagerUploadBytes;
extern bool fileManagerUploadExtractZip;

// Upload stages of the file part; a plain upload replaces its file whole at the end.
void handleFileManagerUploadData();
// Answers once the part has been taken: JSON with the path, or the extraction's counts.
void handleFileManagerUploadDone();
void handleFileManagerPage();
