#pragma once
// "/app/target-lists": whether name lookup is on, the download sources, the
// state of each mode's list file, and a download of the chosen lists on
// request. The display itself never fetches a list.

#include <Arduino.h>

void handleTargetListsPage();
void handleSaveTargetLists();
// Downloads the ticked modes one after another in this request.
void handleUpdateTargetLists();

// The list files, one row per mode: path, size text and effective source URL.
String targetListStatusTableHtml();
// The five override URL rows of the sources form.
String targetListOverrideRowsHtml();
