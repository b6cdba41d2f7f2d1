/*
 * A recursive guard on networkMutex: it counts as held when no mutex exists yet, otherwise it
 * takes the mutex within the timeout, and it gives back only what it took.
 */
#include "network_guard.h"

SemaphoreHandle_t networkMutex = nullptr;

NetworkGuard::NetworkGuard(uint32_t timeoutMs) : locked(false) {
  if (!networkMutex) {
    locked = true;
    return;
  }
  locked = xSemaphoreTakeRecursive(networkMutex, pdMS_TO_TICKS(timeoutMs)) == pdTRUE;
}

NetworkGuard::~NetworkGuard() {
  if (locked && networkMutex) xSemaphoreGiveRecursive(networkMutex);
}

void handleWebClientSafely(uint32_t timeoutMs) {
  NetworkGuard guard(timeoutMs);
  if (guard) server.handleClient();
}
