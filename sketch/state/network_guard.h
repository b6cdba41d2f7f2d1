#pragma once
// The one network lock: outgoing GETs wait for it, web serving only tries it.

#include <Arduino.h>

// Created by setup(); until then every guard is granted.
extern SemaphoreHandle_t networkMutex;

// Holds networkMutex (recursively) for its lifetime when the take succeeded.
class NetworkGuard {
public:
  explicit NetworkGuard(uint32_t timeoutMs);
  ~NetworkGuard();
  NetworkGuard(const NetworkGuard&) = delete;
  NetworkGuard& operator=(const NetworkGuard&) = delete;
  explicit operator bool() const { return locked; }

  bool locked;
};

// Serves one web-server step when the lock is free within timeoutMs; the main
// cycle passes 0, so a busy network skips the turn instead of waiting.
void handleWebClientSafely(uint32_t timeoutMs);
