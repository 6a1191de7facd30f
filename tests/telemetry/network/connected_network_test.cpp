#include <gmock/gmock.h>

#include "fake_network.h"

namespace network_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr HRESULT kFailure = E_FAIL;  // -2147467259

TEST(ProviderStart, AFailureLeavesAProviderThatSilentlyFindsNoNetwork) {
  const std::string noManager = "E GetNetworkListManagerAgileRef: Failed to get NetworkListManager.";
  const std::string noMemory =
      "E GetNetworkListManager: Failed to initialize security. Insufficient memory to complete the operation.";
  const struct {
    const char* operation;
    HRESULT result;
    Lines log;
  } cases[] = {
      {"InitializeCom",
       RPC_E_CHANGED_MODE,
       {"E GetNetworkListManager: Failed to initialize COM library. Error Code [-2147417850]", noManager}},
      {"InitializeSecurity", E_OUTOFMEMORY, {noMemory, noManager}},
      {"InitializeSecurity", RPC_E_NO_GOOD_SECURITY_PACKAGES, {noMemory, noManager}},
      {"InitializeSecurity",
       kFailure,
       {"E GetNetworkListManager: Failed to initialize security. Error Code [-2147467259]", noManager}},
      {"CreateNetworkListManager",
       kFailure,
       {"E GetNetworkListManager: Failed to create instance of CLSID_NetworkListMgr. Error Code [-2147467259]",
        noManager}},
      {"GetAgileReference",
       kFailure,
       {"E GetNetworkListManagerAgileRef: Failed to get agile reference. Error Code [-2147467259]"}},
  };
  for (const auto& [operation, result, log] : cases) {
    SCOPED_TRACE(operation);
    FakeNetwork network;
    network.results[operation] = result;
    EXPECT_EQ(network.Provider().GetConnectedNetworkName(), std::nullopt);
    EXPECT_EQ(network.Provider().GetConnectedNetworkAdapterGuidString(), std::nullopt);
    EXPECT_EQ(network.calls.back(), operation);
    EXPECT_EQ(network.logger.lines, log);
    EXPECT_NE(network.Provider().GetAdapterInfo(), nullptr);
  }
}

TEST(ProviderStart, GoesOnWhenTheHostHasSetUpComAlready) {
  FakeNetwork network;
  network.results = {{"InitializeCom", S_FALSE}, {"InitializeSecurity", RPC_E_TOO_LATE}};
  EXPECT_EQ(network.Provider().GetConnectedNetworkName(), "Home");
  EXPECT_THAT(network.logger.lines,
              ElementsAre("I GetNetworkListManager: CoInitializeSecurity has already been called."));
}

TEST(ProviderStart, BindsTheReleaserToTheLatestProvider) {
  FakeNetwork().Provider();
  FakeNetwork latest;
  Telemetry::Network::ComObjectReleaser(latest.Provider().GetConnectedNetwork().Detach());
  EXPECT_EQ(latest.calls.back(), "Release");
}

TEST(ConnectedNetwork, IsTheFirstThatReachesTheInternetAndIsLookedUpAnew) {
  FakeNetwork network;
  network.connections = {{true, false, 1}, {false, true, 2}, {true, true, 3}, {true, true, 4}};
  EXPECT_EQ(network.Provider().GetConnectedNetworkAdapterGuidString(), L"{00000003-ABCD-00EF-0102-030405060708}");
  EXPECT_THAT(network.logger.lines, IsEmpty());

  network.connections.resize(2);
  EXPECT_EQ(network.Provider().GetConnectedNetworkAdapterGuidString(), std::nullopt);
  EXPECT_THAT(network.logger.lines, ElementsAre("I GetConnectedNetwork: No network was listed as connected."));
}

TEST(ConnectedNetwork, NameIsInTheAnsiCodePage) {
  FakeNetwork network;
  network.connections[0].name = L"Caf\x00E9 \x65E5";
  EXPECT_EQ(network.Provider().GetConnectedNetworkName(), "Caf\xE9 ?");
  network.connections[0].name = nullptr;
  EXPECT_EQ(network.Provider().GetConnectedNetworkName(), "");
}

TEST(ConnectedNetwork, AFailedCallEndsTheLookUp) {
  const std::pair<const char*, Lines> cases[] = {
      {"Resolve", {"E GetConnectedNetwork: Failed to resolve agile reference. Error Code [-2147467259]"}},
      {"GetNetworkConnections",
       {"E GetConnectedNetwork: Failed to fetch Network Connections. Error Code [-2147467259]"}},
      {"NextNetworkConnection", {"I GetConnectedNetwork: No network was listed as connected."}},
      {"IsConnected", {"E GetConnectedNetwork: Could not check if network is connected. Error Code [-2147467259]"}},
      {"IsConnectedToInternet",
       {"E GetConnectedNetwork: Could not check if network is connected to internet. Error Code [-2147467259]"}},
      {"GetNetwork", {"E GetNetworkFromNetworkConnection: Could not get network details. Error Code [-2147467259]"}},
      {"GetNetworkName", {}},
  };
  for (const auto& [operation, log] : cases) {
    SCOPED_TRACE(operation);
    FakeNetwork network;
    network.connections.push_back({true, true, 2});
    network.results[operation] = kFailure;
    EXPECT_EQ(network.Provider().GetConnectedNetworkName(), std::nullopt);
    EXPECT_THAT(network.calls, Contains(operation).Times(1));
    EXPECT_EQ(network.calls.back(), operation);
    EXPECT_EQ(network.logger.lines, log);
  }
}

TEST(ConnectedNetwork, HasNoGuidWhenItCannotBeReadOrWritten) {
  FakeNetwork network;
  network.results["GetAdapterId"] = kFailure;
  EXPECT_EQ(network.Provider().GetConnectedNetworkAdapterGuidString(), std::nullopt);

  network.results.clear();
  const auto noText = REPLACE_IMPORT(sim::ThisProgram(), StringFromGUID2, [](auto...) { return 0; });
  EXPECT_EQ(network.Provider().GetConnectedNetworkAdapterGuidString(), std::nullopt);

  EXPECT_THAT(
      network.logger.lines,
      ElementsAre(
          "E GetConnectedNetworkAdapterGuidString: Could not get the network adapter GUID. Error Code [-2147467259]",
          "E GetConnectedNetworkAdapterGuidString: Could not get the string representation from the Adapter GUID"));
}

}  // namespace
}  // namespace network_test
