#pragma once
// Hosts of the watched backend and the URLs of its dashboard pages. All pure:
// they read `cfg` and the current watch source and change nothing.

#include <Arduino.h>

// The trimmed text begins with "http://" or "https://" in any letter case.
bool isAbsoluteHttpUrl(const String& text);
// The trimmed text with "/" in front; a blank text gives "/".
String ensureLeadingSlash(const String& text);
// The trimmed text without trailing "/", stopping at 8 characters so that a
// bare "https://" stays whole.
String stripTrailingSlash(const String& text);

// The trimmed host of the source being watched: DVSwitch, SvxLink or Pi-Star.
String activeBackendHost();
// The active host as the user reads it: no scheme, no trailing "/".
String displayBackendHost();

// Pi-Star and WPSD pages; a scheme or trailing "/" on the host is dropped.
String heardUrl();
String dashboardStatusUrl();
String dashboardFreqUrl();

// A DVSwitch page by path; empty while no DVSwitch host is set.
String dvswitchUrl(const String& rawPath);

// Exactly one of the two is true.
bool isSvxlinkApiBackend();
bool isSvxlinkUrlBackend();
String defaultSvxlinkPathForBackend();
// The path the SvxLink source uses; the other source's default turns into
// this source's one, a user's own path stays.
String normalizedSvxlinkPathForBackend(const String& rawPath);
// The SvxLink dashboard URL; empty while the active host is empty.
String svxlinkApiUrl();
