#pragma once
// The screen-mirror receiver's hooks. This program has no receiver: the
// settings are only kept, and every hook does nothing.

// Called at start-up, by a configuration apply, a mirror settings save and a tap on the mirror page.
void screenMirrorBeginIfNeeded();
// Called by a configuration apply and a mirror settings save.
void screenMirrorStop();
// Called once per main-cycle turn.
void screenMirrorService();
