#include <atomic>
#include <thread>

#include "tests/connection/process_watch.h"
#include "tests/connection/safety_test.h"

namespace {

std::string LongText(char filler) { return '"' + std::string(2000, filler) + '"'; }

// Calls `action` over and over on a thread of its own, until it is destroyed.
std::jthread Repeat(auto action) {
  return std::jthread([action](const std::stop_token& stop) {
    while (!stop.stop_requested()) action();
  });
}

using SafetyInRaces = SafetyTest;

TEST_F(SafetyInRaces, ConcurrentSendersNeverInterleave) {
  Connect(4);
  Drain();
  engine.intercept = [](const std::string&) {
    SwitchToThread();
    return 0;
  };
  {
    std::vector<std::jthread> senders;
    for (const char filler : {'a', 'b', 'c', 'd'}) {
      senders.emplace_back([this, filler] {
        for (int i = 0; i < 200; ++i) engine.SendJson(1, LongText(filler));
      });
    }
  }
  const auto texts = TakeMessageTexts();
  for (const char filler : {'a', 'b', 'c', 'd'}) EXPECT_EQ(std::ranges::count(texts, LongText(filler)), 200);
}

TEST_F(SafetyInRaces, NoReconnectIsLostBetweenThreads) {
  constexpr unsigned kReconnects = 250;  // too few to wrap the count
  Connect(3);
  for (int round = 0; round < 100; ++round) {
    Drain();
    std::atomic<bool> done = false;
    const std::jthread caller([&] {
      for (unsigned i = 0; i < kReconnects; ++i) engine.AutoReconnect();
      done = true;
    });
    while (!done) engine.Poll();
    engine.Poll();

    unsigned reported = 0;
    for (const sim::Packet& packet : hgm.TakePackets()) reported += packet.name == "reconnect" ? packet.bytes[4] : 0;
    ASSERT_EQ(reported, kReconnects);
  }
}

TEST(SafetyAtUnload, CloseAndUnloadAtOnceInTheMiddleOfEverything) {
  Dice dice;
  for (int round = 0; round < 60 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    sim::Simulation world(g_dllName);
    Engine& engine = world.engine;
    ProcessWatch watch(world.dll);

    // The user takes a random number of the engine's polls to approve, or more than there are.
    std::atomic<size_t> polls = 0;
    std::atomic<int> openQueries = 0;
    const size_t pollsUntilClose = dice.Below(size_t{1} << dice.Below(14));
    const size_t pollsUntilApproval = std::min(dice.Below(2 * pollsUntilClose + 1), pollsUntilClose);
    const size_t yieldsAfterThat = dice.Below(2000);
    engine.intercept = [&](const std::string& call) {
      if (call != "query 123") return 0;
      ++openQueries;
      while (polls < pollsUntilApproval) SwitchToThread();
      for (size_t i = 0; i < yieldsAfterThat; ++i) SwitchToThread();
      engine.Decide(1, 1);
      --openQueries;
      return 0;
    };
    engine.peerAddress = dice.Below(2) ? "stall.example" : "192.0.2.1";

    world.Connect(5);
    engine.Deliver(Hgm::Settings({{Hgm::kPingInterval, 1}, {Hgm::kMetricsInterval, 1}}) + Hgm::TraceRouteRequest());
    world.clock.RunFree();
    {
      const std::jthread callers[] = {
          Repeat([&] { engine.SendJson(1, LongText('a')); }),
          Repeat([&] { engine.SendJson(4, LongText('b')); }),
          Repeat([&] { engine.AutoReconnect(); }),
          Repeat([&] { engine.CompleteRoundTrip(polls / 2, {}); }),
      };
      for (size_t runs = dice.Below(3); runs != 0; --runs) engine.Decide(2, 1);
      for (; polls < pollsUntilClose; ++polls) {
        engine.tick += 1001;
        engine.Poll();
      }
      EXPECT_EQ(world.Close(), 0u);
      EXPECT_EQ(openQueries, 0);
      EXPECT_EQ(watch.Running(), 0u);
    }
    world.Unload();

    EXPECT_FALSE(GetModuleHandleA(g_dllName));
    // This raises an exception, and so would call a handler that the DLL had left registered.
    OutputDebugStringA("");
    EXPECT_EQ(engine.LiveBlocks(), 0u);
    EXPECT_EQ(world.hgm.CutOffMessages(), 0u);
    EXPECT_THAT(world.faults.All(), IsEmpty());
  }
}

}  // namespace
