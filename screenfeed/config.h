#pragma once
// The sender's settings, read once at start from "config.txt".

#include <cstdint>
#include <string>
#include <vector>

struct Config {
  std::string esp32_ip = "192.168.0.1";
  int32_t esp32_port = 81;
  int32_t monitor_number = 2;
  int32_t target_fps = 12;  // read and checked only: the display's requests set the rate
  int32_t jpeg_quality = 35;
  uint64_t chunk_size = 8192;
  int32_t output_width = 320;
  int32_t output_height = 240;
};

// s without leading and trailing blanks, tabs, CR and LF.
std::string trim(const std::string& s);

// Reads the text of a config file onto the defaults and applies the bounds.
// Each complaint goes into messages as one line without its line end.
Config parse_config_text(const std::string& text, std::vector<std::string>* messages);

// Reads the file at path; a missing file leaves the defaults. Messages go to stderr.
Config load_config(const std::string& path);
