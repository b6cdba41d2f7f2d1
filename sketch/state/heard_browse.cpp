// Browsing the heard list in view (filter, sort, page) and handing it over
// between the sources that keep a list of their own.
#include "heard_browse.h"

#include "text_helpers.h"

LastHeardFilter lastHeardFilter = LAST_HEARD_FILTER_ALL;
LastHeardSort lastHeardSort = LAST_HEARD_SORT_NEWEST;
int lastHeardPageIndex = 0;

namespace {

// Mode texts of the filters 1 to 6, as normalizeModeName writes them.
const char* const kFilterModes[] = {"DMR", "DSTAR", "YSF", "P25", "NXDN", "POCSAG"};

const char* filterMode() {
  const int f = static_cast<int>(lastHeardFilter);
  return f >= 1 && f <= 6 ? kFilterModes[f - 1] : nullptr;
}

int heardRecordsHeld() { return constrain(heardCount, 0, MAX_HEARD); }

int lastHeardSortCompare(const HeardRecord& a, const HeardRecord& b) {
  int cmp = 0;
  if (lastHeardSort == LAST_HEARD_SORT_MODE) {
    cmp = compareLastHeardField(normalizeModeName(a.mode), normalizeModeName(b.mode));
  }
  if (cmp == 0) cmp = compareLastHeardField(a.callsign, b.callsign);
  if (cmp == 0) cmp = compareLastHeardField(a.timeUtc, b.timeUtc);
  return cmp;
}

void clampPageIndex(int rowCount) {
  const int maxPage = rowCount > 0 ? (rowCount - 1) / LAST_HEARD_ROWS_PER_PAGE : 0;
  lastHeardPageIndex = constrain(lastHeardPageIndex, 0, maxPage);
}

}  // namespace

String getLastHeardFilterLabel() {
  const char* mode = filterMode();
  return mode ? mode : "ALL";
}

String getLastHeardSortLabel() {
  switch (lastHeardSort) {
    case LAST_HEARD_SORT_CALLSIGN: return "CALL";
    case LAST_HEARD_SORT_MODE: return "MODE";
    default: return "NEWEST";
  }
}

bool heardRecordMatchesLastHeardFilter(const HeardRecord& rec) {
  const char* mode = filterMode();
  return !mode || normalizeModeName(rec.mode) == mode;
}

int compareLastHeardField(const String& a, const String& b) {
  String ua = a;
  String ub = b;
  ua.toUpperCase();
  ub.toUpperCase();
  return ua.compareTo(ub);
}

int buildLastHeardVisibleIndices(int* outIndices, int maxCount) {
  if (!outIndices || maxCount <= 0) return 0;
  int count = 0;
  const int held = heardRecordsHeld();
  for (int i = 0; i < held && count < maxCount; ++i) {
    if (heardRecordMatchesLastHeardFilter(heardList[i])) outIndices[count++] = i;
  }
  if (count <= 1 || (lastHeardSort != LAST_HEARD_SORT_CALLSIGN && lastHeardSort != LAST_HEARD_SORT_MODE)) {
    return count;
  }
  // An exchange sort, kept as it is because the order of equal rows shows:
  // a later swap over an equal pair can reorder it.
  for (int i = 0; i < count - 1; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (lastHeardSortCompare(heardList[outIndices[i]], heardList[outIndices[j]]) > 0) {
        const int t = outIndices[i];
        outIndices[i] = outIndices[j];
        outIndices[j] = t;
      }
    }
  }
  return count;
}

void normalizeLastHeardBrowseState() {
  int indices[MAX_HEARD];
  clampPageIndex(buildLastHeardVisibleIndices(indices, MAX_HEARD));
}

void normalizeSvxlinkHeardBrowseState() { clampPageIndex(heardRecordsHeld()); }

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

