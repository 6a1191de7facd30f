#include "telemetry/network/network_telemetry_provider_impl.h"

#include <utility>

#include <fmt/format.h>

namespace Telemetry::Network {

std::function<void(IUnknown*)> ComObjectReleaser;

NetworkTelemetryProviderImpl::NetworkTelemetryProviderImpl(std::unique_ptr<NetworkInformationRetriever> retriever,
                                                           std::unique_ptr<WirelessLanProvider> wirelessLan,
                                                           std::unique_ptr<ComHelper> com, Logger& logger)
    : logger(logger),
      com(std::move(com)),
      managerReference(GetNetworkListManagerAgileRef()),
      retriever(std::move(retriever)),
      wirelessLan(std::move(wirelessLan)) {
  ComObjectReleaser = [this](IUnknown* object) { this->retriever->Release(object); };
}

ComPtr<INetworkListManager> NetworkTelemetryProviderImpl::GetNetworkListManager() {
  if (const HRESULT result = com->InitializeCom(); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to initialize COM library. Error Code [{}]", __func__, result));
    return nullptr;
  }

  if (const HRESULT result = com->InitializeSecurity(); result == RPC_E_TOO_LATE) {
    logger.LogInfo(fmt::format("{}: CoInitializeSecurity has already been called.", __func__));
  } else if (result == E_OUTOFMEMORY || result == RPC_E_NO_GOOD_SECURITY_PACKAGES) {
    logger.LogError(
        fmt::format("{}: Failed to initialize security. Insufficient memory to complete the operation.", __func__));
    return nullptr;
  } else if (FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to initialize security. Error Code [{}]", __func__, result));
    return nullptr;
  }

  ComPtr<INetworkListManager> manager;
  if (const HRESULT result = com->CreateNetworkListManager(manager.GetAddressOf()); FAILED(result)) {
    logger.LogError(
        fmt::format("{}: Failed to create instance of CLSID_NetworkListMgr. Error Code [{}]", __func__, result));
    return nullptr;
  }
  return manager;
}

ComPtr<IAgileReference> NetworkTelemetryProviderImpl::GetNetworkListManagerAgileRef() {
  const ComPtr<INetworkListManager> manager = GetNetworkListManager();
  if (!manager) {
    logger.LogError(fmt::format("{}: Failed to get NetworkListManager.", __func__));
    return nullptr;
  }

  ComPtr<IAgileReference> reference;
  if (const HRESULT result = com->GetAgileReference(manager.Get(), reference.GetAddressOf()); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to get agile reference. Error Code [{}]", __func__, result));
    return nullptr;
  }
  return reference;
}

}  // namespace Telemetry::Network
