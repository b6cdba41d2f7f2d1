// The trace log: repeated lines folded, the log rolled over at its size limit,
// traces from several threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "desktop_trace.h"
#include "host_clock.h"
#include "manual_clock.h"
#include "temp_dir.h"

namespace {

const char kBanner[] = "\n--- Quorrel desktop run ---\n";
const char kRolledNote[] = "--- desktop.log rolled over; earlier lines are in desktop.log.1 ---\n";

class TraceLogTest : public TempWorkingDir {
protected:
  void SetUp() override {
    TempWorkingDir::SetUp();
    desktopCloseLog();  // starts from no last line and no open log
    desktopSetTraceClockForTests([]() -> uint64_t { return millis(); });
    testClockSet(100000);
  }
  void TearDown() override {
    desktopSetTraceClockForTests(nullptr);
    desktopSetLogRollBytesForTests(0);
    TempWorkingDir::TearDown();
  }
  // What this run wrote to desktop.log after its banner.
  static std::string logLines() {
    const std::string log = readHostFile("desktop.log");
    const std::string banner = kBanner;
    if (log.compare(0, banner.size(), banner) != 0) return "<no banner>" + log;
    return log.substr(banner.size());
  }
  static std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
  }
};

TEST_F(TraceLogTest, RepeatsOfALineAreCountedAndReportedBeforeTheNextLine) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) {
    desktopTrace("[DESKTOP][HTTP] GET failed: http://%s/ -> code %d\n", "10.0.0.9", -2);
    testClockAdvance(5000);
  }
  desktopTrace("[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes\n");
  desktopTrace("[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes\n");
  desktopTrace("[DESKTOP] other\n");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string expected =
      "[DESKTOP][HTTP] GET failed: http://10.0.0.9/ -> code -2\n"
      "[DESKTOP][HTTP] GET failed: http://10.0.0.9/ -> code -2 (repeated 4 times)\n"
      "[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes\n"
      "[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes (repeated 1 times)\n"
      "[DESKTOP] other\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(logLines(), expected) << "the log holds what the console got";
}

TEST_F(TraceLogTest, ALongRunReportsItsCountAtMostOnceAMinute) {
  desktopTrace("[DESKTOP][HTTP] GET failed: http://dash/ -> code -2\n");
  // A repeat every 5 s for 130 s: reports at 60 s and 120 s, two repeats pending.
  for (int i = 0; i < 26; ++i) {
    testClockAdvance(5000);
    desktopTrace("[DESKTOP][HTTP] GET failed: http://dash/ -> code -2\n");
  }
  EXPECT_EQ(logLines(),
            "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2\n"
            "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2 (repeated 12 times)\n"
            "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2 (repeated 12 times)\n");
  // Closing the log reports what is pending; the next line after it is new again.
  desktopCloseLog();
  EXPECT_EQ(logLines(),
            "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2\n"
            "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2 (repeated 12 times)\n"
            "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2 (repeated 12 times)\n"
            "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2 (repeated 2 times)\n");
  desktopTrace("[DESKTOP][HTTP] GET failed: http://dash/ -> code -2\n");
  desktopCloseLog();
  const std::string log = readHostFile("desktop.log");
  const std::string tail =
      std::string(kBanner) + "[DESKTOP][HTTP] GET failed: http://dash/ -> code -2\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

TEST_F(TraceLogTest, QuietRepeatsAfterAMinuteAreReportedAtTheFirstRepeat) {
  desktopTrace("[W] same\n");
  testClockAdvance(10 * 60 * 1000);
  desktopTrace("[W] same\n");
  desktopTrace("[W] same\n");
  testClockAdvance(59999);
  desktopTrace("[W] same\n");
  testClockAdvance(1);
  desktopTrace("[W] same\n");
  EXPECT_EQ(logLines(), "[W] same\n[W] same (repeated 1 times)\n[W] same (repeated 3 times)\n");
  desktopTrace("[W] next\n");
  EXPECT_EQ(logLines(), "[W] same\n[W] same (repeated 1 times)\n[W] same (repeated 3 times)\n"
                        "[W] next\n")
      << "nothing pending: no report before the next line";
}

TEST_F(TraceLogTest, DifferentLinesAreNeverFolded) {
  for (int i = 0; i < 3; ++i) {
    desktopTrace("[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:%d/\n", 8080);
    desktopTrace("[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:%d/\n", 8081);
  }
  desktopTrace("[A] a\n");
  desktopTrace("[A] a \n");
  desktopTrace("[A] a\n");
  // Pieces without a line end are written as they come, never folded.
  desktopTrace("piece ");
  desktopTrace("piece ");
  desktopTrace("end\n");
  desktopTrace("piece ");
  desktopTrace("end\n");
  EXPECT_EQ(logLines(),
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8080/\n"
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8081/\n"
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8080/\n"
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8081/\n"
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8080/\n"
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8081/\n"
            "[A] a\n[A] a \n[A] a\npiece piece end\npiece end\n");
}

TEST_F(TraceLogTest, SecretsAreHiddenBeforeLinesAreCompared) {
  desktopTrace("[H] GET http://x/?api_key=%s\n", "one");
  desktopTrace("[H] GET http://x/?api_key=%s\n", "two");
  desktopTrace("[H] done\n");
  EXPECT_EQ(logLines(), "[H] GET http://x/?api_key=***\n[H] GET http://x/?api_key=*** (repeated 1 "
                        "times)\n[H] done\n");
}

TEST_F(TraceLogTest, TraceOffWritesNothingAndKeepsTheCount) {
  desktopTrace("[T] on\n");
  desktopTrace("[T] on\n");
  ASSERT_EQ(setenv("QUORREL_DESKTOP_TRACE", "0", 1), 0);
  desktopTrace("[T] off\n");
  desktopTrace("[T] on\n");
  ASSERT_EQ(unsetenv("QUORREL_DESKTOP_TRACE"), 0);
  EXPECT_EQ(logLines(), "[T] on\n");
  desktopTrace("[T] back\n");
  EXPECT_EQ(logLines(), "[T] on\n[T] on (repeated 1 times)\n[T] back\n")
      << "a silenced call is no line: it neither counts nor ends the run";
}

TEST_F(TraceLogTest, LinesFromManyThreadsStayWholeAndAreAllCounted) {
  constexpr int kThreads = 8;
  constexpr int kEach = 400;
  testing::internal::CaptureStdout();  // thousands of lines: kept off the test's console
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([] {
        for (int i = 0; i < kEach; ++i) desktopTrace("[DESKTOP][HTTP] GET failed: same line\n");
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  desktopCloseLog();
  EXPECT_EQ(logLines(), "[DESKTOP][HTTP] GET failed: same line\n"
                        "[DESKTOP][HTTP] GET failed: same line (repeated " +
                            std::to_string(kThreads * kEach - 1) + " times)\n");
  const std::string firstRun = logLines();
  EXPECT_EQ(std::remove("desktop.log"), 0);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kEach; ++i) desktopTrace("[T%d] line %04d of a thread\n", t, i);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  desktopCloseLog();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), firstRun + logLines())
      << "the console got the same lines in the same order";
  std::vector<int> next(kThreads, 0);
  const std::vector<std::string> lines = splitLines(logLines());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
  for (const std::string& line : lines) {
    int t = -1;
    int i = -1;
    char tail[32] = {0};
    ASSERT_EQ(std::sscanf(line.c_str(), "[T%d] line %d of a %31s", &t, &i, tail), 3) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << "each thread's lines whole and in order: " << line;
    EXPECT_STREQ(tail, "thread") << line;
  }
}

TEST_F(TraceLogTest, TheLogRollsOverAtItsSizeLimit) {
  desktopSetLogRollBytesForTests(2000);
  writeHostFile("desktop.log.1", "an older rolled log\n");
  const std::string filler(90, '.');
  testing::internal::CaptureStdout();
  for (int i = 0; i < 100; ++i) desktopTrace("[R] line %03d %s\n", i, filler.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 100u * 104u)
      << "the console gets every line; only the log rolls";

  struct stat st;
  ASSERT_EQ(stat("desktop.log", &st), 0);
  EXPECT_LE(st.st_size, 2000);
  ASSERT_EQ(stat("desktop.log.1", &st), 0);
  EXPECT_LE(st.st_size, 2000);
  EXPECT_GT(st.st_size, 1800) << "a log is rolled when the next line would not fit";
  const std::string current = readHostFile("desktop.log");
  const std::string rolled = readHostFile("desktop.log.1");
  ASSERT_EQ(current.compare(0, sizeof kRolledNote - 1, kRolledNote), 0) << current;
  ASSERT_EQ(rolled.compare(0, sizeof kRolledNote - 1, kRolledNote), 0) << rolled;
  // The two files hold the newest lines, one after another, the last one last.
  std::vector<std::string> lines = splitLines(rolled.substr(sizeof kRolledNote - 1));
  for (const std::string& line : splitLines(current.substr(sizeof kRolledNote - 1))) {
    lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  int expected = 100 - static_cast<int>(lines.size());
  for (const std::string& line : lines) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", expected++);
    EXPECT_EQ(line, "[R] line " + std::string(number) + " " + filler);
  }

  // The descriptor the fatal-signal handler writes to is the new file's.
  struct stat open;
  ASSERT_EQ(fstat(desktopLogFd(), &open), 0);
  ASSERT_EQ(stat("desktop.log", &st), 0);
  EXPECT_EQ(open.st_ino, st.st_ino);
  EXPECT_EQ(desktopLogFd(), fileno(desktopLogFile()));

  // Serial output (raw log bytes) counts toward the limit too.
  const std::string block(2000 - (sizeof kRolledNote - 1), 's');
  desktopLogRaw(block.data(), block.size());
  EXPECT_EQ(readHostFile("desktop.log"), kRolledNote + block);
}

TEST_F(TraceLogTest, ALogAlreadyFullFromEarlierRunsRollsBeforeTheBanner) {
  desktopSetLogRollBytesForTests(1000);
  writeHostFile("desktop.log", std::string(990, 'o'));
  desktopInitLog();
  desktopTrace("[R] first\n");
  EXPECT_EQ(readHostFile("desktop.log.1"), std::string(990, 'o'));
  EXPECT_EQ(logLines(), "[R] first\n");

  // A log that still has room is appended to.
  desktopCloseLog();
  desktopTrace("[R] second\n");
  EXPECT_EQ(readHostFile("desktop.log"),
            std::string(kBanner) + "[R] first\n" + kBanner + "[R] second\n");
  EXPECT_EQ(readHostFile("desktop.log.1"), std::string(990, 'o'));
}

}  // namespace
