#include "telemetry/system/system_metrics_collector.h"

#include <pdhmsg.h>

#include <cstdlib>
#include <functional>

#include <gmock/gmock.h>

#include "sim/performance_counters.h"

namespace {

using sim::PerformanceCounters;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr auto kPdhFailure = static_cast<PDH_STATUS>(PDH_INVALID_DATA);

struct NetworkAnswers {
  std::optional<std::string> firstAdapter;
  std::optional<std::string> interfaceType;
  std::optional<int32_t> rssi;
};

class CannedProvider : public Telemetry::Network::NetworkTelemetryProvider {
 public:
  explicit CannedProvider(const NetworkAnswers& answers) : answers(answers) {}

  UniqueMallocPtr<IP_ADAPTER_INFO> GetAdapterInfo() override {
    if (!answers.firstAdapter) return nullptr;
    UniqueMallocPtr<IP_ADAPTER_INFO> list(static_cast<IP_ADAPTER_INFO*>(std::calloc(1, sizeof(IP_ADAPTER_INFO))));
    answers.firstAdapter->copy(list->Description, sizeof list->Description);
    return list;
  }
  std::optional<std::string> GetInterfaceTypeName() override { return answers.interfaceType; }
  std::optional<int32_t> GetWlanSignalStrength() override { return answers.rssi; }
  uint64_t GetThroughputBytesPerSec(bool sent) override { return sent ? 111 : 222; }

  std::optional<uint32_t> GetConnectedAdapterType() override { return {}; }
  std::optional<std::string> GetConnectedNetworkName() override { return {}; }
  std::string GetAdapterSpeed() override { return {}; }
  std::optional<uint32_t> GetWlanSignalQualityPercent() override { return {}; }

 private:
  const NetworkAnswers& answers;
};

class Collector : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(counters.OpenQueries(), 0u); }

  SystemMetricsCollector MakeCollector() { return SystemMetricsCollector(std::make_unique<CannedProvider>(network)); }

  // 0 makes the call fail.
  static sim::ImportReplacement InstallMemory(uint64_t bytes) {
    return REPLACE_IMPORT(sim::ThisProgram(), GlobalMemoryStatusEx, [bytes](auto original, MEMORYSTATUSEX* status) {
      const bool succeeded = original(status) && bytes != 0;
      status->ullTotalPhys = succeeded ? bytes : 64 * kGiB;
      return BOOL{succeeded};
    });
  }

  NetworkAnswers network;
  PerformanceCounters counters{sim::ThisProgram()};
};

TEST_F(Collector, ReadsEachFigureAfreshFromItsOwnCounter) {
  auto collector = MakeCollector();
  EXPECT_EQ(counters.OpenQueries(), 8u);

  counters.Fix(PerformanceCounters::kPrivilegedTime, {11});
  counters.Fix(PerformanceCounters::kUserTime, {22});
  counters.Fix(PerformanceCounters::kProcessorTime, {33});
  counters.Fix(PerformanceCounters::kCurrentBandwidth, {10e9});
  counters.Fix(PerformanceCounters::kGpuUtilization, {12.5, 30.0, 70.0});
  EXPECT_EQ(collector.GetCpuPrivilegedTime(), 11u);
  EXPECT_EQ(collector.GetCpuUserTime(), 22u);
  EXPECT_EQ(collector.GetCpuProcessorTime(), 33u);
  EXPECT_EQ(collector.GetLinkSpeed(), 10'000'000'000u);
  EXPECT_EQ(collector.GetGpuUsage(), 112.5);

  counters.Fix(PerformanceCounters::kCurrentBandwidth, {});
  counters.Fix(PerformanceCounters::kGpuUtilization, {});
  EXPECT_EQ(collector.GetLinkSpeed(), 0u);
  EXPECT_EQ(collector.GetGpuUsage(), 0.0);
}

TEST_F(Collector, TheFirstProcessorFiguresCoverTheTimeSinceConstruction) {
  DWORD idle = 9000, kernel = 9000, user = 0;
  const auto times = REPLACE_IMPORT(sim::ThisProgram(), GetSystemTimes, [&](auto, auto* i, auto* k, auto* u) {
    *i = {idle, 0}, *k = {kernel, 0}, *u = {user, 0};
    return TRUE;
  });
  auto collector = MakeCollector();
  idle += 100, kernel += 200, user += 200;
  EXPECT_EQ(collector.GetCpuPrivilegedTime(), 25u);
  EXPECT_EQ(collector.GetCpuUserTime(), 50u);
  EXPECT_EQ(collector.GetCpuProcessorTime(), 75u);
}

TEST_F(Collector, RamUsageIsTheTruncatedShareInUseOrZero) {
  const struct {
    uint64_t installed;
    std::vector<double> available;
    uint64_t percent;
  } cases[] = {
      {8 * kGiB, {2.0 * kGiB}, 75},    {16 * kGiB, {5.0 * kGiB}, 68}, {8 * kGiB, {0}, 100}, {8 * kGiB, {}, 0},
      {8 * kGiB, {8.0 * kGiB + 1}, 0}, {8 * kGiB, {-1}, 0},           {0, {0}, 0},
  };
  for (const auto& [installed, available, percent] : cases) {
    const auto memory = InstallMemory(installed);
    counters.Fix(PerformanceCounters::kAvailableBytes, available);
    EXPECT_EQ(MakeCollector().GetRamUsage(), percent) << installed << " " << testing::PrintToString(available);
  }
}

TEST_F(Collector, ACounterThatFailsToOpenIsClosedAndStaysZero) {
  const auto fail = [](auto...) { return kPdhFailure; };
  const std::function<sim::ImportReplacement()> failures[] = {
      [&] { return REPLACE_IMPORT(sim::ThisProgram(), PdhOpenQueryW, fail); },
      [&] { return REPLACE_IMPORT(sim::ThisProgram(), PdhValidatePathW, fail); },
      [&] { return REPLACE_IMPORT(sim::ThisProgram(), PdhAddCounterW, fail); },
      [&] { return REPLACE_IMPORT(sim::ThisProgram(), PdhCollectQueryData, fail); },
  };
  for (const auto& makeFailure : failures) {
    auto failure = makeFailure();
    auto collector = MakeCollector();
    { const auto ended = std::move(failure); }
    EXPECT_EQ(counters.OpenQueries(), 0u);
    EXPECT_EQ(collector.GetLinkSpeed(), 0u);
    EXPECT_EQ(collector.GetGpuUsage(), 0.0);
  }
}

TEST_F(Collector, AFailedReadIsZeroForThatReadOnly) {
  auto collector = MakeCollector();
  {
    const auto failure = REPLACE_IMPORT(sim::ThisProgram(), PdhCollectQueryData, [](auto...) { return kPdhFailure; });
    EXPECT_EQ(collector.GetLinkSpeed(), 0u);
    EXPECT_EQ(collector.GetGpuUsage(), 0.0);
  }
  {
    // An engine that appears between the two calls makes the count larger than the block.
    const auto growth = REPLACE_IMPORT(sim::ThisProgram(), PdhGetFormattedCounterArrayW,
                                       [](auto original, auto counter, DWORD format, DWORD* size, auto... rest) {
                                         const PDH_STATUS status = original(counter, format, size, rest...);
                                         --*size;
                                         return status;
                                       });
    EXPECT_EQ(collector.GetGpuUsage(), 0.0);
  }
  EXPECT_EQ(collector.GetLinkSpeed(), 1'000'000'000u);
  EXPECT_EQ(collector.GetGpuUsage(), 17.75);
}

TEST_F(Collector, TheInstancePatternKeepsOnlyAsciiLettersAndDigits) {
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"Ethernet Adapter (2) #3", L"*Ethernet*Adapter**2***3*"}, {"", L"**"}, {"R\xE9seau\\)\xFF", L"*R*seau****"}};
  auto collector = MakeCollector();
  for (const auto& [description, pattern] : cases) {
    network.firstAdapter = description;
    EXPECT_EQ(collector.GetAdapterInstancePattern(), pattern);
  }
}

TEST_F(Collector, RefreshRebuildsTheNetworkCountersOnlyWhenTheInstanceChanges) {
  auto collector = MakeCollector();
  std::vector<std::wstring> added;
  const auto adds = REPLACE_IMPORT(sim::ThisProgram(), PdhAddCounterW,
                                   [&](auto original, PDH_HQUERY query, const wchar_t* path, auto... rest) {
                                     added.emplace_back(path);
                                     return original(query, path, rest...);
                                   });
  const auto checks = REPLACE_IMPORT(sim::ThisProgram(), PdhValidatePathW, [](auto original, const wchar_t* path) {
    return path == std::wstring(L"\\Network Interface(*Gone*)\\Current Bandwidth") ? kPdhFailure : original(path);
  });

  const std::pair<std::optional<std::string>, std::wstring> steps[] = {
      {std::nullopt, L""}, {"Wi-Fi", L"*Wi*Fi*"}, {"Wi-Fi", L""},       {"WI-FI", L"*WI*FI*"},
      {"Gone", L"*"},      {"Lan", L"*Lan*"},     {std::nullopt, L"*"},
  };
  for (const auto& [firstAdapter, newInstance] : steps) {
    SCOPED_TRACE(firstAdapter.value_or("no adapter"));
    added.clear();
    network.firstAdapter = firstAdapter;
    collector.Refresh();

    const std::wstring head = L"\\Network Interface(" + newInstance + L")\\";
    if (newInstance.empty()) {
      EXPECT_THAT(added, IsEmpty());
    } else {
      EXPECT_THAT(added,
                  ElementsAre(head + L"Bytes Received/sec", head + L"Bytes Sent/sec", head + L"Current Bandwidth"));
    }
    EXPECT_EQ(counters.OpenQueries(), 8u);
    EXPECT_EQ(collector.GetLinkSpeed(), 1'000'000'000u);
  }
}

TEST_F(Collector, NetworkFiguresComeFromTheProviderOrFallBack) {
  auto collector = MakeCollector();
  EXPECT_EQ(collector.GetBytesSentPerSec(), 111u);
  EXPECT_EQ(collector.GetBytesReceivedPerSec(), 222u);
  EXPECT_EQ(collector.GetNetworkInterfaceType(), "Not Available");
  EXPECT_EQ(collector.GetSignalStrength(), 0);

  network.interfaceType = "Wifi";
  EXPECT_EQ(collector.GetNetworkInterfaceType(), "Wifi");
  const std::pair<int32_t, int64_t> signals[] = {{-30, 100}, {-45, 75}, {-60, 50}, {-67, 38}, {-89, 1},
                                                 {-90, 0},   {-95, 0},  {0, 100},  {50, 50},  {150, 100}};
  for (const auto& [rssi, percent] : signals) {
    network.rssi = rssi;
    EXPECT_EQ(collector.GetSignalStrength(), percent) << rssi;
  }
}

}  // namespace
