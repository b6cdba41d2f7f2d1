#include "config.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading blanks, an optional sign, then at least one digit; the rest is ignored.
bool readLeadingInteger(const std::string& v, bool allowSign, int64_t low, int64_t high,
                        int64_t* out) {
  size_t i = 0;
  while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) i++;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
    negative = v[i] == '-';
    i++;
  }
  size_t firstDigit = i;
  // Accumulate in a wide type and stop early once the value cannot fit any more.
  uint64_t value = 0;
  bool overflow = false;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
    if (value > 10000000000ULL) overflow = true;
    else value = value * 10 + static_cast<uint64_t>(v[i] - '0');
    i++;
  }
  if (i == firstDigit || overflow) return false;
  int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  // An unsigned reading wraps a negative number round past the range: "-0" alone stays 0.
  if (!allowSign && negative && value != 0) return false;
  if (signedValue < low || signedValue > high) return false;
  *out = signedValue;
  return true;
}

std::string unquote(const std::string& v) {
  if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') ||
                        (v.front() == '\'' && v.back() == '\''))) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

}  // namespace

std::string trim(const std::string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && isTrimmed(s[begin])) begin++;
  while (end > begin && isTrimmed(s[end - 1])) end--;
  return s.substr(begin, end - begin);
}

Config parse_config_text(const std::string& text, std::vector<std::string>* messages) {
  Config cfg;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    std::string value = unquote(trim(line.substr(eq + 1)));

    if (key == "ESP32_IP") {
      cfg.esp32_ip = value;
      continue;
    }
    int32_t* member = nullptr;
    if (key == "ESP32_PORT") member = &cfg.esp32_port;
    else if (key == "MONITOR_NUMBER") member = &cfg.monitor_number;
    else if (key == "TARGET_FPS") member = &cfg.target_fps;
    else if (key == "JPEG_QUALITY") member = &cfg.jpeg_quality;
    else if (key == "OUTPUT_WIDTH") member = &cfg.output_width;
    else if (key == "OUTPUT_HEIGHT") member = &cfg.output_height;
    else if (key != "CHUNK_SIZE") continue;

    int64_t number = 0;
    bool ok = member ? readLeadingInteger(value, true, INT32_MIN, INT32_MAX, &number)
                     : readLeadingInteger(value, false, 0, UINT32_MAX, &number);
    if (!ok) {
      if (messages) messages->push_back("Ignoring invalid config value for " + key + ": " + value);
      continue;
    }
    if (member) *member = static_cast<int32_t>(number);
    else cfg.chunk_size = static_cast<uint64_t>(number);
  }

  if (cfg.esp32_port > 65535) cfg.esp32_port = 65535;
  if (cfg.esp32_port < 1) cfg.esp32_port = 1;
  if (cfg.monitor_number < 1) cfg.monitor_number = 1;
  if (cfg.target_fps < 1) cfg.target_fps = 1;
  if (cfg.jpeg_quality < 1) cfg.jpeg_quality = 1;
  if (cfg.jpeg_quality > 100) cfg.jpeg_quality = 100;
  if (cfg.chunk_size < 1) cfg.chunk_size = 1;
  if (cfg.output_width < 1) cfg.output_width = 1;
  if (cfg.output_height < 1) cfg.output_height = 1;
  return cfg;
}

Config load_config(const std::string& path) {
  std::string text;
  bool readable = false;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
    // A folder opens but cannot be read: that counts as no file.
    readable = !std::ferror(file);
    std::fclose(file);
  }
  if (!readable) {
    Config defaults;
    std::cerr << "config.txt not found; using default ESP32_IP=" << defaults.esp32_ip
              << " ESP32_PORT=" << defaults.esp32_port << "\n";
    return defaults;
  }
  std::vector<std::string> messages;
  Config cfg = parse_config_text(text, &messages);
  for (const std::string& m : messages) std::cerr << m << "\n";
  return cfg;
}
