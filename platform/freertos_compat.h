#pragma once
// The board's task and mutex services. The desktop runs one thread: no task
// ever starts, and the one recursive mutex is always granted at once.

#include <cstdint>

using BaseType_t = int;
using UBaseType_t = unsigned int;
using TickType_t = uint32_t;
using TaskHandle_t = void*;
using SemaphoreHandle_t = void*;
using TaskFunction_t = void (*)(void*);

constexpr BaseType_t pdFALSE = 0;
constexpr BaseType_t pdTRUE = 1;
constexpr BaseType_t pdPASS = 1;
constexpr BaseType_t pdFAIL = 0;
constexpr TickType_t portMAX_DELAY = 0xFFFFFFFFu;
constexpr TickType_t pdMS_TO_TICKS(uint32_t ms) { return ms; }

BaseType_t xTaskCreatePinnedToCore(TaskFunction_t task, const char* name, uint32_t stackDepth,
                                   void* parameter, UBaseType_t priority, TaskHandle_t* handle,
                                   BaseType_t core);
void vTaskDelete(TaskHandle_t handle);
SemaphoreHandle_t xSemaphoreCreateRecursiveMutex();
BaseType_t xSemaphoreTakeRecursive(SemaphoreHandle_t mutex, TickType_t wait);
BaseType_t xSemaphoreGiveRecursive(SemaphoreHandle_t mutex);
