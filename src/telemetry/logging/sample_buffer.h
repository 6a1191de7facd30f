#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Telemetry {

template <typename Sample>
struct ThreadSafeCircularBuffer {
  std::vector<Sample> samples;
  std::mutex mutex;
};

using SampleBuffer = ThreadSafeCircularBuffer<uint64_t>;

// Both are 0 for an empty buffer. The average is rounded down.
uint64_t AverageOfBuffer(std::shared_ptr<SampleBuffer> buffer);
uint64_t MaximumOfBuffer(std::shared_ptr<SampleBuffer> buffer);

using Aggregator = std::function<uint64_t(std::shared_ptr<SampleBuffer>)>;
extern const Aggregator kAverageAggregator;
extern const Aggregator kMaximumAggregator;

}  // namespace Telemetry
