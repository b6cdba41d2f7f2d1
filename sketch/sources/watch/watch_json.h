#pragma once
// The objects of a watch service's JSON list read where they lie. A reply of
// thousands of small objects costs a short walk over each, not a copy and a
// search per object: a broken list of "{}" must not cost more per byte than a
// real one.

#include <cstddef>
#include <string>

struct JsonObjectSpan {
  size_t open = 0;
  size_t close = 0;     // the closing "}"
  bool quoted = false;  // holds a quote: an object without one holds no key
};

// The next object at or after pos that closes before end, exactly as
// desktopDataJsonNextObjectBefore finds it, without copying it; pos moves just
// past it. False (pos untouched) when none is left or it is not closed.
bool nextJsonObjectSpan(const std::string& json, size_t end, size_t& pos, JsonObjectSpan& out);
