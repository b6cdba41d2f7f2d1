#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "reply_cost.h"
#include "sources/dmr_user_lookup.h"
#include "temp_dir.h"

namespace {

const char kUsersPath[] = "/api/users";

// Saves the lookup's own globals beside what SketchStateTest keeps.
class RadioIdLookupTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    for (int i = 0; i < RADIOID_LOOKUP_CACHE_SIZE; ++i) savedCache_[i] = radioIdLookupCache[i];
    savedWriteIndex_ = radioIdLookupCacheWriteIndex;
    savedPending_ = pendingRadioIdLookupCallsign;
    savedSignature_ = lastRadioIdLookupSignature;
    savedLastMillis_ = lastRadioIdLookupMillis;
    clearRadioIdLookupCache();
    pendingRadioIdLookupCallsign = "";
    lastRadioIdLookupSignature = "";
    lastRadioIdLookupMillis = 0;
    cfg.radioIdLookupEnabled = true;
    heardCount = 0;
    liveRecord = HeardRecord();
  }
  void TearDown() override {
    for (int i = 0; i < RADIOID_LOOKUP_CACHE_SIZE; ++i) radioIdLookupCache[i] = savedCache_[i];
    radioIdLookupCacheWriteIndex = savedWriteIndex_;
    pendingRadioIdLookupCallsign = savedPending_;
    lastRadioIdLookupSignature = savedSignature_;
    lastRadioIdLookupMillis = savedLastMillis_;
    SketchStateTest::TearDown();
  }

private:
  RadioIdLookupCacheEntry savedCache_[RADIOID_LOOKUP_CACHE_SIZE];
  int savedWriteIndex_ = 0;
  String savedPending_, savedSignature_;
  uint32_t savedLastMillis_ = 0;
};

TEST(RadioIdText, NormalizesCallsigns) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  dl1abc/p ", "DL1ABC"}, {"EA/DL1ABC", "DL1ABC"}, {"DL1ABC-7", "DL1ABC"},
      {"-7", "-7"},             {"F/G", "F"},           {"D L 1 A B C", "DL1ABC"},
      {"", ""},                 {"dl1abc/m/p", "DL1ABC"}, {"ABC-DEF", "ABC-DEF"},
      {"9A/DL1ABC", "9A"},      {"  ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeHamCallsign(c.in), c.out) << "'" << c.in << "'";
}

TEST(RadioIdText, EncodesUrlComponentsByteWise) {
  EXPECT_EQ(urlEncodeComponent("A B/\xC3\xA9"), "A%20B%2F%C3%A9");
  EXPECT_EQ(urlEncodeComponent("az-_.~09"), "az-_.~09");
  EXPECT_EQ(urlEncodeComponent(String("?&=%+")), "%3F%26%3D%25%2B");
}

TEST_F(RadioIdLookupTest, BuildsUsersUrlForEveryBaseForm) {
  const struct {
    const char* base;
    const char* call;
    const char* url;
  } cases[] = {
      {"", "dl1abc/p", "https://radioid.net/api/users?callsign=DL1ABC"},
      {"  ", "DL1ABC", "https://radioid.net/api/users?callsign=DL1ABC"},
      {"http://h/u/%CALLSIGN%/x?c=%CALLSIGN%", "dl1abc", "http://h/u/DL1ABC/x?c=DL1ABC"},
      {"http://h/api?", "DL1ABC", "http://h/api?callsign=DL1ABC"},
      {"http://h/api?x=1&", "DL1ABC", "http://h/api?x=1&callsign=DL1ABC"},
      {"http://h/api?x=1", "DL1ABC", "http://h/api?x=1&callsign=DL1ABC"},
      {"http://h/api?cs=", "DL1ABC", "http://h/api?cs=DL1ABC"},
      {" http://h/users/ ", "DL1ABC", "http://h/users/DL1ABC"},
      {"http://h/users:", "DL1ABC", "http://h/users:DL1ABC"},
      {"http://h/users", "DL1ABC", "http://h/usersDL1ABC"},
      {"http://h/api?", "", ""},
  };
  for (const auto& c : cases) {
    cfg.radioIdUsersApiBase = c.base;
    EXPECT_EQ(buildRadioIdUsersUrl(c.call), c.url) << "base '" << c.base << "'";
  }
}

TEST(RadioIdParse, ReadsEveryReplyForm) {
  const struct {
    const char* fixture;
    const char* name;
    const char* country;
    const char* city;
    const char* state;
    bool found;
  } cases[] = {
      {"found_two_results.json", "Hans Muster", "Germany", "Berlin", "Berlin", true},
      {"not_found.json", "", "", "", "", false},
      {"user_object.json", "Erika M.", "Austria", "", "Wien", true},
      {"data_object.json", "Jo Doe", "France", "Lyon", "", true},
      {"bare_array.json", "Ann Lee", "Canada", "", "", true},
      {"bare_object.json", "Bob", "", "Oslo", "", true},
      {"plain_text.txt", "Hans Muster", "", "", "", true},
      {"plain_no_match.txt", "", "", "", "", false},
      {"escaped_umlaut.json", "J\xC3\xBCrgen M\xC3\xBCller", "Germany", "", "", true},
      {"results_of_text.json", "Hans", "", "", "", true},
      {"html_name.html", "Hans & Gr\xC3\xB6te M\xC3\xBCller", "", "", "", true},
  };
  for (const auto& c : cases) {
    RadioIdLookupCacheEntry e;
    e.callsign = "DL1ABC";
    e.name = "stale";
    e.country = "stale";
    EXPECT_TRUE(parseRadioIdUserResponse(serviceFixture(std::string("radioid/") + c.fixture).c_str(), e));
    EXPECT_EQ(e.name, c.name) << c.fixture;
    EXPECT_EQ(e.country, c.country) << c.fixture;
    EXPECT_EQ(e.city, c.city) << c.fixture;
    EXPECT_EQ(e.state, c.state) << c.fixture;
    EXPECT_EQ(e.found, c.found) << c.fixture;
  }
}

TEST(RadioIdParse, PlainTextNames) {
  const struct {
    const char* payload;
    const char* name;
  } cases[] = {
      {"", ""},
      {"null", ""},
      {"Unknown", ""},
      {"Callsign not found.", ""},
      {"no results", ""},
      {"DL1ABC", ""},
      {"dl1abc", ""},
      {"DL1ABC := Hans", "Hans"},
      {"DL1ABC\tHans", "Hans"},
      {"DL1ABC:", "DL1ABC:"},
      {"DL1ABCD Hans", "DL1ABCD Hans"},
      {"\n \n  <p>Gr&uuml;&szlig;e  \xC3\xA4</p>\nnext", "Gr\xC3\xBC\xC3\x9F" "e \xC3\xA4"},
      {"\x01\x02\xFF\xFE", "\x01\x02\xFF\xFE"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lookupPlainTextNameFromPayload(c.payload, "DL1ABC"), c.name) << "'" << c.payload << "'";
  const std::string longName(120, 'x');
  const String clipped = lookupPlainTextNameFromPayload(longName.c_str(), "DL1ABC");
  EXPECT_EQ(clipped.length(), 80u);
  EXPECT_TRUE(clipped.endsWith("~"));
}

TEST(RadioIdParse, HostileRepliesStayBounded) {
  const char* payloads[] = {"{", "[", "{\"results\": [", "{\"results\": [{\"name\": \"A",
                            "{\"user\": {\"name\": ", "[[[[[[", "\"\\u", "{\"data\": 5}"};
  for (const char* p : payloads) {
    RadioIdLookupCacheEntry e;
    e.callsign = "DL1ABC";
    EXPECT_TRUE(parseRadioIdUserResponse(p, e)) << p;
    EXPECT_LE(e.name.length(), 80u) << p;
  }
}

// However an answer is broken, reading it costs about what the same real
// answer grown to the same size with plain letters costs: the holders and the
// user's keys are each found in one walk, a plain answer's line in one walk per
// step, never a search per key, phrase or entity. Measured from outside the
// reader, against the same machine in the same test.
TEST(RadioIdParse, BrokenAnswersCostAboutTheRealAnswerGrownWithLetters) {
  struct Form {
    const char* fixture;  // "" for an answer of nothing but the run
    const char* grows;    // the broken answer grows right after this text
    const char* real;     // the real answer it is measured against, grown with letters in its text
    const char* realGrows;
  };
  const char* kUser = "found_two_results.json";
  const char* kRemarks = "\"remarks\": \"";
  const char* kPlain = "plain_text.txt";
  const char* kName = "DL1ABC: Hans Muster";
  const Form forms[] = {
      {kUser, kRemarks, kUser, kRemarks},                                                  // inside the user found
      {"results_of_text.json", "DL1ABC - Hans", "results_of_text.json", "DL1ABC - Hans"},  // a result of text
      {kPlain, kName, kPlain, kName},                                                      // inside a plain name
      {"", "", kPlain, kName},                                                             // the run alone
  };
  // Every key is quoted, so a search per key that stops at each byte equal to
  // a name's first (as std::string::find does) stops at each quote; the phrases
  // searched in a plain answer all begin with "n" ("not found", "no match");
  // its entities and tags; and the bytes JSON is made of.
  const std::string bytes = "\"{}<>&n";
  const auto grown = [](const char* fixture, const char* after, char c, size_t size) {
    if (!*fixture) return std::string(size, c);
    const std::string answer = serviceFixture(std::string("radioid/") + fixture);
    const size_t at = answer.find(after) + strlen(after);
    return answer.substr(0, at) + std::string(size - answer.size(), c) + answer.substr(at);
  };
  const auto read = [](const String& answer) {
    RadioIdLookupCacheEntry e;
    e.callsign = "DL1ABC";
    EXPECT_TRUE(parseRadioIdUserResponse(answer, e));
    EXPECT_LE(e.name.length(), 80u);
  };
  // Such a search per key pays for every quote once per key, some twenty times what
  // the one walk pays; a run of quotes costs the walk no more than letters do.
  const double bound = 3;
  // The broken answer's cost over the real one's, taken in turns.
  const auto ratio = [&](const Form& form, char c, size_t size) {
    const String padded(grown(form.real, form.realGrows, 'x', size));
    const String broken(grown(form.fixture, form.grows, c, size));
    return costRatioInTurns([&] { read(broken); }, [&] { read(padded); }, bound);
  };
  // Every shape at 1 MiB; each form's costliest shape again at 4 MiB.
  for (const Form& form : forms) {
    double worst = 0;
    char worstByte = 0;
    for (const char c : bytes) {
      const double r = ratio(form, c, size_t{1} << 20);
      EXPECT_LE(r, bound) << form.fixture << " after '" << form.grows << "', 1 MiB of '" << c << "'";
      if (r > worst) worst = r, worstByte = c;
    }
    const double large = ratio(form, worstByte, size_t{4} << 20);
    EXPECT_LE(large, bound) << form.fixture << " after '" << form.grows << "', 4 MiB of '" << worstByte << "'";
    std::printf("%s after '%s': at worst '%c', %.2f times the real answer's time at 1 MiB, %.2f at 4 MiB\n",
                *form.fixture ? form.fixture : "a run alone", form.grows, worstByte, worst, large);
  }
}

TEST_F(RadioIdLookupTest, DecidesWhoNeedsLookup) {
  const struct {
    const char* call;
    const char* name;
    bool needed;
  } cases[] = {
      {"DL1ABC", "", true},       {"DL1ABC", "1234567", true}, {"DL1ABC", "dl1abc/p", true},
      {"DL1ABC", "Hans", false},  {"", "", false},             {"  ", "1234", false},
      {"DL1ABC", "12a4", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(radioIdLookupNeeded(c.call, c.name), c.needed) << c.call << " / " << c.name;

  // A personal name with a country needs nothing; without a country it is still queued.
  HeardRecord r = heard("DL1ABC");
  r.name = "Hans";
  r.country = "Germany";
  queueRadioIdLookupForRecord(r);
  EXPECT_EQ(pendingRadioIdLookupCallsign, "");
  r.country = "";
  queueRadioIdLookupForRecord(r);
  EXPECT_EQ(pendingRadioIdLookupCallsign, "DL1ABC");
  EXPECT_EQ(lastRadioIdLookupSignature, "DMR|DL1ABC|TG 262");
}

TEST_F(RadioIdLookupTest, QueuesEachTransmissionOnceAndKeepsTheNewest) {
  HeardRecord a = heard("dl1abc/p");
  for (int i = 0; i < 10; ++i) {
    queueRadioIdLookupForRecord(a);
    if (i == 0) pendingRadioIdLookupCallsign = "";  // as if it was taken for a fetch
  }
  EXPECT_EQ(pendingRadioIdLookupCallsign, "");  // the same transmission is not queued again

  HeardRecord b = heard("DL2XYZ");
  queueRadioIdLookupForRecord(b);
  HeardRecord c = heard("DL3QQQ");
  queueRadioIdLookupForRecord(c);
  EXPECT_EQ(pendingRadioIdLookupCallsign, "DL3QQQ");

  a.target = "TG 91";  // a new target of the same station is a new transmission
  queueRadioIdLookupForRecord(a);
  EXPECT_EQ(pendingRadioIdLookupCallsign, "DL1ABC");

  cfg.radioIdLookupEnabled = false;
  queueRadioIdLookupForRecord(heard("DL4NEW"));
  EXPECT_EQ(pendingRadioIdLookupCallsign, "DL1ABC");
}

TEST_F(RadioIdLookupTest, CacheReplacesTheOldestInsertedEntry) {
  std::vector<std::string> calls;
  for (int i = 0; i < 9; ++i) calls.push_back("DL" + std::to_string(i) + "AAA");
  for (int i = 0; i < 8; ++i) {
    RadioIdLookupCacheEntry* e = radioIdLookupCacheSlotForCallsign(calls[i].c_str(), true);
    ASSERT_NE(e, nullptr);
    e->name = calls[i].c_str();
  }
  // Using an entry does not keep it: order is by insertion alone.
  EXPECT_EQ(radioIdLookupCacheSlotForCallsign(calls[0].c_str(), true)->name, calls[0].c_str());
  EXPECT_EQ(radioIdLookupCacheSlotForCallsign(calls[8].c_str(), true)->name, "");
  EXPECT_EQ(radioIdLookupCacheIndexForCallsign(calls[0].c_str()), -1);
  for (int i = 1; i < 9; ++i) EXPECT_GE(radioIdLookupCacheIndexForCallsign(calls[i].c_str()), 0) << i;
  EXPECT_EQ(radioIdLookupCacheSlotForCallsign("NOSUCH", false), nullptr);
  EXPECT_EQ(radioIdLookupCacheIndexForCallsign(""), -1);
  clearRadioIdLookupCache();
  EXPECT_EQ(radioIdLookupCacheWriteIndex, 0);
  EXPECT_EQ(radioIdLookupCacheIndexForCallsign(calls[5].c_str()), -1);
}

TEST_F(RadioIdLookupTest, AppliesCachedNamesWithoutOverwritingRealOnes) {
  testClockSet(5000);
  RadioIdLookupCacheEntry* e = radioIdLookupCacheSlotForCallsign("DL1ABC", true);
  e->name = "Hans Muster";
  e->country = "Germany";
  e->found = true;
  e->lastFetchMillis = 0;  // not fetched yet: nothing is applied
  heardList[0] = heard("DL1ABC/P");
  heardList[0].name = "2621234";
  heardList[1] = heard("DL1ABC");
  heardList[1].name = "Hans";
  heardList[1].country = "Austria";
  heardCount = 2;
  liveRecord = heard("DL1ABC");
  EXPECT_FALSE(applyRadioIdCacheToActiveData());
  EXPECT_EQ(radioIdDisplayNameForRecord(heardList[0], false), "Hans Muster");

  e->lastFetchMillis = millis();
  EXPECT_TRUE(applyRadioIdCacheToActiveData());
  EXPECT_EQ(heardList[0].name, "Hans Muster");
  EXPECT_EQ(heardList[0].country, "Germany");
  EXPECT_EQ(heardList[1].name, "Hans");
  EXPECT_EQ(heardList[1].country, "Austria");
  EXPECT_EQ(liveRecord.name, "Hans Muster");
  EXPECT_FALSE(applyRadioIdCacheToActiveData());

  HeardRecord svx = heard("DL1ABC", "12:00:00", "SvxLink");
  svx.name = "DST TG DL1ABC";
  EXPECT_EQ(radioIdDisplayNameForRecord(svx, false), "Hans Muster");
  EXPECT_EQ(radioIdDisplayCountryForRecord(heard("dl1abc"), false), "Germany");
  EXPECT_EQ(radioIdDisplayCountryForRecord(heard("DL9ZZZ"), false), "");

  cfg.radioIdLookupEnabled = false;
  HeardRecord off = heard("DL1ABC");
  applyRadioIdCacheToList(&off, 1);
  EXPECT_EQ(off.name, "");
}

TEST_F(RadioIdLookupTest, RefusesLookupsOutsideHttp) {
  // A configured base that names a local file must not be read.
  ScopedTempWorkingDir dir;
  writeHostFile(dir.at("DL1ABC"), "{\"name\": \"Leaked\", \"country\": \"Local\"}");
  for (const char* base : {"file://%CALLSIGN%", "FILE://%CALLSIGN%", "ftp://h/%CALLSIGN%"}) {
    cfg.radioIdUsersApiBase = base;
    String url;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(radioIdProfileUrl("DL1ABC", url)) << base;
    testing::internal::GetCapturedStdout();
  }
}

class RadioIdPeerTest : public DashboardServerTest<RadioIdLookupTest> {
protected:
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    cfg.radioIdUsersApiBase = server_->url(kUsersPath).c_str() + String("?callsign=");
    testClockSet(0xFFFFF000u);  // lookups run across the wrap of millis()
  }

  static int usersRequests() {
    int n = 0;
    for (const DashboardServer::Request& r : server_->requests())
      if (r.path.rfind(kUsersPath, 0) == 0) ++n;
    return n;
  }

  // One newest record per poll, as the heard application does it.
  static void poll(const HeardRecord& newest) {
    heardList[0] = newest;
    heardCount = 1;
    applyRadioIdCacheToList(heardList, heardCount);
    queueRadioIdLookupForRecord(heardList[0]);
  }

  // A lookup step; a GET it starts is answered and applied at once, as the
  // next turns would do.
  static void process() {
    processRadioIdLookups();
    if (!radioIdLookupOutstanding()) return;
    waitForRequests();
    processRadioIdLookups();
  }

  static void quietProcess() {
    testing::internal::CaptureStdout();
    process();
    testing::internal::GetCapturedStdout();
  }

};

TEST_F(RadioIdPeerTest, OneRequestPerStationOverManyPolls) {
  ASSERT_TRUE(server_->serve(kUsersPath, "services/radioid/found_two_results.json"));
  for (int i = 0; i < 20; ++i) {
    poll(heard("dl1abc/p"));
    quietProcess();
    testClockAdvance(1000);
  }
  EXPECT_EQ(usersRequests(), 1);
  ASSERT_EQ(server_->requests().size(), 1u);
  const DashboardServer::Request req = server_->requests()[0];
  EXPECT_EQ(req.path, std::string(kUsersPath) + "?callsign=DL1ABC");
  EXPECT_EQ(req.header("Accept"), "application/json, text/plain;q=0.9, text/html;q=0.8");
  EXPECT_EQ(heardList[0].name, "Hans Muster");
  EXPECT_EQ(heardList[0].country, "Germany");
  EXPECT_TRUE(uiDirty);
}

TEST_F(RadioIdPeerTest, SpacesFetchesAndHonoursBothLifetimes) {
  ASSERT_TRUE(server_->serve(kUsersPath, "services/radioid/found_two_results.json"));
  poll(heard("DL1ABC"));
  process();
  EXPECT_EQ(usersRequests(), 1);

  // Another station queued at once waits for the 1500 ms spacing.
  ASSERT_TRUE(server_->serve(kUsersPath, "services/radioid/not_found.json"));
  poll(heard("DL9NOT"));
  testClockAdvance(1499);
  process();
  EXPECT_EQ(usersRequests(), 1);
  testClockAdvance(1);
  process();
  EXPECT_EQ(usersRequests(), 2);
  const int notFound = radioIdLookupCacheIndexForCallsign("DL9NOT");
  ASSERT_GE(notFound, 0);
  EXPECT_FALSE(radioIdLookupCache[notFound].found);

  // A miss is fresh for 15 minutes, a hit for 24 hours.
  const struct {
    const char* call;
    uint32_t advance;
    int requestsAfter;
  } steps[] = {
      {"DL9NOT", 900000 - 1500 - 1, 2},
      {"DL9NOT", 1501, 3},
      {"DL1ABC", 86400000 - 900000 - 10000, 3},
      {"DL1ABC", 10000, 4},
  };
  for (const auto& s : steps) {
    testClockAdvance(s.advance);
    pendingRadioIdLookupCallsign = s.call;
    process();
    EXPECT_EQ(usersRequests(), s.requestsAfter) << s.call << " after " << s.advance;
  }
}

TEST_F(RadioIdPeerTest, FailedAnswersCacheNothing) {
  const struct {
    const char* file;
    DashboardServer::Options options;
  } cases[] = {
      {"", {404, "", ""}},
      {"", {429, "", ""}},
      {"services/radioid/found_two_results.json", {503, "", ""}},
      {"services/radioid/found_two_results.json", {200, "short", ""}},
      {"services/radioid/found_two_results.json", {200, "stall", ""}},
  };
  int expected = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(server_->serve(kUsersPath, c.file, c.options));
    HeardRecord r = heard("DL1ABC");
    r.target = String("TG ") + String(c.options.status) + c.options.how.c_str();
    poll(r);
    quietProcess();
    EXPECT_EQ(usersRequests(), ++expected) << c.options.status << c.options.how;
    EXPECT_EQ(radioIdLookupCacheIndexForCallsign("DL1ABC"), -1) << c.options.status << c.options.how;
    EXPECT_EQ(heardList[0].name, "");
    testClockAdvance(RADIOID_LOOKUP_MIN_INTERVAL_MS);
  }
  // Offline or switched off: the pending call waits and nothing is asked.
  poll(heard("DL2NEW"));
  WiFi.testSetStatus(WL_DISCONNECTED);
  process();
  WiFi.testSetStatus(WL_CONNECTED);
  cfg.radioIdLookupEnabled = false;
  process();
  EXPECT_EQ(usersRequests(), expected);
  EXPECT_EQ(pendingRadioIdLookupCallsign, "DL2NEW");
}

}  // namespace
