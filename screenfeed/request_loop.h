#pragma once
// The screen-mirror messages: the display's requests and touches in, frames out.

#include "config.h"
#include "frame_source.h"
#include "ws_client.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// "TOUCH:x,y" with two decimal integers (leading blanks, a sign, trailing junk allowed).
bool parse_touch_message(const std::string& message, int& x, int& y);
bool contains_request_frame(const std::string& message);
// The byte counts of the binary messages that carry a frame of `size` bytes.
std::vector<size_t> chunk_lengths(size_t size, uint64_t chunk_size);
// The message as it may be shown on a terminal.
std::string printable_message(const std::string& message);

// One frame: the size header and the chunks. False when a message could not be
// sent; capture failures pass through as std::runtime_error.
bool send_one_frame(WebSocketClient& ws, FrameSource& capturer, const Config& cfg,
                    uint64_t& frame_counter);

// Serves one connection until a message cannot be read or a frame cannot be sent.
void request_driven_loop(WebSocketClient& ws, FrameSource& capturer, const Config& cfg,
                         std::atomic<bool>& running);
