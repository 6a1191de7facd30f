#include "telemetry/metric_accumulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

void MetricAccumulator::Add(uint64_t sample) { Count(static_cast<double>(sample), sample); }

void MetricAccumulator::Add(double sample) {
  constexpr double kBeyond64Bits = 0x1p64;
  if (!std::isfinite(sample) || sample < 0.0) sample = 0.0;
  Count(sample, sample < kBeyond64Bits ? static_cast<uint64_t>(std::round(sample)) : UINT64_MAX);
}

void MetricAccumulator::Count(double sample, uint64_t wholeSample) {
  // JSON has no infinity: the average would go out as null.
  sum = std::min(sum + sample, std::numeric_limits<double>::max());
  ++count;
  max = std::max(max, wholeSample);
}
