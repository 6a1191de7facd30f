#include "telemetry/network/com_helper.h"

#include <objbase.h>

#include "platform/agile_reference.h"

// The CLSID_ and IID_ constants would bring the import library's whole table of GUIDs into the DLL; __uuidof does not.

namespace Telemetry::Network {

HRESULT ComHelperImpl::InitializeCom() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

HRESULT ComHelperImpl::InitializeSecurity() {
  constexpr LONG kComChoosesServices = -1;
  return CoInitializeSecurity(nullptr, kComChoosesServices, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                              RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
}

HRESULT ComHelperImpl::CreateNetworkListManager(INetworkListManager** manager) {
  return CoCreateInstance(__uuidof(NetworkListManager), nullptr, CLSCTX_ALL, IID_PPV_ARGS(manager));
}

HRESULT ComHelperImpl::CreateWbemLocator(IWbemLocator** locator) {
  return CoCreateInstance(__uuidof(WbemLocator), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(locator));
}

HRESULT ComHelperImpl::SetProxyBlanket(IUnknown* proxy) {
  return CoSetProxyBlanket(proxy, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                           RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
}

HRESULT ComHelperImpl::GetAgileReference(INetworkListManager* manager, IAgileReference** reference) {
  return RoGetAgileReference(AGILEREFERENCE_DEFAULT, __uuidof(INetworkListManager), manager, reference);
}

void ComHelperImpl::UninitializeCom() { CoUninitialize(); }

}  // namespace Telemetry::Network
