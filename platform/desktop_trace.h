#pragma once
// The trace log: standard output plus "desktop.log" in the working folder.
// Trace calls and log writes may come from any thread (never from a signal
// handler: the fatal-signal handler writes to desktopLogFd() on its own).

#include <cstddef>
#include <cstdio>
#include <string>

// One trace line (callers end their formats with "\n"); silenced by
// QUORREL_DESKTOP_TRACE=0. Secrets in URLs are written as "***" (desktopRedactSecrets).
// Repeats are folded: a whole line (ending in "\n") identical to one written within the
// last minute of millis() is counted, not written, whatever other lines came between
// (two polls failing in turn write their two lines once). Each such count comes out as
// "<line> (repeated N times)" at most once a minute: at the first trace call a minute or
// more after the last line written for it, and at desktopCloseLog. A line not written
// within the minute and with no count pending is written in full at once, as is every
// new line. The kDesktopTraceFoldLines lines seen most lately are remembered; the one
// seen longest ago makes room, its count reported first. Pieces without a line end are
// written as they come and never fold; nor does what completes their line, and no
// report breaks into it. Serial output (which reaches the log through desktopLogRaw)
// neither folds nor is counted.
void desktopTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A "[DESKTOP][FATAL]" line: like desktopTrace, but never silenced and never folded.
// It is the last word of a run that ends: it starts a line of its own, after every
// repeat count still pending (the fold starts afresh).
void desktopTraceFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Once a run's repeats are written out a line says so, at most this often.
constexpr unsigned long kDesktopTraceRepeatReportMs = 60UL * 1000UL;
// How many different lines the fold remembers at once.
constexpr size_t kDesktopTraceFoldLines = 32;

// Appends bytes to the log file (opening it first) and flushes. A write that would
// take the log past kDesktopLogRollBytes first moves it to "desktop.log.1" (replacing
// an older one) and starts a new "desktop.log".
void desktopLogRaw(const void* data, size_t n);
void desktopInitLog();
FILE*& desktopLogFile();
// Writes every pending repeat count (see desktopTrace), forgets the folded lines and
// closes the log.
void desktopCloseLog();

constexpr size_t kDesktopLogRollBytes = 4u * 1024u * 1024u;
// For tests only: the size at which the log rolls over; 0 restores kDesktopLogRollBytes.
void desktopSetLogRollBytesForTests(size_t bytes);
// For tests only: the clock of the repeat reports (ms); nullptr restores the monotonic one.
void desktopSetTraceClockForTests(uint64_t (*now)());

// The descriptor of the open log, or -1; read by the fatal-signal handler.
int desktopLogFd();

bool desktopTraceEnabled();
bool desktopVerboseTraceEnabled();
bool desktopHttpTraceEnabled();

// True when the environment variable is set to exactly `value`.
bool desktopEnvIs(const char* name, const char* value);

// Rewrites the user info of URLs and the values of parameters (after '?', '&' or ';')
// named like a key, token, password, signature or app id as "***"; the rest of the
// text stays as it is.
std::string desktopRedactSecrets(const std::string& text);
