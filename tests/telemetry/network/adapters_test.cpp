#include <cstdlib>

#include <gmock/gmock.h>

#include "fake_network.h"

namespace network_test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

const Adapter kOtherAdapter{"{00000002-ABCD-00EF-0102-030405060708}", 24};

TEST(InterfaceType, IsThatOfTheConnectedAdapterWhereverItIsListed) {
  const std::pair<uint32_t, const char*> cases[] = {
      {1, "Other"},        {6, "Ethernet"},    {9, "TokenRing"},      {15, "FDDI"},
      {23, "PPP"},         {24, "Loopback"},   {28, "Slip"},          {35, "ARCNET"},
      {36, "ARCNET_PLUS"}, {37, "ATM"},        {42, "LocalTalk"},     {71, "Wifi"},
      {243, "WAN(GSM)"},   {244, "WAN(CDMA)"}, {281, "XboxWireless"}, {131, "Unknown"},
  };
  FakeNetwork network;
  for (const auto& [type, name] : cases) {
    network.adapters = {kOtherAdapter, kOtherAdapter, {"{00000001-abcd-00ef-0102-030405060708}", type}};
    EXPECT_EQ(network.Provider().GetConnectedAdapterType(), type);
    EXPECT_EQ(network.Provider().GetInterfaceTypeName(), name);
  }
  EXPECT_THAT(network.logger.lines, IsEmpty());
}

TEST(InterfaceType, IsMissingWithoutAConnectedAndListedAdapter) {
  FakeNetwork network;
  network.adapters = {{std::string(260, 'x'), 6}, kOtherAdapter};
  EXPECT_EQ(network.Provider().GetInterfaceTypeName(), std::nullopt);
  network.adapters.clear();
  EXPECT_EQ(network.Provider().GetInterfaceTypeName(), std::nullopt);
  EXPECT_THAT(network.calls, Contains("GetAdaptersInfo").Times(4));

  network.calls.clear();
  network.connections.clear();
  EXPECT_EQ(network.Provider().GetInterfaceTypeName(), std::nullopt);
  EXPECT_THAT(network.calls, Not(Contains("GetAdaptersInfo")));

  EXPECT_THAT(
      network.logger.lines,
      ElementsAre("I FindAdapterByName: WARNING: AdapterName is not null-terminated; truncating to buffer size.",
                  "E FindAdapterByName: No Adapters found, or getting adapters failed",
                  "E GetAdapterInfo: GetAdaptersInfo failed with error: 232",
                  "I GetConnectedNetwork: No network was listed as connected."));
}

TEST(AdapterList, IsEmptyAndLeavesNoBlockWhenMemoryRunsOut) {
  FakeNetwork network;
  network.adapters.push_back(kOtherAdapter);
  auto& provider = network.Provider();
  {
    const auto noBlock = REPLACE_IMPORT(sim::ThisProgram(), malloc, [](auto original, size_t size) {
      return size == sizeof(IP_ADAPTER_INFO) ? nullptr : original(size);
    });
    EXPECT_EQ(provider.GetAdapterInfo(), nullptr);
  }

  void* stillHeld = nullptr;
  int refusals = 0;
  const auto noGrowth = REPLACE_IMPORT(sim::ThisProgram(), realloc, [&](auto original, void* block, size_t size) {
    if (size != 2 * sizeof(IP_ADAPTER_INFO)) return original(block, size);
    stillHeld = block;
    ++refusals;
    return static_cast<void*>(nullptr);
  });
  const auto frees = REPLACE_IMPORT(sim::ThisProgram(), free, [&](auto original, void* block) {
    if (block == stillHeld) stillHeld = nullptr;
    original(block);
  });
  EXPECT_EQ(provider.GetAdapterInfo(), nullptr);
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(stillHeld, nullptr);
  EXPECT_THAT(network.logger.lines,
              ElementsAre("E GetAdapterInfo: Error allocating memory for Adapter Information",
                          "E GetAdapterInfo: Error expanding allocated memory for Adapter Information"));
}

}  // namespace
}  // namespace network_test
