#pragma once

// The making and the unmaking of a connection.

#include <cstddef>
#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/driver_record.h"

struct OpenRecord {
  uint32_t unused0;
  const ChannelLink* link;
  uint32_t channelMask;  // written by the driver
  uint32_t unused12[2];
  uint32_t sdkArgument;
};
static_assert(offsetof(OpenRecord, channelMask) == 8 && offsetof(OpenRecord, sdkArgument) == 20 &&
              sizeof(OpenRecord) == 24);

// A failure leaves nothing allocated.
uint32_t DriverOpenCore(DriverRecord* driver, OpenRecord* open, uint16_t* size);

// Takes everything down even when a step fails. Afterwards none of the driver's threads runs. The DLL may be unloaded
// once the engine's own calls into it have returned too: OxelAutoReconnect, the round-trip callback, set classes 83
// and 84.
uint32_t DriverCloseCore(DriverRecord* driver, void*, void*);
