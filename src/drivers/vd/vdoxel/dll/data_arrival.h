#pragma once

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/driver_record.h"

// The engine's hook for the bytes that the HGM sent: one or more whole packets. It has no result, so a failure becomes
// the instance's sticky error, which every later poll returns.
void __cdecl OnChannelDataArrival(DriverRecord* driver, uint32_t, const uint8_t* data, uint16_t length) noexcept;
