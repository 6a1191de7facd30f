#include <gmock/gmock.h>

#include "fake_network.h"

namespace network_test {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;

TEST(WlanSignal, ComesFromTheFirstConnectedInterfaceThatAnswers) {
  FakeNetwork network;
  network.wlanInterfaces = {
      {.state = wlan_interface_state_disconnected, .rssi = -1, .quality = 1},
      {.rssi = -2, .quality = 2, .error = ERROR_INVALID_STATE},
      {.rssi = -3, .quality = 3, .sizeError = -1},
      {.rssi = -4, .quality = 4, .sizeError = +4},  // connection attributes may grow; an RSSI may not
      {.rssi = -58, .quality = 5},
      {.rssi = -6, .quality = 6},
  };
  EXPECT_EQ(network.Provider().GetWlanSignalStrength(), -58);
  EXPECT_EQ(network.Provider().GetWlanSignalQualityPercent(), 4u);
  EXPECT_THAT(network.logger.lines, IsEmpty());
}

TEST(WlanSignal, IsNotAskedForWithoutAConnectedNetwork) {
  FakeNetwork network;
  network.connections.clear();
  EXPECT_EQ(network.Provider().GetWlanSignalStrength(), std::nullopt);
  EXPECT_EQ(network.Provider().GetWlanSignalQualityPercent(), std::nullopt);
  EXPECT_THAT(network.calls, Not(Contains("IsLoaded")));
}

TEST(WlanSignal, AFailureGivesNoValueAndReleasesEverything) {
  const std::pair<void (*)(FakeNetwork&), std::string> cases[] = {
      {[](FakeNetwork& n) { n.wlanLoaded = false; }, "Wlan Module is not loaded"},
      {[](FakeNetwork& n) { n.results["WlanOpenHandle"] = E_FAIL; }, "WlanOpenHandle failed with error: 2147500037\n"},
      {[](FakeNetwork& n) { n.results["WlanEnumInterfaces"] = 6; }, "WlanEnumInterfaces failed with error: 6\n"},
      {[](FakeNetwork& n) { n.results["WlanEnumInterfaces"] = 0; }, "WlanEnumInterfaces failed with error: 0\n"},
      {[](FakeNetwork& n) { n.wlanInterfaces.clear(); }, "No available wlan networks."},
      {[](FakeNetwork& n) { n.wlanInterfaces[0].error = ERROR_INVALID_STATE; }, "No available wlan networks."},
  };
  for (const auto& [arrange, text] : cases) {
    SCOPED_TRACE(text);
    FakeNetwork network;
    arrange(network);
    EXPECT_EQ(network.Provider().GetWlanSignalStrength(), std::nullopt);
    EXPECT_EQ(network.Provider().GetWlanSignalQualityPercent(), std::nullopt);
    EXPECT_EQ(network.logger.lines,
              (Lines{"E GetWlanNetworkSignalQuality: " + text, "E GetWlanNetworkSignalQualityPercentage: " + text}));

    network.logger.outOfMemory = true;
    EXPECT_THROW(network.Provider().GetWlanSignalStrength(), std::bad_alloc);
  }
}

TEST(WlanSignal, AStoppedServiceIsNotWorthALogText) {
  FakeNetwork network;
  network.results["WlanOpenHandle"] = ERROR_SERVICE_NOT_ACTIVE;
  EXPECT_EQ(network.Provider().GetWlanSignalStrength(), std::nullopt);
  EXPECT_THAT(network.logger.lines, IsEmpty());
}

}  // namespace
}  // namespace network_test
