#pragma once

// The HGM's lists and the driver's answers to them.

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/instance.h"

// Arrival handlers: `packet` points at the header, and `length` is the header's, already checked against the buffer.
uint32_t HandleHGMCapabilities(DriverInstance* instance, const uint8_t* packet, uint16_t length);
uint32_t HandleHGMCapabilitiesConfirm(DriverInstance* instance, const uint8_t* packet, uint16_t length);
uint32_t HandleHGMSettings(DriverInstance* instance, const uint8_t* packet, uint16_t length);

uint32_t WriteClientCapabilities(DriverInstance* instance, uint8_t* out, uint16_t room, uint16_t* written);
uint32_t WriteClientInfo(DriverInstance* instance, uint8_t* out, uint16_t room, uint16_t* written);
