#pragma once
// SHA-1, needed only to check the handshake's Sec-WebSocket-Accept.

#include <array>
#include <cstddef>
#include <cstdint>

std::array<uint8_t, 20> sha1(const uint8_t* data, size_t len);
