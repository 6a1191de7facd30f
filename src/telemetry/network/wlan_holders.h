#pragma once

#include <utility>

#include "telemetry/network/wireless_lan_provider.h"

namespace Telemetry::Network {

// Owns what the WLAN API handed out, and gives it back through the provider's operation `GiveBack`.
template <auto GiveBack>
class WlanHolder {
 public:
  WlanHolder(WirelessLanProvider& provider, void* owned) : provider(provider), owned(owned) {}
  WlanHolder(const WlanHolder&) = delete;
  WlanHolder& operator=(const WlanHolder&) = delete;
  ~WlanHolder() {
    if (owned) (provider.*GiveBack)(owned);
  }

  void* get() const { return owned; }
  void* release() { return std::exchange(owned, nullptr); }

 private:
  WirelessLanProvider& provider;
  void* owned;
};

using WlanHandleCloser = WlanHolder<&WirelessLanProvider::WlanCloseHandle>;
using WlanMemoryDeleter = WlanHolder<&WirelessLanProvider::WlanFreeMemory>;

}  // namespace Telemetry::Network
