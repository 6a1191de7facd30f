// One whole connection, played once for each thing in it that can fail.

#include "sim/heap_watch.h"
#include "sim/https_server.h"
#include "sim/sample_data.h"
#include "tests/connection/process_watch.h"
#include "tests/connection/safety_test.h"

namespace {

class SafetyUnderFaults : public SafetyTest {
 protected:
  SafetyUnderFaults() {
    engine.logonRecord = sim::SampleLogonRecord();
    engine.intercept = [this](const std::string& call) -> uint32_t {
      std::lock_guard guard(lock);
      if (call == "query 123") decisionQueries.Raise();
      const bool refuse = std::pair(call, ++callCounts[call]) == callToRefuse;
      hasRefused = hasRefused || refuse;
      return refuse ? 1016 : 0;
    };
  }

  // Whatever fails, the connection is played to its end; only the two slow steps are left out after a failure.
  // Returns the types of the messages that came through.
  std::multiset<uint16_t> Play() {
    callCounts.clear();
    hasRefused = false;
    if (Open() == 0) {
      Handshake(5);
      clock.Advance(0);
      TalkOnTheChannel();
      engine.Deliver(Hgm::Settings({{Hgm::kMetricsInterval, 1000}}));
      clock.Advance(61);
      engine.Deliver(Hgm::Settings({{Hgm::kMetricsInterval, 1}, {Hgm::kLocation, 1}}));
      if (!HasFailed()) clock.Advance(1);
      if (!HasFailed()) TraceRoute();
    }
    Close();

    EXPECT_EQ(engine.LiveBlocks(), 0u);
    EXPECT_EQ(heap.Now().liveCppBlocks, 0u);
    EXPECT_EQ(counters.OpenQueries(), 0u);
    EXPECT_EQ(watch.Running(), 0u);
    std::multiset<uint16_t> types;
    for (const sim::Message& message : hgm.TakeMessages()) types.insert(message.type);
    Drain();
    return types;
  }

  void TalkOnTheChannel() {
    engine.Deliver(Hgm::Settings({{Hgm::kPingInterval, 1}}));
    engine.Poll();
    engine.Set(40, sim::SampleLaunchRecord());
    engine.Set(80, engine.logonRecord);
    engine.AutoReconnect();
    for (int i = 0; i < 4; ++i) {
      engine.tick += 1001;
      engine.Poll();
      engine.CompleteRoundTrip(1, {});
    }
    engine.SendJson(1, "\"\xFC" + std::string(400, 'x') + '"');
  }

  void TraceRoute() {
    const unsigned queriesBefore = decisionQueries.Count();
    engine.Deliver(Hgm::TraceRouteRequest());
    decisionQueries.Await(queriesBefore + 1);
    const size_t earlier = watch.Running();
    engine.Decide(1, 1);
    watch.AwaitEnd(earlier);
  }

  bool HasFailed() {
    std::lock_guard guard(lock);
    return hasRefused || heap.HasFailed();
  }

  void FailEachAllocation(size_t failures) {
    for (size_t successes = 0; !HasFailure(); ++successes) {
      SCOPED_TRACE("allocation " + std::to_string(successes));
      heap.FailAfter(successes, failures);
      const auto types = Play();
      if (heap.HasFailed()) continue;
      EXPECT_EQ(types, kEveryMessage);
      EXPECT_GT(successes, 100u);
      return;
    }
  }

  const std::multiset<uint16_t> kEveryMessage = {0, 1, 2, 3, 5, 6, 6};

  sim::SampleRegistry registry;
  sim::HttpsServer server{dll};
  sim::HeapWatch heap{*this};
  ProcessWatch watch{dll};
  sim::Signal decisionQueries;
  sim::Monitor lock;
  std::map<std::string, int> callCounts;
  std::pair<std::string, int> callToRefuse;
  bool hasRefused = false;
};

TEST_F(SafetyUnderFaults, EachEngineCallIsRefusedInTurn) {
  ASSERT_EQ(Play(), kEveryMessage);
  for (const auto& [call, count] : std::map(callCounts)) {
    for (int occurrence = 1; occurrence <= count; ++occurrence) {
      SCOPED_TRACE(call + " number " + std::to_string(occurrence));
      callToRefuse = {call, occurrence};
      Play();
      EXPECT_TRUE(hasRefused);
    }
  }
  callToRefuse = {};
  EXPECT_EQ(Play(), kEveryMessage);
}

TEST_F(SafetyUnderFaults, EachAllocationFailsInTurn) { FailEachAllocation(1); }

// This finds what allocates while it cleans up after the first failure.
TEST_F(SafetyUnderFaults, MemoryRunsOutForGoodAtEachAllocation) { FailEachAllocation(SIZE_MAX); }

}  // namespace
