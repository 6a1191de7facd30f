// The two exports, and the table of procedures through which the engine drives everything else.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "drivers/vd/vdoxel/dll/engine/instance.h"
#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/engine/vc_sdk.h"
#include "drivers/vd/vdoxel/dll/exception_boundary.h"
#include "drivers/vd/vdoxel/dll/information.h"
#include "drivers/vd/vdoxel/dll/open_close.h"
#include "drivers/vd/vdoxel/dll/poll.h"
#include "platform/trace.h"

struct DriverProcedureTable;

struct LinkRecord {
  uint32_t unused0;
  uint16_t procedureCount;
  const DriverProcedureTable* procedures;
  void* dataBlock;
  uint32_t unused16[5];
  const EngineProcedureTable* engineProcedures;
};
static_assert(offsetof(LinkRecord, procedureCount) == 4 && offsetof(LinkRecord, procedures) == 8 &&
              offsetof(LinkRecord, dataBlock) == 12 && offsetof(LinkRecord, engineProcedures) == 36);

struct DriverProcedureTable {
  uint32_t(__cdecl* load)(LinkRecord*);
  uint32_t(__cdecl* unload)(void*, LinkRecord*);
  uint32_t(__cdecl* open)(DriverRecord*, OpenRecord*, uint16_t*);
  uint32_t(__cdecl* close)(DriverRecord*, void*, void*);
  uint32_t(__cdecl* info)(DriverRecord*, InfoRecord*, uint16_t*);
  uint32_t(__cdecl* poll)(DriverRecord*, void*, void*);
  uint32_t(__cdecl* queryInformation)(DriverRecord*, QueryInformationRecord*, uint16_t*);
  uint32_t(__cdecl* setInformation)(DriverRecord*, SetInformationRecord*, void*);
};

extern "C" uint32_t __cdecl Load(LinkRecord* link) noexcept;

namespace {

uint32_t DriverUnload(void*, LinkRecord* link) noexcept {
  if (!link) return kSuccess;
  link->procedureCount = 0;
  link->procedures = nullptr;
  link->dataBlock = nullptr;
  return kSuccess;
}

uint32_t DriverOpen(DriverRecord* driver, OpenRecord* open, uint16_t* size) {
  if (!driver || !open) return kBadParameter;
  BindEngineLibraries();
  StartVcSdk(EngineCoreLibrary(), open->sdkArgument);

  driver->channelMask = 0;
  driver->link = open->link;
  driver->lastError = 0;
  driver->instance = nullptr;
  const uint32_t result = DriverOpenCore(driver, open, size);
  driver->channelMask = open->channelMask;
  return result;
}

uint32_t DriverClose(DriverRecord* driver, void* second, void* third) {
  const uint32_t result = DriverCloseCore(driver, second, third);
  StopVcSdk();
  return result;
}

constexpr DriverProcedureTable kProcedures = {
    .load = Load,
    .unload = DriverUnload,
    .open = WithoutExceptions<DriverOpen>,
    .close = WithoutExceptions<DriverClose>,
    .info = WithoutExceptions<DriverInfo>,
    .poll = WithoutExceptions<DriverPoll>,
    .queryInformation = WithoutExceptions<DriverQueryInformation>,
    .setInformation = WithoutExceptions<DriverSetInformation>,
};

// The engine expects a driver to have one; this driver keeps nothing in it.
uint32_t g_dataBlock[4];

}  // namespace

uint32_t Load(LinkRecord* link) noexcept {
  if (!link) return kBadParameter;
  link->procedureCount = sizeof kProcedures / sizeof kProcedures.load;
  link->procedures = &kProcedures;
  link->dataBlock = g_dataBlock;
  SetEngineProcedureTable(link->engineProcedures);
  return kSuccess;
}

// The engine has reconnected the session by itself; the next poll tells the HGM. Callable from any thread.
extern "C" void __cdecl OxelAutoReconnect() noexcept {
  std::lock_guard lock(g_instanceLock);
  DriverInstance* instance = ActiveInstance();
  TRACE_INFO(10, "automatic reconnect of instance {x}", instance);
  if (!instance) return;
  // The kind first: poll reads it once it has seen the count.
  instance->reconnectKind = ReconnectKind::Automatic;
  ++instance->reconnectCount;
}
