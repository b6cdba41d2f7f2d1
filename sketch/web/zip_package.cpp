#include "zip_package.h"

bool fileManagerExtractZipPackage(const String&, const String&, uint16_t& filesOut,
                                  uint16_t& dirsOut, uint32_t& bytesOut, String& err) {
  filesOut = dirsOut = 0;
  bytesOut = 0;
  err = "ZIP extraction is not available yet.";
  return false;
}
