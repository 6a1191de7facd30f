#include "telemetry/network/wlan_api.h"

#include <cstring>

#include <gmock/gmock.h>

#include "recording_logger.h"
#include "sim/import_replacement.h"
#include "telemetry/network/wireless_lan_provider.h"

namespace network_test {
namespace {

using Telemetry::Network::WirelessLanProviderImpl;
using testing::ElementsAre;

bool IsLibraryInProcess() { return GetModuleHandleW(L"wlanapi.dll") != nullptr; }

sim::ImportReplacement HideEntryPoint(const char* hidden) {
  return REPLACE_IMPORT(sim::ThisProgram(), GetProcAddress, [hidden](auto original, HMODULE module, const char* name) {
    return original(module, std::strcmp(name, hidden) == 0 ? "NoSuchFunction" : name);
  });
}

TEST(WlanBinding, ReachesTheRealLibraryAndFreesIt) {
  RecordingLogger logger;
  {
    WirelessLanProviderImpl wlan(std::make_unique<WlanApi>(logger));
    ASSERT_TRUE(wlan.IsLoaded());
    EXPECT_TRUE(IsLibraryInProcess());

    HANDLE client = nullptr;
    ASSERT_EQ(wlan.WlanOpenHandle(&client), 0u);
    WLAN_INTERFACE_INFO_LIST* list = nullptr;
    EXPECT_EQ(wlan.WlanEnumInterfaces(client, &list), 0u);
    ASSERT_NE(list, nullptr);
    wlan.WlanFreeMemory(list);
    EXPECT_EQ(wlan.WlanCloseHandle(client), 0u);
    EXPECT_EQ(wlan.WlanCloseHandle(client), DWORD{ERROR_INVALID_HANDLE});
  }
  EXPECT_FALSE(IsLibraryInProcess());
  EXPECT_THAT(logger.lines, ElementsAre("I Freeing wlanapi.dll."));
}

TEST(WlanBinding, WithoutTheLibraryEveryCallDoesNothing) {
  const auto missing = REPLACE_IMPORT(sim::ThisProgram(), LoadLibraryA,
                                      [](auto original, const char*) { return original("no-such-library.dll"); });
  RecordingLogger logger;
  {
    WirelessLanProviderImpl wlan(std::make_unique<WlanApi>(logger));
    EXPECT_FALSE(wlan.IsLoaded());
    EXPECT_EQ(wlan.WlanOpenHandle(nullptr), 0u);
    EXPECT_EQ(wlan.WlanCloseHandle(nullptr), 0u);
    EXPECT_EQ(wlan.WlanEnumInterfaces(nullptr, nullptr), 0u);
    EXPECT_EQ(wlan.WlanQueryInterface(nullptr, nullptr, wlan_intf_opcode_rssi, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(wlan.WlanGetAvailableNetworkList(nullptr, nullptr, 0, nullptr, nullptr), 0u);
  }
  EXPECT_THAT(logger.lines, ElementsAre("E Failed to load wlanapi.dll with code: 126"));
}

TEST(WlanBinding, NeedsEveryEntryPoint) {
  for (const char* name : {"WlanOpenHandle", "WlanCloseHandle", "WlanEnumInterfaces", "WlanQueryInterface",
                           "WlanFreeMemory", "WlanGetAvailableNetworkList"}) {
    SCOPED_TRACE(name);
    const auto hidden = HideEntryPoint(name);
    RecordingLogger logger;
    EXPECT_FALSE(WlanApi(logger).loaded);
    EXPECT_FALSE(IsLibraryInProcess());
    EXPECT_THAT(logger.lines,
                ElementsAre("E Failed to load all the proc addresses. Code: 127", "I Freeing wlanapi.dll."));
  }
}

TEST(WlanBinding, FreesTheLibraryWhenLoggingThrows) {
  RecordingLogger logger;
  logger.outOfMemory = true;
  EXPECT_TRUE(WlanApi(logger).loaded);
  EXPECT_FALSE(IsLibraryInProcess());

  const auto hidden = HideEntryPoint("WlanFreeMemory");
  EXPECT_THROW(WlanApi{logger}, std::bad_alloc);
  EXPECT_FALSE(IsLibraryInProcess());
}

}  // namespace
}  // namespace network_test
