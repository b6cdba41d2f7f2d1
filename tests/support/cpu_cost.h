#pragma once
// What a call costs, measured from outside the code it runs: the processor
// time of the calling thread, so time the machine gives to other work does not
// count, and the best of a few runs, so a run slowed by a cold cache does not
// either. A test compares two such costs taken on the same machine in the same
// test (a broken reply against a real-shaped one, or a reply against one four
// times its size), never a cost against a fixed time.

#include <functional>

double bestCpuSeconds(const std::function<void()>& run, int runs = 3);
// The calling thread's processor time so far, for a measure that must stop part way.
double threadCpuSeconds();
