// The trace log: repeated lines folded, the log rolled over at its size limit,
// traces from several threads at once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    unsetenv("QUORREL_DESKTOP_TRACE");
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

TEST_F(TraceLogTest, RepeatsAreCountedAndReportedAMinuteAfterTheirLine) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) {
    desktopTrace("[DESKTOP][HTTP] GET failed: http://%s/ -> code %d\n", "10.0.0.9", -2);
    testClockAdvance(5000);
  }
  desktopTrace("[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes\n");
  desktopTrace("[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes\n");
  desktopTrace("[DESKTOP] other\n");
  std::string expected =
      "[DESKTOP][HTTP] GET failed: http://10.0.0.9/ -> code -2\n"
      "[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes\n"
      "[DESKTOP] other\n";
  EXPECT_EQ(logLines(), expected) << "a new line comes at once and brings out no count";
  // A minute after the failure line any trace call brings out its count, before its own line.
  testClockAdvance(35000);
  desktopTrace("[DESKTOP] tick\n");
  expected += "[DESKTOP][HTTP] GET failed: http://10.0.0.9/ -> code -2 (repeated 4 times)\n"
              "[DESKTOP] tick\n";
  EXPECT_EQ(logLines(), expected);
  desktopCloseLog();
  expected += "[DESKTOP][HTTP] GET http://10.0.0.9/ -> HTTP 200, 12 bytes (repeated 1 times)\n";
  EXPECT_EQ(logLines(), expected) << "closing the log brings out what is pending";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << "the console got what the log got";
}

TEST_F(TraceLogTest, LinesFailingInTurnAreWrittenOnceThenCountedEachMinute) {
  const char* const kStatus = "[DESKTOP][HTTP] GET failed: http://dash/status -> code -2\n";
  const char* const kHeard = "[DESKTOP][HTTP] GET failed: http://dash/heard -> code -2\n";
  const std::string status = std::string(kStatus, std::strlen(kStatus) - 1);
  const std::string heard = std::string(kHeard, std::strlen(kHeard) - 1);
  // Two polls failing in turn every 5 s for three minutes; another line at 30 s and at 100 s.
  for (int round = 0; round <= 36; ++round) {
    desktopTrace("%s", kStatus);
    desktopTrace("%s", kHeard);
    if (round == 6 || round == 20) desktopTrace("[DESKTOP] changed\n");
    testClockAdvance(5000);
  }
  desktopCloseLog();
  EXPECT_EQ(logLines(), std::string(kStatus) + kHeard +
                            "[DESKTOP] changed\n"
                            // 60 s: the status line's call brings out both counts.
                            + status + " (repeated 12 times)\n" + heard + " (repeated 11 times)\n" +
                            "[DESKTOP] changed\n"  // 70 s after it was written: new again
                            + status + " (repeated 12 times)\n" + heard + " (repeated 12 times)\n" +
                            status + " (repeated 12 times)\n" + heard + " (repeated 12 times)\n" +
                            heard + " (repeated 1 times)\n")
      << "every repeat counted once: 36 of each";
}

TEST_F(TraceLogTest, CountsAreTimedAcrossTheWrapOfTheClock) {
  testClockSet(0xFFFFFFFFu - 30000u);
  desktopTrace("[W] wrap\n");
  testClockAdvance(29000);
  desktopTrace("[W] wrap\n");
  testClockAdvance(2000);  // past zero: 31 s since the line
  ASSERT_LT(millis(), 10000u);
  desktopTrace("[W] wrap\n");
  testClockAdvance(28999);
  desktopTrace("[W] wrap\n");
  EXPECT_EQ(logLines(), "[W] wrap\n") << "59.999 s since the line: still counting";
  testClockAdvance(1);
  desktopTrace("[W] wrap\n");
  EXPECT_EQ(logLines(), "[W] wrap\n[W] wrap (repeated 4 times)\n");
  testClockAdvance(60000);
  desktopTrace("[W] wrap\n");
  EXPECT_EQ(logLines(), "[W] wrap\n[W] wrap (repeated 4 times)\n[W] wrap\n")
      << "a minute after its report with nothing pending, the line is new again";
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

TEST_F(TraceLogTest, ALineQuietForAMinuteIsWrittenAgainInFull) {
  desktopTrace("[W] same\n");
  testClockAdvance(10 * 60 * 1000);
  desktopTrace("[W] same\n");
  desktopTrace("[W] same\n");
  testClockAdvance(59999);
  desktopTrace("[W] same\n");
  testClockAdvance(1);
  desktopTrace("[W] same\n");
  EXPECT_EQ(logLines(), "[W] same\n[W] same\n[W] same (repeated 3 times)\n");
  desktopTrace("[W] next\n");
  EXPECT_EQ(logLines(), "[W] same\n[W] same\n[W] same (repeated 3 times)\n"
                        "[W] next\n")
      << "nothing pending: no report before the next line";
}

TEST_F(TraceLogTest, TheFoldRemembersABoundedNumberOfLinesAndLosesNoCount) {
  desktopTrace("[F] first\n");
  desktopTrace("[F] first\n");
  desktopTrace("[F] first\n");
  std::string expected = "[F] first\n";
  for (size_t i = 1; i < kDesktopTraceFoldLines; ++i) {
    desktopTrace("[F] other %zu\n", i);
    expected += "[F] other " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(logLines(), expected) << "a full table still folds nothing away";
  desktopTrace("[F] one too many\n");
  expected += "[F] first (repeated 2 times)\n[F] one too many\n";
  EXPECT_EQ(logLines(), expected) << "the line seen longest ago makes room, its count first";
  desktopTrace("[F] first\n");
  desktopTrace("[F] other 2\n");
  expected += "[F] first\n";
  EXPECT_EQ(logLines(), expected) << "the forgotten line is new; the others still fold";
}

TEST_F(TraceLogTest, DifferentLinesAreNeverMergedAndPiecesAreNeverFolded) {
  desktopTrace("[A] a\n");
  desktopTrace("[A] a \n");
  desktopTrace("[A] a\n");
  desktopTrace("[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:%d/\n", 8080);
  desktopTrace("[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:%d/\n", 8081);
  // Pieces without a line end are written as they come, never folded; nor is the end of
  // their line, even when it matches a line of its own.
  desktopTrace("piece ");
  desktopTrace("piece ");
  desktopTrace("end\n");
  desktopTrace("piece ");
  desktopTrace("end\n");
  desktopTrace("end\n");
  desktopTrace("end\n");
  EXPECT_EQ(logLines(),
            "[A] a\n[A] a \n"
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8080/\n"
            "[DESKTOP][WebServer] Web UI listening at http://127.0.0.1:8081/\n"
            "piece piece end\npiece end\nend\n");
  // Counts falling due while a line is open wait for the next line.
  testClockAdvance(59000);
  desktopTrace("piece ");
  testClockAdvance(1000);
  desktopTrace("end\n");
  const std::string before = logLines();
  desktopTrace("[A] next\n");
  EXPECT_EQ(logLines(), before + "[A] a (repeated 1 times)\nend (repeated 1 times)\n[A] next\n");
  EXPECT_EQ(before.substr(before.size() - 15), "\nend\npiece end\n");
  desktopTrace("open ");
  desktopCloseLog();
  desktopTrace("[A] a\n");
  desktopTrace("[A] a\n");
  desktopTrace("open ");
  desktopCloseLog();
  const std::string log = readHostFile("desktop.log");
  const std::string tail = std::string("open ") + kBanner + "[A] a\nopen \n[A] a (repeated 1 times)\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << "a count at close starts its own line";
}

TEST_F(TraceLogTest, SecretsAreHiddenBeforeLinesAreCompared) {
  desktopTrace("[H] GET http://x/?api_key=%s\n", "one");
  desktopTrace("[H] GET http://x/?api_key=%s\n", "two");
  desktopTrace("[H] done\n");
  desktopCloseLog();
  EXPECT_EQ(logLines(), "[H] GET http://x/?api_key=***\n[H] done\n"
                        "[H] GET http://x/?api_key=*** (repeated 1 times)\n");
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
  desktopCloseLog();
  EXPECT_EQ(logLines(), "[T] on\n[T] back\n[T] on (repeated 1 times)\n")
      << "a silenced call is no line: it is not counted";
}

// A fatal line is the last word of a run that ends: it is always written, whole, on a
// line of its own and after the counts still owed.
TEST_F(TraceLogTest, FatalLinesAreNeverSilencedNorFolded) {
  struct Case {
    const char* name;
    const char* trace;  // QUORREL_DESKTOP_TRACE; nullptr: unset
    const char* written;
  } cases[] = {
      {"trace unset", nullptr,
       "[T] again\n[T] piece \n[T] again (repeated 1 times)\n[DESKTOP][FATAL] gone\n"
       "[DESKTOP][FATAL] gone\n"},
      {"trace on", "1",
       "[T] again\n[T] piece \n[T] again (repeated 1 times)\n[DESKTOP][FATAL] gone\n"
       "[DESKTOP][FATAL] gone\n"},
      {"trace off", "0", "[DESKTOP][FATAL] gone\n[DESKTOP][FATAL] gone\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktopCloseLog();
    ASSERT_TRUE(unlink("desktop.log") == 0 || errno == ENOENT);
    ASSERT_EQ(c.trace ? setenv("QUORREL_DESKTOP_TRACE", c.trace, 1) : unsetenv("QUORREL_DESKTOP_TRACE"), 0);
    testing::internal::CaptureStdout();
    desktopTrace("[T] again\n");
    desktopTrace("[T] again\n");
    desktopTrace("[T] piece ");
    desktopTraceFatal("[DESKTOP][FATAL] %s\n", "gone");
    desktopTraceFatal("[DESKTOP][FATAL] %s\n", "gone");
    desktopCloseLog();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(unsetenv("QUORREL_DESKTOP_TRACE"), 0);
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(logLines(), c.written);
  }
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
    char number[16];  // room for any int, so the text is never cut short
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
