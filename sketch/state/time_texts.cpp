// Clock and date texts and the conversion of dashboard time stamps.
#include "time_texts.h"

#include <cstdio>

#include "app_config.h"
#include "text_helpers.h"

namespace {

// The local time as "HH:MM"; false when the platform knows no local time.
bool localClockText(char (&buf)[16]) {
  // The tm starts zeroed, and the 10 is the wait passed to getLocalTime; a false from it skips
  // strftime.
  tm now{};
  // strftime returns 0 when the text does not fit the buffer, so a missing time and a failed
  // format both give false.
  return getLocalTime(&now, 10) && strftime(buf, sizeof(buf), "%H:%M", &now) > 0;
}

String clockText() {
  char buf[16];
  return localClockText(buf) ? String(buf) : String("--:--");
}

}  // namespace

String getHeaderTimeText() { return clockText(); }
String getScreensaverTimeText() { return clockText(); }
String getDetailedClockText() { return clockText(); }

String getDateText() {
  tm now{};
  char buf[32];
  // Both failures give the placeholder, which has the same shape as a real date such as "01 May
  // 2024".
  if (!getLocalTime(&now, 10) || strftime(buf, sizeof(buf), "%d %b %Y", &now) == 0) return "-- --- ----";
  return buf;
}

int64_t daysFromCivil(int year, unsigned month, unsigned day) {
  // January and February count as months 11 and 12 of the year before, so each shifted year starts
  // on 1 March and a leap day falls on its last day.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  // This rounds the era down for negative years, so year -1 falls in era -1 and not in era 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = month <= 2 ? static_cast<int64_t>(month) + 9 : static_cast<int64_t>(month) - 3;
  // This counts days from 1 March: (153*mp+2)/5 is the number of days before month mp, for example
  // mp 1 (April) gives 155/5 = 31, the length of March.
  const int64_t doy = (153 * mp + 2) / 5 + static_cast<int64_t>(day) - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: y 1969, era 4, yoe 369, mp 10, doy 306, doe 135080, and 4*146097 + 135080 -
  // 719468 = 0.
  return era * 146097 + doe - 719468;
}

time_t utcTmToEpoch(const tm& t) {
  const int64_t days = daysFromCivil(t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1),
                                     static_cast<unsigned>(t.tm_mday));
  // The fields are used as they stand, with no normalising, so an hour of 25 simply adds 90000
  // seconds.
  return static_cast<time_t>(days * 86400 + static_cast<int64_t>(t.tm_hour) * 3600 +
                             static_cast<int64_t>(t.tm_min) * 60 + t.tm_sec);
}

tm calendarTime(int year, int month, int day, int hour, int minute, int second) {
  tm out{};
  out.tm_year = year - 1900;
  out.tm_mon = month - 1;
  out.tm_mday = day;
  out.tm_hour = hour;
  out.tm_min = minute;
  out.tm_sec = second;
  out.tm_isdst = -1;
  return out;
}

bool parseApiDateTime(const String& input, tm& tmOut) {
  String s = trimSafe(input);
  // Anything shorter than 19 characters cannot hold the full "YYYY-MM-DD hh:mm:ss".
  if (s.length() < 19) return false;
  s.replace("T", " ");
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // sscanf stops after the seconds, so trailing text such as "Z" or fractions of a second is
  // ignored.
  if (sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6) {
    return false;
  }
  if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60) {
    return false;
  }
  tmOut = calendarTime(year, month, day, hour, minute, second);
  return true;
}

String formatApiDateTime(const tm& tmValue) {
  char buf[40];
  if (strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tmValue) == 0) return "";
  return buf;
}

String normalizeHeardTimeDisplay(const String& apiTimeUtc) {
  const String t = trimSafe(apiTimeUtc);
  if (t.length() == 0) return "";
  tm parsed{};
  // When the setting is off or the stamp does not parse, the trimmed stamp is shown unchanged.
  if (!cfg.apiUtcToLocalTime || !parseApiDateTime(t, parsed)) return t;
  const time_t epoch = utcTmToEpoch(parsed);
  if (epoch == static_cast<time_t>(-1)) return t;
  tm local{};
  if (!desktop_localtime_r(&epoch, &local)) return t;
  return formatApiDateTime(local);
}

bool heardTimeEpoch(const String& shownTime, time_t& epochOut) {
  tm parsed{};
  if (!parseApiDateTime(trimSafe(shownTime), parsed)) return false;
  // Without conversion the shown text is still UTC, so it is read back as UTC.
  if (!cfg.apiUtcToLocalTime) {
    epochOut = utcTmToEpoch(parsed);
    return true;
  }
  parsed.tm_isdst = -1;  // the zone's own rule for that date
  // mktime reads the fields as local time, which undoes the conversion that
  // normalizeHeardTimeDisplay applied.
  epochOut = mktime(&parsed);
  return epochOut != static_cast<time_t>(-1);
}

String heardClockText(const String& stamp) {
  const std::string& s = stamp.str();
  auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  auto two = [&](size_t i) { return (s[i] - '0') * 10 + (s[i + 1] - '0'); };
  for (size_t i = 0; i < s.size(); ++i) {
    // A start is taken only at a digit with no digit before it, so the middle of "2024" is never
    // read as an hour.
    if (!digit(i) || (i > 0 && digit(i - 1))) continue;
    const size_t hourDigits = digit(i + 1) ? 2 : 1;
    const size_t m = i + hourDigits + 1;  // first minute digit
    // The first check keeps every index up to m+4 inside the text, and a digit at m+5 rejects runs
    // of seconds longer than two digits.
    if (m + 5 > s.size() || s[m - 1] != ':' || !digit(m) || !digit(m + 1) || s[m + 2] != ':' || !digit(m + 3) ||
        !digit(m + 4) || digit(m + 5)) {
      continue;
    }
    const int hour = hourDigits == 2 ? two(i) : s[i] - '0';
    // For "2024-05-01 12:34:56" the start is i 11 and m 14, which returns substr(11, 8) =
    // "12:34:56". A start that is out of range moves on to the next candidate.
    if (hour <= 23 && two(m) <= 59 && two(m + 3) <= 60) return String(s.substr(i, m + 5 - i));
  }
  return "";
}
