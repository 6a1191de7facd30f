#pragma once

#include <windows.h>

#include <iphlpapi.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/handles.h"

namespace Telemetry::Network {

// What stands in for a text that could not be found out.
inline constexpr char kNotAvailable[] = "Not Available";

// The library's view of the endpoint's network. Every answer is looked up anew; one thread asks at a time.
class NetworkTelemetryProvider {
 public:
  virtual ~NetworkTelemetryProvider() = default;

  // The head of the adapter list, or null.
  virtual UniqueMallocPtr<IP_ADAPTER_INFO> GetAdapterInfo() = 0;
  // The IANA interface type.
  virtual std::optional<uint32_t> GetConnectedAdapterType() = 0;
  // In the ANSI code page.
  virtual std::optional<std::string> GetConnectedNetworkName() = 0;
  // Bits per second in decimal, or kNotAvailable.
  virtual std::string GetAdapterSpeed() = 0;
  virtual std::optional<std::string> GetInterfaceTypeName() = 0;
  // The RSSI in dBm.
  virtual std::optional<int32_t> GetWlanSignalStrength() = 0;
  // Of the first interface that has any bandwidth, connected or not; 0 when unknown.
  virtual uint64_t GetThroughputBytesPerSec(bool sent) = 0;
  virtual std::optional<uint32_t> GetWlanSignalQualityPercent() = 0;
};

}  // namespace Telemetry::Network
