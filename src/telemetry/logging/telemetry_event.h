#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>

namespace Telemetry {

struct TelemetryEvent {
  using Value = std::variant<std::string, uint64_t>;

  std::string source;
  std::string name;
  Value value = {};
  uint32_t flags = 0;
  std::unordered_map<std::string, Value> properties = {};
};

}  // namespace Telemetry
