#include <gtest/gtest.h>

#include <Arduino.h>

#include <csignal>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include "desktop_process.h"
#include "host_paths.h"
#include "manual_clock.h"
#include "temp_dir.h"

namespace {

class TraceTest : public TempWorkingDir {
protected:
  void TearDown() override {
    for (const char* name : {"QUORREL_DESKTOP_TRACE", "QUORREL_DESKTOP_VERBOSE",
                             "QUORREL_DESKTOP_HTTP_TRACE"}) {
      unsetenv(name);
    }
    TempWorkingDir::TearDown();
  }
};

TEST_F(TraceTest, SwitchesActOnExactValuesOnly) {
  struct Case {
    const char* value;  // nullptr: unset
    bool trace;
    bool verbose;
  };
  const Case cases[] = {
      {nullptr, true, false}, {"0", false, false}, {"1", true, true},
      {"true", true, false},  {"yes", true, false}, {"", true, false}, {" 1", true, false},
  };
  for (const Case& c : cases) {
    for (const char* name : {"QUORREL_DESKTOP_TRACE", "QUORREL_DESKTOP_VERBOSE",
                             "QUORREL_DESKTOP_HTTP_TRACE"}) {
      if (c.value) setenv(name, c.value, 1);
      else unsetenv(name);
    }
    EXPECT_EQ(desktopTraceEnabled(), c.trace) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(desktopVerboseTraceEnabled(), c.verbose) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(desktopHttpTraceEnabled(), c.verbose) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(TraceTest, LinesGoToStdoutAndLogAndAreCutAt2047) {
  std::string exact(2047, 'e');
  std::string tooLong(3000, 'l');
  testing::internal::CaptureStdout();
  desktopTrace("[DESKTOP] one %d\n", 1);
  desktopTrace("%s", exact.c_str());
  desktopTrace("%s", tooLong.c_str());
  desktopTrace(nullptr);
  desktopTrace("%s", "");
  std::string out = testing::internal::GetCapturedStdout();
  std::string expected = "[DESKTOP] one 1\n" + exact + std::string(2047, 'l');
  EXPECT_EQ(out, expected);
  desktopCloseLog();
  EXPECT_EQ(readHostFile("desktop.log"), "\n--- Quorrel desktop run ---\n" + expected);
}

TEST_F(TraceTest, TraceOffSilencesBothOutputs) {
  setenv("QUORREL_DESKTOP_TRACE", "0", 1);
  testing::internal::CaptureStdout();
  desktopTrace("[DESKTOP] nothing\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(desktopPathExists("desktop.log"));
}

TEST_F(TraceTest, LogThatCannotBeOpenedLeavesStdoutWorking) {
  ASSERT_TRUE(desktopCreateDirs("desktop.log"));  // a folder where the file must go
  testing::internal::CaptureStdout();
  desktopTrace("[DESKTOP] still here\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DESKTOP] still here\n");
  EXPECT_EQ(desktopLogFile(), nullptr);
}

TEST(TraceRedaction, SecretQueryValuesBecomeStars) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"GET https://api.example.net/v1?lat=52.1&appid=abc123&units=metric\n",
       "GET https://api.example.net/v1?lat=52.1&appid=***&units=metric\n"},
      {"url=http://h/x?apikey=S3CR3T", "url=http://h/x?apikey=***"},
      {"http://h/?api_key=k&token=t&Password=p&name=bob",
       "http://h/?api_key=***&token=***&Password=***&name=bob"},
      {"\"http://h/?key=v\" done", "\"http://h/?key=***\" done"},
      {"http://h/?keyword=v", "http://h/?keyword=v"},
      {"no query here & no=secret", "no query here & no=secret"},
      {"http://h/?key=", "http://h/?key="},
      {"?&=x", "?&=x"},
  };
  for (const Case& c : cases) EXPECT_EQ(desktopRedactSecrets(c.line), c.expected) << c.line;
}

TEST(TraceRedaction, UserInfoSemicolonsAndNestedUrls) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"http://user:pass@host/", "http://***@host/"},
      {"GET https://user@h.example:8080/x?a=1 ok", "GET https://***@h.example:8080/x?a=1 ok"},
      {"ftp://u:p%40ss@h", "ftp://***@h"},
      {"'http://u:p&token=t@h' done", "'http://***@h' done"},
      {"http://@h/", "http://@h/"},
      {"http://h/path@x and http://h/?mail=a@b", "http://h/path@x and http://h/?mail=a@b"},
      {"mail a@b.example", "mail a@b.example"},
      {"http://h/?a=1;token=t;b=2", "http://h/?a=1;token=***;b=2"},
      {"http://h/x;key=v", "http://h/x;key=***"},
      {"http://h/?pass%77ord=x&api%5Fkey=y&%61uth=z",
       "http://h/?pass%77ord=***&api%5Fkey=***&%61uth=***"},
      {"http://h/?next=http://g/?token=t&x=1", "http://h/?next=http://g/?token=***&x=1"},
      {"http://h/?url=http://u:p@g/", "http://h/?url=http://***@g/"},
  };
  for (const Case& c : cases) EXPECT_EQ(desktopRedactSecrets(c.line), c.expected) << c.line;
}

TEST(TraceRedaction, WhichNamesAreSecret) {
  const char* secret[] = {
      "key", "apikey", "api_key", "API-Key", "api.key", "token", "access_token", "password",
      "Password", "passwd", "userpassword", "secret", "client_secret", "pwd", "dbpwd", "pw",
      "newpw", "auth", "oauth", "authorization", "Authorisation", "auth_code", "authkey",
      "x-auth", "appid", "app_id", "pass", "sig", "signature", "X-Amz-Signature",
      "pass%77ord", "api%5fkey", "%61uth",
  };
  const char* plain[] = {
      "author", "authors", "coauthor", "keyword", "keys", "name", "units", "lat", "callsign",
      "bypass", "compass", "passive", "id", "user", "q", "design", "signal", "format",
  };
  for (const char* name : secret) {
    std::string line = std::string("http://h/?") + name + "=v1&a=b";
    EXPECT_EQ(desktopRedactSecrets(line), std::string("http://h/?") + name + "=***&a=b") << name;
  }
  for (const char* name : plain) {
    std::string line = std::string("http://h/?") + name + "=v1&a=b";
    EXPECT_EQ(desktopRedactSecrets(line), line) << name;
  }
}

TEST(Clock, StampsSurviveTheWrap) {
  testClockSet(0xFFFFFFFFu - 100);
  uint32_t stamp = millis();
  uint32_t deadline = stamp + 250;  // wraps past zero
  EXPECT_FALSE(millisReached(deadline));
  delay(200);
  EXPECT_LT(millis(), stamp) << "the counter wrapped";
  EXPECT_EQ(millisSince(stamp), 200u);
  EXPECT_FALSE(millisReached(deadline));
  delay(50);
  EXPECT_TRUE(millisReached(deadline));
}

TEST(LocalTime, ConversionsAndNullArguments) {
  EXPECT_FALSE(getLocalTime(nullptr, 0));
  struct tm now {};
  EXPECT_TRUE(getLocalTime(&now, 0));
  EXPECT_GE(now.tm_year, 120);

  time_t t = 86400 * 365;  // 1971-01-01 00:00:00 UTC
  struct tm out {};
  EXPECT_EQ(desktop_gmtime_r(&t, &out), &out);
  EXPECT_EQ(out.tm_year, 71);
  EXPECT_EQ(out.tm_yday, 0);
  EXPECT_EQ(desktop_gmtime_r(&t, nullptr), nullptr);
  EXPECT_EQ(desktop_localtime_r(nullptr, &out), nullptr);
  EXPECT_EQ(rtc_get_reset_reason(0), 0);
}

TEST(TaskSubstitutes, NoTaskStartsAndTheMutexIsAlwaysGranted) {
  TaskHandle_t handle = reinterpret_cast<TaskHandle_t>(0x1234);
  EXPECT_EQ(xTaskCreatePinnedToCore([](void*) {}, "ssh", 4096, nullptr, 1, &handle, 0), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(xTaskCreatePinnedToCore([](void*) {}, "ssh", 4096, nullptr, 1, nullptr, 0), 0);
  SemaphoreHandle_t mutex = xSemaphoreCreateRecursiveMutex();
  EXPECT_NE(mutex, nullptr);
  EXPECT_EQ(xSemaphoreTakeRecursive(mutex, 0), 1);
  EXPECT_EQ(xSemaphoreTakeRecursive(mutex, pdMS_TO_TICKS(30000)), 1);
  xSemaphoreGiveRecursive(mutex);
}

TEST(ProcessSignals, WriteToAClosedSocketDoesNotKillTheProcess) {
  desktopInstallSignalHandlers();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  close(pair[1]);
  errno = 0;
  EXPECT_EQ(write(pair[0], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(pair[0]);
}

TEST(ProcessSignals, StopRequestEndsTheRunOrderly) {
  desktopInstallSignalHandlers();
  ASSERT_TRUE(desktopRunning());
  raise(SIGTERM);
  EXPECT_FALSE(desktopRunning());
  EXPECT_FALSE(gDesktopRunning);
}

}  // namespace
