#pragma once
// GoogleTest shows a String in a failure as it shows a std::string: quoted,
// with control and non-ASCII bytes escaped, not as a dump of the object.
// Every test file sees it (the test helpers' compile options include it), so
// each test binary prints a String the same way.

#include <iosfwd>

#include "arduino_string.h"

void PrintTo(const String& text, std::ostream* out);
