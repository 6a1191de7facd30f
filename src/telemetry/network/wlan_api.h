#pragma once

#include <windows.h>

#include <wlanapi.h>

#include "platform/handles.h"
#include "telemetry/logging/logger.h"

// The WLAN API, bound at run time because some editions of Windows lack it.
class WlanApi {
 public:
  explicit WlanApi(Telemetry::Logger& logger);
  ~WlanApi();

  bool loaded = false;  // every entry point was found
  decltype(WlanOpenHandle)* openHandle = nullptr;
  decltype(WlanCloseHandle)* closeHandle = nullptr;
  decltype(WlanEnumInterfaces)* enumInterfaces = nullptr;
  decltype(WlanQueryInterface)* queryInterface = nullptr;
  decltype(WlanFreeMemory)* freeMemory = nullptr;
  decltype(WlanGetAvailableNetworkList)* getAvailableNetworkList = nullptr;

 private:
  UniqueModule module;
  Telemetry::Logger& logger;
};
