#pragma once
// The solar-propagation page.

#include "ui/widgets.h"

// REFRESH; touch reads the same box.
constexpr UiRect HAMQSL_REFRESH_BUTTON{555, 88, 195, 44};

// Draws the whole solar page: header tabs, body and footer.
void drawHamqslLivePage();
