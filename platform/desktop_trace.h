#pragma once
// The trace log: standard output plus "desktop.log" in the working folder.

#include <cstddef>
#include <cstdio>
#include <string>

// One trace line (callers end their formats with "\n"); silenced by
// QUORREL_DESKTOP_TRACE=0. Secrets in URLs are written as "***" (desktopRedactSecrets).
void desktopTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends bytes to the log file (opening it first) and flushes.
void desktopLogRaw(const void* data, size_t n);
void desktopInitLog();
FILE*& desktopLogFile();
void desktopCloseLog();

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
