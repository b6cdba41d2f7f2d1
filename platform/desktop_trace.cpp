#include "desktop_trace.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "monotonic_clock.h"

namespace {

uint64_t (*gTraceClock)() = desktopMonotonicMs;

uint32_t traceNowMs() { return static_cast<uint32_t>(gTraceClock()); }

std::atomic<int> gLogFd{-1};

const char kLogName[] = "desktop.log";
const char kRolledLogName[] = "desktop.log.1";
const char kBanner[] = "\n--- Quorrel desktop run ---\n";
const char kRolledNote[] = "--- desktop.log rolled over; earlier lines are in desktop.log.1 ---\n";

// Guards the log file, its size count, the fold below and the order of what reaches
// standard output and the log. Never taken from a signal handler.
std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}

// All below: under logMutex().
size_t gLogBytes = 0;  // the open log's size, as far as this process knows it
size_t gRollBytes = kDesktopLogRollBytes;

// A whole trace line written lately and the repeats of it counted since.
struct FoldedLine {
  std::string line;           // with its newline
  unsigned long repeats = 0;  // not yet reported
  uint32_t writtenAt = 0;     // traceNowMs() when a line for it was last written
  uint64_t lastSeen = 0;      // gFoldSeen at its last appearance: the oldest goes first
};
std::vector<FoldedLine> gFold;  // at most kDesktopTraceFoldLines, in the order first written
uint64_t gFoldSeen = 0;
// The last trace text did not end its line: what follows belongs to that line.
bool gMidLine = false;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name is secret when, percent-decoded, lower-cased and without '_', '-' and '.', it ends
// in key, token, secret, password, passwd, pwd, pw, sig or signature, holds "auth" other than
// as "author" (authorization and authorisation count), or is appid or pass; so "keyword",
// "author", "callsign" and "bypass" stay readable.
bool isSecretName(const std::string& rawName) {
  std::string name;
  for (size_t i = 0; i < rawName.size(); ++i) {
    char c = rawName[i];
    if (c == '%' && i + 2 < rawName.size() && hexValue(rawName[i + 1]) >= 0 &&
        hexValue(rawName[i + 2]) >= 0) {
      c = static_cast<char>(hexValue(rawName[i + 1]) * 16 + hexValue(rawName[i + 2]));
      i += 2;
    }
    if (c == '_' || c == '-' || c == '.') continue;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  auto endsWith = [&](const char* tail) {
    size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  for (const char* tail :
       {"key", "token", "secret", "password", "passwd", "pwd", "pw", "sig", "signature"}) {
    if (endsWith(tail)) return true;
  }
  for (size_t at = name.find("auth"); at != std::string::npos; at = name.find("auth", at + 1)) {
    bool author = name.compare(at, 6, "author") == 0 && name.compare(at, 8, "authoriz") != 0 &&
                  name.compare(at, 8, "authoris") != 0;
    if (!author) return true;
  }
  return name == "appid" || name == "pass";
}

bool isNameByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '%';
}

bool endsValue(char c) {
  return c == '&' || c == ';' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
         c == '"' || c == '\'' || c == '<' || c == '>' || c == ')' || c == ',';
}

// The authority of a URL ends at its path, query or fragment, or where the URL itself ends.
bool endsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
         c == '"' || c == '<' || c == '>';
}

// "scheme://user:password@host" becomes "scheme://***@host"; a bare user is hidden too.
std::string redactUserInfo(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  for (size_t mark = text.find("://"); mark != std::string::npos; mark = text.find("://", i)) {
    size_t start = mark + 3;
    size_t end = start;
    while (end < text.size() && !endsAuthority(text[end])) ++end;
    size_t at = end > start ? text.rfind('@', end - 1) : std::string::npos;
    out.append(text, i, start - i);
    i = start;
    if (at != std::string::npos && at > start) {
      out += "***";
      i = at;
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

}  // namespace

FILE*& desktopLogFile() {
  static FILE* file = nullptr;
  return file;
}

int desktopLogFd() { return gLogFd.load(std::memory_order_relaxed); }

namespace {

void initLogLocked() {
  FILE*& file = desktopLogFile();
  if (file) return;
  // A log already full from earlier runs rolls before this run's banner.
  struct stat st;
  if (::stat(kLogName, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<unsigned long long>(st.st_size) + sizeof kBanner - 1 > gRollBytes) {
    std::rename(kLogName, kRolledLogName);
  }
  file = std::fopen(kLogName, "ab");
  if (!file) return;
  gLogBytes = ::fstat(fileno(file), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  gLogFd.store(fileno(file), std::memory_order_relaxed);
  std::fwrite(kBanner, 1, sizeof kBanner - 1, file);
  std::fflush(file);
  gLogBytes += sizeof kBanner - 1;
}

// The open log becomes desktop.log.1 and a new desktop.log takes its place. The new
// descriptor is published before the old one closes, so the signal handler always
// finds an open log. When the move or the new file fails, the old one goes on and
// the next try waits for another full log's worth.
void rollLogLocked() {
  FILE*& file = desktopLogFile();
  gLogBytes = 0;
  if (std::rename(kLogName, kRolledLogName) != 0 && errno != ENOENT) return;
  FILE* fresh = std::fopen(kLogName, "ab");
  if (!fresh) return;
  gLogFd.store(fileno(fresh), std::memory_order_relaxed);
  std::fclose(file);
  file = fresh;
  std::fwrite(kRolledNote, 1, sizeof kRolledNote - 1, file);
  std::fflush(file);
  gLogBytes = sizeof kRolledNote - 1;
}

void logWriteLocked(const void* data, size_t n) {
  if (!data || n == 0) return;
  initLogLocked();
  FILE* file = desktopLogFile();
  if (!file) return;
  if (gLogBytes > 0 && (gLogBytes >= gRollBytes || n > gRollBytes - gLogBytes)) {
    rollLogLocked();
    file = desktopLogFile();
  }
  std::fwrite(data, 1, n, file);
  std::fflush(file);
  gLogBytes += n;
}

// One piece of trace text to standard output and to the log, in that order.
void emitLocked(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  logWriteLocked(text.data(), text.size());
}

void reportRepeatsLocked(FoldedLine& folded, uint32_t now) {
  if (folded.repeats == 0) return;
  std::string report(folded.line, 0, folded.line.size() - 1);  // without its newline
  report += " (repeated " + std::to_string(folded.repeats) + " times)\n";
  folded.repeats = 0;
  folded.writtenAt = now;
  emitLocked(report);
}

// Unsigned difference: right across the wrap of the 32-bit clock.
bool minutePassed(const FoldedLine& folded, uint32_t now) {
  return static_cast<uint32_t>(now - folded.writtenAt) >= kDesktopTraceRepeatReportMs;
}

// Reports every count whose line was last written a minute ago or more, and
// forgets the lines that came no more since: they would be written anew.
void sweepFoldLocked(uint32_t now) {
  for (auto it = gFold.begin(); it != gFold.end();) {
    if (!minutePassed(*it, now)) {
      ++it;
    } else if (it->repeats > 0) {
      reportRepeatsLocked(*it, now);
      ++it;
    } else {
      it = gFold.erase(it);
    }
  }
}

// Makes room for one more line: the one seen longest ago goes, its count
// reported first so that no repeat is lost.
void evictOldestLocked(uint32_t now) {
  auto oldest = gFold.begin();
  for (auto it = gFold.begin(); it != gFold.end(); ++it) {
    if (it->lastSeen < oldest->lastSeen) oldest = it;
  }
  reportRepeatsLocked(*oldest, now);
  gFold.erase(oldest);
}

FoldedLine* foldedLineLocked(const std::string& line) {
  for (FoldedLine& folded : gFold) {
    if (folded.line == line) return &folded;
  }
  return nullptr;
}

void traceLocked(const std::string& line) {
  const bool whole = !line.empty() && line.back() == '\n';
  if (gMidLine) {
    // The rest of a line begun before: written as it comes, never folded, and
    // no report breaks into it.
    emitLocked(line);
    gMidLine = !whole;
    return;
  }
  const uint32_t now = traceNowMs();
  FoldedLine* folded = whole ? foldedLineLocked(line) : nullptr;
  // A line written within the minute, or with a count still to report, is
  // counted; the report of a due count stands for this line too.
  const bool counted = folded && (folded->repeats > 0 || !minutePassed(*folded, now));
  if (counted) {
    ++folded->repeats;
    folded->lastSeen = ++gFoldSeen;
  }
  // Also forgets a line not written within the minute, so that it is written anew.
  sweepFoldLocked(now);
  if (counted) return;
  if (whole && gFold.size() >= kDesktopTraceFoldLines) evictOldestLocked(now);
  emitLocked(line);
  gMidLine = !whole;
  if (whole) gFold.push_back(FoldedLine{line, 0, now, ++gFoldSeen});
}

}  // namespace

void desktopInitLog() {
  std::lock_guard<std::mutex> lock(logMutex());
  initLogLocked();
}

void desktopCloseLog() {
  std::lock_guard<std::mutex> lock(logMutex());
  const uint32_t now = traceNowMs();
  for (FoldedLine& folded : gFold) {
    // A report never continues a line left open.
    if (folded.repeats > 0 && gMidLine) {
      emitLocked("\n");
      gMidLine = false;
    }
    reportRepeatsLocked(folded, now);
  }
  gFold.clear();
  gMidLine = false;
  FILE*& file = desktopLogFile();
  if (!file) return;
  gLogFd.store(-1, std::memory_order_relaxed);
  std::fflush(file);
  std::fclose(file);
  file = nullptr;
  gLogBytes = 0;
}

void desktopLogRaw(const void* data, size_t n) {
  std::lock_guard<std::mutex> lock(logMutex());
  logWriteLocked(data, n);
}

void desktopSetLogRollBytesForTests(size_t bytes) {
  std::lock_guard<std::mutex> lock(logMutex());
  gRollBytes = bytes == 0 ? kDesktopLogRollBytes : bytes;
}

bool desktopEnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

bool desktopTraceEnabled() { return !desktopEnvIs("QUORREL_DESKTOP_TRACE", "0"); }
bool desktopVerboseTraceEnabled() { return desktopEnvIs("QUORREL_DESKTOP_VERBOSE", "1"); }
bool desktopHttpTraceEnabled() { return desktopEnvIs("QUORREL_DESKTOP_HTTP_TRACE", "1"); }

std::string desktopRedactSecrets(const std::string& input) {
  const std::string text = redactUserInfo(input);
  std::string out;
  out.reserve(text.size());
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    char c = text[i++];
    out += c;
    if (c != '?' && c != '&' && c != ';') continue;
    size_t nameStart = i;
    while (i < length && isNameByte(text[i])) ++i;
    if (i >= length || text[i] != '=' || i == nameStart) {
      out.append(text, nameStart, i - nameStart);
      continue;
    }
    std::string name = text.substr(nameStart, i - nameStart);
    out += name;
    out += '=';
    ++i;
    // Other values are read on like the text around them: they may hold a URL of their own.
    if (!isSecretName(name)) continue;
    size_t valueStart = i;
    while (i < length && !endsValue(text[i])) ++i;
    if (i > valueStart) out += "***";
  }
  return out;
}

namespace {

// The formatted, redacted line; empty when the format gives nothing.
std::string formatTraceLine(const char* format, va_list args) {
  char buf[2048];
  int count = std::vsnprintf(buf, sizeof buf, format, args);
  if (count <= 0) return std::string();
  size_t length = count >= 2048 ? 2047 : static_cast<size_t>(count);
  std::string line = desktopRedactSecrets(std::string(buf, length));
  if (line.size() > 2047) line.resize(2047);
  return line;
}

}  // namespace

void desktopTrace(const char* format, ...) {
  if (!format || !desktopTraceEnabled()) return;
  va_list args;
  va_start(args, format);
  const std::string line = formatTraceLine(format, args);
  va_end(args);
  if (line.empty()) return;
  std::lock_guard<std::mutex> lock(logMutex());
  traceLocked(line);
}

void desktopTraceFatal(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  const std::string line = formatTraceLine(format, args);
  va_end(args);
  if (line.empty()) return;
  std::lock_guard<std::mutex> lock(logMutex());
  if (gMidLine) emitLocked("\n");
  gMidLine = false;
  // Counts still owed come first: the fatal line is the run's last word.
  const uint32_t now = traceNowMs();
  for (FoldedLine& folded : gFold) reportRepeatsLocked(folded, now);
  gFold.clear();
  emitLocked(line);
  gMidLine = line.back() != '\n';
}

void desktopSetTraceClockForTests(uint64_t (*now)()) {
  std::lock_guard<std::mutex> lock(logMutex());
  gTraceClock = now ? now : desktopMonotonicMs;
}
