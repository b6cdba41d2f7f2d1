#pragma once
// Clean-up, validity, import and re-apply of the loaded configuration.

// Trims, limits and makes canonical what the reader has just put into `cfg`.
void desktopFinalizeLoadedConfig();
