#pragma once
// Unpacks a ZIP package stored on the storage into a storage folder.

#include <Arduino.h>

// files, dirs and bytes count what was made; on false, err says why.
bool fileManagerExtractZipPackage(const String& zipPath, const String& destDir, uint16_t& filesOut,
                                  uint16_t& dirsOut, uint32_t& bytesOut, String& err);
