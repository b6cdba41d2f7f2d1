#pragma once
// Turns run as the host cycle runs them: a fetch's answer is taken on a later
// turn, so a test drives the program's own fetch path by pumping turns.

#include <functional>

// Calls turn() until done() holds, waiting between turns for an HTTP answer
// to come in (or a few milliseconds). False when the hang guard (60 s of real
// time) ran out first.
bool pumpTurnsUntil(const std::function<void()>& turn, const std::function<bool()>& done);
