#pragma once

#include <string>
#include <vector>

#include "platform/trace.h"
#include "sim/trace_controller.h"

// Records what the product code linked into the test program traces.
class TraceCapture : public sim::TraceController {
 public:
  explicit TraceCapture(uint32_t flags = kEveryFlag, uint8_t level = kEveryLevel)
      : TraceController(sim::ThisProgram(), flags, level) {
    Trace::Start();
  }
  ~TraceCapture() { Trace::Stop(); }

  std::vector<std::string> Errors() const { return Texts("error"); }
  std::vector<std::string> Infos() const { return Texts("info"); }
};
