/*
 * Wraps one private std::string as an Arduino-style String: every constructor, append and query
 * reads or writes that member, and the inline members pass straight through to std::string.
 * Numbers enter only through explicit constructors, integers with a base that defaults to 10 and
 * floats or doubles with a decimal count that defaults to two. The numeric += overloads build such
 * a String and append it. Adding a number with + is deleted, so the caller must build String(n)
 * first. Reads past the end give '\0' instead of failing.
 */
#pragma once
// The sketch's one text type: an owned byte string with the Arduino String API.
// Text is bytes without an encoding; lengths and indexes count bytes.

#include <cstddef>
#include <string>

class String {
public:
  String() = default;
  String(const char* text);  // NOLINT(google-explicit-constructor): Arduino API
  String(char* text);        // NOLINT(google-explicit-constructor)
  String(const std::string& text);  // NOLINT(google-explicit-constructor)
  // Takes the text over: a large body changes hands without a copy.
  String(std::string&& text) noexcept;  // NOLINT(google-explicit-constructor)
  String(const String& other) = default;
  String(String&& other) noexcept;
  // Explicit like the numeric constructors, so a char never turns into a String on its own; a
  // caller writes String(c) or appends with += c.
  explicit String(char c);
  explicit String(unsigned char value, int base = 10);
  explicit String(int value, int base = 10);
  explicit String(unsigned int value, int base = 10);
  explicit String(long value, int base = 10);
  explicit String(unsigned long value, int base = 10);
  explicit String(long long value, int base = 10);
  explicit String(unsigned long long value, int base = 10);
  String(float value, int decimals);
  String(double value, int decimals);
  // Without a decimal count a float or double gets two, e.g. String(3.14159) delegates to
  // String(3.14159, 2).
  explicit String(float value) : String(value, 2) {}
  explicit String(double value) : String(value, 2) {}

  static String fromSigned(long long value, int base);
  static String fromUnsigned(unsigned long long value, int base);

  String& operator=(const String& other) = default;
  String& operator=(String&& other) noexcept;
  String& operator=(const std::string& text);
  String& operator=(const char* text);

  String& operator+=(const char* text);
  String& operator+=(char* text) { return *this += static_cast<const char*>(text); }
  String& operator+=(const String& text);
  String& operator+=(const std::string& text);
  String& operator+=(char c);
  // Each numeric append builds the text with the matching constructor, in base 10, then appends it
  // through the String overload; float and double use two decimals.
  String& operator+=(unsigned char value) { return *this += String(value); }
  String& operator+=(int value) { return *this += String(value); }
  String& operator+=(unsigned int value) { return *this += String(value); }
  String& operator+=(long value) { return *this += String(value); }
  String& operator+=(unsigned long value) { return *this += String(value); }
  String& operator+=(long long value) { return *this += String(value); }
  String& operator+=(unsigned long long value) { return *this += String(value); }
  String& operator+=(float value) { return *this += String(value, 2); }
  String& operator+=(double value) { return *this += String(value, 2); }

  // Arduino-style chaining appends; each returns whether it kept the text (always).
  bool concat(const String& text) { *this += text; return true; }
  bool concat(const char* text) { *this += text; return true; }
  bool concat(char c) { *this += c; return true; }

  // Only grows capacity, following std::string::reserve; length and content stay as they are.
  void reserve(size_t n) { s_.reserve(n); }

  // Returns a copy of the text; str() gives a reference without copying, and c_str() gives a
  // pointer that stays valid only until the String changes.
  operator std::string() const { return s_; }  // NOLINT(google-explicit-constructor)
  const std::string& str() const { return s_; }
  const char* c_str() const { return s_.c_str(); }

  size_t length() const { return s_.size(); }
  bool isEmpty() const { return s_.empty(); }
  // Any index at or past the length gives '\0' instead of reading out of range, e.g. on "ab"
  // charAt(2) is '\0'.
  char charAt(size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  // A negative index gives '\0' as well; a non-negative one is cast to size_t and checked by
  // charAt.
  char operator[](int i) const { return i < 0 ? '\0' : charAt(static_cast<size_t>(i)); }
  char operator[](size_t i) const { return charAt(i); }

  int indexOf(const char* text, int from = 0) const;
  int indexOf(const String& text, int from = 0) const;
  int indexOf(char c, int from = 0) const;
  int lastIndexOf(const char* text, int from = -1) const;
  int lastIndexOf(const String& text, int from = -1) const { return lastIndexOf(text.c_str(), from); }
  int lastIndexOf(char c) const;

  bool startsWith(const char* text) const;
  bool startsWith(const String& text) const;
  bool endsWith(const char* text) const;
  bool endsWith(const String& text) const;
  // Byte-for-byte comparison of the two texts, so it is case-sensitive; equalsIgnoreCase is the
  // other form.
  bool equals(const String& other) const { return s_ == other.s_; }
  bool equalsIgnoreCase(const String& other) const;
  int compareTo(const String& other) const;

  String substring(int from) const;
  String substring(int from, int to) const;

  long toInt() const;
  float toFloat() const;
  double toDouble() const;
  void toCharArray(char* buf, unsigned size) const;

  void trim();
  void toLowerCase();
  void toUpperCase();
  void remove(int index);
  void remove(int index, int count);
  void replace(const String& find, const String& replacement);
  void replace(const char* find, const String& replacement);
  void replace(const char* find, const char* replacement);
  void replace(char find, char replacement);
  void setCharAt(size_t index, char c);

  bool operator==(const String& other) const { return s_ == other.s_; }
  bool operator==(const char* text) const;
  bool operator!=(const String& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  // Ordering goes by the sign of compareTo, which lets String serve as a key in sorted containers.
  bool operator<(const String& other) const { return compareTo(other) < 0; }

private:
  // The only state: each length, index and comparison is measured on these bytes.
  std::string s_;
};

// Every + overload takes at least one String side, so two const char* operands still need a String
// built first.
String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
String operator+(const String& a, char c);
String operator+(String&& a, const String& b);
String operator+(String&& a, const char* b);
String operator+(String&& a, char c);

// A number would otherwise convert silently to a char; build String(n) instead.
String operator+(const String& a, int) = delete;
String operator+(const String& a, unsigned int) = delete;
String operator+(const String& a, long) = delete;
String operator+(const String& a, unsigned long) = delete;
String operator+(const String& a, long long) = delete;
String operator+(const String& a, unsigned long long) = delete;
// A float promotes to double and so lands on this deleted overload instead of converting to char;
// short and unsigned char promote to int and hit the deleted int form.
String operator+(const String& a, double) = delete;
