#pragma once

// The procedures through which the engine asks the driver for information, or hands it some.

#include <cstddef>
#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/driver_record.h"

struct ModuleRecord {
  uint16_t size;
  uint8_t unused2;
  uint8_t moduleClass;
  uint8_t lowestVersion;
  uint8_t highestVersion;
  uint8_t unused6[30];
  uint32_t channelMask;
  uint16_t flags;
  uint8_t unused42[6];
};
static_assert(offsetof(ModuleRecord, moduleClass) == 3 && offsetof(ModuleRecord, channelMask) == 36 &&
              sizeof(ModuleRecord) == 48);

struct InfoRecord {
  void* buffer;
  uint16_t size;
};
static_assert(offsetof(InfoRecord, size) == 4 && sizeof(InfoRecord) == 8);

struct QueryInformationRecord {
  EngineInfoClass infoClass;
  void* buffer;
  uint32_t size;
  uint32_t returnedSize;
};
static_assert(offsetof(QueryInformationRecord, returnedSize) == 12 && sizeof(QueryInformationRecord) == 16);

struct SetInformationRecord {
  EngineInfoClass infoClass;
  const void* data;
  uint32_t length;
};
static_assert(offsetof(SetInformationRecord, length) == 8);

uint32_t DriverInfo(DriverRecord* driver, InfoRecord* info, uint16_t* size);
uint32_t DriverQueryInformation(DriverRecord* driver, QueryInformationRecord* query, uint16_t* size);
uint32_t DriverSetInformation(DriverRecord* driver, SetInformationRecord* set, void* unusedButRequired);

// The engine learns nothing of the outcome.
void SendEngineJsonMessage(SetInformationRecord* set);
