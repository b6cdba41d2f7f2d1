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

bool isSecretName(const std::string& rawName) {
  std::string name;
  for (char c : rawName) {
    if (c == '_' || c == '-') continue;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  auto endsWith = [&](const char* tail) {
    size_t n = std::strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  return endsWith("key") || endsWith("token") || endsWith("password") || endsWith("passwd") ||
         endsWith("secret") || name == "appid" || name == "pass" || name == "pwd";
}

bool isNameByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '-' || c == '.';
}

bool endsValue(char c) {
  return c == '&' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' ||
         c == '\'' || c == '<' || c == '>' || c == ')' || c == ',';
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

std::string desktopRedactSecrets(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    char c = text[i++];
    out += c;
    if (c != '?' && c != '&') continue;
    size_t nameStart = i;
    while (i < length && isNameByte(text[i])) ++i;
    if (i >= length || text[i] != '=' || i == nameStart) {
      out.append(text, nameStart, i - nameStart);
      continue;
    }
    std::string name = text.substr(nameStart, i - nameStart);
    out += name;
    out += '=';
    size_t valueStart = ++i;
    while (i < length && !endsValue(text[i])) ++i;
    if (isSecretName(name) && i > valueStart) {
      out += "***";
    } else {
      out.append(text, valueStart, i - valueStart);
    }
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
