#pragma once
// The last-heard page: the current source's heard list four rows a page, with
// a bar to page, filter by mode and sort. The row under a tap is found with
// buildLastHeardVisibleIndices, the same list the page draws from.

#include <Arduino.h>

#include "state/heard_browse.h"
#include "ui/widgets.h"

// The bar's own buttons between the pager's ends (ui/heard_layout.h); touch
// reads the same boxes.
constexpr UiRect LAST_HEARD_FILTER_BUTTON{110, 152, 170, 40};
constexpr UiRect LAST_HEARD_SORT_BUTTON{295, 152, 240, 40};

// The page for the current watch source: the heard list, or that source's own.
void drawLastPage();
