#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/com_owners.h"
#include "telemetry/logging/logger.h"
#include "telemetry/network/com_helper.h"
#include "telemetry/network/network_information_retriever.h"
#include "telemetry/network/network_telemetry_provider.h"
#include "telemetry/network/wireless_lan_provider.h"

namespace Telemetry::Network {

// Releases an object through the retriever of the provider that was built last. Valid only while that provider lives.
extern std::function<void(IUnknown*)> ComObjectReleaser;

// A failure of Windows is logged and gives an empty result; only running out of memory throws.
class NetworkTelemetryProviderImpl : public NetworkTelemetryProvider {
 public:
  // Puts the calling thread into the multithreaded apartment for good. The threads that ask the provider later do not
  // initialise COM: they run in that apartment implicitly.
  NetworkTelemetryProviderImpl(std::unique_ptr<NetworkInformationRetriever> retriever,
                               std::unique_ptr<WirelessLanProvider> wirelessLan, std::unique_ptr<ComHelper> com,
                               Logger& logger);

  // connected_network.cpp
  std::optional<std::string> GetConnectedNetworkName() override;
  ComPtr<INetworkConnection> GetConnectedNetwork();
  std::optional<ComPtr<INetwork>> GetNetworkFromNetworkConnection(INetworkConnection* connection);
  std::optional<UniqueBstr> GetConnectedNetworkNameBstr();
  std::optional<std::wstring> GetConnectedNetworkAdapterGuidString();

  // wmi_queries.cpp
  std::string GetAdapterSpeed() override;
  uint64_t GetThroughputBytesPerSec(bool sent) override;
  ComPtr<IEnumWbemClassObject> GetAdapterWbemEnumerator(BSTR query);
  ComPtr<IWbemClassObject> FindMatchingWbemObject(ComPtr<IEnumWbemClassObject> rows);

  // adapters.cpp
  UniqueMallocPtr<IP_ADAPTER_INFO> GetAdapterInfo() override;
  std::optional<uint32_t> GetConnectedAdapterType() override;
  std::optional<std::string> GetInterfaceTypeName() override;
  std::optional<uint32_t> FindAdapterByName(const std::wstring& guid, IP_ADAPTER_INFO* adapters);

  // wlan_signal.cpp
  std::optional<int32_t> GetWlanSignalStrength() override;
  std::optional<uint32_t> GetWlanSignalQualityPercent() override;
  std::optional<int32_t> GetWlanNetworkSignalQuality();
  std::optional<uint32_t> GetWlanNetworkSignalQualityPercentage();

 private:
  // These two run while the members after `com` do not exist yet.
  ComPtr<INetworkListManager> GetNetworkListManager();
  ComPtr<IAgileReference> GetNetworkListManagerAgileRef();

  Logger& logger;
  std::unique_ptr<ComHelper> com;
  ComPtr<IAgileReference> managerReference;  // null for good when construction could not get it
  std::unique_ptr<NetworkInformationRetriever> retriever;
  std::unique_ptr<WirelessLanProvider> wirelessLan;
};

}  // namespace Telemetry::Network
