#pragma once
// "/app/target-lists": whether name lookup is on, the download sources, the
// state of each mode's list file, and a download of the chosen lists on
// request. The display itself never fetches a list.

#include <Arduino.h>

void handleTargetListsPage();
void handleSaveTargetLists();
// Starts the download of the ticked modes and answers once all are done;
// refused while another request waits for an update.
void handleUpdateTargetLists();
// One step of an update in progress, called every turn of the main cycle: takes
// a list's answer in, installs it and sends the next GET, and answers the
// waiting request after the last. Its client leaving stops the update.
void serviceTargetListUpdates();
// As at the start: no update under way and no request waiting for one.
void resetTargetListUpdate();

// The list files, one row per mode: path, size text and effective source URL.
String targetListStatusTableHtml();
// The five override URL rows of the sources form.
String targetListOverrideRowsHtml();
