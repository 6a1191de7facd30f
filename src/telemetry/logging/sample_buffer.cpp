#include "telemetry/logging/sample_buffer.h"

#include <algorithm>
#include <numeric>

namespace Telemetry {

// NOLINTNEXTLINE(performance-unnecessary-value-param): its own reference keeps the buffer alive while it is locked.
uint64_t AverageOfBuffer(std::shared_ptr<SampleBuffer> buffer) {
  std::lock_guard lock(buffer->mutex);
  const auto& samples = buffer->samples;
  return samples.empty() ? 0 : std::accumulate(samples.begin(), samples.end(), uint64_t{0}) / samples.size();
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): as above.
uint64_t MaximumOfBuffer(std::shared_ptr<SampleBuffer> buffer) {
  std::lock_guard lock(buffer->mutex);
  const auto& samples = buffer->samples;
  return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}

// A std::function made from a plain function does not allocate, so these cannot fail while the DLL loads.
const Aggregator kAverageAggregator = AverageOfBuffer;
const Aggregator kMaximumAggregator = MaximumOfBuffer;

}  // namespace Telemetry
