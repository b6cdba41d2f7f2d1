/*
 * Checks the host Print and Stream classes through small sinks and sources: what the print helpers
 * write and return, how printf cuts long output, that the base buffer write falls back to one byte
 * at a time, how MemoryStream behaves once its data is used up, and that Serial reaches both
 * stdout and desktop.log.
 */
#include <gtest/gtest.h>

#include <Arduino.h>

#include <string>

#include "temp_dir.h"

namespace {

// Collects what a Print writes, one whole write at a time.
class Recorder : public Print {
public:
  size_t write(uint8_t c) override {
    text += static_cast<char>(c);
    ++calls;
    return 1;
  }
  // Each whole write counts as one call, so a test can tell one buffered write from many single
  // bytes.
  size_t write(const uint8_t* buf, size_t n) override {
    text.append(reinterpret_cast<const char*>(buf), n);
    ++calls;
    return n;
  }
  using Print::write;
  std::string text;
  int calls = 0;
};

TEST(PrintTest, TextHelpers) {
  Recorder r;
  EXPECT_EQ(r.print(static_cast<const char*>(nullptr)), 0u);
  // The count includes the newline: "x" plus "\n" gives 2.
  EXPECT_EQ(r.println("x"), 2u);
  EXPECT_EQ(r.print(String("ab")), 2u);
  EXPECT_EQ(r.print(42UL), 2u);
  EXPECT_EQ(r.print('!'), 1u);
  EXPECT_EQ(r.println(), 1u);
  EXPECT_EQ(r.text, "x\nab42!\n");
}

TEST(PrintTest, PrintfCutsAt1023AndReportsTheFullLength) {
  Recorder r;
  std::string big(1500, 'q');
  // printf returns the length the full output would have had, 1500, while only 1023 bytes reach
  // the sink.
  EXPECT_EQ(r.printf("%s", big.c_str()), 1500);
  EXPECT_EQ(r.text.size(), 1023u);
  EXPECT_EQ(r.calls, 1) << "one printf reaches the sink as one piece";
}

TEST(PrintTest, BaseWriteGoesByteByByte) {
  class Counter : public Print {
  public:
    size_t write(uint8_t) override { return ++bytes, 1; }
    using Print::write;
    int bytes = 0;
  } counter;
  // Print's own buffer write hands each byte to write(uint8_t): four bytes make four calls.
  EXPECT_EQ(counter.write(reinterpret_cast<const uint8_t*>("abcd"), 4), 4u);
  EXPECT_EQ(counter.bytes, 4);
}

TEST(StreamTest, MemoryStreamReadsInOnePiece) {
  MemoryStream m;
  m.setData(std::string("a\0c", 3));
  uint8_t buf[10];
  EXPECT_EQ(m.available(), 3);
  EXPECT_EQ(m.readBytes(buf, 10), 3u);
  EXPECT_EQ(buf[1], 0);
  // Once the three bytes are read, read() gives -1; setData below starts over with new bytes.
  EXPECT_EQ(m.read(), -1);
  EXPECT_EQ(m.available(), 0);
  EXPECT_EQ(m.readBytes(buf, 10), 0u);
  m.setData("z");
  EXPECT_EQ(m.read(), 'z');
}

TEST(StreamTest, BaseReadBytesStopsWhenNothingIsAvailable) {
  class Empty : public Stream {
  public:
    int read() override { return ++reads, 'x'; }
    int reads = 0;
  } empty;
  uint8_t buf[4];
  // Empty overrides only read(); readBytes must return 0 without calling it.
  EXPECT_EQ(empty.readBytes(buf, 4), 0u);
  EXPECT_EQ(empty.reads, 0);
}

class SerialTest : public TempWorkingDir {};

TEST_F(SerialTest, ReachesStdoutAndLogEvenWithTraceOff) {
  // Trace is switched off, yet Serial output must still appear, and the trace line must not.
  setenv("QUORREL_DESKTOP_TRACE", "0", 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Serial.println("x"), 2u);
  Serial.printf("n=%d\n", 5);
  desktopTrace("hidden trace\n");
  std::string out = testing::internal::GetCapturedStdout();
  unsetenv("QUORREL_DESKTOP_TRACE");
  EXPECT_EQ(out, "x\nn=5\n");
  // The log is closed before it is read back; it starts with the run header line.
  desktopCloseLog();
  EXPECT_EQ(readHostFile("desktop.log"), "\n--- Quorrel desktop run ---\nx\nn=5\n");
}

}  // namespace
