#pragma once

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/logging/logger.h"

namespace network_test {

using Lines = std::vector<std::string>;

// Keeps each text behind "E " for an error or "I " for information.
class RecordingLogger : public Telemetry::Logger {
 public:
  RecordingLogger() : Logger(Telemetry::EventSelection::None{}) {}

  void LogError(std::string_view text) override { Record("E ", text); }
  void LogInfo(std::string_view text) override { Record("I ", text); }

  Lines lines;
  bool outOfMemory = false;

 private:
  void Record(const char* level, std::string_view text) {
    if (outOfMemory) throw std::bad_alloc();
    lines.push_back(level + std::string(text));
  }
};

}  // namespace network_test
