#include <objbase.h>

#include <array>

#include <fmt/format.h>

#include "telemetry/network/network_telemetry_provider_impl.h"
#include "telemetry/text_conversion.h"

namespace Telemetry::Network {

// The first connection, in the manager's order, that reaches the internet.
ComPtr<INetworkConnection> NetworkTelemetryProviderImpl::GetConnectedNetwork() {
  if (!managerReference) return nullptr;

  ComPtr<INetworkListManager> manager;
  if (const HRESULT result = managerReference->Resolve(IID_PPV_ARGS(manager.GetAddressOf())); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to resolve agile reference. Error Code [{}]", __func__, result));
    return nullptr;
  }

  ComPtr<IEnumNetworkConnections> list;
  if (const HRESULT result = retriever->GetNetworkConnections(manager.Get(), list.GetAddressOf()); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to fetch Network Connections. Error Code [{}]", __func__, result));
    return nullptr;
  }

  ComPtr<INetworkConnection> connection;
  ULONG fetched = 0;
  while (retriever->NextNetworkConnection(list.Get(), 1, connection.ReleaseAndGetAddressOf(), &fetched) == S_OK) {
    VARIANT_BOOL connected = VARIANT_FALSE;
    if (const HRESULT result = retriever->IsConnected(connection.Get(), &connected); FAILED(result)) {
      logger.LogError(fmt::format("{}: Could not check if network is connected. Error Code [{}]", __func__, result));
      return nullptr;
    }
    VARIANT_BOOL online = VARIANT_FALSE;
    if (const HRESULT result = retriever->IsConnectedToInternet(connection.Get(), &online); FAILED(result)) {
      logger.LogError(
          fmt::format("{}: Could not check if network is connected to internet. Error Code [{}]", __func__, result));
      return nullptr;
    }
    if (connected && online) return connection;
  }

  logger.LogInfo(fmt::format("{}: No network was listed as connected.", __func__));
  return nullptr;
}

std::optional<ComPtr<INetwork>> NetworkTelemetryProviderImpl::GetNetworkFromNetworkConnection(
    INetworkConnection* connection) {
  ComPtr<INetwork> network;
  if (const HRESULT result = retriever->GetNetwork(connection, network.GetAddressOf()); FAILED(result)) {
    logger.LogError(fmt::format("{}: Could not get network details. Error Code [{}]", __func__, result));
    return std::nullopt;
  }
  return network;
}

std::optional<UniqueBstr> NetworkTelemetryProviderImpl::GetConnectedNetworkNameBstr() {
  const ComPtr<INetworkConnection> connection = GetConnectedNetwork();
  if (!connection) return std::nullopt;
  const auto network = GetNetworkFromNetworkConnection(connection.Get());
  if (!network) return std::nullopt;

  UniqueBstr name;
  if (FAILED(retriever->GetNetworkName(network->Get(), name.put()))) return std::nullopt;
  return name;
}

std::optional<std::string> NetworkTelemetryProviderImpl::GetConnectedNetworkName() {
  const auto name = GetConnectedNetworkNameBstr();
  if (!name) return std::nullopt;
  return try_string_convert_to(std::wstring(ViewOf(name->get())), {.utf8 = false, .allow_invalid = true});
}

std::optional<std::wstring> NetworkTelemetryProviderImpl::GetConnectedNetworkAdapterGuidString() {
  const ComPtr<INetworkConnection> connection = GetConnectedNetwork();
  if (!connection) return std::nullopt;

  GUID id{};
  if (const HRESULT result = retriever->GetAdapterId(connection.Get(), &id); FAILED(result)) {
    logger.LogError(fmt::format("{}: Could not get the network adapter GUID. Error Code [{}]", __func__, result));
    return std::nullopt;
  }

  std::array<wchar_t, sizeof "{00000000-0000-0000-0000-000000000000}"> text{};
  if (StringFromGUID2(id, text.data(), text.size()) == 0) {
    logger.LogError(fmt::format("{}: Could not get the string representation from the Adapter GUID", __func__));
    return std::nullopt;
  }
  return text.data();
}

}  // namespace Telemetry::Network
