#pragma once
// Browsing the heard list in view: filter, sort and page, four rows a page.
// The rows the page draws and the row under a tap both come from
// buildLastHeardVisibleIndices. Also the hand-over of the list in view to and
// from the copies kept for the MMDVM and SvxLink sources.

#include <Arduino.h>

#include "heard_model.h"

constexpr int LAST_HEARD_ROWS_PER_PAGE = 4;

// Filter and sort step through their values
// on taps; any value outside the list reads as ALL and NEWEST.
enum LastHeardFilter : int {
  LAST_HEARD_FILTER_ALL = 0,
  LAST_HEARD_FILTER_DMR = 1,
  LAST_HEARD_FILTER_DSTAR = 2,
  LAST_HEARD_FILTER_YSF = 3,
  LAST_HEARD_FILTER_P25 = 4,
  LAST_HEARD_FILTER_NXDN = 5,
  LAST_HEARD_FILTER_POCSAG = 6
};
enum LastHeardSort : int { LAST_HEARD_SORT_NEWEST = 0, LAST_HEARD_SORT_CALLSIGN = 1, LAST_HEARD_SORT_MODE = 2 };
extern LastHeardFilter lastHeardFilter;
extern LastHeardSort lastHeardSort;
extern int lastHeardPageIndex;

// "ALL", "DMR", ... "POCSAG"; "ALL" for a value outside the list.
String getLastHeardFilterLabel();
// "NEWEST", "CALL" or "MODE"; "NEWEST" for a value outside the list.
String getLastHeardSortLabel();
bool heardRecordMatchesLastHeardFilter(const HeardRecord& rec);
// Case-insensitive byte order: negative, 0 or positive.
int compareLastHeardField(const String& a, const String& b);
// Indices into heardList of the visible rows in display order; 0 for a null
// array or maxCount <= 0.
int buildLastHeardVisibleIndices(int* outIndices, int maxCount);
// Clamps lastHeardPageIndex to the pages of the visible (filtered) rows.
void normalizeLastHeardBrowseState();
// The same clamp for the SvxLink heard page, by the unfiltered heardCount.
void normalizeSvxlinkHeardBrowseState();

void clearHeard();
void copyCurrentHeardStateTo(HeardRecord* dstList, int& dstCount, HeardRecord& dstLive,
                             uint32_t& dstLiveMillis);
void restoreHeardStateFrom(const HeardRecord* srcList, int srcCount, const HeardRecord& srcLive,
                           uint32_t srcLiveMillis);
void saveActiveHeardCache();
void loadActiveHeardCache();
