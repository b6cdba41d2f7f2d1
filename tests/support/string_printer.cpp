/*
 * Prints a String exactly as GoogleTest prints its std::string contents.
 */
#include "string_printer.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const String& text, std::ostream* out) { *out << testing::PrintToString(text.str()); }
