#include "telemetry/metric_accumulator.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MetricAccumulator, KeepsFractionsInTheAverageAndOnlySoundNumbersInTheMaximum) {
  struct Case {
    std::vector<double> samples;
    double average;
    uint64_t maximum;
  };
  MetricAccumulator accumulator;
  for (const Case& c :
       {Case{{2.5, 0.4}, 1.45, 3}, Case{{2.4}, 2.4, 2}, Case{{}, 0.0, 0}, Case{{8.0, -1.0, NAN, INFINITY}, 2.0, 8},
        Case{{0x1p64}, 0x1p64, UINT64_MAX}, Case{{DBL_MAX, DBL_MAX}, DBL_MAX / 2, UINT64_MAX}}) {
    accumulator.Reset();
    for (const double sample : c.samples) accumulator.Add(sample);
    EXPECT_DOUBLE_EQ(accumulator.Average(), c.average);
    EXPECT_EQ(accumulator.Max(), c.maximum);
  }

  accumulator.Reset();
  accumulator.Add(UINT64_MAX - 1);
  accumulator.Add(uint64_t{0});
  EXPECT_EQ(accumulator.Max(), UINT64_MAX - 1);
  EXPECT_DOUBLE_EQ(accumulator.Average(), 0x1p63);
}

}  // namespace
