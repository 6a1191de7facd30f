#include "drivers/vd/vdoxel/dll/open_close.h"

#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "drivers/vd/vdoxel/dll/channel/round_trip.h"
#include "drivers/vd/vdoxel/dll/data_arrival.h"
#include "drivers/vd/vdoxel/dll/engine/instance.h"
#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/messages/chunked_sending.h"
#include "drivers/vd/vdoxel/dll/traceroute/trigger.h"
#include "platform/trace.h"
#include "telemetry/dispatcher_factory.h"

namespace {

constexpr char kChannelName[] = "VRNOXEL";
constexpr uint16_t kChannelNotAvailable = 0xFFFF;
constexpr uint32_t kMemoryPool = 1;

struct OpenChannelRecord {
  const char* name;
  uint16_t channelNumber;
};
static_assert(offsetof(OpenChannelRecord, channelNumber) == 4 && sizeof(OpenChannelRecord) == 8);

struct WriteHookRecord {
  uint16_t channelNumber;
  DriverRecord* driver;
  decltype(&OnChannelDataArrival) onDataArrival;
  // The engine's answer.
  void* channelContext;
  OutputReserve outputReserve;
  OutputWrite outputWrite;
  OutputFlush outputFlush;
  OutputAppendHeader outputAppendHeader;
  uint32_t unused32[2];
};
static_assert(offsetof(WriteHookRecord, channelContext) == 12 && offsetof(WriteHookRecord, outputAppendHeader) == 28 &&
              sizeof(WriteHookRecord) == 40);

struct SendProcedureRecord {
  uint16_t zero;
  SendProcedure sendProcedure;
  uint32_t unused8[3];
};
static_assert(offsetof(SendProcedureRecord, sendProcedure) == 4 && sizeof(SendProcedureRecord) == 20);

// False when the engine refuses.
bool FreeRecord(void* record) {
  const uint32_t result = EngineMemory().free(kMemoryPool, record);
  if (result != kSuccess) TRACE_ERROR(10, "the engine did not take back a record: {u}", result);
  return result == kSuccess;
}

struct RecordDeleter {
  void operator()(void* record) const { FreeRecord(record); }
};
template <typename Record>
using UniqueRecord = std::unique_ptr<Record, RecordDeleter>;

// The record has its initial values, whatever the engine's block held.
template <typename Record>
UniqueRecord<Record> AllocateRecord() {
  static_assert(std::is_trivially_destructible_v<Record>);
  void* block = nullptr;
  if (EngineMemory().allocate(kMemoryPool, sizeof(Record), &block) != kSuccess || !block) {
    TRACE_ERROR(11, "the engine has no {u} bytes to spare", sizeof(Record));
    return nullptr;
  }
  return UniqueRecord<Record>(new (block) Record{});
}

uint32_t OpenChannel(DriverRecord* driver, uint16_t& channelNumber) {
  OpenChannelRecord channel{kChannelName, 0};
  uint32_t result = QueryEngine(driver, EngineInfoClass::OpenChannel, channel);
  TRACE_INFO(12, "asked for the channel {}", kChannelName);
  if (result == kSuccess && channel.channelNumber == kChannelNotAvailable) result = kGeneralFailure;
  if (result != kSuccess) TRACE_ERROR(13, "the channel {} is not available", kChannelName);
  channelNumber = channel.channelNumber;
  return result;
}

uint32_t ChannelMask(uint16_t channelNumber) {
  return channelNumber < std::numeric_limits<uint32_t>::digits ? 1u << channelNumber : 0;
}

uint32_t RegisterWriteHook(DriverRecord* driver, uint16_t channelNumber, WriteHookRecord& hook) {
  hook.channelNumber = channelNumber;
  hook.driver = driver;
  hook.onDataArrival = OnChannelDataArrival;
  const uint32_t result = TellEngine(driver, EngineInfoClass::WriteHook, hook);
  TRACE_INFO(14, "hooked channel {u} for the driver record {x}: {u}", channelNumber, driver, result);
  if (result != kSuccess) {
    TRACE_ERROR(15, "the engine refused the hook");
    return result;
  }
  TRACE_INFO(16, "the channel context is {x}", hook.channelContext);
  SetChannelContext(hook.channelContext);
  return kSuccess;
}

uint32_t FailOpen(uint32_t result) {
  TRACE_ERROR(17, "open failed: {u}", result);
  return result;
}

uint32_t CreateInstance(DriverRecord* driver, uint16_t channelNumber, const WriteHookRecord& hook) {
  auto instance = AllocateRecord<DriverInstance>();
  if (!instance) return FailOpen(kOutOfMemory);
  auto sendContext = AllocateRecord<_OXELVD_WINSTANCE>();
  if (!sendContext) return FailOpen(kOutOfMemory);
  SendProcedureRecord sending{};
  if (const uint32_t result = QueryEngine(driver, EngineInfoClass::SendProcedure, sending)) return result;

  sendContext->sendProcedure = sending.sendProcedure;
  sendContext->channelContext = hook.channelContext;
  sendContext->channelNumber = channelNumber;

  instance->driver = driver;
  instance->outputReserve = hook.outputReserve;
  instance->outputAppendHeader = hook.outputAppendHeader;
  instance->outputWrite = hook.outputWrite;
  instance->outputFlush = hook.outputFlush;
  instance->channelContext = hook.channelContext;
  instance->channelNumber = channelNumber;
  instance->state = InstanceState::WaitingForCapabilities;
  instance->startupRecordKind = StartupRecordKind::FromSettings;
  instance->sendContext = sendContext.release();

  SetActiveInstance(instance.get());
  driver->instance = instance.get();
  SetSendContext(instance->sendContext);
  instance->dispatcher = Oxel::CreateDispatcher(instance->sendContext);
  TRACE_INFO(18, "opened instance {x}", instance.get());
  std::ignore = instance.release();
  return kSuccess;
}

uint32_t DestroyInstance(DriverRecord* driver) {
  if (!driver) {
    TRACE_ERROR(19, "close lacks a driver record");
    return kBadParameter;
  }
  SetSendContext(nullptr);
  DriverInstance* instance = driver->instance;
  if (!instance) {
    TRACE_ERROR(20, "there is no instance to close");
    return kBadParameter;
  }

  uint32_t result = UnregisterRoundTripCallback(driver);
  instance->logonPending = false;
  instance->logonRecord = {};
  delete std::exchange(instance->dispatcher, nullptr);

  ClearActiveInstance();
  WithdrawInstance(instance);
  driver->instance = nullptr;
  WaitForSendUnderWay();
  if (!FreeRecord(instance->sendContext)) result = kGeneralFailure;
  if (!FreeRecord(instance)) result = kGeneralFailure;
  UninitializeTraceRouteEvents();

  if (result == kSuccess) {
    TRACE_INFO(21, "closed");
  } else {
    TRACE_ERROR(22, "closed with a failure: {u}", result);
  }
  return result;
}

}  // namespace

uint32_t DriverOpenCore(DriverRecord* driver, OpenRecord* open, uint16_t* size) {
  Trace::Start();
  TRACE_INFO(23, "opening");
  if (!driver || !open || !size) {
    TRACE_ERROR(24, "open lacks an argument");
    return FailOpen(kBadParameter);
  }
  *size = sizeof *open;
  if (!HasRequiredLibraries()) {
    TRACE_ERROR(25, "the engine lacks one of the libraries VRNMEM, VRNOS and VRNMEMINI");
    return FailOpen(kGeneralFailure);
  }

  uint16_t channelNumber = 0;
  if (const uint32_t result = OpenChannel(driver, channelNumber)) return FailOpen(result);
  open->channelMask = ChannelMask(channelNumber);
  WriteHookRecord hook{};
  if (const uint32_t result = RegisterWriteHook(driver, channelNumber, hook)) return FailOpen(result);
  return CreateInstance(driver, channelNumber, hook);
}

uint32_t DriverCloseCore(DriverRecord* driver, void*, void*) {
  TRACE_INFO(26, "closing");
  const uint32_t result = DestroyInstance(driver);
  Trace::Stop();
  return result;
}
