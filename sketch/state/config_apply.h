#pragma once
// Finalising, checking and applying the loaded configuration.

// A backend, a dashboard host and at least one usable Wi-Fi profile.
bool configLooksValid();
