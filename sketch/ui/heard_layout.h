#pragma once
// The boxes both heard pages (the hotspots' list and the SvxLink node's) draw
// and touch reads: the ends of the bar above the rows, and the rows.

#include "ui/widgets.h"

constexpr UiRect HEARD_PREV_BUTTON{35, 152, 60, 40};
constexpr UiRect HEARD_PAGE_BOX{550, 152, 140, 40};
constexpr UiRect HEARD_NEXT_BUTTON{705, 152, 60, 40};
// Row 0 is the top row of the page.
constexpr UiRect heardRowBox(int row) { return {35, 208 + 56 * row, 730, 48}; }
