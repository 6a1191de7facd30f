#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <fmt/format.h>

#include "telemetry/network/network_telemetry_provider_impl.h"

namespace Telemetry::Network {
namespace {

// IANA interface types that MinGW has no name for.
constexpr uint32_t kGsmInterface = 243;
constexpr uint32_t kCdmaInterface = 244;
constexpr uint32_t kXboxWirelessInterface = 281;

constexpr struct {
  uint32_t type;
  const char* name;
} kInterfaceTypes[] = {
    {IF_TYPE_OTHER, "Other"},
    {IF_TYPE_ETHERNET_CSMACD, "Ethernet"},
    {IF_TYPE_ISO88025_TOKENRING, "TokenRing"},
    {IF_TYPE_FDDI, "FDDI"},
    {IF_TYPE_PPP, "PPP"},
    {IF_TYPE_SOFTWARE_LOOPBACK, "Loopback"},
    {IF_TYPE_SLIP, "Slip"},
    {IF_TYPE_IEEE80211, "Wifi"},
    {kGsmInterface, "WAN(GSM)"},
    {kCdmaInterface, "WAN(CDMA)"},
    {IF_TYPE_LOCALTALK, "LocalTalk"},
    {IF_TYPE_ARCNET, "ARCNET"},
    {IF_TYPE_ARCNET_PLUS, "ARCNET_PLUS"},
    {IF_TYPE_ATM, "ATM"},
    {kXboxWirelessInterface, "XboxWireless"},
};

}  // namespace

UniqueMallocPtr<IP_ADAPTER_INFO> NetworkTelemetryProviderImpl::GetAdapterInfo() {
  ULONG size = sizeof(IP_ADAPTER_INFO);
  UniqueMallocPtr<IP_ADAPTER_INFO> adapters(static_cast<IP_ADAPTER_INFO*>(std::malloc(size)));
  if (!adapters) {
    logger.LogError(fmt::format("{}: Error allocating memory for Adapter Information", __func__));
    return nullptr;
  }
  std::memset(adapters.get(), 0, size);

  if (retriever->GetAdaptersInfo(adapters.get(), &size) == ERROR_BUFFER_OVERFLOW) {
    IP_ADAPTER_INFO* const previous = adapters.release();
    void* const grown = std::realloc(previous, size);
    if (!grown) {
      std::free(previous);
      logger.LogError(fmt::format("{}: Error expanding allocated memory for Adapter Information", __func__));
      return nullptr;
    }
    adapters.reset(static_cast<IP_ADAPTER_INFO*>(grown));
    std::memset(adapters.get(), 0, size);
  }

  if (const ULONG error = retriever->GetAdaptersInfo(adapters.get(), &size); error != ERROR_SUCCESS) {
    logger.LogError(fmt::format("{}: GetAdaptersInfo failed with error: {}", __func__, static_cast<int32_t>(error)));
    return nullptr;
  }
  return adapters;
}

std::optional<uint32_t> NetworkTelemetryProviderImpl::FindAdapterByName(const std::wstring& guid,
                                                                        IP_ADAPTER_INFO* adapters) {
  for (const IP_ADAPTER_INFO* adapter = adapters; adapter; adapter = adapter->Next) {
    const size_t length = strnlen(adapter->AdapterName, sizeof adapter->AdapterName);
    if (length == sizeof adapter->AdapterName) {
      logger.LogInfo(
          fmt::format("{}: WARNING: AdapterName is not null-terminated; truncating to buffer size.", __func__));
    }
    const std::wstring name(adapter->AdapterName, adapter->AdapterName + length);
    if (_wcsicmp(name.c_str(), guid.c_str()) == 0) return adapter->Type;
  }
  logger.LogError(fmt::format("{}: No Adapters found, or getting adapters failed", __func__));
  return std::nullopt;
}

std::optional<uint32_t> NetworkTelemetryProviderImpl::GetConnectedAdapterType() {
  const auto guid = GetConnectedNetworkAdapterGuidString();
  if (!guid) return std::nullopt;
  const auto adapters = GetAdapterInfo();
  if (!adapters) return std::nullopt;
  return FindAdapterByName(*guid, adapters.get());
}

std::optional<std::string> NetworkTelemetryProviderImpl::GetInterfaceTypeName() {
  const auto connectedType = GetConnectedAdapterType();
  if (!connectedType) return std::nullopt;
  for (const auto& [type, name] : kInterfaceTypes) {
    if (type == *connectedType) return name;
  }
  return "Unknown";
}

}  // namespace Telemetry::Network
