#pragma once
// Each test of a binary starts from the state of a fresh start, whatever ran
// before it and in whatever order: before every test a listener puts back the
// globals kept here as they were before the first test, then runs the resets
// of the state that files keep to themselves.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class FreshStart {
public:
  // The global's value now, before any test, is the one every test starts with.
  template <class T>
  void keep(T& global) {
    restores_.push_back([&global, start = T(global)] { global = start; });
  }
  template <class T, size_t N>
  void keep(T (&global)[N]) {
    for (T& element : global) keep(element);
  }
  template <class First, class... Rest>
  void keep(First& first, Rest&... rest) {
    keep(first);
    keep(rest...);
  }
  // Runs before every test, in the order described: resets that give up work
  // in flight go before the values they touch are put back.
  void reset(std::function<void()> step) { restores_.push_back(std::move(step)); }

  void restore() const {
    for (const auto& step : restores_) step();
  }

private:
  std::vector<std::function<void()>> restores_;
};

// What the platform layer holds: the log, the test clock, the window
// stand-in, the touch layer, the frame, Wi-Fi and the firmware writer.
void describePlatformStart(FreshStart& start);

// Installs the listener; `describe` fills the start once, before the first
// test. Called from a static initialiser of the test binary.
bool startEveryTestFresh(void (*describe)(FreshStart&));
