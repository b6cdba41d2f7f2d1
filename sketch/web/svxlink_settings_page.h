#pragma once
// "/app/svxlink": SvxLink as a watch and heard source (dashboard page or JSON
// bridge), its SSH login and its four remote actions.

#include <Arduino.h>

void handleSvxlinkPage();
void handleSaveSvxlink();
// The source choice: "url" (dashboard HTML) or "api" (JSON bridge).
String svxlinkSourceSelectRow();
