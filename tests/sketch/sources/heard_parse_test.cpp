#include "sources/heard_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "cpu_cost.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "sources/dmr_slots.h"
#include "sources/json_scanner.h"
#include "state/globals.h"
#include "state/status_helpers.h"

namespace {

// Besides the fixture's globals, the ones the heard list application writes.
class HeardParseTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    savedError_ = lastError;
    savedRx_ = currentRxFreq;
    savedTx_ = currentTxFreq;
    savedSvx_ = parsingSvxlinkData;
    parsingSvxlinkData = false;
    // Times pass through as the dashboard wrote them.
    cfg.apiUtcToLocalTime = false;
    cfg.pistarHost = "http://pistar.local";
    currentWatchSource = WATCH_MMDVM;
    clearHeard();
    liveRecord = HeardRecord();
    liveRecordMillis = 0;
    footerText = "";
    testClockSet(0xFFFFF000u);  // just below the wrap
  }
  void TearDown() override {
    lastError = savedError_;
    currentRxFreq = savedRx_;
    currentTxFreq = savedTx_;
    parsingSvxlinkData = savedSvx_;
    SketchStateTest::TearDown();
  }

  static std::vector<std::string> calls(const HeardRecord* list, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(list[i].callsign.str());
    return out;
  }

private:
  String savedError_, savedRx_, savedTx_;
  bool savedSvx_ = false;
};

// "YYYY-MM-DD hh:mm:ss" in UTC, secondsAgo before the host's clock.
std::string utcStampAgo(int secondsAgo) {
  const time_t at = time(nullptr) - secondsAgo;
  tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

struct FixtureCase {
  const char* file;
  bool found;
  std::vector<std::string> calls;
};

TEST_F(HeardParseTest, ParsesEveryFixtureIntoItsRecords) {
  std::vector<std::string> fifteen;
  for (int i = 0; i < 12; ++i) fifteen.push_back("DL" + std::to_string(i % 10) + "T" + std::string(2, char('A' + i)));
  const FixtureCase cases[] = {
      {"pistar/last_heard_bare_array.json", true, {"DL1ABC", "ON4XYZ", "PA3DEF"}},
      {"pistar/last_heard_wrapped_data.json", true, {"G4ABC", "EA7KLM"}},
      {"pistar/last_heard_wrapped_data_and_last_heard.json", true, {"W1NEW", "K2PQR"}},
      {"pistar/last_heard_aliases.json", true,
       {"DL2AAA", "F4BBB", "SP3CCC", "OE1DDD", "HB9EEE", "I1FFF", "S5GGG", "OK1HHH", "LA1III", "SM0JJJ"}},
      {"pistar/last_heard_15_entries.json", true, fifteen},
      {"pistar/last_heard_empty.json", true, {}},
      {"pistar/last_heard_nested_oddly.json", true, {"VK2ABC", "ZL1XYZ", "JA1AAA"}},
      {"pistar/last_heard_no_array.json", false, {}},
      {"pistar/last_heard_truncated.json", false, {}},
      {"wpsd/last_heard_wrapped.json", true, {"KD8ABC", "VE3XYZ", "N0CALL"}},
      {"wpsd/last_heard_traffic.json", true, {"EI2ABC", "KB1QRS"}},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    HeardRecord list[MAX_HEARD];
    list[0].callsign = "untouched";
    int count = -1;
    ASSERT_EQ(desktopParseHeardList(dashboardFixture(c.file), list, count), c.found);
    if (!c.found) {
      EXPECT_EQ(count, -1);
      EXPECT_EQ(list[0].callsign, "untouched");
      continue;
    }
    EXPECT_EQ(calls(list, count), c.calls);
    for (int i = 0; i < count; ++i) EXPECT_TRUE(list[i].valid);
    for (int i = count; i < MAX_HEARD; ++i) EXPECT_FALSE(list[i].valid);
  }
}

TEST_F(HeardParseTest, HugeAnswerGivesTheFirstTwelve) {
  HeardRecord list[MAX_HEARD];
  int count = 0;
  ASSERT_TRUE(desktopParseHeardList(dashboardFixture("pistar/last_heard_huge.json"), list, count));
  EXPECT_EQ(count, MAX_HEARD);
  EXPECT_EQ(list[0].callsign, "DL0TAA");
  EXPECT_EQ(list[11].callsign, "DL1TLL");
  EXPECT_EQ(list[11].target, "TG 273");
}

// A broken dashboard's list whose elements carry no call sign, read to its
// end: each element costs about what walking over it costs, not a search for
// every other field first, and four times the list costs about four times as
// much. Both measured against the same machine in the same test.
TEST_F(HeardParseTest, ElementsWithoutACallsignCostAboutTheWalkOverThem) {
  const char* const shapes[] = {"{}", R"({"x":1})", R"({"mode":"DMR Slot 2","target":"TG 262","duration":"3.4"})"};
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    std::string lists[2];
    for (int i = 0; i < 2; ++i) {
      const size_t size = (i == 0 ? 128u : 512u) * 1024u;
      lists[i] = "[";
      while (lists[i].size() < size) lists[i] += std::string(shape) + ",";
      lists[i] += std::string(shape) + "]";
    }
    double read[2] = {};
    for (int i = 0; i < 2; ++i) {
      read[i] = bestCpuSeconds([&] {
        HeardRecord list[MAX_HEARD];
        int count = -1;
        ASSERT_TRUE(desktopParseHeardList(lists[i], list, count));
        EXPECT_EQ(count, 0);
      });
    }
    // The walk every reader of the list makes: the array, then each element.
    const double walk = bestCpuSeconds([&] {
      std::string array, element;
      ASSERT_TRUE(desktopDataJsonArrayForHeardPayload(lists[1], array));
      size_t pos = 0, elements = 0;
      while (desktopDataJsonNextObject(array, pos, element)) elements += element.size() > 1;
      EXPECT_GT(elements, 1000u);
    });
    std::printf("%s: read 512 KiB in %.5f s (128 KiB in %.5f s), walked it in %.5f s\n", shape, read[1], read[0], walk);
    EXPECT_LT(read[1], 8 * walk) << read[1] << " s to read, " << walk << " s to walk";
    EXPECT_LT(read[1], 8 * read[0]) << read[0] << " s for 128 KiB, " << read[1] << " s for 512 KiB";
  }
}

TEST_F(HeardParseTest, FillsEveryFieldFromItsAliasKeys) {
  HeardRecord list[MAX_HEARD];
  int count = 0;
  ASSERT_TRUE(desktopParseHeardList(dashboardFixture("pistar/last_heard_aliases.json"), list, count));
  ASSERT_EQ(count, 10);

  const HeardRecord& a = list[0];  // every field under a second or later alias
  EXPECT_EQ(a.timeUtc, "2024-05-01 11:00:00");
  EXPECT_EQ(a.mode, "DMR");
  EXPECT_EQ(a.name, "Hans");
  EXPECT_EQ(a.country, "Germany");
  EXPECT_EQ(a.grid, "JO62");
  EXPECT_EQ(a.target, "TG 2621");
  EXPECT_EQ(a.targetName, "Berlin");
  EXPECT_EQ(a.timeslot, "2");
  EXPECT_EQ(a.src, "Net");
  EXPECT_EQ(a.duration, "3.4");
  EXPECT_EQ(a.loss, "1%");
  EXPECT_EQ(a.ber, "0.3%");
  EXPECT_EQ(a.rssi, "-80");
  EXPECT_EQ(a.rxFreq, "439.4125");
  EXPECT_EQ(a.txFreq, "430.8125");

  const HeardRecord& b = list[1];  // full-name keys empty and null: first and last name
  EXPECT_EQ(b.timeUtc, "11:01:02");
  EXPECT_EQ(b.mode, "YSF");
  EXPECT_EQ(b.name, "Jean Dupont");
  EXPECT_EQ(b.country, "France");
  EXPECT_EQ(b.grid, "JN18");
  EXPECT_EQ(b.target, "FR-Paris");
  EXPECT_EQ(b.targetName, "Paris Room");
  EXPECT_EQ(b.src, "RF");
  EXPECT_EQ(b.timeslot, "");

  EXPECT_EQ(list[2].name, "Piotr K");
  EXPECT_EQ(list[2].grid, "JO82");
  EXPECT_EQ(list[2].target, "4000");
  EXPECT_EQ(list[2].targetName, "Disconnect");
  EXPECT_EQ(list[2].rxFreq, "434.5000");

  // Slot keys: the first family, then the second one.
  struct Slot {
    int index;
    const char* name;
    const char* target;
    const char* timeslot;
  };
  const Slot slots[] = {
      {2, "Piotr K", "4000", "1"},        // "TS"
      {3, "Anna Berg", "TG 232", "2"},    // bare number under "slot"
      {4, "Urs Meier", "TG 228", "1"},    // "dmr_slot"
      {5, "Luca Rossi", "TG 222", "2"},   // "dmrSlot"
      {6, "", "TG 293", "1"},             // "DMRSlot"
      {7, "", "TG 230", "2"},             // "TimeSlot"
      {8, "", "TG 242", "1"},             // "timeSlot" before "ts"
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.index);
    EXPECT_EQ(list[s.index].name, s.name);
    EXPECT_EQ(list[s.index].target, s.target);
    EXPECT_EQ(list[s.index].timeslot, s.timeslot);
  }
  EXPECT_EQ(list[3].rxFreq, "438.1000");
  EXPECT_EQ(list[3].txFreq, "430.5000");
}

TEST_F(HeardParseTest, SlotFromTheModeText) {
  HeardRecord list[MAX_HEARD];
  int count = 0;
  ASSERT_TRUE(desktopParseHeardList(dashboardFixture("pistar/last_heard_aliases.json"), list, count));
  EXPECT_EQ(list[9].timeslot, "2");
}

TEST_F(HeardParseTest, NestedElementsAndStringsThatLookLikeKeys) {
  HeardRecord list[MAX_HEARD];
  int count = 0;
  ASSERT_TRUE(desktopParseHeardList(dashboardFixture("pistar/last_heard_nested_oddly.json"), list, count));
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0].timeUtc, "2024-05-01 12:00:00");  // key of a nested object
  EXPECT_EQ(list[0].grid, "QF56");
  // "rssi" stands there only as a text value: no value, not the next key's.
  EXPECT_EQ(list[1].rssi, "");
  EXPECT_EQ(list[1].duration, "2.0");
  EXPECT_EQ(list[2].name, "Taro");
}

TEST_F(HeardParseTest, SvxlinkDefaultsForModeAndSource) {
  const std::string answer =
      R"([{"callsign":"SA0AAA","target":"240"},{"callsign":"SA0BBB","mode":"FM","source":"Local"}])";
  HeardRecord list[MAX_HEARD];
  int count = 0;
  ASSERT_TRUE(desktopParseHeardList(answer, list, count));
  EXPECT_EQ(list[0].mode, "");
  EXPECT_EQ(list[0].src, "");
  parsingSvxlinkData = true;
  ASSERT_TRUE(desktopParseHeardList(answer, list, count));
  EXPECT_EQ(list[0].mode, "SVXLink");
  EXPECT_EQ(list[0].src, "SVXRef");
  EXPECT_EQ(list[1].mode, "FM");
  EXPECT_EQ(list[1].src, "Local");
}

TEST_F(HeardParseTest, NewTransmissionBecomesLiveAndSameOneStaysLive) {
  const std::string first = dashboardFixture("pistar/last_heard_bare_array.json");
  sessionInfo = SessionInfo();
  const uint32_t t0 = millis();
  ASSERT_TRUE(parseHeardArray(first));
  EXPECT_EQ(sessionInfo.totalQsos, 0u) << "history is no transmission the display saw";
  EXPECT_EQ(calls(heardList, heardCount), (std::vector<std::string>{"DL1ABC", "ON4XYZ", "PA3DEF"}));
  EXPECT_EQ(liveRecord.callsign, "DL1ABC");
  EXPECT_FALSE(isLiveActive()) << "ended in 2024: it heads the list as history, not live";
  const uint32_t firstStamp = liveRecordMillis;
  EXPECT_EQ(lastInteractionMillis, t0);
  EXPECT_TRUE(uiDirty);
  EXPECT_EQ(footerText, "Updated from pistar.local");
  EXPECT_EQ(currentRxFreq, "438.8000");
  EXPECT_EQ(currentTxFreq, "431.2000");
  EXPECT_TRUE(modeDMR.known && modeYSF.known && modeDSTAR.known);

  // Reported again across the clock's wrap, already ended: nothing moves on.
  uiDirty = false;
  testClockAdvance(0x2000);
  ASSERT_TRUE(parseHeardArray(first));
  EXPECT_EQ(liveRecordMillis, firstStamp) << "an ended transmission reported again is not extended";
  EXPECT_LT(millis(), t0);  // wrapped
  EXPECT_EQ(lastInteractionMillis, t0);
  EXPECT_FALSE(uiDirty);
  EXPECT_EQ(sessionInfo.totalQsos, 0u) << "the same one reported again is not counted";

  // A different newest record, running since a moment, replaces it and counts once.
  const uint32_t t1 = millis();
  testClockAdvance(1500);
  const std::string fresh =
      R"({"last_heard":[{"time_utc":")" + utcStampAgo(3) + R"(","mode":"DMR","callsign":"EA1ZZZ","target":"TG 214"}]})";
  ASSERT_TRUE(parseHeardArray(fresh));
  ASSERT_TRUE(parseHeardArray(fresh));
  EXPECT_EQ(liveRecord.callsign, "EA1ZZZ");
  EXPECT_TRUE(isLiveActive());
  EXPECT_EQ(sessionInfo.totalQsos, 1u);
  EXPECT_EQ(sessionInfo.modeDMR, 1u);
  EXPECT_EQ(liveRecordMillis, t1 + 1500);
  EXPECT_EQ(lastInteractionMillis, t1 + 1500);
  EXPECT_EQ(calls(heardList, heardCount), (std::vector<std::string>{"EA1ZZZ"}));
  EXPECT_TRUE(uiDirty);
  // No frequency in it: the previous ones stay.
  EXPECT_EQ(currentRxFreq, "438.8000");
}

// Pi-Star and WPSD leave duration, loss, BER and RSSI empty while a transmission
// runs: it stays live while it runs, then for the hold time from the first poll
// that shows it ended, however often it is reported after that.
TEST_F(HeardParseTest, RunningTransmissionStaysLiveThenHoldsFromItsEnd) {
  cfg.callsignHoldMs = 12000;
  sessionInfo = SessionInfo();
  const std::string running = dashboardFixture("pistar/poll_last_heard_running.json");
  const std::string ended = dashboardFixture("pistar/poll_last_heard_running_ended.json");
  ASSERT_TRUE(parseHeardArray(running));
  ASSERT_EQ(liveRecord.callsign, "DK2RUN");
  EXPECT_TRUE(heardRecordInProgress(liveRecord));

  // Still running after longer than the hold: still live.
  for (int poll = 0; poll < 4; ++poll) {
    testClockAdvance(5000);
    ASSERT_TRUE(parseHeardArray(running));
    EXPECT_TRUE(isLiveActive()) << "poll " << poll;
  }

  testClockAdvance(5000);
  uiDirty = false;
  ASSERT_TRUE(parseHeardArray(ended));
  const uint32_t endSeen = millis();
  EXPECT_EQ(liveRecordMillis, endSeen);
  EXPECT_EQ(liveRecord.duration, "6.8") << "the panel shows the ended figures";
  EXPECT_EQ(liveRecord.rssi, "-59dBm");
  EXPECT_TRUE(uiDirty);
  EXPECT_EQ(sessionInfo.totalQsos, 1u);

  for (uint32_t step : {5000u, 5000u, 1999u}) {
    testClockAdvance(step);
    ASSERT_TRUE(parseHeardArray(ended));
    EXPECT_EQ(liveRecordMillis, endSeen);
    EXPECT_TRUE(isLiveActive());
  }
  testClockAdvance(2);
  ASSERT_TRUE(parseHeardArray(ended));
  EXPECT_FALSE(isLiveActive()) << "hold plus a poll after the end: the panel is idle again";
  EXPECT_EQ(liveRecord.callsign, "DK2RUN");
}

// A transmission that by its own time and duration ended longer ago than the
// hold is history when first seen; without a usable time it counts from then.
TEST_F(HeardParseTest, HistoryIsNotLiveOnTheFirstPoll) {
  cfg.callsignHoldMs = 12000;
  struct Case {
    const char* what;
    std::string time;
    const char* duration;
    bool live;
  };
  const Case cases[] = {
      {"ended ten minutes ago", utcStampAgo(600), "4.2", false},
      {"started 20 s ago, ended 16 s ago", utcStampAgo(20), "4.0", false},
      {"started 9 s ago, ended 5 s ago", utcStampAgo(9), "4.0", true},
      {"long transmission that ended 2 s ago", utcStampAgo(62), "60.0", true},
      {"running since a minute", utcStampAgo(60), "", true},
      {"running since four minutes", utcStampAgo(240), "", true},
      // Longer than any transmission: cut off (its host crashed) and never ended.
      {"running since ten minutes", utcStampAgo(600), "", false},
      {"running since 19 months", utcStampAgo(19 * 30 * 86400), "", false},
      {"running, no date in its time", "10:00:00", "", true},
      {"no date in its time", "10:00:00", "4.2", true},
      {"no time at all", "", "4.2", true},
  };
  for (const Case& c : cases) {
    liveRecord = HeardRecord();
    const std::string call = "DL" + std::to_string(&c - cases) + "ABC";
    const std::string answer = R"([{"time_utc":")" + c.time + R"(","mode":"DMR Slot 2","callsign":")" + call +
                               R"(","target":"TG 262","duration":")" + c.duration +
                               R"(","loss":"","bit_error_rate":"","rssi":""}])";
    ASSERT_TRUE(parseHeardArray(answer)) << c.what;
    EXPECT_EQ(liveRecord.callsign, call.c_str()) << c.what;
    EXPECT_EQ(isLiveActive(), c.live) << c.what;
  }
}

// The first poll finds slot 1's newest row minutes old: only slot 2 is live,
// so the two-slot panel stays away.
TEST_F(HeardParseTest, AnOldSlotRowDoesNotLightItsSlot) {
  cfg.backend = "Pi-Star";
  cfg.callsignHoldMs = 12000;
  clearDmrTimeslotLiveRecords();
  ASSERT_TRUE(parseHeardArray(dashboardFixture("pistar/poll_last_heard_old_ts1.json")));
  EXPECT_TRUE(isDmrTimeslotLiveActive(2));
  EXPECT_EQ(dmrTimeslotRecord(2).callsign, "DK2RUN");
  EXPECT_FALSE(isDmrTimeslotLiveActive(1)) << dmrTimeslotRecord(1).callsign.c_str();
  EXPECT_FALSE(shouldShowDmrTimeslotLivePanel(true, liveRecord));
}

// A row reported running is live only while the dashboard's own radio state
// allows it: idle or listening ends it as a reported end would (the hold
// counts from there), stopped or offline ends everything live at once.
TEST_F(HeardParseTest, TheDashboardsRadioStateEndsARunningRow) {
  cfg.callsignHoldMs = 12000;
  const String savedStatus = hotspotStatusText;
  struct Case {
    const char* status;
    uint32_t liveFor;  // ms after the status was read; 0: not live at all
  };
  const Case cases[] = {
      {"Listening DMR", 12000}, {"Idle", 12000},         {"IDLE", 12000},          {"MMDVM STOPPED", 0},
      {"OFFLINE", 0},           {"DVSWITCH OFFLINE", 0}, {"TX DMR Slot 2", 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    hotspotStatusText = "";
    liveRecord = HeardRecord();
    clearDmrTimeslotLiveRecords();
    const std::string call = "DL" + std::to_string(&c - cases) + "RUN";
    const std::string running = R"([{"time_utc":")" + utcStampAgo(5) + R"(","mode":"DMR Slot 2","callsign":")" + call +
                                R"(","target":"TG 262","duration":"","loss":"","bit_error_rate":""}])";
    ASSERT_TRUE(parseHeardArray(running));
    ASSERT_TRUE(isLiveActive());
    ASSERT_TRUE(isDmrTimeslotLiveActive(2));
    testClockAdvance(3000);
    hotspotStatusText = c.status;
    noteHotspotRadioState(hotspotStatusText);
    const uint32_t read = millis();
    EXPECT_EQ(isLiveActive(), c.liveFor > 0);
    EXPECT_EQ(isDmrTimeslotLiveActive(2), c.liveFor > 0);
    // Still reported running, poll after poll: nothing extends what the status ended.
    while (millisSince(read) < 40000) {
      testClockAdvance(4000);
      ASSERT_TRUE(parseHeardArray(running));
      EXPECT_EQ(isLiveActive(), millisSince(read) <= c.liveFor) << millisSince(read);
    }
  }
  hotspotStatusText = savedStatus;
}

// A hotspot that says it is stopped or offline puts nothing new on the air.
TEST_F(HeardParseTest, AStoppedHotspotsNewRowsAreHistory) {
  cfg.callsignHoldMs = 12000;
  const String savedStatus = hotspotStatusText;
  sessionInfo = SessionInfo();
  clearDmrTimeslotLiveRecords();
  hotspotStatusText = "MMDVM STOPPED";
  ASSERT_TRUE(parseHeardArray(R"([{"time_utc":")" + utcStampAgo(2) +
                              R"(","mode":"DMR Slot 1","callsign":"DL7NEW","target":"TG 91"}])"));
  EXPECT_EQ(liveRecord.callsign, "DL7NEW");
  EXPECT_FALSE(isLiveActive());
  EXPECT_FALSE(isDmrTimeslotLiveActive(1));
  EXPECT_EQ(sessionInfo.totalQsos, 0u);
  hotspotStatusText = savedStatus;
}

// The statistics count the transmissions the display took as new and live,
// never the history that heads the list when it starts.
TEST_F(HeardParseTest, StatisticsCountOnlyWhatWentLive) {
  cfg.callsignHoldMs = 12000;
  struct Case {
    const char* what;
    std::string time;
    const char* duration;
    bool counted;
  };
  const Case cases[] = {
      {"ended months ago", "2024-05-01 15:00:01", "7.7", false},
      {"running since 19 months", utcStampAgo(19 * 30 * 86400), "", false},
      {"ended an hour ago", utcStampAgo(3600), "4.0", false},
      {"running now", utcStampAgo(4), "", true},
      {"ended a moment ago", utcStampAgo(6), "4.0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sessionInfo = SessionInfo();
    liveRecord = HeardRecord();
    const std::string answer = R"([{"time_utc":")" + c.time + R"(","mode":"YSF","callsign":"DK)" +
                               std::to_string(&c - cases) + R"(ABC","duration":")" + c.duration + R"("}])";
    ASSERT_TRUE(parseHeardArray(answer));
    ASSERT_TRUE(parseHeardArray(answer));
    EXPECT_EQ(sessionInfo.totalQsos, c.counted ? 1u : 0u);
    EXPECT_EQ(sessionInfo.totalLiveHits, c.counted ? 1u : 0u);
    EXPECT_EQ(sessionInfo.modeYSF, c.counted ? 1u : 0u);
  }
}

TEST_F(HeardParseTest, SvxlinkReportOfTheSameTransmissionKeepsItsStamp) {
  parsingSvxlinkData = true;
  const std::string answer = R"([{"callsign":"SA0AAA","target":"240","time":"10:00:00"}])";
  ASSERT_TRUE(parseHeardArray(answer));
  const uint32_t first = liveRecordMillis;
  EXPECT_EQ(liveRecord.mode, "SVXLink");
  EXPECT_EQ(footerText, "SVXLink API updated from pistar.local");
  testClockAdvance(4000);
  ASSERT_TRUE(parseHeardArray(answer));
  EXPECT_EQ(liveRecordMillis, first);
}

TEST_F(HeardParseTest, EmptyListClearsTheListButNotTheLiveRecord) {
  ASSERT_TRUE(parseHeardArray(dashboardFixture("wpsd/last_heard_wrapped.json")));
  ASSERT_EQ(heardCount, 3);
  const HeardRecord live = liveRecord;
  const uint32_t liveAt = liveRecordMillis;
  uiDirty = false;
  testClockAdvance(3000);
  ASSERT_TRUE(parseHeardArray(dashboardFixture("pistar/last_heard_empty.json")));
  EXPECT_EQ(heardCount, 0);
  EXPECT_FALSE(heardList[0].valid);
  EXPECT_TRUE(uiDirty);
  EXPECT_EQ(footerText, "API OK, no entries");
  EXPECT_TRUE(sameRecord(liveRecord, live));
  EXPECT_EQ(liveRecord.name, live.name);
  EXPECT_EQ(liveRecordMillis, liveAt);

  // Already empty: nothing to redraw.
  uiDirty = false;
  ASSERT_TRUE(parseHeardArray("[]"));
  EXPECT_FALSE(uiDirty);

  parsingSvxlinkData = true;
  ASSERT_TRUE(parseHeardArray("[]"));
  EXPECT_EQ(footerText, "SVXLink API OK, no entries");
}

TEST_F(HeardParseTest, AnswerWithoutHeardArrayChangesNothing) {
  ASSERT_TRUE(parseHeardArray(dashboardFixture("pistar/last_heard_bare_array.json")));
  const HeardRecord live = liveRecord;
  const uint32_t liveAt = liveRecordMillis;
  const String footer = footerText;
  testClockAdvance(1000);
  uiDirty = false;
  for (const char* file : {"pistar/last_heard_no_array.json", "pistar/last_heard_truncated.json"}) {
    SCOPED_TRACE(file);
    lastError = "";
    EXPECT_FALSE(parseHeardArray(dashboardFixture(file)));
    EXPECT_EQ(lastError, "Desktop JSON object missing heard array");
    EXPECT_EQ(calls(heardList, heardCount), (std::vector<std::string>{"DL1ABC", "ON4XYZ", "PA3DEF"}));
    EXPECT_TRUE(sameRecord(liveRecord, live));
    EXPECT_EQ(liveRecordMillis, liveAt);
    EXPECT_EQ(footerText, footer);
    EXPECT_FALSE(uiDirty);
  }
}

}  // namespace
