/*
 * Builds and parses the byte forms that WebSocketClient exchanges: base64 text, outgoing masked
 * frames, incoming frame headers, the upgrade request and the check of the server's reply. None of
 * these functions keep state. decode_frame_header is called again with more bytes each time it
 * answers NeedMore, and handshake_reply_accepted compares the reply's accept header with
 * websocket_accept_for of the same key.
 */
#include "ws_frame.h"

#include "sha1.h"

#include <cstring>

std::string base64_encode(const uint8_t* data, size_t len) {
  static const char table[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every 3 input bytes give 4 characters, and a short last group still gives 4: 5 bytes give 8.
  out.reserve((len + 2) / 3 * 4);
  for (size_t i = 0; i < len; i += 3) {
    uint32_t n = uint32_t(data[i]) << 16;
    if (i + 1 < len) n |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < len) n |= data[i + 2];
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    // A missing second or third byte is written as '=', so one input byte gives two characters and
    // two '='.
    out += i + 1 < len ? table[(n >> 6) & 63] : '=';
    out += i + 2 < len ? table[n & 63] : '=';
  }
  return out;
}

std::vector<uint8_t> encode_frame(uint8_t opcode, const uint8_t* payload, size_t len,
                                  const uint8_t mask[4]) {
  std::vector<uint8_t> frame;
  frame.reserve(len + 16);
  // 0x80 sets the final-frame bit, so each message goes out as one frame.
  frame.push_back(uint8_t(0x80 | (opcode & 0x0F)));
  // The length takes 7 bits up to 125, otherwise marker 126 and 16 bits, otherwise 127 and 64
  // bits, always big-endian, and 0x80 is the mask bit. Example: 300 bytes gives 0xFE, 0x01, 0x2C.
  if (len <= 125) {
    frame.push_back(uint8_t(0x80 | len));
  } else if (len <= 65535) {
    frame.push_back(0x80 | 126);
    frame.push_back(uint8_t(len >> 8));
    frame.push_back(uint8_t(len));
  } else {
    frame.push_back(0x80 | 127);
    for (int i = 7; i >= 0; i--) frame.push_back(uint8_t(uint64_t(len) >> (i * 8)));
  }
  frame.insert(frame.end(), mask, mask + 4);
  size_t start = frame.size();
  if (len > 0) frame.insert(frame.end(), payload, payload + len);
  apply_mask(frame.data() + start, len, mask);
  return frame;
}

HeaderStatus decode_frame_header(const uint8_t* data, size_t available, FrameHeader* out,
                                 size_t* needed) {
  *needed = 2;
  if (available < 2) return HeaderStatus::NeedMore;
  FrameHeader h;
  h.opcode = data[0] & 0x0F;
  h.masked = (data[1] & 0x80) != 0;
  uint64_t length = data[1] & 0x7F;
  size_t pos = 2;
  // A length of 126 is followed by 2 extra length bytes and 127 by 8. Each NeedMore sets *needed
  // to the full header size known so far, so a caller reading in steps reaches the right total.
  size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
  *needed = pos + extra;
  if (available < *needed) return HeaderStatus::NeedMore;
  if (extra > 0) {
    length = 0;
    for (size_t i = 0; i < extra; i++) length = (length << 8) | data[pos + i];
    pos += extra;
  }
  // Refused before the key is even read: the payload will never be fetched.
  if (length > WS_MAX_PAYLOAD) return HeaderStatus::TooLarge;
  if (h.masked) {
    *needed = pos + 4;
    if (available < *needed) return HeaderStatus::NeedMore;
    std::memcpy(h.mask, data + pos, 4);
    pos += 4;
  }
  h.length = length;
  h.header_size = pos;
  *needed = pos;
  *out = h;
  return HeaderStatus::Ready;
}

void apply_mask(uint8_t* payload, size_t len, const uint8_t mask[4]) {
  for (size_t i = 0; i < len; i++) payload[i] ^= mask[i & 3];
}

std::string handshake_request(const std::string& host, int port, const std::string& key) {
  return "GET / HTTP/1.1\r\n"
         "Host: " + host + ":" + std::to_string(port) + "\r\n"
         "Upgrade: websocket\r\n"
         "Connection: Upgrade\r\n"
         "Sec-WebSocket-Key: " + key + "\r\n"
         "Sec-WebSocket-Version: 13\r\n"
         "\r\n";
}

std::string websocket_accept_for(const std::string& key) {
  std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::array<uint8_t, 20> digest = sha1(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return base64_encode(digest.data(), digest.size());
}

namespace {

std::string lowerCase(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string trimBlanks(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

bool handshake_reply_accepted(const std::string& reply, const std::string& key) {
  size_t headEnd = reply.find("\r\n\r\n");
  // The head keeps the last header line's CRLF, so the loop below finds an end for every line.
  std::string head = reply.substr(0, headEnd == std::string::npos ? reply.size() : headEnd + 2);
  size_t lineEnd = head.find("\r\n");
  if (lineEnd == std::string::npos) return false;
  // "HTTP/1.x 101" and then the end of the line or a blank before the reason.
  const std::string status = head.substr(0, lineEnd);
  // Example: "HTTP/1.1 101 Switching Protocols" passes; "HTTP/1.1 200 OK" and "HTTP/1.1 1010"
  // fail.
  if (status.size() < 12 || status.compare(0, 7, "HTTP/1.") != 0 || status[7] < '0' ||
      status[7] > '9' || status.compare(8, 4, " 101") != 0 ||
      (status.size() > 12 && status[12] != ' ')) {
    return false;
  }
  // A peer that answers with the right accept value has read our key: it speaks WebSocket.
  const std::string expected = websocket_accept_for(key);
  size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Header names match in any letter case and with blanks trimmed; only the first accept header
    // is judged.
    if (lowerCase(trimBlanks(line.substr(0, colon))) == "sec-websocket-accept") {
      return trimBlanks(line.substr(colon + 1)) == expected;
    }
  }
  return false;
}
