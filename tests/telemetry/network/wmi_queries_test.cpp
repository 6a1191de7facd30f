#include <gmock/gmock.h>

#include "fake_network.h"
#include "telemetry/network/wmi_text.h"

namespace network_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr wchar_t kConnectedGuid[] = L"{00000001-abcd-00ef-0102-030405060708}";
// As a pointer to a text, this number would crash whoever read it.
constexpr int32_t kNumber = 100;

Row Traffic(Row::mapped_type bandwidth, Row::mapped_type received, Row::mapped_type sent = L"1") {
  return {{L"CurrentBandwidth", bandwidth}, {L"BytesReceivedPerSec", received}, {L"BytesSentPerSec", sent}};
}

TEST(Throughput, IsThatOfTheFirstRowWithBandwidth) {
  FakeNetwork network;
  network.rows = {
      Traffic(L"0", L"1"), {}, Traffic(kNumber, L"2"), Traffic(L"100", L"5000000000", L"42"), Traffic(L"1000", L"3")};

  EXPECT_EQ(network.Provider().GetThroughputBytesPerSec(false), 5'000'000'000u);
  EXPECT_EQ(network.query,
            L"SELECT CurrentBandwidth, BytesReceivedPerSec FROM Win32_PerfFormattedData_Tcpip_NetworkInterface");
  EXPECT_EQ(network.Provider().GetThroughputBytesPerSec(true), 42u);
  EXPECT_EQ(network.query,
            L"SELECT CurrentBandwidth, BytesSentPerSec FROM Win32_PerfFormattedData_Tcpip_NetworkInterface");
  EXPECT_THAT(network.logger.lines, IsEmpty());
}

TEST(Throughput, IsSilentlyZeroWithoutAFigure) {
  FakeNetwork network;
  const std::vector<Row> cases[] = {
      {},
      {Traffic(L"0", L"7")},
      {Traffic(L"100", kNumber), Traffic(L"100", L"7")},
      {Row{{L"CurrentBandwidth", L"100"}}},
  };
  for (const auto& rows : cases) {
    network.rows = rows;
    EXPECT_EQ(network.Provider().GetThroughputBytesPerSec(false), 0u);
  }

  network.rows = {Traffic(L"100", L"7")};
  network.results["NextObject"] = E_FAIL;
  EXPECT_EQ(network.Provider().GetThroughputBytesPerSec(false), 0u);
  EXPECT_THAT(network.logger.lines, IsEmpty());
}

TEST(WmiQuery, AFailedStepIsLoggedAndEndsIt) {
  const std::pair<const char*, std::string> cases[] = {
      {"CreateWbemLocator", "Failed to create IWbemLocator object."},
      {"ConnectServer", "Failed to connect to root\\cimv2."},
      {"SetProxyBlanket", "Failed to set proxy blanket."},
      {"CheckClass", "Class does not exist."},
      {"ExecQuery", "Failed to query network interface details."},
  };
  for (const auto& [operation, text] : cases) {
    SCOPED_TRACE(operation);
    FakeNetwork network;
    network.rows = {Traffic(L"100", L"7")};
    network.results[operation] = E_FAIL;
    EXPECT_EQ(network.Provider().GetThroughputBytesPerSec(false), 0u);
    EXPECT_EQ(network.Provider().GetAdapterSpeed(), "Not Available");
    EXPECT_EQ(network.calls.back(), operation);
    EXPECT_EQ(network.logger.lines, Lines(2, "E GetAdapterWbemEnumerator: " + text + " Error Code [-2147467259]"));

    network.logger.outOfMemory = true;
    EXPECT_THROW(network.Provider().GetThroughputBytesPerSec(false), std::bad_alloc);
  }
}

TEST(WmiQuery, ChecksTheClassNamedAfterFrom) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"SELECT * FROM First", L"First"},
      {L"SELECT * FROM Second WHERE Name = 'FROM Third'", L"Second"},
      {L"select * from Fourth", L"unchecked"},
  };
  for (const auto& [query, checkedClass] : cases) {
    FakeNetwork network;
    network.checkedClass = L"unchecked";
    EXPECT_TRUE(network.Provider().GetAdapterWbemEnumerator(MakeBstr(query).get()));
    EXPECT_EQ(network.checkedClass, checkedClass);
  }
}

TEST(AdapterSpeed, IsTheTextInTheConnectedAdaptersRow) {
  FakeNetwork network;
  const std::pair<Row::mapped_type, const char*> cases[] = {
      {L"866700000", "866700000"}, {L"", ""}, {kNumber, "Not Available"}, {L"1\xD800", "Not Available"}};
  for (const auto& [speed, expected] : cases) {
    network.rows = {{{L"Speed", L"1"}},
                    {{L"GUID", kNumber}, {L"Speed", L"2"}},
                    {{L"GUID", L"{00000002-ABCD-00EF-0102-030405060708}"}, {L"Speed", L"3"}},
                    {{L"GUID", kConnectedGuid}, {L"Speed", speed}}};
    EXPECT_EQ(network.Provider().GetAdapterSpeed(), expected);
  }
  EXPECT_EQ(network.query, L"SELECT * FROM Win32_NetworkAdapter");
  EXPECT_THAT(network.logger.lines, IsEmpty());
}

TEST(AdapterSpeed, IsNotAvailableWithoutAMatchingRow) {
  const char* const noGuid = "E FindMatchingWbemObject: Failed to get network adapter GUID.";
  FakeNetwork network;
  EXPECT_FALSE(network.Provider().FindMatchingWbemObject(nullptr));

  network.rows = {{{L"GUID", kConnectedGuid}, {L"Speed", L"1"}}};
  network.connections[0].adapter = 2;
  EXPECT_EQ(network.Provider().GetAdapterSpeed(), "Not Available");
  network.connections.clear();
  EXPECT_EQ(network.Provider().GetAdapterSpeed(), "Not Available");
  EXPECT_THAT(network.logger.lines,
              ElementsAre(noGuid, noGuid, "I GetConnectedNetwork: No network was listed as connected.", noGuid));
}

TEST(WmiText, ParsesTheLeadingNumberOrGivesZero) {
  const std::pair<const wchar_t*, uint64_t> cases[] = {
      {L" +012 bytes", 12}, {L"18446744073709551615", UINT64_MAX}, {L"18446744073709551616", 0}, {L"", 0}, {L"x1", 0},
      {L"1\xD800", 0},
  };
  for (const auto& [text, number] : cases) {
    EXPECT_EQ(Telemetry::Network::ParseBstrAsUInt64(MakeBstr(text).get()), number) << text;
  }
}

}  // namespace
}  // namespace network_test
