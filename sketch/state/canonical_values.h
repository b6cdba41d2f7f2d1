#pragma once
// Canonical setting values, feature predicates and the start page.

#include <Arduino.h>

bool dvswitchFeatureEnabled();
bool svxlinkFeatureEnabled();
bool aprsFeatureEnabled();
bool weatherFeatureEnabled();
bool hamqslFeatureEnabled();
bool adsbFeatureEnabled();
bool screenMirrorFeatureEnabled();

// The configured start page when its source is available, else "mmdvm_live".
String normalizedStartPageAfterBoot(bool requireRuntimeReady);
