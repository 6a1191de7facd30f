// The paths of the dispatcher that need a network or a plug-in scan that Wine cannot give; the schedule is tested
// through the DLL.

#include "telemetry/dispatcher.h"

#include <process.h>

#include <atomic>
#include <stdexcept>

#include <gmock/gmock.h>

#include "sim/clock.h"
#include "sim/performance_counters.h"
#include "sim/registry_key.h"
#include "telemetry/dispatcher_factory.h"
#include "telemetry/http/network_utils.h"
#include "telemetry/plugins/plugin_manager.h"
#include "telemetry/system/system_metrics_collector.h"
#include "tests/support/trace_capture.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

struct FixedNetwork : Telemetry::Network::NetworkTelemetryProvider {
  std::optional<std::string> GetInterfaceTypeName() override {
    if (interfaceType.empty()) throw std::runtime_error("no type today");
    return interfaceType;
  }
  std::optional<int32_t> GetWlanSignalStrength() override { return -45; }
  uint64_t GetThroughputBytesPerSec(bool sent) override { return sent ? 200 : 100; }

  UniqueMallocPtr<IP_ADAPTER_INFO> GetAdapterInfo() override { return nullptr; }
  std::optional<uint32_t> GetConnectedAdapterType() override { return {}; }
  std::optional<std::string> GetConnectedNetworkName() override { return {}; }
  std::string GetAdapterSpeed() override { return {}; }
  std::optional<uint32_t> GetWlanSignalQualityPercent() override { return {}; }

  std::string interfaceType = "Ethernet";
};

struct FailingScan : PluginManagerBase {
  void fetchPluginManagerVersions() override { throw std::runtime_error("no scan today"); }
};

struct ProbeCounter : NetworkUtils {
  ProbeCounter() : NetworkUtils(60) {}
  bool MakeApiCall(const wchar_t*, const wchar_t*, const wchar_t*, const std::vector<const wchar_t*>&, uint16_t, bool,
                   uint64_t*, std::string*) override {
    ++probes;
    return false;
  }
  static inline std::atomic<int> probes = 0;  // the monitor outlives this part of the object
};
class DispatcherSerial : public testing::Test {
 protected:
  DispatcherSerial() {
    settings.SetText(L"PlugInDownloadHost", L"localhost");
    networkUtils = new ProbeCounter;
    AccumulatorMap accumulators;
    for (int key = 0; key <= 6; ++key) accumulators[key] = std::make_unique<MetricAccumulator>();
    dispatcher.emplace(&sendContext, std::move(accumulators),
                       std::make_unique<SystemMetricsCollector>(std::unique_ptr<FixedNetwork>(network)),
                       std::unique_ptr<NetworkUtils>(networkUtils), std::make_shared<FailingScan>());
  }
  ~DispatcherSerial() override { clock.RunFree(); }

  TraceCapture traces;
  sim::PerformanceCounters counters{sim::ThisProgram()};
  sim::Clock clock{sim::ThisProgram()};
  _OXELVD_WINSTANCE sendContext;
  sim::RegistryKey settings{HKEY_LOCAL_MACHINE, LR"(SOFTWARE\Varnel\Oxel)"};
  FixedNetwork* network = new FixedNetwork;
  NetworkUtils* networkUtils;
  std::optional<EndpointTelemetryDispatcher> dispatcher;
};

TEST_F(DispatcherSerial, TheLinkKeysFollowTheInterfaceTypeAndAFailureCostsOnlyThem) {
  EXPECT_THAT(dispatcher->BuildMetricsJson(), HasSubstr(R"("Ethernet","Network.SignalStrength":-1,)"));
  network->interfaceType = "Wifi";
  EXPECT_THAT(dispatcher->BuildMetricsJson(), HasSubstr(R"("Wifi","Network.SignalStrength":75,)"));

  network->interfaceType = "";
  const auto report = nlohmann::json::parse(dispatcher->BuildMetricsJson());
  EXPECT_EQ(report.size(), 20u);
  EXPECT_TRUE(report.contains("Network.LinkSpeed"));
  EXPECT_THAT(traces.Errors(), Contains(HasSubstr("no type today")));
}

TEST_F(DispatcherSerial, AnExceptionEndsTheWorkerAndTheNextStartBringsItBack) {
  sendContext.metricsInterval = 1000;
  clock.RunFree();
  dispatcher->Run({});
  EXPECT_THAT(traces.Errors(), Contains(HasSubstr("no scan today")));
  EXPECT_THAT(dispatcher->BuildMetricsJson(),
              HasSubstr(R"("Network.MaxThroughputBytesRcvd":100,"Network.MaxThroughputBytesSent":200)"));

  traces.Clear();
  clock.Hold();
  dispatcher->Start();
  clock.Advance(59);
  EXPECT_THAT(traces.Errors(), Not(Contains(HasSubstr("no scan today"))));
}

TEST_F(DispatcherSerial, ARepeatedStartReplacesTheWorkerButNotTheMonitor) {
  std::atomic<int> threads = 0;
  const auto counter = REPLACE_IMPORT(sim::ThisProgram(), _beginthreadex, [&](auto original, auto... arguments) {
    ++threads;
    return original(arguments...);
  });
  sendContext.locationFlag = 1;
  networkUtils->SetLatencyInterval(0);
  clock.RunFree();
  dispatcher->Start();
  dispatcher->Start();
  EXPECT_THAT(traces.Infos(), Contains("the worker has stopped").Times(1));
  dispatcher.reset();
  EXPECT_EQ(threads, 5);  // two workers, two registry threads, one monitor
}

TEST_F(DispatcherSerial, TheWorkerHandsTheProbeIntervalToTheMonitor) {
  sendContext.metricsInterval = 1000;
  sendContext.probeInterval = 7;
  clock.RunFree();
  dispatcher->Run({});

  clock.Hold();
  ProbeCounter::probes = 0;
  networkUtils->StartMonitor();
  clock.Advance(14);
  EXPECT_EQ(ProbeCounter::probes, 3);
  networkUtils->SetLatencyInterval(0);
}

TEST(DispatcherFactory, NeedsASendContext) { EXPECT_EQ(Oxel::CreateDispatcher(nullptr), nullptr); }

}  // namespace
