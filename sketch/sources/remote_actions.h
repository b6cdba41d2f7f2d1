#pragma once
// Remote quick actions and mode switches.

// The action group of the backend (hotspot, SvxLink or DVSwitch) has a configured slot.
bool hasConfiguredQuickActions(bool svxlinkAction, bool dvswitchAction);
