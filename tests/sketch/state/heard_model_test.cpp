// The heard model: record comparison, list restore, mode learning and the
// watch-source switch with the per-source heard lists.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "state/canonical_values.h"
#include "state_fixture.h"

namespace {

// One field to change on a copy of a record, and whether sameRecord should still call the two the
// same.
struct FieldCase {
  const char* field;
  std::function<void(HeardRecord&)> change;
  bool stillSame;
};

TEST(HeardRecordCompare, SameRecordLooksAtTheTransmissionNotTheEnrichment) {
  // Fields of the transmission (callsign, time, mode, target, slot, source, frequencies) make
  // records differ; looked-up names, measurements and even the valid flag do not. The callsign
  // compare is case sensitive.
  const std::vector<FieldCase> cases = {
      {"callsign", [](HeardRecord& r) { r.callsign = "DL2XYZ"; }, false},
      {"callsign case", [](HeardRecord& r) { r.callsign = "dl1abc"; }, false},
      {"timeUtc", [](HeardRecord& r) { r.timeUtc = "12:00:01"; }, false},
      {"mode", [](HeardRecord& r) { r.mode = "YSF"; }, false},
      {"target", [](HeardRecord& r) { r.target = "TG 91"; }, false},
      {"timeslot", [](HeardRecord& r) { r.timeslot = "2"; }, false},
      {"src", [](HeardRecord& r) { r.src = "RF"; }, false},
      {"rxFreq", [](HeardRecord& r) { r.rxFreq = "439.000"; }, false},
      {"txFreq", [](HeardRecord& r) { r.txFreq = "431.400"; }, false},
      {"name", [](HeardRecord& r) { r.name = "Anna"; }, true},
      {"country", [](HeardRecord& r) { r.country = "Germany"; }, true},
      {"grid", [](HeardRecord& r) { r.grid = "JO62"; }, true},
      {"targetName", [](HeardRecord& r) { r.targetName = "Deutschland"; }, true},
      {"duration", [](HeardRecord& r) { r.duration = "3.2"; }, true},
      {"loss", [](HeardRecord& r) { r.loss = "1%"; }, true},
      {"ber", [](HeardRecord& r) { r.ber = "0.1%"; }, true},
      {"rssi", [](HeardRecord& r) { r.rssi = "-87"; }, true},
      {"valid", [](HeardRecord& r) { r.valid = false; }, true},
  };
  const HeardRecord base = heard("DL1ABC");
  for (const FieldCase& c : cases) {
    HeardRecord other = base;
    c.change(other);
    EXPECT_EQ(sameRecord(base, other), c.stillSame) << c.field;
    // Each case is checked both ways round, so the comparison must be symmetric.
    EXPECT_EQ(sameRecord(other, base), c.stillSame) << c.field << " (swapped)";
  }
}

TEST(HeardRecordCompare, HeardListsEqualByCountAndRecords) {
  HeardRecord a[3] = {heard("DL1ABC"), heard("OE3XYZ"), heard("G4AAA")};
  HeardRecord namedCopy[3] = {a[0], a[1], a[2]};
  namedCopy[2].name = "Bob";  // a name filled in later changes nothing
  // Only the third record's time differs, so comparing the first two of each still gives equal.
  HeardRecord lastDiffers[3] = {a[0], a[1], heard("G4AAA", "12:00:05")};
  HeardRecord reordered[3] = {a[1], a[0], a[2]};
  struct Case {
    const char* what;
    const HeardRecord* b;
    int aCount;
    int bCount;
    bool equal;
  } cases[] = {
      {"both empty", nullptr, 0, 0, true},
      {"same records", namedCopy, 3, 3, true},
      {"prefix of equal length", lastDiffers, 2, 2, true},
      {"counts differ", namedCopy, 3, 2, false},
      {"empty against one", namedCopy, 0, 1, false},
      {"last record differs", lastDiffers, 3, 3, false},
      {"order differs", reordered, 3, 3, false},
  };
  for (const Case& c : cases) {
    // A null b stands for a itself, used by the both-empty case.
    EXPECT_EQ(heardListsEqual(a, c.aCount, c.b ? c.b : a, c.bCount), c.equal) << c.what;
  }
}

TEST(HeardText, FirstNonEmptyTakesTheFirstPresentValueTrimmed) {
  // Each of the six arguments is trimmed, and blanks, tabs included, count as empty; the first
  // remaining value wins, and all-blank input gives "".
  EXPECT_EQ(firstNonEmpty("", "  ", "  x  ", "y", "", ""), "x");
  EXPECT_EQ(firstNonEmpty(" ", "", "\t", "", " ", "  "), "");
  EXPECT_EQ(firstNonEmpty("", "", "", "", "", " last "), "last");
  EXPECT_EQ(firstNonEmpty("a", "b", "c", "d", "e", "f"), "a");
}

using HeardStateTest = SketchStateTest;

TEST_F(HeardStateTest, RestoreClampsTheCountAndEmptiesTheRest) {
  HeardRecord many[15];
  // Fifteen records, more than the heard list holds.
  for (int i = 0; i < 15; ++i) many[i] = heard(("DL" + std::to_string(i)).c_str());
  const HeardRecord live = heard("LIVE1");
  struct Case {
    int count;
    int expected;
  } cases[] = {{15, 12}, {12, 12}, {5, 5}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    // Every slot is filled with a stale record first, so any slot restore leaves untouched would
    // show.
    for (HeardRecord& r : heardList) r = heard("STALE");
    heardCount = 7;
    restoreHeardStateFrom(many, c.count, live, 4242);
    EXPECT_EQ(heardCount, c.expected) << c.count;
    for (int i = 0; i < MAX_HEARD; ++i) {
      if (i < c.expected) {
        EXPECT_TRUE(sameRecord(heardList[i], many[i])) << c.count << " entry " << i;
      } else {
        EXPECT_FALSE(heardList[i].valid) << c.count << " entry " << i;
        EXPECT_EQ(heardList[i].callsign, "") << c.count << " entry " << i;
      }
    }
    // The live record and its millis are taken from the arguments whatever the count.
    EXPECT_EQ(liveRecord.callsign, "LIVE1") << c.count;
    EXPECT_EQ(liveRecordMillis, 4242u) << c.count;
  }
}

TEST_F(HeardStateTest, ClearHeardEmptiesTheListButKeepsTheLiveRecord) {
  heardList[0] = heard("DL1ABC");
  heardList[11] = heard("DL9ZZZ");
  heardCount = 12;
  lastHeardPageIndex = 2;
  liveRecord = heard("DL1ABC");
  liveRecordMillis = 77;
  // clearHeard empties every slot and resets the page index, but the live record and its time
  // stay.
  clearHeard();
  EXPECT_EQ(heardCount, 0);
  EXPECT_EQ(lastHeardPageIndex, 0);
  for (const HeardRecord& r : heardList) EXPECT_EQ(r.callsign, "");
  EXPECT_EQ(liveRecord.callsign, "DL1ABC");
  EXPECT_EQ(liveRecordMillis, 77u);
}

TEST_F(HeardStateTest, InferModesMarksOnlyWhatWasHeard) {
  resetModeStatuses();
  // The braces set known then enabled: the mode is known and off.
  modeDSTAR = {true, false};  // a dashboard said D-STAR is off
  // " dmr " still marks DMR, so names are matched trimmed and without regard to case; an unknown
  // mode name changes nothing.
  HeardRecord list[3] = {heard("A1A", "1", " dmr "), heard("B2B", "2", "YSF"),
                         heard("C3C", "3", "SomethingElse")};
  inferModeStatusesFromHeard(list, 3);
  EXPECT_TRUE(modeDMR.known && modeDMR.enabled);
  EXPECT_TRUE(modeYSF.known && modeYSF.enabled);
  // D-STAR was not heard, so the dashboard's known-off stays.
  EXPECT_TRUE(modeDSTAR.known);
  EXPECT_FALSE(modeDSTAR.enabled);
  for (const ModeStatus* st : {&modeP25, &modeNXDN, &modePOCSAG}) EXPECT_FALSE(st->known);

  // Nothing to learn from an empty or negative count.
  resetModeStatuses();
  inferModeStatusesFromHeard(list, 0);
  inferModeStatusesFromHeard(list, -1);
  const ModeStatus none;
  // allModeStatusesEqual compares the six global statuses with the given snapshots, here all
  // defaults: nothing was learnt.
  EXPECT_TRUE(allModeStatusesEqual(none, none, none, none, none, none));
}

// Calls heard before the host stopped do not make a mode the status page
// called off work again; a mode it did not mention is learnt from the list.
TEST_F(HeardStateTest, InferModesNeverOverridesTheStatusPage) {
  resetModeStatuses();
  modeDMR = {true, false};
  // The third field marks YSF's network as failed.
  modeYSF = {true, true, true};
  HeardRecord list[3] = {heard("A1A", "1", "DMR"), heard("B2B", "2", "YSF"), heard("C3C", "3", "P25")};
  inferModeStatusesFromHeard(list, 3);
  EXPECT_TRUE(modeDMR.known);
  EXPECT_FALSE(modeDMR.enabled);
  // Learning from the list leaves the failed network flag as it was.
  EXPECT_TRUE(modeYSF.enabled && modeYSF.netFailed) << "its network is still failed";
  EXPECT_TRUE(modeP25.known && modeP25.enabled);
}

// The dashboard's own words on its radio: down rules a transmission out,
// idle or listening ends one, anything else (on the air, or nothing) neither.
TEST(HotspotRadioState, ReadsTheDashboardsWords) {
  struct Case {
    const char* text;
    HotspotRadioState state;
  } cases[] = {
      {"MMDVM STOPPED", HOTSPOT_RADIO_DOWN},
      {"DVSWITCH OFFLINE", HOTSPOT_RADIO_DOWN},
      {"OFFLINE", HOTSPOT_RADIO_DOWN},
      {" Offline ", HOTSPOT_RADIO_DOWN},
      {"SVXLink not running", HOTSPOT_RADIO_DOWN},
      {"CANNOT RUNNINGS", HOTSPOT_RADIO_DOWN},  // "not running" anywhere, not only as words
      {"Listening, stopped", HOTSPOT_RADIO_DOWN},
      {"Listening DMR", HOTSPOT_RADIO_IDLE},
      {"Listening", HOTSPOT_RADIO_IDLE},
      {"IDLE", HOTSPOT_RADIO_IDLE},
      {"Idle", HOTSPOT_RADIO_IDLE},
      {"TX DMR Slot 2", HOTSPOT_RADIO_UNKNOWN},
      {"RX D-Star", HOTSPOT_RADIO_UNKNOWN},
      {"", HOTSPOT_RADIO_UNKNOWN},
      // Only whole words: a talk group or a name holding the letters is no state.
      {"TX TG IDLEWOOD", HOTSPOT_RADIO_UNKNOWN},
      {"TX UNSTOPPEDNET", HOTSPOT_RADIO_UNKNOWN},
  };
  // Down wins over idle when both appear, as in "Listening, stopped".
  for (const Case& c : cases) EXPECT_EQ(hotspotRadioStateOf(c.text), c.state) << c.text;
}

// By its own start: ended longer ago than the hold, or reported running for
// longer than any transmission lasts.
TEST(HeardRowHistory, EndedLongAgoOrRunningTooLong) {
  // startedAgo is seconds before now; an empty duration means still running. With the hold of
  // 12000 passed below, a start 64 s ago lasting 4.0 s ended 60 s ago and is history, while 10 s
  // and 8.0 ended 2 s ago and is not. A running row turns to history somewhere between 240 s and
  // 600 s.
  struct Case {
    const char* what;
    long startedAgo;
    const char* duration;
    bool history;
  } cases[] = {
      {"running since a minute", 60, "", false},
      {"running since four minutes", 240, "", false},
      {"running since ten minutes", 600, "", true},
      {"running since 19 months", 19L * 30 * 86400, "", true},
      {"ended 2 s ago", 10, "8.0", false},
      {"ended a minute ago", 64, "4.0", true},
      {"started in the future (the hotspot's clock is ahead)", -30, "", false},
  };
  for (const Case& c : cases) {
    HeardRecord r;
    r.duration = c.duration;
    // The start is the current epoch time minus startedAgo, so a negative value puts it in the
    // future.
    EXPECT_EQ(heardRowIsHistory(r, time(nullptr) - c.startedAgo, 12000), c.history) << c.what;
  }
}

TEST_F(HeardStateTest, AllModeStatusesEqualSeesAChangeInEveryMode) {
  // In the same order as the snapshots, so index changed names the same mode in both.
  ModeStatus* globals[6] = {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG};
  for (int changed = 0; changed < 6; ++changed) {
    resetModeStatuses();
    ModeStatus snap[6];
    EXPECT_TRUE(allModeStatusesEqual(snap[0], snap[1], snap[2], snap[3], snap[4], snap[5]));
    globals[changed]->known = true;
    EXPECT_FALSE(allModeStatusesEqual(snap[0], snap[1], snap[2], snap[3], snap[4], snap[5]))
        << "mode " << changed;
    // The snapshot is brought to the changed global, so the two match again before enabled is
    // changed too.
    snap[changed] = {true, false};
    EXPECT_TRUE(allModeStatusesEqual(snap[0], snap[1], snap[2], snap[3], snap[4], snap[5]));
    globals[changed]->enabled = true;
    EXPECT_FALSE(allModeStatusesEqual(snap[0], snap[1], snap[2], snap[3], snap[4], snap[5]))
        << "mode " << changed;
  }
}

TEST_F(HeardStateTest, ModeColorFollowsTheTheme) {
  // Distinct numbers make each returned colour name the theme field it came from.
  theme.warn = 1;
  theme.good = 2;
  theme.bad = 3;
  theme.border = 4;
  theme.tx = 5;
  struct Case {
    ModeStatus st;
    bool active;
    uint16_t colour;
  } cases[] = {
      {{false, false}, true, 1},
      {{true, false}, true, 1},
      {{true, true}, false, 2},
      {{true, false}, false, 3},
      {{false, true}, false, 4},
      {{false, false}, false, 4},
      // A failed network has a colour of its own, on the air too; a mode that
      // does not run at all is bad whatever its network.
      {{true, true, true}, false, 5},
      {{true, false, true}, false, 3},
      {{true, true, true}, true, 5},
  };
  // On the air without a failed network gives warn whatever the status; known and enabled gives
  // good, known and off gives bad, unknown gives border; a failed network gives tx even on the
  // air, unless the mode is off, which stays bad.
  for (const Case& c : cases) {
    EXPECT_EQ(modeColor(c.st, c.active), c.colour)
        << c.st.known << c.st.enabled << c.active;
  }
}

// Fills the active state as a poll of the current source would, and saves
// the source's copy as the sources do after each change.
void pollBrings(const char* callsign, uint32_t at) {
  // clearHeard keeps the live record, so it is set here explicitly.
  clearHeard();
  heardList[0] = heard(callsign);
  heardCount = 1;
  liveRecord = heardList[0];
  liveRecordMillis = at;
  // Copies the active list and live record into the current source's copy.
  saveActiveHeardCache();
}

// Turns on every source with all it needs to be usable, so a switch to any of them is not refused.
void enableEveryWatchSource() {
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1";
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1";
  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  cfg.weatherEnabled = true;
  cfg.weatherLat = "52.52";  // boot shows the weather page only with a location and key
  cfg.weatherLon = "13.40";
  cfg.weatherApiKey = "key";
  cfg.hamqslEnabled = true;
  cfg.adsbEnabled = true;
  cfg.adsbHost = "127.0.0.1";
  cfg.screenMirrorEnabled = true;
}

using WatchSwitchTest = SketchStateTest;

TEST_F(WatchSwitchTest, SvxlinkAndMmdvmEachGetTheirOwnListBack) {
  enableEveryWatchSource();
  currentWatchSource = WATCH_MMDVM;
  pollBrings("MM1DVM", 100);
  // The switch saves the active list before leaving, so this name must come back with MMDVM.
  heardList[0].name = "Anna";  // filled in after the last save: the switch saves it

  setCurrentWatchSource(WATCH_SVXLINK);
  EXPECT_EQ(currentWatchSource, WATCH_SVXLINK);
  EXPECT_EQ(heardCount, 0);  // SvxLink has not been polled yet
  pollBrings("SV1XL", 200);

  setCurrentWatchSource(WATCH_MMDVM);
  ASSERT_EQ(heardCount, 1);
  EXPECT_EQ(heardList[0].callsign, "MM1DVM");
  EXPECT_EQ(heardList[0].name, "Anna");
  EXPECT_EQ(liveRecord.callsign, "MM1DVM");
  // The live record's time comes back with the list.
  EXPECT_EQ(liveRecordMillis, 100u);

  setCurrentWatchSource(WATCH_SVXLINK);
  ASSERT_EQ(heardCount, 1);
  EXPECT_EQ(heardList[0].callsign, "SV1XL");
  EXPECT_EQ(liveRecord.callsign, "SV1XL");
  EXPECT_EQ(liveRecordMillis, 200u);
}

TEST_F(WatchSwitchTest, DvswitchSharesTheActiveListAndLeavesTheMmdvmCopyAlone) {
  enableEveryWatchSource();
  currentWatchSource = WATCH_MMDVM;
  pollBrings("MM1DVM", 100);

  setCurrentWatchSource(WATCH_DVSWITCH);
  ASSERT_EQ(heardCount, 1);
  // DVSwitch keeps the active list as it stands instead of loading a copy of its own.
  EXPECT_EQ(heardList[0].callsign, "MM1DVM");  // until the first DVSwitch poll
  pollBrings("DV1SW", 300);

  setCurrentWatchSource(WATCH_MMDVM);
  ASSERT_EQ(heardCount, 1);
  // Back on MMDVM its saved copy returns, not DV1SW, and with it the millis of 100.
  EXPECT_EQ(heardList[0].callsign, "MM1DVM");
  EXPECT_EQ(liveRecordMillis, 100u);
}

TEST_F(WatchSwitchTest, WatchOnlySourcesShowTheLivePageAndEverySwitchPollsAtOnce) {
  enableEveryWatchSource();
  struct Case {
    WatchSource to;
    Page expectedPage;
  } cases[] = {
      {WATCH_APRS, PAGE_LIVE},     {WATCH_WEATHER, PAGE_LIVE},  {WATCH_HAMQSL, PAGE_LIVE},
      {WATCH_ADSB, PAGE_LIVE},     {WATCH_SCREEN_MIRROR, PAGE_LIVE},
      {WATCH_SVXLINK, PAGE_LAST},  {WATCH_DVSWITCH, PAGE_LAST},
  };
  // Each case starts on MMDVM at PAGE_LAST with a clean screen and lastPoll 999; the switch must
  // reset lastPoll to 0, clear nextFetchHeard and mark the screen dirty. Watch-only sources move
  // to PAGE_LIVE; SvxLink and DVSwitch keep PAGE_LAST.
  for (const Case& c : cases) {
    currentWatchSource = WATCH_MMDVM;
    currentPage = PAGE_LAST;
    uiDirty = false;
    lastPoll = 999;
    nextFetchHeard = true;
    setCurrentWatchSource(c.to);
    EXPECT_EQ(currentWatchSource, c.to);
    EXPECT_EQ(currentPage, c.expectedPage) << c.to;
    EXPECT_EQ(lastPoll, 0u) << c.to;
    EXPECT_FALSE(nextFetchHeard) << c.to;
    EXPECT_TRUE(uiDirty) << c.to;
  }
}

TEST_F(WatchSwitchTest, ASourceWhoseFeatureIsOffFallsBackToMmdvm) {
  struct Case {
    WatchSource source;
    std::function<void()> halfConfigure;  // enabled, but not usable
  } cases[] = {
      {WATCH_DVSWITCH, [] { cfg.dvswitchEnabled = true; cfg.dvswitchHost = "  "; }},
      {WATCH_SVXLINK, [] { cfg.svxlinkHost = "127.0.0.1"; }},
      {WATCH_APRS, [] { cfg.aprsEnabled = true; }},
      {WATCH_WEATHER, [] { cfg.weatherApiKey = "key"; }},
      {WATCH_HAMQSL, [] {}},
      {WATCH_ADSB, [] { cfg.adsbEnabled = true; }},
      {WATCH_SCREEN_MIRROR, [] {}},
  };
  for (const Case& c : cases) {
    // A fresh config per case, so no setting of an earlier case makes a source usable.
    cfg = AppConfig();
    c.halfConfigure();
    currentWatchSource = WATCH_SVXLINK;
    setCurrentWatchSource(c.source);
    EXPECT_EQ(currentWatchSource, WATCH_MMDVM) << c.source;
  }

  // A number that names no source (a stale form value, a bad index) is no source.
  enableEveryWatchSource();
  currentWatchSource = WATCH_SVXLINK;
  // A value outside the enum falls back to MMDVM like a disabled source.
  setCurrentWatchSource(static_cast<WatchSource>(42));
  EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
}

TEST_F(WatchSwitchTest, TheSameSourceOnlyReloadsItsList) {
  currentWatchSource = WATCH_MMDVM;
  pollBrings("MM1DVM", 100);
  // This change is not in the saved copy, so a reload replaces it.
  heardList[0] = heard("UNSAVED");  // a change the copy does not hold
  currentPage = PAGE_STATUS;
  uiDirty = false;
  lastPoll = 999;

  // The refused source resolves to the current one, so page, dirty flag and lastPoll stay as they
  // were and only the list is reloaded from the copy.
  setCurrentWatchSource(WATCH_ADSB);  // feature off: stays on MMDVM
  EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
  EXPECT_EQ(currentPage, PAGE_STATUS);
  EXPECT_FALSE(uiDirty);
  EXPECT_EQ(lastPoll, 999u);
  EXPECT_EQ(heardList[0].callsign, "MM1DVM");
}

TEST_F(WatchSwitchTest, StartPageAfterBootChoosesSourceAndPage) {
  enableEveryWatchSource();
  struct Case {
    const char* choice;
    WatchSource source;
    Page page;
  } cases[] = {
      {"mmdvm_live", WATCH_MMDVM, PAGE_LIVE},
      {"mmdvm_last", WATCH_MMDVM, PAGE_LAST},
      {"dvswitch_live", WATCH_DVSWITCH, PAGE_LIVE},
      {"dvswitch_last", WATCH_DVSWITCH, PAGE_LAST},
      {"svxlink_live", WATCH_SVXLINK, PAGE_LIVE},
      {"svxlink_last", WATCH_SVXLINK, PAGE_LAST},
      {"aprs_live", WATCH_APRS, PAGE_LIVE},
      {"weather_live", WATCH_WEATHER, PAGE_LIVE},
      {"hamqsl_live", WATCH_HAMQSL, PAGE_LIVE},
      {"adsb_live", WATCH_ADSB, PAGE_LIVE},
      {"screen_mirror", WATCH_SCREEN_MIRROR, PAGE_LIVE},
  };
  for (const Case& c : cases) {
    currentWatchSource = WATCH_MMDVM;
    currentPage = PAGE_STATUS;
    previousPage = PAGE_STATUS;
    uiDirty = false;
    // Each choice names a source and a page; the previous page is set to the same page.
    cfg.startPageAfterBoot = c.choice;
    applyStartPageAfterBoot();
    EXPECT_EQ(currentWatchSource, c.source) << c.choice;
    EXPECT_EQ(currentPage, c.page) << c.choice;
    EXPECT_EQ(previousPage, c.page) << c.choice;
    EXPECT_TRUE(uiDirty) << c.choice;
  }
}

TEST_F(WatchSwitchTest, ModeStatusesFromAJsonObjectStayUnchangedOverTheNullLayer) {
  modeDMR = {true, false};
  // A default JsonObjectConst is null; parsing it leaves every status as it was.
  parseModeStatusesFromObject(JsonObjectConst());
  EXPECT_TRUE(modeDMR.known);
  EXPECT_FALSE(modeDMR.enabled);
  EXPECT_FALSE(modeYSF.known);
}

}  // namespace
