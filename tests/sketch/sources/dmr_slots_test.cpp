// DMR time-slot texts, the two slot live records with their hold time, and the
// session statistics of new live transmissions.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../state/state_fixture.h"
#include "reply_cost.h"
#include "sources/dmr_slots.h"
#include "sources/heard_parse.h"
#include "state/canonical_values.h"

namespace {

class DmrSlotsTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    savedSlot1_ = dmrTs1LiveRecord;
    savedSlot2_ = dmrTs2LiveRecord;
    savedMs1_ = dmrTs1LiveRecordMillis;
    savedMs2_ = dmrTs2LiveRecordMillis;
    savedSession_ = sessionInfo;
    clearDmrTimeslotLiveRecords();
    sessionInfo = SessionInfo();
    cfg.callsignHoldMs = 12000;
    // Just below the 32-bit wrap, so every hold time here crosses it.
    testClockSet(0xFFFFFFFFu - 5000u);
  }
  void TearDown() override {
    dmrTs1LiveRecord = savedSlot1_;
    dmrTs2LiveRecord = savedSlot2_;
    dmrTs1LiveRecordMillis = savedMs1_;
    dmrTs2LiveRecordMillis = savedMs2_;
    sessionInfo = savedSession_;
    SketchStateTest::TearDown();
  }

  static HeardRecord onSlot(const char* callsign, const char* slot, const char* mode = "DMR",
                            const char* timeUtc = "12:00:00") {
    HeardRecord r = heard(callsign, timeUtc, mode);
    r.timeslot = slot;
    return r;
  }

private:
  HeardRecord savedSlot1_, savedSlot2_;
  uint32_t savedMs1_ = 0, savedMs2_ = 0;
  SessionInfo savedSession_;
};

struct TextCase {
  const char* in;
  const char* want;
};

TEST(DmrTimeslotText, NormalizeReadsTheUsualNotations) {
  const std::vector<TextCase> cases = {
      {"TS1", "1"},       {"  slot 2  ", "2"}, {"Time Slot: 1", "1"}, {"02", "2"},  {"TS2", "2"},
      {"Slot 1", "1"},    {"Time Slot: 2", "2"}, {"ts-1", "1"},       {"#02", "2"}, {"2", "2"},
      {"timeslot 1", "1"}, {"01", "1"},
      {"TS 0", ""},       {"3", ""},           {"", ""},             {"   ", ""},  {"TS 1/2", ""},
      {"A", ""},          {"12", ""},          {"001", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(normalizeDmrTimeslot(c.in), c.want) << '"' << c.in << '"';
}

TEST(DmrTimeslotText, ExtractFindsASlotNamedInsideFreeText) {
  const std::vector<TextCase> cases = {
      {"DMR Slot 2", "2"},      {"TG 91 TS1", "1"},     {"DMR_TS_2", "2"},   {"TS12", ""},
      {"Slot 1 / Slot 2", "1"}, {"Slot 2 / Slot 1", "1"}, {"dmr ts-2", "2"},  {"Time:Slot:2", "2"},
      {"TIMESLOT   1", "1"},    {"slot2", "2"},         {"TS1/TS2", "1"},    {"BTS1", ""},
      {"TS 3", ""},             {"DMR", ""},            {"", ""},            {"  ", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(extractDmrTimeslotFromText(c.in), c.want) << '"' << c.in << '"';
}

// A heard element whose slot, or whose mode when it names no slot, is made of
// the slot words' letters and marks is read at about the cost of the same
// element grown with plain letters: the words are found in one walk over the
// text, never a search for each word. Measured from outside the reader,
// against the same machine in the same test.
TEST(DmrTimeslotText, SlotTextsOfAnyBytesCostAboutPlainLetters) {
  struct Form {
    const char* element;
    const char* grows;  // the value grows right after this text
  };
  const Form forms[] = {
      {"{\"callsign\": \"DL1ABC\", \"mode\": \"DMR\", \"timeslot\": \"TS1\", \"target\": \"TG 262\"}", "\"timeslot\": \""},
      {"{\"callsign\": \"DL1ABC\", \"mode\": \"DMR Slot 1\", \"target\": \"TG 262\"}", "\"mode\": \"DMR "},
  };
  // The first byte of every slot word and mark, words of one letter between
  // blanks, and the bytes JSON is made of. A value of a million whole words
  // ("TSTS...TS1") is a slot all the same: removing them costs about twice
  // reading it, against letters refused at the first, so it is not among them.
  const std::vector<std::string> units = {"T", "S", " ", "#", ":", "-", "_", "/", "1", "T ", " S", "\"", "{", "}", "<", ">"};
  const auto grown = [](const Form& form, const std::string& unit, size_t size) {
    const std::string element = form.element;
    const size_t at = element.find(form.grows) + strlen(form.grows);
    std::string run;
    while (run.size() + element.size() < size) run += unit;
    return element.substr(0, at) + run + element.substr(at);
  };
  // The cost over that of the element grown with letters, taken in turns.
  const auto ratio = [&](const Form& form, const std::string& unit, size_t size) {
    const std::string real = grown(form, "x", size);
    const std::string broken = grown(form, unit, size);
    return costRatioInTurns([&] { EXPECT_EQ(desktopHeardRecordFromJson(broken).callsign, "DL1ABC"); },
                            [&] { EXPECT_EQ(desktopHeardRecordFromJson(real).callsign, "DL1ABC"); }, 3);
  };
  // Every shape at 1 MiB; each form's costliest shape again at 4 MiB.
  for (const Form& form : forms) {
    double worst = 0;
    std::string worstUnit;
    for (const std::string& unit : units) {
      const double r = ratio(form, unit, size_t{1} << 20);
      EXPECT_LT(r, 3) << "after '" << form.grows << "', 1 MiB of '" << unit << "'";
      if (r > worst) worst = r, worstUnit = unit;
    }
    const double large = ratio(form, worstUnit, size_t{4} << 20);
    EXPECT_LT(large, 3) << "after '" << form.grows << "', 4 MiB of '" << worstUnit << "'";
    std::printf("after '%s': at worst '%s', %.2f times plain letters' time at 1 MiB, %.2f at 4 MiB\n", form.grows,
                worstUnit.c_str(), worst, large);
  }
}

TEST(DmrTimeslotText, LabelOnlyForDmrRecordsWithAKnownSlot) {
  struct Case {
    const char* mode;
    const char* slot;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"DMR", "2", "TS2"},  {"dmr", "Slot 1", "TS1"}, {"DMR Slot 2", "TS2", "TS2"},
      {"D-Star", "2", ""},  {"DMR", "", ""},          {"DMR", "3", ""},
      {"YSF", "TS1", ""},
  };
  for (const Case& c : cases) {
    HeardRecord r = heard("DL1ABC", "12:00:00", c.mode);
    r.timeslot = c.slot;
    EXPECT_EQ(dmrTimeslotLabel(r), c.want) << c.mode << " / " << c.slot;
  }
}

TEST_F(DmrSlotsTest, SlotNumbersOtherThanTwoSelectSlotOne) {
  noteDmrTimeslotLiveRecord(1, onSlot("DL1AAA", "1"));
  testClockAdvance(10);
  noteDmrTimeslotLiveRecord(2, onSlot("DL2BBB", "2"));
  for (uint8_t slot : {0, 1, 3, 255}) {
    EXPECT_EQ(&dmrTimeslotRecord(slot), &dmrTs1LiveRecord) << int(slot);
    EXPECT_EQ(dmrTimeslotRecordMillis(slot), dmrTs1LiveRecordMillis) << int(slot);
  }
  EXPECT_EQ(&dmrTimeslotRecord(2), &dmrTs2LiveRecord);
  EXPECT_EQ(dmrTimeslotRecordMillis(2), dmrTs1LiveRecordMillis + 10);
  EXPECT_EQ(dmrTimeslotRecord(1).callsign, "DL1AAA");
  EXPECT_EQ(dmrTimeslotRecord(2).callsign, "DL2BBB");
}

TEST_F(DmrSlotsTest, RepeatedReportsDoNotExtendLivenessAcrossTheWrap) {
  const uint32_t first = millis();
  const HeardRecord rec = onSlot("DL1ABC", "1");
  noteDmrTimeslotLiveRecord(1, rec);
  EXPECT_TRUE(isDmrTimeslotLiveActive(1));

  // Reported again every 3 s; the stamp stays at the first sighting.
  for (int i = 0; i < 4; ++i) {
    testClockAdvance(3000);
    noteDmrTimeslotLiveRecord(1, rec);
    EXPECT_EQ(dmrTs1LiveRecordMillis, first);
  }
  ASSERT_LT(millis(), first) << "the clock should have wrapped";
  testClockSet(first + 12000);
  EXPECT_TRUE(isDmrTimeslotLiveActive(1)) << "still live at exactly the hold time";
  testClockAdvance(1);
  EXPECT_FALSE(isDmrTimeslotLiveActive(1));

  // Another transmission on the slot takes over with a new stamp.
  noteDmrTimeslotLiveRecord(1, onSlot("DL1ABC", "1", "DMR", "12:00:30"));
  EXPECT_EQ(dmrTs1LiveRecordMillis, first + 12001);
  EXPECT_TRUE(isDmrTimeslotLiveActive(1));
  EXPECT_FALSE(isDmrTimeslotLiveActive(2));
}

TEST_F(DmrSlotsTest, NotLiveWithoutValidRecordOrStamp) {
  HeardRecord invalid = onSlot("DL1ABC", "1");
  invalid.valid = false;
  noteDmrTimeslotLiveRecord(1, invalid);
  EXPECT_FALSE(isDmrTimeslotLiveActive(1));

  noteDmrTimeslotLiveRecord(2, onSlot("DL2BBB", "2"));
  dmrTs2LiveRecordMillis = 0;
  EXPECT_FALSE(isDmrTimeslotLiveActive(2));
}

TEST_F(DmrSlotsTest, ListFeedsTheNewestDmrRecordOfEachSlot) {
  HeardRecord list[6] = {
      onSlot("DL0NEW", "TS1", "DMR", "12:00:05"),
      onSlot("DL9YSF", "2", "YSF", "12:00:04"),
      onSlot("DL0OLD", "Slot 1", "DMR", "12:00:03"),
      onSlot("DL0BAD", "2", "DMR", "12:00:02"),
      onSlot("DL2TWO", "2", "DMR", "12:00:01"),
      onSlot("DL2OLD", "2", "DMR", "12:00:00"),
  };
  list[3].valid = false;
  updateDmrTimeslotLiveRecordsFromList(list, 6);
  EXPECT_EQ(dmrTs1LiveRecord.callsign, "DL0NEW");
  EXPECT_EQ(dmrTs2LiveRecord.callsign, "DL2TWO");
}

TEST_F(DmrSlotsTest, TwoNewestOnSlotOneFillOnlySlotOneAndAbsentSlotsKeepTheirRecord) {
  noteDmrTimeslotLiveRecord(2, onSlot("DL2KEEP", "2"));
  const uint32_t slot2Stamp = dmrTs2LiveRecordMillis;
  testClockAdvance(2000);
  HeardRecord list[2] = {onSlot("DL1NEW", "1", "DMR", "12:00:09"), onSlot("DL1OLD", "1", "DMR", "12:00:01")};
  updateDmrTimeslotLiveRecordsFromList(list, 2);
  EXPECT_EQ(dmrTs1LiveRecord.callsign, "DL1NEW");
  EXPECT_EQ(dmrTs2LiveRecord.callsign, "DL2KEEP");
  EXPECT_EQ(dmrTs2LiveRecordMillis, slot2Stamp);

  clearDmrTimeslotLiveRecords();
  EXPECT_FALSE(dmrTs1LiveRecord.valid);
  EXPECT_FALSE(dmrTs2LiveRecord.valid);
  EXPECT_EQ(dmrTs1LiveRecordMillis, 0u);
  EXPECT_EQ(dmrTs2LiveRecordMillis, 0u);
}

TEST_F(DmrSlotsTest, TwoSlotPanelOnlyWhileBothLiveAndNeverForSvxlink) {
  const HeardRecord any = onSlot("DL1ABC", "1");
  noteDmrTimeslotLiveRecord(1, any);
  EXPECT_FALSE(shouldShowDmrTimeslotLivePanel(true, any));
  testClockAdvance(5000);
  noteDmrTimeslotLiveRecord(2, onSlot("DL2BBB", "2"));
  EXPECT_TRUE(shouldShowDmrTimeslotLivePanel(false, HeardRecord()));

  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1";
  currentWatchSource = WATCH_SVXLINK;
  ASSERT_TRUE(isSvxlinkBackend());
  EXPECT_FALSE(shouldShowDmrTimeslotLivePanel(true, any));
  currentWatchSource = WATCH_MMDVM;

  testClockAdvance(7001);  // slot 1 is 12001 ms old, slot 2 only 7001 ms
  EXPECT_FALSE(isDmrTimeslotLiveActive(1));
  EXPECT_TRUE(isDmrTimeslotLiveActive(2));
  EXPECT_FALSE(shouldShowDmrTimeslotLivePanel(true, any));
}

TEST_F(DmrSlotsTest, SessionCountsModesAndSignalRange) {
  struct Case {
    const char* mode;
    const char* rssi;
  };
  const std::vector<Case> cases = {
      {"DMR", "-75"}, {"D-Star", " -60 "}, {"FUSION", "0"}, {"M17", "abc"},
      {"P25", ""},    {"NXDN", "-0"},      {"POCSAG", "x"}, {"YSF", "-82dBm"},
  };
  for (const Case& c : cases) {
    HeardRecord r = heard("DL1ABC", "12:00:00", c.mode);
    r.rssi = c.rssi;
    updateSessionInfoFromRecord(r);
  }
  HeardRecord invalid = heard("DL1ABC");
  invalid.rssi = "-120";
  invalid.valid = false;
  updateSessionInfoFromRecord(invalid);

  EXPECT_EQ(sessionInfo.totalQsos, 8u);
  EXPECT_EQ(sessionInfo.totalLiveHits, 8u);
  EXPECT_EQ(sessionInfo.modeDMR, 1u);
  EXPECT_EQ(sessionInfo.modeDSTAR, 1u);
  EXPECT_EQ(sessionInfo.modeYSF, 2u);  // "FUSION" and "YSF"
  EXPECT_EQ(sessionInfo.modeP25, 1u);
  EXPECT_EQ(sessionInfo.modeNXDN, 1u);
  EXPECT_EQ(sessionInfo.modePOCSAG, 1u);
  // "0" counts, "-0", "abc" and "x" do not; "-82dBm" reads as -82.
  EXPECT_TRUE(sessionInfo.hasRssi);
  EXPECT_EQ(sessionInfo.bestRssi, 0);
  EXPECT_EQ(sessionInfo.worstRssi, -82);
}

TEST_F(DmrSlotsTest, SessionRssiStartsFromTheFirstCountedValue) {
  EXPECT_EQ(sessionInfo.bestRssi, -999);
  EXPECT_FALSE(sessionInfo.hasRssi);
  HeardRecord r = heard("DL1ABC");
  r.rssi = "-101";
  updateSessionInfoFromRecord(r);
  EXPECT_EQ(sessionInfo.bestRssi, -101);
  EXPECT_EQ(sessionInfo.worstRssi, -101);
  r.rssi = "-95";
  updateSessionInfoFromRecord(r);
  EXPECT_EQ(sessionInfo.bestRssi, -95);
  EXPECT_EQ(sessionInfo.worstRssi, -101);
}

}  // namespace
