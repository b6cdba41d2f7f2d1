#pragma once
// Heard transmissions, the hotspot's mode states, the watch source and page,
// and the heard lists kept per source so a switch back shows the old list.

#include <Arduino.h>
#include <desktop_json.h>

constexpr int MAX_HEARD = 12;

// One heard transmission, every value display text as the dashboard gave it.
struct HeardRecord {
  String timeUtc;
  String mode;
  String callsign;
  String name;
  String country;
  String grid;
  String target;
  String targetName;
  String timeslot;
  String src;
  String duration;
  String loss;
  String ber;
  String rssi;
  String rxFreq;
  String txFreq;
  bool valid = false;
};

// known: learnt from a dashboard, the heard list or a mode toggle.
struct ModeStatus {
  bool known = false;
  bool enabled = false;
  // The dashboard marks the mode's network failed (a refused login, a stopped
  // gateway): the mode works on the radio but not beyond it.
  bool netFailed = false;
};

enum WatchSource : int32_t {
  WATCH_MMDVM = 0,
  WATCH_SVXLINK = 1,
  WATCH_APRS = 2,
  WATCH_WEATHER = 3,
  WATCH_HAMQSL = 4,
  WATCH_ADSB = 5,
  WATCH_SCREEN_MIRROR = 6,
  WATCH_DVSWITCH = 7,
};

enum Page : int32_t {
  PAGE_LIVE = 0,
  PAGE_LAST = 1,
  PAGE_STATUS = 2,
  PAGE_AP = 3,
  PAGE_INFO = 4,
  PAGE_ABOUT = 5,
};

extern ModeStatus modeDMR;
extern ModeStatus modeDSTAR;
extern ModeStatus modeYSF;
extern ModeStatus modeP25;
extern ModeStatus modeNXDN;
extern ModeStatus modePOCSAG;

extern WatchSource currentWatchSource;
// Counts switches of the watch source and loads of the configuration: an
// answer asked for under another count belongs to another source or settings.
extern uint32_t dataSourceGeneration;
extern Page currentPage;
extern Page previousPage;

// The active state: what the pages draw and the current source fills.
extern HeardRecord heardList[MAX_HEARD];
extern int heardCount;
extern HeardRecord liveRecord;
extern uint32_t liveRecordMillis;

// Copies of the two hotspot sources that own a heard list of their own.
extern HeardRecord mmdvmHeardList[MAX_HEARD];
extern int mmdvmHeardCount;
extern HeardRecord mmdvmLiveRecord;
extern uint32_t mmdvmLiveRecordMillis;
extern HeardRecord svxlinkHeardList[MAX_HEARD];
extern int svxlinkHeardCount;
extern HeardRecord svxlinkLiveRecord;
extern uint32_t svxlinkLiveRecordMillis;

// The hotspot's own frequencies, as its dashboard reports them.
extern String hotspotRxFreq;
extern String hotspotTxFreq;

void resetModeStatuses();
bool modeStatusEqual(const ModeStatus& a, const ModeStatus& b);
// Whether the six mode globals still equal the given snapshot.
bool allModeStatusesEqual(const ModeStatus& dmr, const ModeStatus& dstar, const ModeStatus& ysf,
                          const ModeStatus& p25, const ModeStatus& nxdn, const ModeStatus& pocsag);
// The mode status a button label stands for; null for "POCSAG" and any other label.
ModeStatus* modeStatusFromTouchLabel(const String& label);
// Marks the modes seen in the list known and enabled; never disables one.
void inferModeStatusesFromHeard(const HeardRecord* list, int count);
// A mode button's label: lit (active) warn, working good, switched on but not
// running bad, unknown border; a working mode whose network failed is tx, lit or not.
uint16_t modeColor(const ModeStatus& st, bool active);

// A station is live: the live record is valid and younger than the hold time.
bool isLiveActive();
// The dashboard still reports the transmission as running: it sends duration,
// loss, BER and RSSI only once the transmission has ended.
bool heardRecordInProgress(const HeardRecord& rec);
// The longest transmission taken as real: a row still reported running this
// long after its start was cut off (its host crashed, say) and never ended.
constexpr uint32_t MAX_RUNNING_TRANSMISSION_MS = 5UL * 60UL * 1000UL;
// History, not a live transmission, by the row's own start: it has ended more
// than holdMs ago, or it is reported running but started longer ago than
// MAX_RUNNING_TRANSMISSION_MS.
bool heardRowIsHistory(const HeardRecord& rec, time_t started, uint32_t holdMs);
// heardRowIsHistory with the start read from the record's time. False without
// a usable time, so such a record counts from when it is first seen.
bool heardRecordIsHistory(const HeardRecord& rec, uint32_t holdMs);

// What the dashboard's own radio status text says of the radio: down
// (stopped, offline, not running), idle (idle, listening), or nothing that
// rules out a transmission (on the air, or no text).
enum HotspotRadioState : uint8_t { HOTSPOT_RADIO_UNKNOWN, HOTSPOT_RADIO_IDLE, HOTSPOT_RADIO_DOWN };
HotspotRadioState hotspotRadioStateOf(const String& statusText);

// Same transmission: names, signal figures and `valid` take no part.
bool sameRecord(const HeardRecord& a, const HeardRecord& b);
bool heardListsEqual(const HeardRecord* a, int aCount, const HeardRecord* b, int bCount);

String firstNonEmpty(const String& a, const String& b, const String& c, const String& d,
                     const String& e, const String& f);

// The JSON-document reading of mode states; over the null JSON layer they
// find nothing and change nothing.
void parseModeStatusesFromObject(JsonObjectConst obj);
void parseFrequencyFieldsFromObject(JsonObjectConst obj);
void setModeStatusIfPresent(ModeStatus& st, JsonVariantConst v);
