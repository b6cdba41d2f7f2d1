#pragma once
// A flat scanner over the text of a JSON object: it finds a member by name and
// reads its value without building a document. A name counts only where it
// stands as a key of the outermost object: a quoted name followed by blanks and
// ":", outside every string and outside nested objects and arrays. So a text
// value, or a member of a nested object, never poses as a key.

#include <Arduino.h>

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t JSON_NO_POS = std::string::npos;

// The first position at or after i that is not a blank, tab, CR or LF.
size_t desktopJsonSkipWs(const std::string& s, size_t i);
// Reads the string whose opening quote is at i, decoding escapes; \uXXXX
// (surrogate pairs included) becomes UTF-8, a broken one or a lone surrogate
// "?". False, with out untouched, when s[i] is no quote or the closing quote
// is missing.
bool desktopJsonReadStringAt(const std::string& s, size_t i, String& out, size_t* endOut = nullptr);
// Position of the closeCh that closes the bracket at s[open], counting only
// brackets of that kind and passing over strings (a backslash escapes the byte
// after it); JSON_NO_POS when there is none: unclosed, a string left open, or
// open past the end. The one bracket matcher of every JSON scanner here.
size_t desktopJsonMatchingClose(const std::string& s, size_t open, char closeCh);
// Position of the first non-blank after the ":" of the first occurrence of key,
// or JSON_NO_POS.
size_t desktopJsonFindValue(const std::string& json, const char* key);

bool desktopJsonGetString(const std::string& json, const char* key, String& out);
// Only the lower-case words true and false count.
bool desktopJsonGetBool(const std::string& json, const char* key, bool& out);
// A number read as the board's 32-bit long: blanks, one sign, digits up to the
// first non-digit; beyond the range it saturates. False when no digit is there.
bool desktopJsonGetLong(const std::string& json, const char* key, int32_t& out);
// The whole object (or array) value from its opening to its matching bracket.
bool desktopJsonGetObject(const std::string& json, const char* key, std::string& out);
bool desktopJsonGetArray(const std::string& json, const char* key, std::string& out);
// The next object at or after pos in an array text; pos moves past it. False
// when there is none (or it is not closed).
bool desktopJsonNextObject(const std::string& array, size_t& pos, std::string& out);

// Assign the value when it is there and of the member's type; else leave it.
void desktopApplyJsonString(const std::string& json, const char* key, String& field);
void desktopApplyJsonBool(const std::string& json, const char* key, bool& field);
// Numbers are limited to the member's range; a 32-bit member ignores negatives.
void desktopApplyJsonU8(const std::string& json, const char* key, uint8_t& field);
void desktopApplyJsonU16(const std::string& json, const char* key, uint16_t& field);
void desktopApplyJsonU32(const std::string& json, const char* key, uint32_t& field);
