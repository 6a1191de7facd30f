#include "drivers/vd/vdoxel/dll/information.h"

#include <cstring>
#include <string>
#include <utility>

#include "drivers/vd/vdoxel/dll/engine/instance.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/traceroute/trigger.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/trace.h"

namespace {

constexpr uint8_t kModuleClass = 3;
constexpr uint8_t kModuleVersion = 1;
constexpr uint32_t kLastErrorAnswerSize = 292;  // u32 code, then room for a text

uint32_t WriteModuleRecord(const DriverRecord* driver, InfoRecord* info, uint16_t* size) {
  if (!driver || !info || !size) {
    TRACE_ERROR(10, "info lacks an argument");
    return kBadParameter;
  }
  *size = sizeof *info;
  const uint16_t bufferSize = std::exchange(info->size, sizeof(ModuleRecord));
  if (bufferSize < sizeof(ModuleRecord)) {
    TRACE_ERROR(11, "a buffer of {u} bytes where {u} are needed", bufferSize, sizeof(ModuleRecord));
    return kBufferTooSmall;
  }
  if (!info->buffer) return kBadParameter;

  // The other fields are the engine's, and its buffer need not be aligned.
  ModuleRecord module;
  std::memcpy(&module, info->buffer, sizeof module);
  module.size = sizeof module;
  module.moduleClass = kModuleClass;
  module.lowestVersion = module.highestVersion = kModuleVersion;
  module.channelMask = driver->channelMask;
  module.flags = 0;
  std::memcpy(info->buffer, &module, sizeof module);
  TRACE_INFO(12, "wrote the module record");
  return kSuccess;
}

uint32_t QueryLastError(const DriverRecord* driver, QueryInformationRecord& query) {
  if (query.size < kLastErrorAnswerSize) return kBufferTooSmall;
  TRACE_INFO(13, "the engine asks for the last error");
  query.returnedSize = kLastErrorAnswerSize;
  if (!driver || !query.buffer) {
    TRACE_ERROR(14, "the query lacks a driver record or a buffer");
    return kBadParameter;
  }
  ByteWriter({static_cast<uint8_t*>(query.buffer), kLastErrorAnswerSize}).U32(driver->lastError).U8('\0');
  TRACE_INFO(15, "the last error is {u}", driver->lastError);
  return kSuccess;
}

// The instance that now holds the delivered record; null when there is no instance or no whole record.
template <typename Record>
DriverInstance* StoreRecord(const DriverRecord& driver, const SetInformationRecord& set,
                            Record DriverInstance::*field) {
  DriverInstance* instance = driver.instance;
  if (!instance || !set.data || set.length < sizeof(Record)) {
    TRACE_ERROR(16, "class {u}: no instance, or no whole record in {u} bytes", set.infoClass, set.length);
    return nullptr;
  }
  std::memcpy(&(instance->*field), set.data, sizeof(Record));
  return instance;
}

}  // namespace

uint32_t DriverInfo(DriverRecord* driver, InfoRecord* info, uint16_t* size) {
  TRACE_INFO(17, "the engine asks for the module record");
  const uint32_t result = WriteModuleRecord(driver, info, size);
  if (result != kSuccess) TRACE_ERROR(18, "info failed: {u}", result);
  return result;
}

uint32_t DriverQueryInformation(DriverRecord* driver, QueryInformationRecord* query, uint16_t* size) {
  if (!query) return kBadParameter;
  if (query->infoClass == EngineInfoClass::LastError) return QueryLastError(driver, *query);

  TRACE_INFO(19, "the engine asks for information");
  if (!driver || !size) {
    TRACE_ERROR(20, "the query lacks an argument");
    TRACE_ERROR(21, "the query failed: {u}", kBadParameter);
    return kBadParameter;
  }
  TRACE_INFO(22, "query class {u}", query->infoClass);
  *size = sizeof *query;
  TRACE_INFO(23, "there is nothing to answer");
  return kSuccess;
}

uint32_t DriverSetInformation(DriverRecord* driver, SetInformationRecord* set, void* unusedButRequired) {
  TRACE_INFO(24, "the engine hands over information");
  if (!driver || !set || !unusedButRequired) {
    TRACE_ERROR(25, "set information lacks an argument");
    TRACE_ERROR(26, "set information failed: {u}", kBadParameter);
    return kBadParameter;
  }
  TRACE_INFO(27, "set class {u}", set->infoClass);

  switch (set->infoClass) {
    case EngineInfoClass::LaunchRecord: {
      DriverInstance* instance = StoreRecord(*driver, *set, &DriverInstance::launchRecord);
      if (!instance) return kBadParameter;
      instance->startupRecordKind = StartupRecordKind::Delivered;
      break;
    }
    case EngineInfoClass::LogonRecord: {
      DriverInstance* instance = StoreRecord(*driver, *set, &DriverInstance::logonRecord);
      if (!instance) return kBadParameter;
      instance->logonPending = true;
      break;
    }
    case EngineInfoClass::TraceRouteDecision:
      TRACE_INFO(28, "the user has decided on the trace route");
      HandleTraceRouteDecision(driver, set->data, set->length);
      break;
    case EngineInfoClass::JsonMessage:
      TRACE_INFO(29, "the engine has a message for the HGM");
      SendEngineJsonMessage(set);
      break;
    default:
      break;
  }
  TRACE_INFO(30, "set information is done");
  return kSuccess;
}

void SendEngineJsonMessage(SetInformationRecord* set) try {
  if (!set) {
    TRACE_ERROR(31, "no record to take a message from");
    return;
  }
  ByteReader data({static_cast<const uint8_t*>(set->data), set->data ? set->length : 0});
  const uint32_t type = data.U32();
  const uint32_t textLength = data.U32();
  if (!data.Ok()) {
    TRACE_ERROR(32, "no message in {u} bytes", set->length);
    return;
  }

  // A length beyond the data gives an empty text, which the sending refuses.
  const auto text = data.Bytes(textLength);
  const auto* characters = reinterpret_cast<const char*>(text.data());
  if (SendOxelDataString(type, std::string(characters, characters + text.size()))) {
    TRACE_INFO(33, "sent the engine's message of type {u}", type);
  } else {
    TRACE_ERROR(34, "the engine's message of type {u} was not sent", type);
  }
} catch (const std::exception& error) {
  TRACE_ERROR(35, "the engine's message was not sent: {}", error.what());
}
