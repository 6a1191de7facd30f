// The settings, the cache and the monitor's schedule, with the requests answered in place.

#include "telemetry/http/network_utils.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/registry_key.h"
#include "tests/support/trace_capture.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

// What the servers answer; an empty text and 0 are failed requests.
struct Servers {
  std::string address = "203.0.113.1";
  std::string city = "Bern";
  uint64_t latency = 20;
  std::function<void(const std::string& request)> onRequest = [](auto&) {};

  std::vector<std::wstring> lastTarget;  // host, then headers
};

// Holds no state of its own, as the monitor outlives this part of the object.
class AnsweredInPlace : public NetworkUtils {
 public:
  using NetworkUtils::NetworkUtils;
  static inline Servers servers;

  bool MakeApiCall(const wchar_t* host, const wchar_t* path, const wchar_t*, const std::vector<const wchar_t*>& headers,
                   uint16_t, bool measure, uint64_t* latency, std::string* response) override {
    const bool location = path == std::wstring(L"/api/locategeo");
    servers.lastTarget = {host};
    servers.lastTarget.insert(servers.lastTarget.end(), headers.begin(), headers.end());
    servers.onRequest(measure ? "probe" : location ? "location" : "address");
    if (measure) return (*latency = servers.latency) != 0;
    *response =
        R"({"countryName":"","isp":"","cityName":")" + servers.city + R"(","publicIPv4":")" + servers.address + "\"}";
    return !servers.address.empty();
  }
};

class NetworkUtilsSerial : public testing::Test {
 protected:
  NetworkUtilsSerial() {
    settings.SetText(L"LocationServiceHost", L"locate.example");
    settings.SetText(L"PlugInDownloadHost", L"download.example");
    settings.SetText(L"LocationServiceFunctionKey", L"k3y/~ ==");
    servers = {};
    servers.onRequest = [this](const std::string& request) {
      requests.push_back(request + " " + std::to_string(ticksDone));
      if (request == throwingRequest) throw std::bad_alloc();
    };
  }

  void TearDown() override {
    if (!utils) return;
    servers.onRequest = [](auto&) {};
    AllowTicks(kUnlimited);
    utils.reset();
  }

  NetworkUtils& Create(uint32_t probeInterval) { return *(utils = std::make_unique<AnsweredInPlace>(probeInterval)); }

  // Runs the monitor until it sleeps after its tick number `last`, counted from 0.
  // Each call starts the monitor again, which must not give a second one.
  void RunThroughTick(int last) {
    AllowTicks(last + 1);
    utils->StartMonitor();
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::minutes(2), [&] { return ticksDone == ticksAllowed; }));
  }

  // The requests since the last call, each with the number of its tick.
  std::vector<std::string> TakeRequests() { return std::exchange(requests, {}); }

  TraceCapture trace;
  sim::RegistryKey settings{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Oxel"};
  Servers& servers = AnsweredInPlace::servers;
  std::string throwingRequest;

 private:
  static constexpr int kUnlimited = INT_MAX;

  void AllowTicks(int count) {
    const std::lock_guard guard(lock);
    ticksAllowed = count;
    changed.notify_all();
  }

  std::mutex lock;
  std::condition_variable changed;
  int ticksDone = 0;
  int ticksAllowed = 0;
  std::vector<std::string> requests;
  sim::ImportReplacement sleep = REPLACE_IMPORT(sim::ThisProgram(), Sleep, [this](auto original, DWORD ms) {
    if (ms != 1000) return original(ms);
    std::unique_lock guard(lock);
    if (ticksAllowed == kUnlimited) return;
    if (++ticksDone == ticksAllowed) changed.notify_all();
    changed.wait(guard, [this] { return ticksDone < ticksAllowed; });
  });
  std::unique_ptr<NetworkUtils> utils;
};

TEST_F(NetworkUtilsSerial, SettingsAreReadWhenTheObjectIsBuilt) {
  NetworkUtils& network = Create(0);
  settings.SetText(L"LocationServiceHost", L"later.example");
  network.FetchPublicIp();
  EXPECT_THAT(servers.lastTarget, ElementsAre(L"locate.example", L"source: pln-windows"));
  network.FetchLocation();
  EXPECT_THAT(servers.lastTarget, ElementsAre(L"locate.example", L"source: pln-windows", L"x-functions-key: k3y/~ =="));
  network.MeasureBeaconLatency();
  EXPECT_THAT(servers.lastTarget, ElementsAre(L"download.example"));
}

TEST_F(NetworkUtilsSerial, UnsetHostGetsNoRequest) {
  const std::function<void(const wchar_t*)> waysToUnset[] = {
      [&](auto name) { settings.SetText(name, L""); },
      [&](auto name) { settings.SetNumber(name, 'h'); },
      [&](auto name) { settings.SetText(name, L"host.example", REG_EXPAND_SZ); },
      [&](auto name) { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Oxel", name); },
  };
  for (const auto& unset : waysToUnset) {
    trace.Clear();
    unset(L"LocationServiceHost");
    unset(L"PlugInDownloadHost");
    NetworkUtils& network = Create(0);
    EXPECT_EQ(network.GetPublicIp(), "");
    EXPECT_THAT(network.GetLocation(), FieldsAre("", "", "", ""));
    EXPECT_EQ(network.GetLatency(), 0u);
    EXPECT_THAT(TakeRequests(), IsEmpty());
    EXPECT_THAT(trace.Errors(), ElementsAre("no answer to the location request"));
  }
}

TEST_F(NetworkUtilsSerial, KeyThatIsNotPrintableAsciiIsNotSent) {
  for (const wchar_t* key : {L"", L"a\r\nHost: elsewhere", L"a\x1F", L"a\x7F", L"a\u0141"}) {
    settings.SetText(L"LocationServiceFunctionKey", key);
    servers.lastTarget.clear();
    Create(0).FetchLocation();
    EXPECT_THAT(servers.lastTarget, ElementsAre(L"locate.example", L"source: pln-windows"));
  }
}

TEST_F(NetworkUtilsSerial, GettersAskUntilTheyHaveAnAnswer) {
  NetworkUtils& network = Create(60);
  const auto expectValues = [&](const char* address, uint64_t latency) {
    EXPECT_EQ(network.GetPublicIp(), address);
    EXPECT_THAT(network.GetLocation(), FieldsAre("", "", "", address));
    EXPECT_EQ(network.GetLatency(), latency);
  };
  servers.city = "";
  servers.address = "";
  servers.latency = 0;
  expectValues("", 0);
  EXPECT_THAT(TakeRequests(), ElementsAre("address 0", "location 0", "probe 0"));

  servers.address = "203.0.113.1";
  servers.latency = 20;
  expectValues("203.0.113.1", 20);
  EXPECT_THAT(TakeRequests(), ElementsAre("address 0", "location 0", "probe 0"));

  servers.address = "203.0.113.2";
  servers.latency = 30;
  expectValues("203.0.113.1", 20);
  EXPECT_THAT(TakeRequests(), IsEmpty());
}

TEST_F(NetworkUtilsSerial, MonitorFetchesTheLocationOnlyWhenTheAddressChanges) {
  NetworkUtils& network = Create(0);
  RunThroughTick(0);
  EXPECT_EQ(network.GetPublicIp(), "203.0.113.1");
  EXPECT_EQ(network.GetLocation().cityName, "Bern");
  EXPECT_THAT(TakeRequests(), ElementsAre("address 0", "location 0"));

  servers.city = "Basel";
  RunThroughTick(72'000);
  EXPECT_EQ(network.GetLocation().cityName, "Bern");
  EXPECT_THAT(TakeRequests(), ElementsAre("address 72000"));

  servers.address = "203.0.113.2";
  RunThroughTick(144'000);
  EXPECT_EQ(network.GetPublicIp(), "203.0.113.2");
  EXPECT_EQ(network.GetLocation().cityName, "Basel");
  EXPECT_THAT(TakeRequests(), ElementsAre("address 144000", "location 144000"));

  servers.address = "";
  RunThroughTick(216'000);
  EXPECT_THAT(TakeRequests(), ElementsAre("address 216000", "location 216000"));
  EXPECT_EQ(network.GetPublicIp(), "");
  EXPECT_EQ(network.GetLocation().cityName, "");
}

TEST_F(NetworkUtilsSerial, MonitorProbesAtTheCurrentInterval) {
  servers.address = "";
  NetworkUtils& network = Create(60);
  RunThroughTick(99);
  EXPECT_EQ(network.GetLatency(), 20u);
  EXPECT_THAT(TakeRequests(), ElementsAre("address 0", "probe 0", "probe 60"));

  // 40 ticks have been counted since the last probe, and none is counted while the interval is 0.
  network.SetLatencyInterval(0);
  RunThroughTick(106);
  network.SetLatencyInterval(25);
  servers.latency = 0;
  RunThroughTick(150);
  EXPECT_THAT(TakeRequests(), ElementsAre("probe 117", "probe 142"));
  EXPECT_EQ(network.GetLatency(), 0u);
}

TEST_F(NetworkUtilsSerial, TickThatThrowsStillSleepsAndItsWorkIsRepeated) {
  NetworkUtils& network = Create(60);
  throwingRequest = "location";
  RunThroughTick(0);
  throwingRequest = "probe";
  RunThroughTick(1);
  throwingRequest = "";
  RunThroughTick(5);
  EXPECT_EQ(network.GetLocation().cityName, "Bern");
  EXPECT_THAT(TakeRequests(), ElementsAre("address 0", "location 0", "address 1", "location 1", "probe 1", "probe 2"));
  EXPECT_EQ(trace.Errors(), std::vector<std::string>(2, "a tick of the monitor failed: std::bad_alloc"));
}

TEST_F(NetworkUtilsSerial, CacheCanBeReadWhileTheMonitorWaitsForAnAnswer) {
  NetworkUtils& network = Create(0);
  ASSERT_EQ(network.GetPublicIp(), "203.0.113.1");
  std::vector<std::string> seen;
  servers.address = "203.0.113.2";
  servers.onRequest = [&](auto&) { std::thread([&] { seen.push_back(network.GetPublicIp()); }).join(); };
  RunThroughTick(0);
  EXPECT_THAT(seen, ElementsAre("203.0.113.1", "203.0.113.1"));
}

}  // namespace
