#pragma once

#include <cstdint>

// Running figures of one sampled quantity; no sample is kept.
class MetricAccumulator {
 public:
  void Add(uint64_t sample);
  // The average keeps the fraction, the maximum is rounded. A negative or non-finite sample counts as 0.
  void Add(double sample);

  double Average() const { return count == 0 ? 0.0 : sum / count; }
  uint64_t Max() const { return max; }
  void Reset() { *this = {}; }

 private:
  void Count(double sample, uint64_t wholeSample);

  double sum = 0.0;
  uint32_t count = 0;
  uint64_t max = 0;
};
