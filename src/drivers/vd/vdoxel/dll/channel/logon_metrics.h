#pragma once

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/instance.h"

// Asks the engine for its current logon record and sends it as a JSON message. The result is 0 (sent, or nothing to
// send), -1 (not sent) or the engine's refusal. Never throws.
uint32_t SendLogonMetrics(DriverInstance* instance);
