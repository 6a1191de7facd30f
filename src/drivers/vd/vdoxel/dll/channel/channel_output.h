#pragma once

// The way out for the packets that poll gathers, on the engine's thread.

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/instance.h"

// Writes one or more whole packets. Sets `outputFull` only when the engine had no room, and so has taken nothing. The
// result is kOutputBusy then, but any step of the engine's may give that code too.
uint32_t WriteChannelPacket(DriverInstance* instance, const uint8_t* bytes, uint16_t length,
                            bool* outputFull = nullptr);

// The same for one payload, which the caller has placed behind the room for a packet header.
uint32_t WriteFramedPacket(DriverInstance* instance, uint8_t command, uint8_t* buffer, uint16_t payloadLength);
