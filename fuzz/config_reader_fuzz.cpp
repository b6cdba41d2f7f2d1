// The configuration reader on arbitrary text: it must never crash or read past
// the text, and what the writer makes of the result must read back to the very
// same file (one pass cleans anything up; after that, load and save are stable).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "state/config_file.h"
#include "state/globals.h"
#include "state/theme_palette.h"
#include "state/wifi_profiles.h"

namespace {

String readAndWrite(const std::string& text) {
  setDefaultTheme();
  applyConfigLoaderDefaults(cfg);
  desktopApplyConfigText(text);
  syncLegacyWifiFieldsFromProfiles();
  return desktopConfigSnapshotText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const String first = readAndWrite(text);
  const String second = readAndWrite(first.str());
  if (first != second) std::abort();
  return 0;
}
