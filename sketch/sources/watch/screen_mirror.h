#pragma once
// The screen-mirror receiver. This program has none, so these do nothing.

void screenMirrorBeginIfNeeded();
void screenMirrorStop();
void screenMirrorService();
