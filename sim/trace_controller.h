#pragma once

#include <windows.h>

#include <evntrace.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sim/import_replacement.h"

namespace sim {

struct TraceRecord {
  std::string kind;  // "error", "info" or "entry"
  std::string file;
  unsigned number = 0;
  std::string text;  // with its arguments filled in
};

// Stands in for a trace session: enables a module's trace control as soon as it registers, and turns its messages back
// into text with the table that the build leaves beside the DLL. One at a time.
class TraceController {
 public:
  static constexpr uint32_t kEveryFlag = 0xFFF;
  static constexpr uint8_t kEveryLevel = 255;

  explicit TraceController(HMODULE module, uint32_t flags = kEveryFlag, uint8_t level = kEveryLevel);

  // Called for each message, on the thread that wrote it. Set it before the module starts tracing.
  std::function<void(const TraceRecord&)> onMessage;

  // Ends the session, as a controller may at any time.
  void Disable() { control(WMI_DISABLE_EVENTS, nullptr, nullptr, this); }

  bool IsRegistered() const { return control != nullptr; }
  std::vector<TraceRecord> Records() const;
  // The texts of one kind, in order.
  std::vector<std::string> Texts(const std::string& kind) const;
  void Clear();

 private:
  static ULONG __cdecl OnTraceMessage(TRACEHANDLE, ULONG, const GUID* file, unsigned number, ...);
  void Record(const GUID& file, uint16_t number, va_list arguments);

  std::map<std::pair<uint32_t, unsigned>, TraceRecord> catalog;
  WMIDPREQUEST control = nullptr;
  mutable std::mutex lock;
  std::vector<TraceRecord> records;
  std::vector<ImportReplacement> imports;
};

}  // namespace sim
