#include "telemetry/registry/registry_telemetry.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "platform/trace.h"
#include "telemetry/host.h"
#include "telemetry/registry/registry_data_source.h"

namespace {

constexpr wchar_t kTelemetryKey[] = L"SOFTWARE\\WOW6432Node\\Varnel\\Telemetry";

void ReadAndSend() {
  TRACE_INFO(10, "reading the telemetry registry key");
  try {
    Registry::RegistryDataSource source(std::make_unique<Registry::RegistryReader>());
    const std::string text = source.PackValuesAsJson({HKEY_LOCAL_MACHINE, kTelemetryKey}).Serialize();
    if (SendOxelDataString(kRegistryValuesMessage, text)) {
      TRACE_INFO(11, "the registry values were sent");
    } else {
      TRACE_ERROR(12, "the registry values could not be sent");
    }
  } catch (const std::exception& error) {
    TRACE_ERROR(13, "{}", error.what());
  }
}

}  // namespace

void SendRegistryTelemetry() { const std::jthread joinedAtOnce(ReadAndSend); }
