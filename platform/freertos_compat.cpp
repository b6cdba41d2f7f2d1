#include "freertos_compat.h"

BaseType_t xTaskCreatePinnedToCore(TaskFunction_t, const char*, uint32_t, void*, UBaseType_t,
                                   TaskHandle_t* handle, BaseType_t) {
  // The handle comes back null and the result is 0, the same value as pdFAIL.
  if (handle) *handle = nullptr;
  return 0;
}

void vTaskDelete(TaskHandle_t) {}

SemaphoreHandle_t xSemaphoreCreateRecursiveMutex() {
  // A non-null token; nothing is allocated.
  return reinterpret_cast<SemaphoreHandle_t>(static_cast<uintptr_t>(1));
}

BaseType_t xSemaphoreTakeRecursive(SemaphoreHandle_t, TickType_t) { return pdTRUE; }

BaseType_t xSemaphoreGiveRecursive(SemaphoreHandle_t) { return pdTRUE; }
