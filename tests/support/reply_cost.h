#pragma once
// What a reader's reply costs by the bytes that fill it. A real reply is grown
// to a size by a run of hostile bytes where the reader looks, and compared with
// the same reply grown as far by plain letters in a text the reader reads; both
// are read in the same test and measured by the thread's processor time
// (cpu_cost.h), never against a fixed time.

#include <Arduino.h>

#include <functional>
#include <string>
#include <vector>

// `real` with `unit` repeated right after the first `marker` until it is at
// least `size` bytes long; empty (and a test failure) without the marker.
std::string grownReply(const std::string& real, const std::string& marker, const std::string& unit, size_t size);

struct ReplyCostCase {
  std::string real;                   // a real reply of the service
  std::string padAfter;               // where the letters go: inside a text the reader reads
  std::vector<std::string> runAfter;  // where the hostile runs go: inside what the reader reads
  // What the reader seeks (keys, labels or tags, whole and by their first
  // bytes); runs of these and of every byte that opens or closes JSON or XML
  // markup are tried.
  std::vector<std::string> own;
  std::function<void(const String&)> read;
  // For markup, the least any reader must do beyond reading plain letters
  // (lookAtMarkup). A shape is then compared with the more costly of the
  // padded reply and this walk over the shape itself.
  std::function<void(const String&)> walk;
  // How many times that a shape may cost.
  double bound = 3.0;
};

// What `hostile` costs over what `real` costs, each the best of `runs` taken in
// turns, so that a busy spell of the machine falls on both. A ratio over two
// thirds of `bound` is taken again with more turns, a few times, before it stands: other
// work only ever adds to a run's cost, so the best runs seen are the reader's
// own, and a reader that does more work than allowed stays over the bound.
double costRatioInTurns(const std::function<void()>& hostile, const std::function<void()>& real, double bound,
                        int runs = 2);

// A look at every "<" and "&" of the text, each found by a library search
// from the one before.
void lookAtMarkup(const String& text);

// Every shape at 1 MiB, and the costliest three again at 4 MiB, costs at most
// `bound` times the padded reply of its size. A ratio over two thirds of the
// bound is measured again before it stands, so a burst of other work on the
// machine does not decide. Prints the worst ratio.
void expectNoShapeCostlierThanPadded(const ReplyCostCase& c);
