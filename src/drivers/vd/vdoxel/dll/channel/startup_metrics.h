#pragma once

// The packet that tells the HGM how the session was launched and how long that took.

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/instance.h"

// Works on a copy of `delivered`. `length` is 0 unless the result is kSuccess; kBufferTooSmall asks for more room.
uint32_t BuildStartupMetricsPacket(DriverInstance* instance, uint8_t* out, StartupRecordKind kind,
                                   const LaunchRecord* delivered, uint16_t room, uint16_t* length);

// Appends an ANSI text as UTF-8, and writes its length and offset into the two fields. False when there is no room.
bool AppendUtf8Text(uint16_t* position, uint8_t* out, uint16_t room, const char* text, uint16_t lengthField,
                    uint16_t offsetField);

// False, with nothing written, for a value of 0 and when there is no room.
bool AppendTaggedValue(uint16_t* position, uint8_t* out, uint16_t room, uint8_t tag, uint32_t value);
