#pragma once
// The weather source's own flat JSON scanner, used for the forecast reply.
// Unlike the data scanners (sources/json_scanner.h) it takes the first textual
// hit of a key and never searches on past a value of another kind. Positions
// are int indexes; -1 means not found. White space is blank, tab, CR and LF.

#include <Arduino.h>

// The first index at or after i without white space, or the length.
int weatherJsonSkipWs(const String& s, int i);
// The quoted string opening exactly at i, its escapes decoded (\u00e4 gives
// the UTF-8 letter). False when s[i] is no quote or the text ends first.
bool weatherJsonReadStringAt(const String& s, int i, String& out, int* endOut = nullptr);
// After white space: a string, or the text up to the next , } ] CR or LF,
// trimmed (true only when not empty). An object or array is not refused: its
// text up to the first , } or ] comes back.
bool weatherJsonReadRawValueAt(const String& s, int i, String& out, int* endOut = nullptr);
// Just past the ":" (and white space) that follows the first quoted hit of key
// at or after `from`; the ":" may stand anywhere later. -1 when none.
int weatherJsonFindKeyValue(const String& json, const char* key, int from = 0);
bool weatherJsonGetValue(const String& json, const char* key, String& out, int from = 0);
// The value's toFloat; false (out unchanged) when it is missing or blank.
bool weatherJsonGetFloat(const String& json, const char* key, float& out, int from = 0);
// The container opening with openCh at p (after white space) through its
// matching closeCh; brackets inside strings do not count.
bool weatherJsonExtractContainerAt(const String& json, int p, char openCh, char closeCh, String& out,
                                   int* endOut = nullptr);
// Only the first hit of the key counts: when its value is of another kind, false.
bool weatherJsonGetArray(const String& json, const char* key, String& out, int from = 0);
bool weatherJsonGetObject(const String& json, const char* key, String& out, int from = 0);
// The next object at or after pos; pos moves past it.
bool weatherJsonNextObject(const String& json, int& pos, String& objOut);
