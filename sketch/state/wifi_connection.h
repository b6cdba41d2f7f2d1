#pragma once
// The Wi-Fi connection state machine and the setup access point.

// Starts a new connection round over the configured profiles.
void beginWiFiConnectAttempt(bool stopApFirst);
// Opens the setup access point (once) and says in the footer where the web UI is.
bool startSetupAccessPoint();
