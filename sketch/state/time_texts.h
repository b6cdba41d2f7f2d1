#pragma once
// Clock and date texts, and the dashboards' UTC time stamps shown in local time.

#include <Arduino.h>

#include <ctime>

// The local time as "HH:MM", or "--:--" when no local time is known. The three
// give the same text; each names the place that shows it.
String getHeaderTimeText();
String getScreensaverTimeText();
String getDetailedClockText();
// The local date as "01 May 2024", or "-- --- ----".
String getDateText();

// Days from 1970-01-01 to a proleptic Gregorian date (negative before it).
int64_t daysFromCivil(int year, unsigned month, unsigned day);
// Seconds since the epoch of a broken-down UTC time, with no zone applied.
time_t utcTmToEpoch(const tm& tmValue);
// The broken-down time of a calendar date and time of day (month 1 to 12),
// daylight saving left to the zone's own rule for that date.
tm calendarTime(int year, int month, int day, int hour, int minute, int second);
// "YYYY-MM-DD hh:mm:ss" or with "T" between date and time. Each field is
// range-checked, but the day is not compared with the month's length.
bool parseApiDateTime(const String& input, tm& tmOut);
String formatApiDateTime(const tm& tmValue);

// The time text to show for a heard record: local time when the setting asks
// for it and the stamp parses, else the stamp as received (trimmed).
String normalizeHeardTimeDisplay(const String& apiTimeUtc);

// The moment a heard record's time text names, read back the way
// normalizeHeardTimeDisplay wrote it (local time when the setting converts);
// false when the text holds no full date and time.
bool heardTimeEpoch(const String& shownTime, time_t& epochOut);

// The time of day in a heard time stamp, wherever it stands: the first
// "HH:MM:SS" (or "H:MM:SS") of "2024-05-01 12:34:56" or "15:03:22 May 12";
// "" when the stamp holds none.
String heardClockText(const String& stamp);
