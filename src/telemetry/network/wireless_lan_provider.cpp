/*
 * Forwards each WLAN operation to a function pointer that WlanApi bound at run time, filling in
 * the arguments that callers have no use for. The operations that return a code look at the loaded
 * flag first; when it is false they return 0 and leave their out-parameters untouched. That code
 * alone cannot tell a missing library from success.
 */
#include "telemetry/network/wireless_lan_provider.h"

namespace Telemetry::Network {

bool WirelessLanProviderImpl::IsLoaded() { return api->loaded; }

DWORD WirelessLanProviderImpl::WlanOpenHandle(HANDLE* client) {
  // Client version 2 is the one for Windows Vista and later. The API insists on a place for the
  // negotiated version, though nothing here reads it.
  constexpr DWORD kClientVersion = 2;
  DWORD negotiatedVersion = 0;
  return IsLoaded() ? api->openHandle(kClientVersion, nullptr, &negotiatedVersion, client) : ERROR_SUCCESS;
}

DWORD WirelessLanProviderImpl::WlanCloseHandle(HANDLE client) {
  return IsLoaded() ? api->closeHandle(client, nullptr) : ERROR_SUCCESS;
}

DWORD WirelessLanProviderImpl::WlanEnumInterfaces(HANDLE client, WLAN_INTERFACE_INFO_LIST** list) {
  return IsLoaded() ? api->enumInterfaces(client, nullptr, list) : ERROR_SUCCESS;
}

DWORD WirelessLanProviderImpl::WlanQueryInterface(HANDLE client, const GUID* interfaceId, WLAN_INTF_OPCODE opcode,
                                                  void* reserved, DWORD* size, void** data,
                                                  WLAN_OPCODE_VALUE_TYPE* valueType) {
  return IsLoaded() ? api->queryInterface(client, interfaceId, opcode, reserved, size, data, valueType) : ERROR_SUCCESS;
}

DWORD WirelessLanProviderImpl::WlanGetAvailableNetworkList(HANDLE client, const GUID* interfaceId, DWORD flags,
                                                           void* reserved, WLAN_AVAILABLE_NETWORK_LIST** list) {
  return IsLoaded() ? api->getAvailableNetworkList(client, interfaceId, flags, reserved, list) : ERROR_SUCCESS;
}

void WirelessLanProviderImpl::WlanFreeMemory(void* block) { api->freeMemory(block); }

}  // namespace Telemetry::Network
