#pragma once
// The last-heard page: the current source's heard list four rows a page, with
// a bar to page, filter by mode and sort. The row under a tap is found with
// buildLastHeardVisibleIndices, the same list the page draws from.

#include <Arduino.h>

#include "state/heard_model.h"

// Clamps lastHeardPageIndex to the pages of the visible (filtered) rows.
void normalizeLastHeardBrowseState();
// The page for the current watch source: the heard list, or that source's own.
void drawLastPage();
// The same clamp for the SvxLink heard page, by the unfiltered heardCount.
void normalizeSvxlinkHeardBrowseState();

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
