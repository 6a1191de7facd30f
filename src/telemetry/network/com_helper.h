#pragma once

#include <windows.h>

#include <netlistmgr.h>
#include <objidl.h>
#include <wbemcli.h>

namespace Telemetry::Network {

// The provider's calls of the COM runtime.
class ComHelper {
 public:
  virtual ~ComHelper() = default;

  virtual HRESULT InitializeCom() = 0;
  virtual HRESULT InitializeSecurity() = 0;
  virtual HRESULT CreateNetworkListManager(INetworkListManager** manager) = 0;
  virtual HRESULT CreateWbemLocator(IWbemLocator** locator) = 0;
  virtual HRESULT SetProxyBlanket(IUnknown* proxy) = 0;
  virtual HRESULT GetAgileReference(INetworkListManager* manager, IAgileReference** reference) = 0;
  virtual void UninitializeCom() = 0;
};

class ComHelperImpl : public ComHelper {
 public:
  HRESULT InitializeCom() override;
  HRESULT InitializeSecurity() override;
  HRESULT CreateNetworkListManager(INetworkListManager** manager) override;
  HRESULT CreateWbemLocator(IWbemLocator** locator) override;
  HRESULT SetProxyBlanket(IUnknown* proxy) override;
  HRESULT GetAgileReference(INetworkListManager* manager, IAgileReference** reference) override;
  void UninitializeCom() override;
};

}  // namespace Telemetry::Network
