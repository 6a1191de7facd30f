/*
 * Loads wlanapi.dll and looks up the functions that the provider forwards to, boiling the outcome
 * down to one flag. If the library itself is missing, the constructor logs that and leaves the
 * flag false and the pointers null.
 */
#include "telemetry/network/wlan_api.h"

#include <exception>

#include <fmt/format.h>

#include "platform/procedures.h"

WlanApi::WlanApi(Telemetry::Logger& logger) : module(LoadLibraryA("wlanapi.dll")), logger(logger) {
  if (!module) {
    logger.LogError(fmt::format("Failed to load wlanapi.dll with code: {}", GetLastError()));
    return;
  }

  // The lookups are joined with &=, which does not short-circuit: each one is made, and a single
  // miss keeps the flag false.
  loaded = BindProcedure(module.get(), "WlanOpenHandle", openHandle);
  loaded &= BindProcedure(module.get(), "WlanCloseHandle", closeHandle);
  loaded &= BindProcedure(module.get(), "WlanEnumInterfaces", enumInterfaces);
  loaded &= BindProcedure(module.get(), "WlanQueryInterface", queryInterface);
  loaded &= BindProcedure(module.get(), "WlanFreeMemory", freeMemory);
  loaded &= BindProcedure(module.get(), "WlanGetAvailableNetworkList", getAvailableNetworkList);
  if (!loaded) logger.LogError(fmt::format("Failed to load all the proc addresses. Code: {}", GetLastError()));
}

WlanApi::~WlanApi() {
  if (!module) return;
  try {
    // The logger is used here too, so it must outlive this object.
    logger.LogInfo("Freeing wlanapi.dll.");
  } catch (const std::exception&) {
    // Losing the text is better than ending the process, as an exception that leaves a destructor does.
  }
}
