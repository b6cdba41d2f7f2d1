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
// A package for extraction is written beside its folder's files as a
// replacement that is never put in place: its temporary file is the package,
// and goes when the extraction ends (or with the process).
void handleFileManagerUploadData();
// Answers once the part has been taken: JSON with the path, or the extraction's
// counts. An extraction answers on a later turn (see serviceFileManagerUploads),
// unless the package is refused as a whole at once.
void handleFileManagerUploadDone();

// Packages waiting to be unpacked, the one in progress included, at most: each
// holds its package open and, while its client waits, a connection. One more
// is refused with 503 before a byte of it is stored.
constexpr size_t FILE_MANAGER_MAX_WAITING_EXTRACTIONS = 8;
// What an extraction may work in one turn of the main cycle.
constexpr uint32_t FILE_MANAGER_EXTRACTION_TURN_MS = 8;
// Called every turn: works on the oldest waiting extraction for about
// budgetMs, and once it ends removes its package and answers its request
// (a client that left gets nothing; the extraction still finishes).
void serviceFileManagerUploads(uint32_t budgetMs = FILE_MANAGER_EXTRACTION_TURN_MS);
// Extractions not yet ended, the one in progress included.
size_t fileManagerExtractionsWaiting();
// As at the start: no upload or extraction, none waiting, nothing to report.
void resetFileManagerUploads();
void handleFileManagerPage();
