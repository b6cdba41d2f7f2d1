// The users-API reply reader and the target-list converters on arbitrary
// bytes: no crash, a found user always carries a value, every list line
// written is "key|name" with a key of its mode, and the unfinished-row buffer
// stays bounded whatever the input (the first byte picks the piece size).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sources/dmr_user_lookup.h"
#include "sources/target_lists.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Collects what a converter writes and checks it line by line.
class LineCheck : public Print {
public:
  explicit LineCheck(const String& mode) : mode_(mode) {}
  size_t write(uint8_t c) override {
    if (c != '\n') {
      line_ += static_cast<char>(c);
      return 1;
    }
    const size_t bar = line_.find('|');
    check(bar != std::string::npos && bar > 0 && bar + 1 < line_.size());
    check(line_.find('|', bar + 1) == std::string::npos);
    const String key(line_.substr(0, bar));
    check(normalizeTargetLookupKey(mode_, key) == key);
    line_.clear();
    ++lines_;
    return 1;
  }
  size_t write(const uint8_t* buf, size_t n) override {
    for (size_t i = 0; i < n; ++i) write(buf[i]);
    return n;
  }
  int lines() const { return lines_; }

private:
  String mode_;
  std::string line_;
  int lines_ = 0;
};

void users(const std::string& text) {
  RadioIdLookupCacheEntry e;
  e.callsign = "DL1ABC";
  check(parseRadioIdUserResponse(String(text), e));
  check(e.found == (e.name.length() || e.country.length() || e.city.length() || e.state.length()));
  check(lookupPlainTextNameFromPayload(String(text), "DL1ABC").length() <= 80);
}

void lists(const std::string& text, size_t piece) {
  static const char* const kModes[] = {"DMR", "DSTAR", "YSF"};
  for (const char* mode : kModes) {
    LineCheck html(mode);
    String buffer;
    int entries = 0;
    for (size_t at = 0; at < text.size(); at += piece) {
      buffer += text.substr(at, piece);
      processTargetListHtmlRows(html, mode, buffer, entries, false);
      check(buffer.length() <= 16384 + piece);
    }
    processTargetListHtmlRows(html, mode, buffer, entries, true);
    check(entries == html.lines());

    LineCheck plain(mode);
    size_t pos = 0;
    int written = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      String key, name;
      if (splitTargetListLine(String(text.substr(pos, end - pos)), key, name))
        writeTargetListLine(plain, mode, key, name, written);
      pos = end + 1;
    }
    check(written == plain.lines());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  users(text);
  lists(text, size ? 1 + data[0] % 300 : 256);
  return 0;
}
