#pragma once
// Everything the sketch sees of the host: the Arduino-style runtime.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "arduino_helpers.h"
#include "arduino_string.h"
#include "desktop_time.h"
#include "desktop_trace.h"
#include "device_substitutes.h"
#include "display_compat.h"
#include "freertos_compat.h"
#include "http_client.h"
#include "png_decoder.h"
#include "print_stream.h"
#include "storage_fs.h"
#include "touch_compat.h"
#include "web_server.h"
