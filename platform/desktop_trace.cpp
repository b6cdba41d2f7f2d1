#include "desktop_trace.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> gLogFd{-1};

const char kLogName[] = "desktop.log";
const char kBanner[] = "\n--- Quorrel desktop run ---\n";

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

void desktopInitLog() {
  FILE*& file = desktopLogFile();
  if (file) return;
  file = std::fopen(kLogName, "ab");
  if (!file) return;
  gLogFd.store(fileno(file), std::memory_order_relaxed);
  std::fwrite(kBanner, 1, sizeof kBanner - 1, file);
  std::fflush(file);
}

void desktopCloseLog() {
  FILE*& file = desktopLogFile();
  if (!file) return;
  gLogFd.store(-1, std::memory_order_relaxed);
  std::fflush(file);
  std::fclose(file);
  file = nullptr;
}

void desktopLogRaw(const void* data, size_t n) {
  if (!data || n == 0) return;
  desktopInitLog();
  FILE* file = desktopLogFile();
  if (!file) return;
  std::fwrite(data, 1, n, file);
  std::fflush(file);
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

void desktopTrace(const char* format, ...) {
  if (!format || !desktopTraceEnabled()) return;
  char buf[2048];
  va_list args;
  va_start(args, format);
  int count = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (count <= 0) return;
  size_t length = count >= 2048 ? 2047 : static_cast<size_t>(count);
  std::string line = desktopRedactSecrets(std::string(buf, length));
  if (line.size() > 2047) line.resize(2047);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  desktopLogRaw(line.data(), line.size());
}
