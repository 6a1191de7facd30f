#include "sim/heap_watch.h"
#include "sim/https_server.h"
#include "sim/sample_data.h"
#include "tests/connection/process_watch.h"
#include "tests/connection/safety_test.h"

namespace {

// Wine's GetProcessHandleCount always says 0. A handle is a small multiple of four.
int CountHandles() {
  int count = 0;
  DWORD flags = 0;
  for (uintptr_t value = 4; value < 0x2000; value += 4)
    count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags);
  return count;
}

class SafetyFromLeaks : public SafetyTest {
 protected:
  // Calls `round` that many times after a warm-up, in which the runtime and Wine fill their caches.
  void ExpectNoGrowth(int rounds, const std::function<void()>& round) {
    // The thread pool opens and closes a few handles in its own time.
    constexpr int kHandlesOfThePool = 6;
    for (int i = 0; i < 2; ++i) round();
    const size_t threads = watch.Running();
    const auto memory = heap.Now();
    const int handles = CountHandles();

    for (int i = 0; i < rounds; ++i) round();
    EXPECT_EQ(watch.Running(), threads);
    EXPECT_GT(heap.Now().allocations, memory.allocations);
    EXPECT_LE(heap.Now().liveBlocks, memory.liveBlocks);
    EXPECT_LE(heap.Now().liveBytes, memory.liveBytes);
    EXPECT_LE(CountHandles(), handles + kHandlesOfThePool);
  }

  void Configure() {
    engine.Deliver(Hgm::Settings({{Hgm::kPingInterval, 30}, {Hgm::kMetricsInterval, 60}, {Hgm::kLocation, 1}}));
  }

  // A minute with its pings, its endpoint metrics and its plug-in check.
  void PlayMinute() {
    for (int i = 0; i < 4; ++i) {
      engine.tick += 15'001;
      engine.Poll();
    }
    clock.Advance(61);
    hgm.AwaitMessage(0);
    Drain();
  }

  void PlayEverythingElse() {
    engine.Set(40, sim::SampleLaunchRecord());
    engine.Set(80, engine.logonRecord = sim::SampleLogonRecord());
    engine.AutoReconnect();
    engine.Poll();
    engine.SendJson(1, "\"Z\xFCrich, in the ANSI code page\"");
    engine.Deliver(Hgm::TraceRouteRequest());

    // The second run ends in an exception, for which the runtime sets up state on the worker's thread.
    for (const char* address : {"192.0.2.1", "-\xFF"}) {
      engine.peerAddress = address;
      const size_t earlier = watch.Running();
      engine.Decide(2, 1);
      watch.AwaitEnd(earlier);
    }
    hgm.AwaitMessage(6);
  }

  sim::SampleRegistry registry;
  sim::HttpsServer server{dll};
  sim::HeapWatch heap{*this};
  ProcessWatch watch{dll};
};

TEST_F(SafetyFromLeaks, AHundredConnections) {
  ExpectNoGrowth(100, [&] {
    Connect(5);
    Configure();
    PlayEverythingElse();
    PlayMinute();
    EXPECT_EQ(Close(), 0u);
  });
  EXPECT_EQ(heap.Now().liveCppBlocks, 0u);
}

TEST_F(SafetyFromLeaks, OneConnectionOf24Hours) {
  Connect(5);
  Configure();
  ExpectNoGrowth(24, [&] {
    PlayEverythingElse();
    for (int minute = 0; minute < 60; ++minute) PlayMinute();
  });
}

}  // namespace
