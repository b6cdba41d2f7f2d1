/*
 * Computes a SHA-1 digest in one call. Whole 64-byte blocks are hashed straight from the input.
 * The leftover bytes are then padded in a small buffer and hashed, and the five state words are
 * written out big-endian.
 */
#include "sha1.h"

#include <cstring>
#include <vector>

namespace {

uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void processBlock(const uint8_t* block, uint32_t h[5]) {
  uint32_t w[80];
  for (int i = 0; i < 16; i++) {
    w[i] = (uint32_t(block[i * 4]) << 24) | (uint32_t(block[i * 4 + 1]) << 16) |
           (uint32_t(block[i * 4 + 2]) << 8) | uint32_t(block[i * 4 + 3]);
  }
  // Each later schedule word mixes four earlier ones, so all 80 words come from the block's 16.
  for (int i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; i++) {
    uint32_t f, k;
    if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
    else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
    else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
    else { f = b ^ c ^ d; k = 0xCA62C1D6; }
    uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d; d = c; c = rotl(b, 30); b = a; a = t;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

}  // namespace

std::array<uint8_t, 20> sha1(const uint8_t* data, size_t len) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  // Example: len 120 leaves a 56-byte tail, which becomes 57 with the marker, is padded to 120 and
  // then gets 8 length bytes, making two blocks; len 70 leaves 6 bytes and makes one block.
  size_t whole = len - len % 64;
  for (size_t i = 0; i < whole; i += 64) processBlock(data + i, h);
  // The tail, the 0x80 marker and the bit length fill one or two last blocks.
  std::vector<uint8_t> tail(data + whole, data + len);
  tail.push_back(0x80);
  while (tail.size() % 64 != 56) tail.push_back(0);
  uint64_t bits = uint64_t(len) * 8;
  for (int i = 7; i >= 0; i--) tail.push_back(uint8_t(bits >> (i * 8)));
  for (size_t i = 0; i < tail.size(); i += 64) processBlock(tail.data() + i, h);
  std::array<uint8_t, 20> out{};
  for (int i = 0; i < 5; i++) {
    out[i * 4] = uint8_t(h[i] >> 24);
    out[i * 4 + 1] = uint8_t(h[i] >> 16);
    out[i * 4 + 2] = uint8_t(h[i] >> 8);
    out[i * 4 + 3] = uint8_t(h[i]);
  }
  return out;
}
