#pragma once
// Baseline JPEG of an RGB picture through libjpeg-turbo.

#include <cstdint>
#include <vector>

// rgb: width * height * 3 bytes. Throws std::runtime_error("JPEG encoding failed").
std::vector<uint8_t> encode_jpeg(const uint8_t* rgb, int width, int height, int quality);
