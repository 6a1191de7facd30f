// The provider over the real COM, network list manager, WMI and IP Helper, whatever network this machine has.

#include <thread>

#include <gmock/gmock.h>

#include "recording_logger.h"
#include "sim/agile_reference.h"
#include "telemetry/network/network_telemetry_provider_impl.h"

namespace network_test {
namespace {

using namespace Telemetry::Network;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

class RealNetwork : public testing::Test {
 protected:
  NetworkTelemetryProviderImpl MakeProvider() {
    return {std::make_unique<NetworkInformationRetrieverImpl>(),
            std::make_unique<WirelessLanProviderImpl>(std::make_unique<WlanApi>(logger)),
            std::make_unique<ComHelperImpl>(), logger};
  }

  RecordingLogger logger;
  sim::ImportReplacement agileReference = sim::ReplaceAgileReference(sim::ThisProgram());
};

TEST_F(RealNetwork, AThreadThatNeverStartedComFindsTheConnectedAdapter) {
  auto provider = MakeProvider();
  EXPECT_THAT(logger.lines, IsEmpty());

  std::optional<std::string> type;
  std::string speed;
  std::thread([&] {
    type = provider.GetInterfaceTypeName();
    speed = provider.GetAdapterSpeed();
    EXPECT_TRUE(provider.GetAdapterWbemEnumerator(MakeBstr(L"SELECT * FROM Win32_NetworkAdapter").get()));
  }).join();

  if (type) {
    EXPECT_THAT(speed, MatchesRegex("\\d+"));
    EXPECT_THAT(logger.lines, IsEmpty());
  } else {
    EXPECT_EQ(speed, "Not Available");
    EXPECT_THAT(logger.lines, Contains("I GetConnectedNetwork: No network was listed as connected."));
  }
}

TEST_F(RealNetwork, WmiRefusesAClassThatItLacks) {
  auto provider = MakeProvider();
  EXPECT_TRUE(provider.GetAdapterWbemEnumerator(MakeBstr(L"SELECT * FROM Win32_Process").get()));
  EXPECT_FALSE(provider.GetAdapterWbemEnumerator(MakeBstr(L"SELECT * FROM Win32_NoSuchClass").get()));
  EXPECT_THAT(logger.lines, ElementsAre("E GetAdapterWbemEnumerator: Class does not exist. Error Code [-2147217406]"));
}

TEST_F(RealNetwork, ASingleThreadedHostLeavesTheProviderWithoutAManager) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  auto provider = MakeProvider();
  EXPECT_EQ(provider.GetInterfaceTypeName(), std::nullopt);
  EXPECT_THAT(logger.lines,
              ElementsAre("E GetNetworkListManager: Failed to initialize COM library. Error Code [-2147417850]",
                          "E GetNetworkListManagerAgileRef: Failed to get NetworkListManager."));
  CoUninitialize();
}

// Wine accepts any security settings, where Windows' WMI refuses a caller that it may not impersonate.
TEST(ComSecurity, LetsWmiImpersonateTheCaller) {
  const auto process = REPLACE_IMPORT(
      sim::ThisProgram(), CoInitializeSecurity,
      [](auto, void*, LONG services, void*, void*, DWORD level, DWORD impersonation, void*, DWORD options, void*) {
        EXPECT_THAT((std::vector<DWORD>{level, impersonation, options}), ElementsAre(0, 3, 0));
        EXPECT_EQ(services, -1);
        return RPC_E_TOO_LATE;
      });
  const auto proxy = REPLACE_IMPORT(
      sim::ThisProgram(), CoSetProxyBlanket,
      [](auto, IUnknown*, DWORD service, DWORD authorization, void*, DWORD level, DWORD impersonation, void*,
         DWORD options) {
        EXPECT_THAT((std::vector{service, authorization, level, impersonation, options}), ElementsAre(10, 0, 3, 3, 0));
        return E_ACCESSDENIED;
      });
  EXPECT_EQ(ComHelperImpl().InitializeSecurity(), RPC_E_TOO_LATE);
  EXPECT_EQ(ComHelperImpl().SetProxyBlanket(nullptr), E_ACCESSDENIED);
}

}  // namespace
}  // namespace network_test
