/*
 * Answers two questions about the current Wi-Fi link: its strength as an RSSI and its quality as a
 * percentage. Each question is a constant that pairs an opcode with a reader for the reply, and
 * one template does the rest: it opens a client, lists the interfaces and asks the connected ones
 * in turn. GetWlanSignalStrength and GetWlanSignalQualityPercent first require a connected network
 * name and give no value without one.
 */
#include <span>

#include <fmt/format.h>

#include "telemetry/network/network_telemetry_provider_impl.h"
#include "telemetry/network/wlan_holders.h"

namespace Telemetry::Network {
namespace {

// ReadSignalQuality lays this structure over the bytes that the API returns, so a packing option
// that changed the layout has to stop the build here.
static_assert(sizeof(WLAN_CONNECTION_ATTRIBUTES) == 604);

// One question to a WLAN interface, and how to read the answer.
template <typename Value>
struct InterfaceQuery {
  WLAN_INTF_OPCODE opcode;
  DWORD initialSize;
  // No value means that the size does not fit the expected type; the search then moves on to the
  // next interface.
  std::optional<Value> (*read)(const void* data, DWORD size);
};

std::optional<int32_t> ReadRssi(const void* data, DWORD size) {
  // The answer is a bare signed number in dBm, such as -55, so a size other than 4 is refused
  // before the cast.
  if (size != sizeof(int32_t)) return std::nullopt;
  return *static_cast<const int32_t*>(data);
}

std::optional<uint32_t> ReadSignalQuality(const void* data, DWORD size) {
  // A longer answer is fine, since the member lies within the first 604 bytes; a shorter one would
  // be read past its end.
  if (size < sizeof(WLAN_CONNECTION_ATTRIBUTES)) return std::nullopt;
  return static_cast<const WLAN_CONNECTION_ATTRIBUTES*>(data)->wlanAssociationAttributes.wlanSignalQuality;
}

constexpr InterfaceQuery<int32_t> kRssiQuery{wlan_intf_opcode_rssi, 0, ReadRssi};
constexpr InterfaceQuery<uint32_t> kSignalQualityQuery{wlan_intf_opcode_current_connection,
                                                       sizeof(WLAN_CONNECTION_ATTRIBUTES), ReadSignalQuality};

// The answer of the first connected interface that gives one. Failures are logged in the name of `caller`.
template <typename Value>
std::optional<Value> AskConnectedInterfaces(WirelessLanProvider& wlan, const InterfaceQuery<Value>& query,
                                            Logger& logger, const char* caller) {
  if (!wlan.IsLoaded()) {
    logger.LogError(fmt::format("{}: Wlan Module is not loaded", caller));
    return std::nullopt;
  }

  HANDLE handle = nullptr;
  if (const DWORD error = wlan.WlanOpenHandle(&handle); error != ERROR_SUCCESS) {
    // A machine without Wi-Fi does not run the service: that is no fault.
    if (error != ERROR_SERVICE_NOT_ACTIVE) {
      logger.LogError(fmt::format("{}: WlanOpenHandle failed with error: {}\n", caller, error));
    }
    return std::nullopt;
  }
  // Declared before the memory holders, so the handle is closed after they have given their blocks
  // back.
  const WlanHandleCloser client(wlan, handle);

  WLAN_INTERFACE_INFO_LIST* list = nullptr;
  const DWORD listError = wlan.WlanEnumInterfaces(client.get(), &list);
  // Takes the list over before the result is checked, so the early return below frees it too.
  const WlanMemoryDeleter listOwner(wlan, list);
  if (listError != ERROR_SUCCESS || !list) {
    logger.LogError(fmt::format("{}: WlanEnumInterfaces failed with error: {}\n", caller, listError));
    return std::nullopt;
  }

  // The structure declares one element, but the API places dwNumberOfItems of them in a row. With
  // 0 items the loop is skipped and the message at the end is logged.
  for (const WLAN_INTERFACE_INFO& entry : std::span(&list->InterfaceInfo[0], list->dwNumberOfItems)) {
    if (entry.isState != wlan_interface_state_connected) continue;

    // Set afresh for each interface, because the query before may have overwritten it.
    DWORD size = query.initialSize;
    void* data = nullptr;
    const DWORD error =
        wlan.WlanQueryInterface(client.get(), &entry.InterfaceGuid, query.opcode, nullptr, &size, &data, nullptr);
    const WlanMemoryDeleter dataOwner(wlan, data);
    if (error != ERROR_SUCCESS || !data) continue;
    // The reader returns a copy, so the value stays good after dataOwner frees the block.
    if (const auto value = query.read(data, size)) return value;
  }

  // Also reached when interfaces are connected but none gave a usable answer.
  logger.LogError(fmt::format("{}: No available wlan networks.", caller));
  return std::nullopt;
}

}  // namespace

std::optional<int32_t> NetworkTelemetryProviderImpl::GetWlanSignalStrength() {
  if (!GetConnectedNetworkName()) return std::nullopt;
  return GetWlanNetworkSignalQuality();
}

std::optional<uint32_t> NetworkTelemetryProviderImpl::GetWlanSignalQualityPercent() {
  if (!GetConnectedNetworkName()) return std::nullopt;
  return GetWlanNetworkSignalQualityPercentage();
}

std::optional<int32_t> NetworkTelemetryProviderImpl::GetWlanNetworkSignalQuality() {
  return AskConnectedInterfaces(*wirelessLan, kRssiQuery, logger, __func__);
}

std::optional<uint32_t> NetworkTelemetryProviderImpl::GetWlanNetworkSignalQualityPercentage() {
  return AskConnectedInterfaces(*wirelessLan, kSignalQualityQuery, logger, __func__);
}

}  // namespace Telemetry::Network
