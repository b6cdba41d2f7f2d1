#pragma once
// Kept apart from http_client.h so the file reader can share the cap without
// pulling in the HTTP client.

#include <cstddef>

// The largest body a GET accepts.
constexpr size_t DESKTOP_HTTP_MAX_BODY = 32u * 1024u * 1024u;
