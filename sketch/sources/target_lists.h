#pragma once
// Target-name lists: download a mode's list from its web site, convert its
// HTML table or text lines into the list file format, and put it in place.
// Every entry point passes its mode through normalizeBrakelMode first.

#include <Arduino.h>

#include "sources/target_labels.h"

// "brandmeister-talkgroups/" and its siblings; "" for other modes.
const char* targetListDefaultPathForMode(const String& mode);
String targetListOverrideUrlForMode(const String& mode);
// The override, else the base (or its %MODE%/%PATH% template) with the default path.
String targetListUrlForMode(const String& mode);
// "target_list_dmr_url" and its siblings; "" for other modes.
String targetListModeFieldName(const String& mode);
// "Missing", "Unreadable", "512 bytes", "1.5 KB" or "2.00 MB".
String targetListFileSizeText(const String& mode);
const char* targetListTempFilePathForMode(const String& mode);
const char* targetListRawTempFilePathForMode(const String& mode);

// GETs url into the storage file at path (http and https only). True only for
// a whole 200 body of at least one byte; on failure the file is removed and
// errorOut (when given) says why. codeOut: the status, -98 network busy, -1
// not begun, else the client's transport code.
bool httpDownloadToSdFile(const String& url, const char* path, int& codeOut, size_t& bytesOut,
                          String* errorOut);
// Cells of one table row ("<td"/"<th" to "</td>"/"</th>"), empty ones dropped.
bool extractHtmlCellsFromRow(const String& row, String* cells, int maxCells, int& cellCount);
bool writeTargetListLine(Print& out, const String& mode, const String& rawKey, const String& rawName,
                         int& writtenCount);
void writeTargetListEntriesFromCells(Print& out, const String& mode, String* cells, int cellCount,
                                     int& writtenCount);
// Writes the entries of every whole row in buffer and keeps only an unfinished
// row (bounded); finalFlush at the end of the input.
void processTargetListHtmlRows(Print& out, const String& mode, String& buffer, int& entryCount,
                               bool finalFlush);
// Convert the raw file and put the list in place of finalPath in one step;
// false (old list untouched, nothing left behind) when no entry came out or
// anything failed.
bool writeTargetListFileFromBrakelHtmlFile(const String& mode, const char* rawPath,
                                           const char* finalPath, const char* tmpPath,
                                           int& entryCount);
bool writeTargetListFileFromPlainTextFile(const String& mode, const char* rawPath,
                                          const char* finalPath, const char* tmpPath,
                                          int& entryCount);
// The same conversions from a text in memory.
bool writeTargetListFileFromBrakelHtml(const String& mode, const String& payload,
                                       const char* finalPath, const char* tmpPath, int& entryCount);
bool writeTargetListFileFromPlainText(const String& mode, const String& payload,
                                      const char* finalPath, const char* tmpPath, int& entryCount);
bool targetNumericCellMatches(const String& cell, const String& key);
bool targetDstarCellMatches(const String& cell, const String& key);
// Download, convert and install the mode's list; detailOut gets the message for the page.
bool downloadTargetListForMode(const String& mode, String* detailOut);
