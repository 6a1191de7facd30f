#include "drivers/vd/vdoxel/dll/channel/logon_metrics.h"

#include <cstring>
#include <exception>
#include <string>

#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/messages/oxel_data.h"
#include "platform/handles.h"
#include "platform/trace.h"

namespace {

constexpr struct {
  const char* key;
  uint64_t LogonRecord::*field;
} kTimings[] = {
    {"SessionLogon.RLCT", &LogonRecord::rlct}, {"SessionLogon.RLST", &LogonRecord::rlst},
    {"SessionLogon.RLSD", &LogonRecord::rlsd}, {"SessionLogon.IFDT", &LogonRecord::ifdt},
    {"SessionLogon.IFCT", &LogonRecord::ifct}, {"SessionLogon.IFET", &LogonRecord::ifet},
    {"SessionLogon.HCRT", &LogonRecord::hcrt}, {"SessionLogon.HCET", &LogonRecord::hcet},
};

constexpr struct {
  const char* key;
  LogonRecord::Text LogonRecord::*field;
} kTexts[] = {
    {"SSLProxyHost", &LogonRecord::sslProxyHost},
    {"SessionLogon.LaunchType", &LogonRecord::launchType},
    {"OSType", &LogonRecord::osType},
};

struct OxelDataDestroyer {
  void operator()(OxelDataHandle handle) const { DestroyOxelData(&handle); }
};

int SendRecord(const LogonRecord& record, OxelDataHandle message) try {
  for (const auto& [key, field] : kTimings) {
    TRACE_INFO(10, "{} = {}", key, record.*field);
    SetOxelDataUInt64(message, key, record.*field);
  }
  for (const auto& [key, field] : kTexts) {
    const std::string text(record.*field, strnlen(record.*field, sizeof(LogonRecord::Text)));
    TRACE_INFO(11, "{} = \"{}\"", key, text);
    SetOxelDataString(message, key, text.c_str());
  }
  return SendOxelData(kLogonMetricsMessage, message);
} catch (const std::exception& error) {
  TRACE_ERROR(12, "cannot build the logon metrics: {}", error.what());
  return -1;
}

}  // namespace

uint32_t SendLogonMetrics(DriverInstance* instance) {
  const uint32_t result = QueryEngine(instance->driver, EngineInfoClass::CurrentLogonRecord, instance->logonRecord);
  TRACE_INFO(13, "asked for the logon record: {u}", result);
  if (result != kSuccess) {
    TRACE_INFO(14, "the engine has no logon record: {u}", result);
    return result;
  }
  if (instance->logonRecord.hcet == 0) {
    TRACE_INFO(15, "the logon record is not complete");
    return kSuccess;
  }
  const UniqueResource<OxelDataHandle, OxelDataDestroyer> message(CreateOxelData());
  if (!message) {
    TRACE_INFO(16, "no message can be made of the logon record");
    return kSuccess;
  }
  const int status = SendRecord(instance->logonRecord, message.get());
  if (status != 0) TRACE_ERROR(17, "the logon metrics were not sent: {d}", status);
  return static_cast<uint32_t>(status);
}
