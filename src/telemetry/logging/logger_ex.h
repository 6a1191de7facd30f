#pragma once

#include <string_view>
#include <utility>

#include "telemetry/logging/logger.h"

namespace Oxel::Logger {

inline constexpr int kErrorLevel = 0;
inline constexpr int kInfoLevel = 1;

// Hands each text to `write(level, text)`, which must not throw and may be called from several threads at once.
template <typename Callable>
class LoggerEx final : public Telemetry::Logger {
 public:
  explicit LoggerEx(Callable write) : Telemetry::Logger(Telemetry::EventSelection::None{}), write(std::move(write)) {}

  void LogError(std::string_view text) override { write(kErrorLevel, text); }
  void LogInfo(std::string_view text) override { write(kInfoLevel, text); }

 private:
  Callable write;
};

}  // namespace Oxel::Logger
