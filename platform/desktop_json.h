/*
 * Mirrors the ArduinoJson type names and call shapes so code written against them compiles, while
 * no type holds any data. Lookups return default-built values, writes are dropped and sizes are
 * zero. Iteration ends before its first step. Readers therefore always reach their fallbacks
 * through operator|. Callers of deserializeJson always get a failed error whose c_str() gives the
 * reason.
 */
#pragma once
// The JSON document layer exists only as a null layer: every lookup is empty
// and every parse fails. The program reads and writes JSON with its own flat
// text scanners instead.

#include <cstddef>
#include <cstdint>

#include "arduino_string.h"
#include "storage_fs.h"

class JsonObject;
class JsonObjectConst;
class JsonArray;

class DeserializationError {
public:
  explicit DeserializationError(bool failed = false) : failed_(failed) {}
  // True means failure, so `if (err)` takes the error branch, and it always does for the
  // deserializeJson calls below.
  explicit operator bool() const { return failed_; }
  const char* c_str() const { return failed_ ? "ArduinoJson disabled in desktop build" : "Ok"; }

private:
  bool failed_;
};

class JsonVariantConst {
public:
  // Always true, so any guard on isNull() skips the work it protects.
  bool isNull() const { return true; }

  template <typename T>
  bool is() const { return false; }

  template <typename T>
  T as() const { return T(); }

  // Each form returns its fallback unchanged, e.g. doc["port"] | 80 gives 80, since JsonVariant
  // inherits these.
  const char* operator|(const char* fallback) const { return fallback; }
  bool operator|(bool fallback) const { return fallback; }
  int operator|(int fallback) const { return fallback; }
  JsonVariantConst operator[](const char*) const { return {}; }
  JsonVariantConst operator[](size_t) const { return {}; }
};

// Reading a variant as text gives an empty text, never a null pointer.
template <>
inline const char* JsonVariantConst::as<const char*>() const { return ""; }

class JsonVariant : public JsonVariantConst {
public:
  // Accepts any value and discards it; set() reports false so a caller can tell nothing was
  // stored.
  template <typename T>
  JsonVariant& operator=(const T&) { return *this; }
  JsonVariant operator[](const char*) const { return {}; }
  JsonVariant operator[](size_t) const { return {}; }
  template <typename T>
  bool set(const T&) { return false; }
};

class JsonObjectConst {
public:
  JsonObjectConst() = default;
  explicit JsonObjectConst(const JsonVariantConst&) {}
  bool containsKey(const char*) const { return false; }
  bool isNull() const { return true; }
  JsonVariantConst operator[](const char*) const { return {}; }
};

class JsonObject : public JsonObjectConst {
public:
  JsonObject() = default;
  explicit JsonObject(const JsonVariantConst& v) : JsonObjectConst(v) {}
  JsonVariant operator[](const char*) const { return {}; }
  JsonObject createNestedObject(const char*) const { return {}; }
  JsonArray createNestedArray(const char*) const;
};

class JsonArray {
public:
  class iterator {
  public:
    // != always false and == always true make every begin()/end() loop stop before its first
    // element, matching size() of 0.
    bool operator!=(const iterator&) const { return false; }
    bool operator==(const iterator&) const { return true; }
    iterator& operator++() { return *this; }
    JsonVariant operator*() const { return {}; }
  };
  bool isNull() const { return true; }
  size_t size() const { return 0; }
  iterator begin() const { return {}; }
  iterator end() const { return {}; }
  JsonObject createNestedObject() const { return {}; }
  JsonVariant operator[](size_t) const { return {}; }
  template <typename T>
  bool add(const T&) const { return false; }
};

inline JsonArray JsonObject::createNestedArray(const char*) const { return {}; }

template <>
inline JsonObject JsonVariantConst::as<JsonObject>() const { return {}; }
template <>
inline JsonObjectConst JsonVariantConst::as<JsonObjectConst>() const { return {}; }
template <>
inline JsonArray JsonVariantConst::as<JsonArray>() const { return {}; }

class DynamicJsonDocument {
public:
  // The capacity is dropped; StaticJsonDocument passes its Capacity here and it is dropped too.
  explicit DynamicJsonDocument(size_t capacity = 0) { (void)capacity; }
  bool containsKey(const char*) const { return false; }
  template <typename T>
  bool is() const { return false; }
  JsonVariant operator[](const char*) const { return {}; }
  JsonObject createNestedObject(const char*) const { return {}; }
  JsonArray createNestedArray(const char*) const { return {}; }
  template <typename T>
  T as() const { return T(); }
  void clear() {}
};

template <size_t Capacity>
class StaticJsonDocument : public DynamicJsonDocument {
public:
  StaticJsonDocument() : DynamicJsonDocument(Capacity) {}
};

namespace DeserializationOption {
class Filter {
public:
  explicit Filter(const DynamicJsonDocument&) {}
};
}  // namespace DeserializationOption

// The file parameter is never read, so nothing is consumed from it and the result is always a
// failure.
inline DeserializationError deserializeJson(DynamicJsonDocument&, fs::File&) {
  return DeserializationError(true);
}

// Any other input, with or without options such as a Filter, fails in the same way.
template <typename Input, typename... Options>
DeserializationError deserializeJson(DynamicJsonDocument&, const Input&, Options...) {
  return DeserializationError(true);
}
