#include "request_loop.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace {

// Leading blanks, a sign and digits of a signed 32-bit number; the rest is ignored.
bool readInt(const std::string& text, int& out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    i++;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t first = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t(INT32_MAX) + 1) return false;
    i++;
  }
  if (i == first) return false;
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

bool parse_touch_message(const std::string& message, int& x, int& y) {
  static const std::string prefix = "TOUCH:";
  if (message.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = message.substr(prefix.size());
  size_t comma = rest.find(',');
  if (comma == std::string::npos) return false;
  int px, py;
  if (!readInt(rest.substr(0, comma), px) || !readInt(rest.substr(comma + 1), py)) return false;
  x = px;
  y = py;
  return true;
}

bool contains_request_frame(const std::string& message) {
  return message.find("REQUEST_FRAME") != std::string::npos;
}

std::vector<size_t> chunk_lengths(size_t size, uint64_t chunk_size) {
  std::vector<size_t> lengths;
  for (size_t offset = 0; offset < size; offset += chunk_size) {
    lengths.push_back(static_cast<size_t>(std::min<uint64_t>(chunk_size, size - offset)));
  }
  return lengths;
}

std::string printable_message(const std::string& message) {
  // Only plain printable ASCII reaches the terminal; everything else (escape
  // sequences, C1 controls, line ends) is written as \xHH, and so is the backslash.
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(message.size());
  for (unsigned char c : message) {
    if (c >= 0x20 && c <= 0x7E && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool send_one_frame(WebSocketClient& ws, FrameSource& capturer, const Config& cfg,
                    uint64_t& frame_counter) {
  std::cout << "Frame request accepted; capture start..." << std::flush;
  std::vector<uint8_t> jpeg =
      capturer.capture_jpeg(cfg.output_width, cfg.output_height, cfg.jpeg_quality);
  frame_counter++;
  std::cout << " done, " << jpeg.size() << " bytes; send header..." << std::flush;
  if (!ws.send_text("JPEG_FRAME_SIZE:" + std::to_string(jpeg.size()))) {
    std::cout << " failed while sending header" << std::endl;
    return false;
  }
  std::cout << " chunks..." << std::flush;
  size_t offset = 0;
  for (size_t length : chunk_lengths(jpeg.size(), cfg.chunk_size)) {
    if (!ws.send_binary(jpeg.data() + offset, length)) {
      std::cout << " failed at byte " << offset << " of " << jpeg.size() << std::endl;
      return false;
    }
    offset += length;
  }
  std::cout << " done (#" << frame_counter << ")" << std::endl;
  return true;
}

void request_driven_loop(WebSocketClient& ws, FrameSource& capturer, const Config& cfg,
                         std::atomic<bool>& running) {
  std::cout << "Connection is successful. Waiting for CYD REQUEST_FRAME messages..." << std::endl;
  std::cout << "v10: no PC-side sleep/throttle. The CYD refresh interval controls the rate."
            << std::endl;
  uint64_t frame_counter = 0;
  std::string message;
  while (running) {
    if (!ws.read_text_message(message)) {
      running = false;
      return;
    }
    std::cout << "RX text len=" << message.size() << ": [" << printable_message(message) << "]"
              << std::endl;
    int x = 0, y = 0;
    if (parse_touch_message(message, x, y)) {
      capturer.move_mouse_from_touch(x, y, cfg.output_width, cfg.output_height);
    } else if (contains_request_frame(message)) {
      try {
        if (!send_one_frame(ws, capturer, cfg, frame_counter)) {
          running = false;
          return;
        }
      } catch (const std::runtime_error& e) {
        std::cerr << "Streaming error: " << e.what() << std::endl;
        running = false;
        return;
      }
    } else if (message == "FRAME_DONE") {
      std::cout << "CYD finished drawing previous frame." << std::endl;
    }
  }
}
