/*
 * Puts an interface between the code that asks about Wi-Fi and the library bound at run time, and
 * implements it on top of an owned WlanApi. A caller opens a client handle, passes it to the
 * enumeration and query calls, and closes it at the end. Lists and query data are allocated by the
 * WLAN API and go back through WlanFreeMemory.
 */
#pragma once

#include <windows.h>

#include <wlanapi.h>

#include <memory>
#include <utility>

#include "telemetry/network/wlan_api.h"

namespace Telemetry::Network {

// The provider's calls of the WLAN API. Ask IsLoaded first: without the library the calls do nothing and return 0.
class WirelessLanProvider {
 public:
  virtual ~WirelessLanProvider() = default;

  virtual bool IsLoaded() = 0;
  virtual DWORD WlanOpenHandle(HANDLE* client) = 0;
  virtual DWORD WlanCloseHandle(HANDLE client) = 0;
  virtual DWORD WlanEnumInterfaces(HANDLE client, WLAN_INTERFACE_INFO_LIST** list) = 0;
  // On success `data` points to a block that the caller must free, and `size` holds its length in
  // bytes. `valueType` may be null.
  virtual DWORD WlanQueryInterface(HANDLE client, const GUID* interfaceId, WLAN_INTF_OPCODE opcode, void* reserved,
                                   DWORD* size, void** data, WLAN_OPCODE_VALUE_TYPE* valueType) = 0;
  virtual DWORD WlanGetAvailableNetworkList(HANDLE client, const GUID* interfaceId, DWORD flags, void* reserved,
                                            WLAN_AVAILABLE_NETWORK_LIST** list) = 0;
  virtual void WlanFreeMemory(void* block) = 0;
};

class WirelessLanProviderImpl : public WirelessLanProvider {
 public:
  // Takes over `api`, which must not be null: IsLoaded reads through it unchecked.
  explicit WirelessLanProviderImpl(std::unique_ptr<WlanApi> api) : api(std::move(api)) {}

  bool IsLoaded() override;
  DWORD WlanOpenHandle(HANDLE* client) override;
  DWORD WlanCloseHandle(HANDLE client) override;
  DWORD WlanEnumInterfaces(HANDLE client, WLAN_INTERFACE_INFO_LIST** list) override;
  DWORD WlanQueryInterface(HANDLE client, const GUID* interfaceId, WLAN_INTF_OPCODE opcode, void* reserved, DWORD* size,
                           void** data, WLAN_OPCODE_VALUE_TYPE* valueType) override;
  DWORD WlanGetAvailableNetworkList(HANDLE client, const GUID* interfaceId, DWORD flags, void* reserved,
                                    WLAN_AVAILABLE_NETWORK_LIST** list) override;
  void WlanFreeMemory(void* block) override;

 private:
  std::unique_ptr<WlanApi> api;
};

}  // namespace Telemetry::Network
