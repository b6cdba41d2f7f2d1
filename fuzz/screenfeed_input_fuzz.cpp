// What the sender reads from outside: the display's handshake reply and frame
// stream, its text messages, and config.txt.
#include "config.h"
#include "request_loop.h"
#include "ws_frame.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  handshake_reply_accepted(text, "dGhlIHNhbXBsZSBub25jZQ==");

  // Walk the bytes as a stream of frames, as the client reads them.
  size_t pos = 0;
  while (pos < size) {
    FrameHeader h;
    size_t needed = 0;
    HeaderStatus status = decode_frame_header(data + pos, size - pos, &h, &needed);
    if (status != HeaderStatus::Ready) break;
    if (h.header_size != needed || h.length > WS_MAX_PAYLOAD) std::abort();
    if (h.length > size - pos - h.header_size) break;
    std::string payload(text, pos + h.header_size, static_cast<size_t>(h.length));
    if (h.masked) {
      apply_mask(reinterpret_cast<uint8_t*>(&payload[0]), payload.size(), h.mask);
    }
    int x, y;
    parse_touch_message(payload, x, y);
    contains_request_frame(payload);
    std::string shown = printable_message(payload);
    for (unsigned char c : shown) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
    pos += h.header_size + static_cast<size_t>(h.length);
  }

  parse_config_text(text, nullptr);
  return 0;
}
