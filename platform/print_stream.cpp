/*
 * Print sends all output through two virtual writes, which a derived sink overrides; the base
 * versions throw the bytes away but still count them. The print, println and printf forms turn
 * numbers into a String or format into a stack buffer, then write the text and return the number
 * of bytes written. Stream adds reading on top of Print, and its base versions have nothing to
 * give. MemoryStream reads from its own copy of a string, using a cursor. Serial writes to
 * standard output and the trace log.
 */
#include "print_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "desktop_trace.h"

// Drops the byte but reports one byte written, so output to a bare Print acts like a sink that
// never fails.
size_t Print::write(uint8_t) { return 1; }

size_t Print::write(const uint8_t* buf, size_t n) {
  size_t total = 0;
  // Each byte goes through the virtual single-byte write, so a sink that overrides only that one
  // still receives whole buffers.
  for (size_t i = 0; i < n; ++i) total += write(buf[i]);
  return total;
}

size_t Print::write(const char* text) {
  // Null text writes nothing and counts zero.
  if (!text) return 0;
  return write(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

size_t Print::print(const String& text) { return write(text.c_str()); }

size_t Print::print(unsigned long value) { return print(String(value)); }

size_t Print::print(long value) { return print(String(value)); }

size_t Print::println() { return write("\n"); }

size_t Print::println(const String& text) {
  size_t n = print(text);
  return n + println();
}

size_t Print::println(const char* text) {
  size_t n = print(text);
  return n + println();
}

int Print::printf(const char* format, ...) {
  if (!format) return 0;
  char buf[1024];
  va_list args;
  va_start(args, format);
  // Text longer than 1023 characters is cut off. The return value is vsnprintf's count, which is
  // the full length and not what was written; a negative result writes nothing.
  int count = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (count > 0) write(buf);
  return count;
}

int Stream::available() { return 0; }

int Stream::read() { return -1; }

size_t Stream::readBytes(uint8_t* buf, size_t n) {
  size_t taken = 0;
  // Stops as soon as available reports nothing or read fails; the base Stream gives zero bytes at
  // once.
  while (taken < n && available() > 0) {
    int c = read();
    if (c < 0) break;
    buf[taken++] = static_cast<uint8_t>(c);
  }
  return taken;
}

void MemoryStream::setData(const std::string& data) {
  data_ = data;
  pos_ = 0;
}

// pos_ never passes the size, because read and readBytes both stop at the end.
int MemoryStream::available() { return static_cast<int>(data_.size() - pos_); }

int MemoryStream::read() {
  if (pos_ >= data_.size()) return -1;
  return static_cast<unsigned char>(data_[pos_++]);
}

size_t MemoryStream::readBytes(uint8_t* buf, size_t n) {
  size_t left = data_.size() - pos_;
  // Takes the smaller of the request and what is left; for example, 10 bytes held, pos_ 7 and n 5
  // copy 3 bytes.
  size_t count = n < left ? n : left;
  if (count && buf) {
    std::memcpy(buf, data_.data() + pos_, count);
    pos_ += count;
  } else {
    count = 0;
  }
  return count;
}

SerialClass Serial;

// The baud rate is ignored; begin only opens the trace log.
void SerialClass::begin(unsigned long) { desktopInitLog(); }

size_t SerialClass::write(uint8_t c) { return write(&c, 1); }

size_t SerialClass::write(const uint8_t* buf, size_t n) {
  if (n > 0 && buf) {
    std::fwrite(buf, 1, n, stdout);
    // Flushing after every write keeps console output in order with anything else written to
    // stdout.
    std::fflush(stdout);
    desktopLogRaw(buf, n);
  }
  return n;
}
