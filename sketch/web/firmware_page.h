#pragma once
// GET "/app/ota" shows the firmware upload form; POST "/app/ota" takes the
// image in chunks (checked while it streams) and answers with the result. A
// good image arms the restart, which on this build ends the program.

#include <Arduino.h>

// The state of the current or last upload; a new upload's start resets it.
extern String otaLastError;  // the first error of the upload; "" = none so far
extern bool otaHeaderChecked;
extern size_t otaBytesWritten;
extern size_t otaExpectedSize;  // 0: the browser announced no size

void handleOtaPage();
// Upload stages of the firmware part (start, data, end, aborted).
void handleOtaUpload();
// The result page of the request whose part handleOtaUpload took.
void handleOtaUpdate();
// As at the start: no upload seen, nothing to report.
void resetOtaUpload();

// The firmware writer's current error as a sentence; "" for none.
String otaErrorText();
// "999 B", "1.5 KB", "3.00 MB".
String otaFormatBytes(uint64_t bytes);
String buildOtaStatusRowsHtml();
