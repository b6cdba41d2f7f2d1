/*
 * Only the two byte writes and the Stream read methods are virtual; every other print form is
 * built on them. So a subclass changes all output by overriding write, and all input by overriding
 * available, read and readBytes.
 */
#pragma once
// Arduino byte sinks and sources: Print, Stream, MemoryStream and the serial console.

#include <cstddef>
#include <cstdint>
#include <string>

#include "arduino_string.h"

class Print {
public:
  virtual ~Print() = default;
  virtual size_t write(uint8_t c);
  virtual size_t write(const uint8_t* buf, size_t n);

  size_t write(const char* text);
  size_t print(const char* text) { return write(text); }
  size_t print(const String& text);
  size_t print(char c) { return write(static_cast<uint8_t>(c)); }
  size_t print(unsigned long value);
  size_t print(unsigned int value) { return print(static_cast<unsigned long>(value)); }
  size_t print(long value);
  size_t print(int value) { return print(static_cast<long>(value)); }
  size_t println();
  size_t println(const String& text);
  size_t println(const char* text);
  // Format index 2 and arguments from 3, because the implicit this counts as argument 1.
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

class Stream : public Print {
public:
  virtual int available();
  virtual int read();
  virtual size_t readBytes(uint8_t* buf, size_t n);
  // Forwards to the virtual byte form, so an override of that form also serves char buffers.
  size_t readBytes(char* buf, size_t n) { return readBytes(reinterpret_cast<uint8_t*>(buf), n); }
};

class MemoryStream : public Stream {
public:
  MemoryStream() = default;
  void setData(const std::string& data);
  int available() override;
  int read() override;
  // This override would hide the char overload; the using declaration below brings it back.
  size_t readBytes(uint8_t* buf, size_t n) override;
  using Stream::readBytes;

private:
  std::string data_;
  // Read cursor into data_; setData sets it back to zero.
  size_t pos_ = 0;
};

// The board's serial console: standard output and the trace log, whatever the
// trace switch says.
class SerialClass : public Print {
public:
  void begin(unsigned long baud);
  size_t write(uint8_t c) override;
  size_t write(const uint8_t* buf, size_t n) override;
  using Print::write;
  // Always true, so a loop that waits for the console to be ready ends at once.
  explicit operator bool() const { return true; }
};

extern SerialClass Serial;
