#pragma once
// Target-name lists: download a mode's list from its web site beside the main
// cycle, convert its HTML table or text lines into the list file format, and
// put it in place. Every entry point passes its mode through
// normalizeBrakelMode first.

#include <Arduino.h>

#include "sources/http_get.h"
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

// Sends the GET of the mode's list on `get` (http and https only). False when
// nothing was sent: the mode has no source, the URL is refused, or "/lookup"
// cannot be made; `detail` then holds the message for the page.
bool startTargetListDownload(PendingHttpGet& get, const String& mode, String& detail);
// Converts a taken answer and puts the list in place; on any failure the old
// list stays. `detail` gets the message for the page either way.
bool installTargetListAnswer(const String& mode, const HttpAnswer& answer, String& detail);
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
// Convert a downloaded text and put the list in place of finalPath in one
// step; false (old list untouched, nothing left behind) when no entry came out
// or anything failed. The text is read in small pieces, so the conversion's
// own memory stays flat whatever the size of the list.
bool writeTargetListFileFromBrakelHtml(const String& mode, const String& payload,
                                       const char* finalPath, const char* tmpPath, int& entryCount);
bool writeTargetListFileFromPlainText(const String& mode, const String& payload,
                                      const char* finalPath, const char* tmpPath, int& entryCount);
bool targetNumericCellMatches(const String& cell, const String& key);
bool targetDstarCellMatches(const String& cell, const String& key);
