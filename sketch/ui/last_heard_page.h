#pragma once
// The last-heard page: the current source's heard list four rows a page, with
// a bar to page, filter by mode and sort. The row under a tap is found with
// buildLastHeardVisibleIndices, the same list the page draws from.

#include <Arduino.h>

#include "state/heard_browse.h"

// The page for the current watch source: the heard list, or that source's own.
void drawLastPage();
