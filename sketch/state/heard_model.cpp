#include "heard_model.h"

#include "canonical_values.h"
#include "globals.h"
#include "text_helpers.h"
#include "ui/last_heard_page.h"

ModeStatus modeDMR;
ModeStatus modeDSTAR;
ModeStatus modeYSF;
ModeStatus modeP25;
ModeStatus modeNXDN;
ModeStatus modePOCSAG;

WatchSource currentWatchSource = WATCH_MMDVM;
Page currentPage = PAGE_LIVE;
Page previousPage = PAGE_LIVE;

HeardRecord heardList[MAX_HEARD];
int heardCount = 0;
HeardRecord liveRecord;
uint32_t liveRecordMillis = 0;

HeardRecord mmdvmHeardList[MAX_HEARD];
int mmdvmHeardCount = 0;
HeardRecord mmdvmLiveRecord;
uint32_t mmdvmLiveRecordMillis = 0;
HeardRecord svxlinkHeardList[MAX_HEARD];
int svxlinkHeardCount = 0;
HeardRecord svxlinkLiveRecord;
uint32_t svxlinkLiveRecordMillis = 0;

void resetModeStatuses() {
  for (ModeStatus* st : {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG}) {
    *st = ModeStatus();
  }
}

bool modeStatusEqual(const ModeStatus& a, const ModeStatus& b) {
  return a.known == b.known && a.enabled == b.enabled;
}

bool allModeStatusesEqual(const ModeStatus& dmr, const ModeStatus& dstar, const ModeStatus& ysf,
                          const ModeStatus& p25, const ModeStatus& nxdn,
                          const ModeStatus& pocsag) {
  return modeStatusEqual(modeDMR, dmr) && modeStatusEqual(modeDSTAR, dstar) &&
         modeStatusEqual(modeYSF, ysf) && modeStatusEqual(modeP25, p25) &&
         modeStatusEqual(modeNXDN, nxdn) && modeStatusEqual(modePOCSAG, pocsag);
}

namespace {

ModeStatus* modeStatusForName(const String& mode) {
  if (mode == "DMR") return &modeDMR;
  if (mode == "DSTAR" || mode == "D-STAR") return &modeDSTAR;
  if (mode == "YSF" || mode == "FUSION") return &modeYSF;
  if (mode == "P25") return &modeP25;
  if (mode == "NXDN") return &modeNXDN;
  if (mode == "POCSAG") return &modePOCSAG;
  return nullptr;
}

}  // namespace

void inferModeStatusesFromHeard(const HeardRecord* list, int count) {
  if (!list) return;
  for (int i = 0; i < count; ++i) {
    ModeStatus* st = modeStatusForName(normalizeModeName(list[i].mode));
    if (!st) continue;
    st->known = true;
    st->enabled = true;
  }
}

uint16_t modeColor(const ModeStatus& st, bool active) {
  if (active) return theme.warn;
  if (!st.known) return theme.border;
  return st.enabled ? theme.good : theme.bad;
}

bool sameRecord(const HeardRecord& a, const HeardRecord& b) {
  return a.callsign == b.callsign && a.timeUtc == b.timeUtc && a.mode == b.mode &&
         a.target == b.target && a.timeslot == b.timeslot && a.src == b.src &&
         a.rxFreq == b.rxFreq && a.txFreq == b.txFreq;
}

bool heardListsEqual(const HeardRecord* a, int aCount, const HeardRecord* b, int bCount) {
  if (aCount != bCount) return false;
  for (int i = 0; i < aCount; ++i) {
    if (!sameRecord(a[i], b[i])) return false;
  }
  return true;
}

void clearHeard() {
  heardCount = 0;
  lastHeardPageIndex = 0;
  for (HeardRecord& record : heardList) record = HeardRecord();
}

void copyCurrentHeardStateTo(HeardRecord* dstList, int& dstCount, HeardRecord& dstLive,
                             uint32_t& dstLiveMillis) {
  dstCount = heardCount;
  for (int i = 0; i < MAX_HEARD; ++i) dstList[i] = heardList[i];
  dstLive = liveRecord;
  dstLiveMillis = liveRecordMillis;
}

void restoreHeardStateFrom(const HeardRecord* srcList, int srcCount, const HeardRecord& srcLive,
                           uint32_t srcLiveMillis) {
  const int count = constrain(srcCount, 0, MAX_HEARD);
  heardCount = count;
  for (int i = 0; i < MAX_HEARD; ++i) heardList[i] = i < count ? srcList[i] : HeardRecord();
  liveRecord = srcLive;
  liveRecordMillis = srcLiveMillis;
  normalizeLastHeardBrowseState();
}

void saveActiveHeardCache() {
  if (currentWatchSource == WATCH_SVXLINK) {
    copyCurrentHeardStateTo(svxlinkHeardList, svxlinkHeardCount, svxlinkLiveRecord,
                            svxlinkLiveRecordMillis);
  } else if (currentWatchSource == WATCH_MMDVM) {
    copyCurrentHeardStateTo(mmdvmHeardList, mmdvmHeardCount, mmdvmLiveRecord,
                            mmdvmLiveRecordMillis);
  }
}

void loadActiveHeardCache() {
  if (currentWatchSource == WATCH_SVXLINK) {
    restoreHeardStateFrom(svxlinkHeardList, svxlinkHeardCount, svxlinkLiveRecord,
                          svxlinkLiveRecordMillis);
  } else if (currentWatchSource == WATCH_MMDVM) {
    restoreHeardStateFrom(mmdvmHeardList, mmdvmHeardCount, mmdvmLiveRecord,
                          mmdvmLiveRecordMillis);
  }
}

bool watchSourceEnabled(WatchSource source) {
  switch (source) {
    case WATCH_DVSWITCH: return dvswitchFeatureEnabled();
    case WATCH_SVXLINK: return svxlinkFeatureEnabled();
    case WATCH_APRS: return aprsFeatureEnabled();
    case WATCH_WEATHER: return weatherFeatureEnabled();
    case WATCH_HAMQSL: return hamqslFeatureEnabled();
    case WATCH_ADSB: return adsbFeatureEnabled();
    case WATCH_SCREEN_MIRROR: return screenMirrorFeatureEnabled();
    case WATCH_MMDVM: return true;
  }
  return false;  // a value outside the enumeration
}

namespace {

bool watchOnlySource(WatchSource source) {
  return source == WATCH_APRS || source == WATCH_WEATHER || source == WATCH_HAMQSL ||
         source == WATCH_ADSB || source == WATCH_SCREEN_MIRROR;
}

}  // namespace

void setCurrentWatchSource(WatchSource source) {
  if (!watchSourceEnabled(source)) source = WATCH_MMDVM;
  if (source == currentWatchSource) {
    loadActiveHeardCache();
    return;
  }
  saveActiveHeardCache();
  currentWatchSource = source;
  loadActiveHeardCache();
  if (watchOnlySource(source)) currentPage = PAGE_LIVE;
  lastPoll = 0;
  nextFetchHeard = false;
  requestRedraw();
}

void applyStartPageAfterBoot() {
  WatchSource source;
  Page page;
  startPageAfterBootTarget(normalizedStartPageAfterBoot(true), source, page);
  setCurrentWatchSource(source);
  currentPage = page;
  previousPage = currentPage;
  requestRedraw();
}

String firstNonEmpty(const String& a, const String& b, const String& c, const String& d,
                     const String& e, const String& f) {
  for (const String* s : {&a, &b, &c, &d, &e}) {
    String t = trimSafe(*s);
    if (t.length() > 0) return t;
  }
  return trimSafe(f);
}

void setModeStatusIfPresent(ModeStatus& st, JsonVariantConst v) {
  bool value = false;
  if (!jsonValueToBoolLoose(v, value)) return;
  st.known = true;
  st.enabled = value;
}

void parseModeStatusesFromObject(JsonObjectConst obj) {
  struct Keys {
    ModeStatus* status;
    const char* nested[3];
    const char* top[5];
  };
  const Keys table[] = {
      {&modeDMR, {"DMR", "dmr", nullptr}, {"dmr_enabled", "DMREnabled", "dmrEnabled", "DMR", nullptr}},
      {&modeDSTAR, {"DSTAR", "dstar", "d_star"},
       {"dstar_enabled", "DSTAREnabled", "dstarEnabled", "DSTAR", "D-Star"}},
      {&modeYSF, {"YSF", "ysf", nullptr},
       {"ysf_enabled", "YSFEnabled", "ysfEnabled", "YSF", "fusion_enabled"}},
      {&modeP25, {"P25", "p25", nullptr}, {"p25_enabled", "P25Enabled", "p25Enabled", "P25", nullptr}},
      {&modeNXDN, {"NXDN", "nxdn", nullptr},
       {"nxdn_enabled", "NXDNEnabled", "nxdnEnabled", "NXDN", nullptr}},
      {&modePOCSAG, {"POCSAG", "pocsag", nullptr},
       {"pocsag_enabled", "POCSAGEnabled", "pocsagEnabled", "POCSAG", nullptr}},
  };
  parseFrequencyFieldsFromObject(obj);
  JsonObjectConst modes = obj["modes"].as<JsonObjectConst>();
  if (!modes.isNull()) {
    for (const Keys& k : table) {
      for (const char* key : k.nested) {
        if (key) setModeStatusIfPresent(*k.status, modes[key]);
      }
    }
  }
  for (const Keys& k : table) {
    for (const char* key : k.top) {
      if (key) setModeStatusIfPresent(*k.status, obj[key]);
    }
  }
}
