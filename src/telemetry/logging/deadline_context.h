#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Telemetry {

// Tells a piece of work whether to go on, and holds what that work needs.
class DeadlineContext {
 public:
  using Clock = std::chrono::steady_clock;
  using Shared = std::shared_ptr<void>;

  struct NamedValue {
    std::string name;
    std::variant<std::string, std::function<std::string()>, std::pair<Shared, Shared>> value;
  };

  DeadlineContext(std::optional<Clock::time_point> deadline, std::vector<NamedValue> values, Shared owner,
                  Shared state);

  // From any thread.
  void Cancel();

  // The instant of the deadline itself still counts as active.
  bool IsActive() const;

 private:
  std::optional<Clock::time_point> deadline;
  std::vector<NamedValue> values;
  Shared owner;
  Shared state;
  std::atomic<bool> cancelled = false;
};

}  // namespace Telemetry
