#include "telemetry/logging/sample_buffer.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleBuffer, AggregatesInSixtyFourBitsAndGivesZeroWhenEmpty) {
  const struct {
    std::vector<uint64_t> samples;
    uint64_t average;
    uint64_t maximum;
  } cases[] = {
      {{}, 0, 0},
      {{1, 2}, 1, 2},
      {{5'000'000'000, 9'000'000'000, 1'000'000'000}, 5'000'000'000, 9'000'000'000},
  };
  for (const auto& row : cases) {
    const auto buffer = std::make_shared<Telemetry::SampleBuffer>();
    buffer->samples = row.samples;
    EXPECT_EQ(Telemetry::kAverageAggregator(buffer), row.average);
    EXPECT_EQ(Telemetry::kMaximumAggregator(buffer), row.maximum);
  }
}

}  // namespace
