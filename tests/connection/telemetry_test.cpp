#include <objbase.h>
#include <process.h>
#include <winhttp.h>

#include <bit>
#include <ctime>

#include <nlohmann/json.hpp>

#include "sim/https_server.h"
#include "sim/sample_data.h"
#include "tests/connection/connection_test.h"

namespace {

using nlohmann::json;
using sim::PerformanceCounters;
using Passes = std::vector<unsigned>;

constexpr uint16_t kMetrics = 0;
constexpr uint16_t kPlugins = 3;

class Telemetry : public ConnectionTest {
 protected:
  Telemetry() { EnableTracing(); }

  void SetInterval(uint16_t seconds) { engine.Deliver(Hgm::Settings({{Hgm::kMetricsInterval, seconds}})); }

  // In which of the next passes, counted from 1, a message of that type is sent.
  Passes PassesThatSend(uint16_t type, unsigned count) {
    Passes passes;
    for (unsigned pass = 1; pass <= count; ++pass) {
      clock.Advance(1);
      for (const sim::Message& message : hgm.TakeMessages()) {
        if (message.type != type) continue;
        passes.push_back(pass);
        lastText = message.text;
      }
    }
    return passes;
  }

  json NextReport() {
    SetInterval(1);
    EXPECT_EQ(PassesThatSend(kMetrics, 2), Passes{2});
    return json::parse(lastText);
  }

  sim::SampleRegistry registry;
  std::string lastText;
};

TEST_F(Telemetry, EachVersionSwitchesOnItsOwn) {
  for (const uint8_t version : {3, 4, 5, 200}) {
    SCOPED_TRACE(+version);
    const unsigned queriesBefore = engine.decisionQueries.Count();
    Connect(version);
    engine.SendJson(1, "{}");
    const std::vector<std::string> expected = {R"({"Ring":3,"Site":"Head office"})", "{}"};
    EXPECT_EQ(TakeMessageTexts(), version >= 4 ? expected : std::vector<std::string>{});

    traces->Clear();
    engine.Deliver(Hgm::TraceRouteRequest());
    EXPECT_EQ(engine.Poll(), 0u);
    if (version >= 5) {
      engine.decisionQueries.Await(queriesBefore + 1);
    } else {
      EXPECT_THAT(traces->Texts("error"), ElementsAre("no event named TriggerTraceRoute_"));
    }
    Close();
    EXPECT_THAT(traces->Texts("info"), Contains("the worker has stopped").Times(version >= 4));
  }
}

TEST_F(Telemetry, AnEmptyRegistryKeySendsNullAndAMissingOneNothing) {
  {
    const sim::RegistryKey emptied(HKEY_LOCAL_MACHINE, LR"(SOFTWARE\WOW6432Node\Varnel\Telemetry)");
    Connect(4);
    EXPECT_EQ(hgm.AwaitMessage(5), "null");
    Close();
  }
  Connect(4);
  EXPECT_THAT(TakeMessageTexts(), IsEmpty());
  EXPECT_THAT(traces->Texts("error"), Contains(testing::StartsWith("Failed to read registry key: ")));
}

TEST_F(Telemetry, AReportComesEveryIntervalPlusOnePasses) {
  ConnectQuietly(4);
  EXPECT_EQ(PassesThatSend(kMetrics, 70), Passes{});
  SetInterval(5);
  EXPECT_EQ(PassesThatSend(kMetrics, 18), (Passes{6, 12, 18}));

  // The count goes on through a change of the interval, and stands still while there is none.
  SetInterval(60);
  EXPECT_EQ(PassesThatSend(kMetrics, 50), Passes{});
  SetInterval(0);
  EXPECT_EQ(PassesThatSend(kMetrics, 20), Passes{});
  SetInterval(30);
  EXPECT_EQ(PassesThatSend(kMetrics, 42), (Passes{11, 42}));
}

TEST_F(Telemetry, EachReportCoversItsOwnSamplesFromEveryTenthPass) {
  const auto sample = [&](double processor, unsigned passes) {
    counters.Fix(PerformanceCounters::kProcessorTime, {processor});
    PassesThatSend(kMetrics, passes);
  };
  const auto reported = [&] {
    const json report = json::parse(lastText);
    return std::pair(report["CPU.AvgProcessorTime"].get<double>(), report["CPU.MaxProcessorTime"].get<int>());
  };
  ConnectQuietly(4);
  SetInterval(20);
  sample(10, 1);
  sample(99, 9);
  sample(50, 1);
  sample(30, 10);
  EXPECT_EQ(reported(), std::pair(30.0, 50));

  Refuse("send", 77);
  sample(90, 21);
  Refuse("send", 0);
  sample(7, 21);
  EXPECT_EQ(reported(), std::pair(7.0, 7));

  sample(80, 11);
  SetInterval(0);
  sample(80, 1);
  SetInterval(15);
  sample(80, 5);
  EXPECT_EQ(reported(), std::pair(0.0, 0));
}

TEST_F(Telemetry, AFullReportHas26KeysAndTheSettingsTakeSomeAway) {
  sim::HttpsServer server(dll);
  counters.Fix(PerformanceCounters::kPrivilegedTime, {11});
  counters.Fix(PerformanceCounters::kUserTime, {22});
  counters.Fix(PerformanceCounters::kProcessorTime, {33});
  counters.Fix(PerformanceCounters::kAvailableBytes, {0});
  ConnectQuietly(4);
  engine.Deliver(Hgm::Settings({{Hgm::kLocation, 1}}));
  const auto before = std::time(nullptr);
  json report = NextReport();

  EXPECT_EQ(report.size(), 26u);
  EXPECT_GE(report["Timestamp"], before);
  EXPECT_LE(report["Timestamp"], std::time(nullptr));
  EXPECT_TRUE(report["Network.AvgBeaconLatency"].is_number_unsigned());
  EXPECT_TRUE(report["Network.NetworkInterfaceType"].is_string());
  EXPECT_TRUE(report["Network.SignalStrength"].is_number_integer());
  for (const char* key :
       {"Timestamp", "Network.AvgBeaconLatency", "Network.NetworkInterfaceType", "Network.SignalStrength"}) {
    report.erase(key);
  }
  EXPECT_EQ(
      report.dump(),
      R"({"CPU.AvgPrivilegedTime":11.0,"CPU.AvgProcessorTime":33.0,"CPU.AvgUserTime":22.0,"CPU.MaxPrivilegedTime":11,)"
      R"("CPU.MaxProcessorTime":33,"CPU.MaxUserTime":22,"EndpointIP":"203.0.113.7","GPU.AvgUsage":17.75,)"
      R"("GPU.MaxUsage":18,"ISP":"Example Networks","Location.City":"Zürich","Location.Country":"Switzerland",)"
      R"("Network.AvgThroughputBytesRcvd":0.0,"Network.AvgThroughputBytesSent":0.0,"Network.LatencyUnit":"ms",)"
      R"("Network.LinkSpeed":1000000000,"Network.MaxThroughputBytesRcvd":0,"Network.MaxThroughputBytesSent":0,)"
      R"("Network.SpeedUnit":"BPS","Plenvoria.Type":"Windows","RAM.AvgUsage":100.0,"RAM.MaxUsage":100})");

  std::vector<std::string> paths;
  for (const sim::HttpsRequest& request : server.Requests()) paths.push_back(request.path);
  EXPECT_THAT(paths, ElementsAre(server.kLocationPath, server.kAddressPath, server.kProbePath));
  for (const sim::TraceRecord& trace : traces->Records()) EXPECT_THAT(trace.text, Not(HasSubstr(server.FunctionKey())));

  engine.Deliver(Hgm::Settings({{Hgm::kLocation, 0}, {Hgm::kProbeInterval, 0}}));
  EXPECT_EQ(NextReport().size(), 21u);
}

TEST_F(Telemetry, TheTimestampIsWholeSecondsAlsoAfter2038) {
  Keep(REPLACE_IMPORT(dll, GetSystemTimeAsFileTime, [](auto, FILETIME* now) {
    *now = std::bit_cast<FILETIME>(uint64_t{138'534'624'009'999'999});  // 2040-01-01 00:00:00.9999999
  }));
  ConnectQuietly(4);
  EXPECT_EQ(NextReport()["Timestamp"], 2'208'988'800);
}

TEST_F(Telemetry, CloseDoesNotWaitForASilentServer) {
  sim::HttpsServer server(dll);
  // It does answer in the end, so that a wait without a bound fails the test and does not hang it.
  server.SetAnswer(server.kProbePath, {.delayMs = 60'000});
  sim::Signal requestSent;
  const auto watch = REPLACE_IMPORT(dll, WinHttpReceiveResponse, [&](auto original, auto... arguments) {
    requestSent.Raise();
    return original(arguments...);
  });
  ConnectQuietly(4);
  SetInterval(1);
  clock.RunFree();
  requestSent.Await();
  EXPECT_EQ(Close(), 0u);
  // WinHTTP's code for a time-out, or Winsock's, which Wine passes on.
  EXPECT_THAT(traces->Texts("error"), Contains(testing::AnyOf("cannot receive the response: error 12002",
                                                              "cannot receive the response: error 10060")));
}

TEST_F(Telemetry, TheInventoryGoesOutAtFirstOnChangeAndEvery300Passes) {
  ConnectQuietly(4);
  SetInterval(60'000);
  EXPECT_EQ(PassesThatSend(kPlugins, 362), (Passes{61, 362}));
  EXPECT_EQ(lastText, R"({"MultiMediaEndpointPluginMetricsList":[{"AppName":"Zoom","IsPluginManagementInstalled":true,)"
                      R"("PluginManagementName":"Zoom VDI Plugin Management","PluginManagementVersion":"6.0.10"}]})");

  EXPECT_EQ(PassesThatSend(kPlugins, 100), Passes{});
  registry.plugin.SetText(L"DisplayName", L"Something else");
  EXPECT_EQ(PassesThatSend(kPlugins, 400), Passes{21});
  EXPECT_EQ(lastText, R"({"MultiMediaEndpointPluginMetricsList":[]})");

  // Six checks have found nothing since, each 61 passes after the last.
  registry.plugin.SetText(L"DisplayName", L"Webex VDI Plugin Installer Engine");
  EXPECT_EQ(PassesThatSend(kPlugins, 61), Passes{48});
}

TEST_F(Telemetry, ASecondConnectionStartsClean) {
  ConnectQuietly(5);
  engine.Deliver(Hgm::Settings({{Hgm::kMetricsInterval, 60}, {Hgm::kLocation, 1}, {Hgm::kProbeInterval, 0}}));
  counters.Fix(PerformanceCounters::kUserTime, {90});
  clock.Advance(100);
  engine.Deliver(Hex("00"));
  Close();
  EXPECT_EQ(counters.OpenQueries(), 0u);

  ConnectQuietly(5);
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_EQ(PassesThatSend(kMetrics, 70), Passes{});
  counters.Fix(PerformanceCounters::kUserTime, {5});
  const json report = NextReport();
  EXPECT_EQ(report.size(), 22u);
  EXPECT_EQ(report["CPU.MaxUserTime"], 5);
  EXPECT_EQ(PassesThatSend(kPlugins, 59), Passes{59});
}

TEST_F(Telemetry, TheConnectionRunsWithoutADispatcher) {
  {
    const auto noMemory = REPLACE_IMPORT(dll, malloc, [first = true](auto original, size_t size) mutable {
      return std::exchange(first, false) ? nullptr : original(size);
    });
    ASSERT_EQ(Open(), 0u);
  }
  EXPECT_THAT(traces->Texts("error"), ElementsAre("cannot create the dispatcher: std::bad_alloc"));
  Handshake(5);
  engine.SendJson(1, "{}");
  EXPECT_THAT(TakeMessageTexts(), ElementsAre("{}"));
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_EQ(Close(), 0u);
}

TEST_F(Telemetry, TheConnectionRunsWithoutItsThreads) {
  Keep(REPLACE_IMPORT(dll, _beginthreadex, [](auto...) { return uintptr_t{0}; }));
  Open();
  Handshake(5);
  EXPECT_THAT(traces->Texts("error"),
              ElementsAre(HasSubstr("cannot start the worker"), HasSubstr("cannot start the registry")));
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_EQ(Close(), 0u);
}

TEST_F(Telemetry, TheLibrarysLogTextsAreTraceMessages11And12) {
  Keep(REPLACE_IMPORT(dll, CoInitializeEx, [](auto...) { return RPC_E_CHANGED_MODE; }));
  Open();
  Close();
  std::vector<std::string> texts;
  for (const sim::TraceRecord& trace : traces->Records()) {
    if (trace.file == "dispatcher_factory.cpp") texts.push_back(std::to_string(trace.number) + ' ' + trace.text);
  }
  EXPECT_THAT(texts, ElementsAre("11 GetNetworkListManager: Failed to initialize COM library. Error Code [-2147417850]",
                                 "11 GetNetworkListManagerAgileRef: Failed to get NetworkListManager.",
                                 "12 Freeing wlanapi.dll."));
}

TEST_F(Telemetry, TheInventoryListsTeamsZoomAndWebexInThatOrder) {
  sim::RegistryKey webex(HKEY_CURRENT_USER, LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\A)");
  sim::RegistryKey teams(HKEY_CURRENT_USER, LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\B)");
  webex.SetText(L"DisplayName", L"Webex VDI Plugin Installer Engine");
  teams.SetText(L"DisplayName", L"Microsoft Teams VDI Varnel plugin");
  for (sim::RegistryKey* plugin : {&webex, &teams}) plugin->SetText(L"DisplayVersion", L"1");
  Connect(4);
  SetInterval(1000);
  clock.Advance(61);
  EXPECT_THAT(hgm.AwaitMessage(kPlugins), testing::ContainsRegex("\"Microsoft Teams\".*\"Zoom\".*\"Cisco Webex\""));
}

}  // namespace
