/*
 * Implements the Arduino-style String on top of one std::string member, s_, covering construction
 * from text and numbers, searching, slicing, parsing, editing and concatenation. A null C string
 * is treated as empty wherever one is accepted, and a moved-from String is left empty. Positions
 * outside the text are clamped, ignored or answered with -1 rather than thrown on. The numeric
 * parsers return zero when no number is read.
 */
#include "arduino_string.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Maps null to "" because building a std::string from a null pointer is undefined. With this,
// construction, assignment and == treat null as the empty text.
const char* orEmpty(const char* text) { return text ? text : ""; }

// Decimals are clamped to 0..9, and any negative count means 2. For example, decimals -1 formats
// 3.14159 with "%.2f", giving "3.14". A negative snprintf result, which signals an encoding error,
// yields an empty String.
String formatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 2;
  if (decimals > 9) decimals = 9;
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  if (n < 0) return String();
  return String(buf);  // snprintf already cut it to 63 characters
}

}  // namespace

String::String(const char* text) : s_(orEmpty(text)) {}
String::String(char* text) : s_(orEmpty(text)) {}
String::String(const std::string& text) : s_(text) {}
String::String(std::string&& text) noexcept : s_(std::move(text)) {}
// The source is cleared explicitly because a moved-from std::string is only left valid, not
// guaranteed empty.
String::String(String&& other) noexcept : s_(std::move(other.s_)) { other.s_.clear(); }
String::String(char c) : s_(1, c) {}
String::String(unsigned char value, int base) : String(fromUnsigned(value, base)) {}
String::String(int value, int base) : String(fromSigned(value, base)) {}
String::String(unsigned int value, int base) : String(fromUnsigned(value, base)) {}
String::String(long value, int base) : String(fromSigned(value, base)) {}
String::String(unsigned long value, int base) : String(fromUnsigned(value, base)) {}
String::String(long long value, int base) : String(fromSigned(value, base)) {}
String::String(unsigned long long value, int base) : String(fromUnsigned(value, base)) {}
String::String(float value, int decimals) : String(formatFixed(static_cast<double>(value), decimals)) {}
String::String(double value, int decimals) : String(formatFixed(value, decimals)) {}

// Any base other than 16 prints decimal. Base 16 reinterprets the value as unsigned and goes
// through fromUnsigned. The 32-byte buffer holds the 20 digits and sign of any long long.
String String::fromSigned(long long value, int base) {
  if (base == 16) return fromUnsigned(static_cast<unsigned long long>(value), 16);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", value);
  return String(buf);
}

// Hex output uses uppercase digits with no prefix, so 255 with base 16 gives "FF".
String String::fromUnsigned(unsigned long long value, int base) {
  char buf[32];
  std::snprintf(buf, sizeof buf, base == 16 ? "%llX" : "%llu", value);
  return String(buf);
}

String& String::operator=(String&& other) noexcept {
  // Without this guard, a self-move would clear the string it just moved into itself.
  if (this != &other) {
    s_ = std::move(other.s_);
    other.s_.clear();
  }
  return *this;
}

String& String::operator=(const std::string& text) {
  s_ = text;
  return *this;
}

String& String::operator=(const char* text) {
  s_ = orEmpty(text);
  return *this;
}

String& String::operator+=(const char* text) {
  if (text) s_ += text;
  return *this;
}

String& String::operator+=(const String& text) {
  s_ += text.s_;
  return *this;
}

String& String::operator+=(const std::string& text) {
  s_ += text;
  return *this;
}

String& String::operator+=(char c) {
  s_ += c;
  return *this;
}

int String::indexOf(const char* text, int from) const {
  if (!text) return -1;
  return indexOf(String(text), from);
}

// A negative from becomes 0. A from equal to the length still searches, so "abc".indexOf("", 3)
// returns 3. Only a from past the end returns -1.
int String::indexOf(const String& text, int from) const {
  if (from < 0) from = 0;
  if (static_cast<size_t>(from) > s_.size()) return -1;
  size_t pos = s_.find(text.s_, static_cast<size_t>(from));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int String::indexOf(char c, int from) const {
  if (from < 0) from = 0;
  // Unlike the text overload, from equal to the length returns -1, since no character sits there.
  if (static_cast<size_t>(from) >= s_.size()) return -1;
  size_t pos = s_.find(c, static_cast<size_t>(from));
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int String::lastIndexOf(const char* text, int from) const {
  if (!text) return -1;
  // A negative from searches the whole string. Otherwise rfind accepts only a match that starts at
  // or before from.
  size_t start = from < 0 ? std::string::npos : static_cast<size_t>(from);
  size_t pos = s_.rfind(text, start);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int String::lastIndexOf(char c) const {
  size_t pos = s_.rfind(c);
  return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

bool String::startsWith(const char* text) const {
  if (!text) return false;
  size_t n = std::strlen(text);
  return n <= s_.size() && s_.compare(0, n, text) == 0;
}

bool String::startsWith(const String& text) const {
  return text.s_.size() <= s_.size() && s_.compare(0, text.s_.size(), text.s_) == 0;
}

bool String::endsWith(const char* text) const {
  if (!text) return false;
  return endsWith(String(text));
}

bool String::endsWith(const String& text) const {
  size_t n = text.s_.size();
  // The n <= size test comes first, so s_.size() - n cannot wrap around.
  return n <= s_.size() && s_.compare(s_.size() - n, n, text.s_) == 0;
}

bool String::equalsIgnoreCase(const String& other) const {
  if (s_.size() != other.s_.size()) return false;
  for (size_t i = 0; i < s_.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s_[i])) !=
        std::tolower(static_cast<unsigned char>(other.s_[i]))) {
      return false;
    }
  }
  return true;
}

int String::compareTo(const String& other) const {
  // std::string::compare uses char_traits<char>, which compares as unsigned char.
  int c = s_.compare(other.s_);
  // Whatever magnitude compare returns is reduced to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

String String::substring(int from) const { return substring(from, static_cast<int>(s_.size())); }

// Bounds are clamped instead of rejected. For example, "hello".substring(3, 99) gives "lo",
// substring(4, 2) gives "", and a from past the end gives "".
String String::substring(int from, int to) const {
  if (from < 0) from = 0;
  if (to < from) to = from;
  if (static_cast<size_t>(from) > s_.size()) return String();
  if (static_cast<size_t>(to) > s_.size()) to = static_cast<int>(s_.size());
  return String(s_.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

// strtoll skips leading whitespace and stops at the first non-digit, so "12abc" gives 12. Text
// with no digits, or a value outside long long, gives 0, and "3000000000" also gives 0.
long String::toInt() const {
  const char* begin = s_.c_str();
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return 0;
  // The board's long is 32 bits; keep its range so stored values behave alike.
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<long>(value);
}

float String::toFloat() const {
  const char* begin = s_.c_str();
  char* end = nullptr;
  errno = 0;
  // ERANGE is reported for overflow and may also be reported for underflow; both cases return 0.
  float value = std::strtof(begin, &end);
  if (end == begin || errno == ERANGE) return 0.0f;
  return value;
}

double String::toDouble() const {
  const char* begin = s_.c_str();
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE) return 0.0;
  return value;
}

void String::toCharArray(char* buf, unsigned size) const {
  if (!buf || size == 0) return;
  size_t n = std::strlen(s_.c_str());  // stops at an embedded NUL
  // At most size-1 bytes are copied and the result is always terminated, so "hello" with size 4
  // gives "hel".
  if (n > size - 1) n = size - 1;
  std::memcpy(buf, s_.data(), n);
  buf[n] = '\0';
}

void String::trim() {
  // Only space, tab, CR and LF count as blank, so a vertical tab or form feed survives at either
  // end.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = 0;
  size_t end = s_.size();
  while (begin < end && blank(s_[begin])) ++begin;
  while (end > begin && blank(s_[end - 1])) --end;
  if (begin == 0 && end == s_.size()) return;  // a large body is not copied for nothing
  s_ = s_.substr(begin, end - begin);
}

void String::toLowerCase() {
  for (char& c : s_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void String::toUpperCase() {
  for (char& c : s_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void String::remove(int index) {
  // Erases from index to the end. An index outside the text leaves it unchanged.
  if (index >= 0 && static_cast<size_t>(index) < s_.size()) s_.erase(static_cast<size_t>(index));
}

void String::remove(int index, int count) {
  if (index < 0 || count < 1 || static_cast<size_t>(index) >= s_.size()) return;
  // erase clamps count to the remaining characters, so a count that is too large removes
  // everything up to the end.
  s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
}

void String::replace(const String& find, const String& replacement) {
  // An empty find would match at every position without advancing, so it is a no-op. Matches are
  // taken left to right without overlap: "aaa" with "aa" replaced by "b" becomes "ba".
  if (find.s_.empty()) return;
  std::string out;
  size_t scan = 0;
  for (;;) {
    size_t pos = s_.find(find.s_, scan);
    if (pos == std::string::npos) break;
    out.append(s_, scan, pos - scan);
    out += replacement.s_;
    scan = pos + find.s_.size();
  }
  // A match at 0 with an empty replacement still moves scan forward, so this test is true only
  // when no match was found.
  if (scan == 0 && out.empty()) return;  // nothing found
  out.append(s_, scan, std::string::npos);
  s_ = std::move(out);
}

void String::replace(const char* find, const String& replacement) { replace(String(find), replacement); }

void String::replace(const char* find, const char* replacement) {
  replace(String(find), String(replacement));
}

void String::replace(char find, char replacement) {
  for (char& c : s_) {
    if (c == find) c = replacement;
  }
}

void String::setCharAt(size_t index, char c) {
  // An index past the end is ignored rather than growing the text.
  if (index < s_.size()) s_[index] = c;
}

// A null pointer compares as "", so String() == nullptr is true.
bool String::operator==(const char* text) const { return s_ == orEmpty(text); }

String operator+(const String& a, const String& b) {
  String out(a);
  out += b;
  return out;
}

String operator+(const String& a, const char* b) {
  String out(a);
  out += b;
  return out;
}

String operator+(const char* a, const String& b) {
  String out(a);
  out += b;
  return out;
}

String operator+(const String& a, char c) {
  String out(a);
  out += c;
  return out;
}

// These overloads take over the left operand's buffer, so a chain like a + b + c appends to one
// growing string instead of copying it at each step.
String operator+(String&& a, const String& b) {
  String out(std::move(a));
  out += b;
  return out;
}

String operator+(String&& a, const char* b) {
  String out(std::move(a));
  out += b;
  return out;
}

String operator+(String&& a, char c) {
  String out(std::move(a));
  out += c;
  return out;
}
