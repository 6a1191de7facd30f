#pragma once

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/driver_record.h"

// The driver's turn to send: at most one write of at most 512 bytes. kNothingSent when nothing was due; the engine
// calls it often, so that case neither allocates nor takes a lock.
uint32_t DriverPoll(DriverRecord* driver, void*, void*);
