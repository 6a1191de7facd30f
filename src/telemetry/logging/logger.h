#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "telemetry/logging/telemetry_event.h"

namespace Telemetry {

inline constexpr std::string_view kTracerEventSource = "QNT_TRACER";
inline constexpr std::string_view kTracerEventName = "TRACER_MSG";

inline constexpr std::string_view kAnalyticsSinkName = "VrnAnalyticsSink";
inline constexpr std::string_view kFrequencyControlSinkName = "FrequencyControlSink";

// Which events a logger reports, and whether with their details.
struct EventSelection {
  struct None {};
  struct BySource {
    std::string source;
    bool verbose;
  };
  struct BySourceAndName {
    std::string source;
    std::string name;
    bool verbose;
  };
  struct All {
    bool verbose;
  };
  using Choice = std::variant<None, BySource, BySourceAndName, All>;

  EventSelection(None none) : choice(none) {}
  EventSelection(BySource bySource) : choice(std::move(bySource)) {}
  EventSelection(BySourceAndName bySourceAndName) : choice(std::move(bySourceAndName)) {}
  EventSelection(All all) : choice(all) {}

  Choice choice;
};

// A key and its value.
using EventDetail = std::pair<std::string, std::string>;

// The tracer event is selected and verbose whatever a logger's selection.
bool IsTracerEvent(const TelemetryEvent& event);

std::string FormatEventDetail(const EventDetail& detail);

class Logger {
 public:
  explicit Logger(EventSelection selection) : selection(std::move(selection)) {}

  // A NUL must follow the last character of `text`, as it does in a std::string or a literal. Neither call throws.
  virtual void LogError(std::string_view text) = 0;
  virtual void LogInfo(std::string_view text) = 0;
  virtual ~Logger() = default;

  bool IsEventSelected(const TelemetryEvent& event) const;
  bool IsEventVerbose(const TelemetryEvent& event) const;
  void LogEventHandled(const TelemetryEvent& event, std::string_view sink, const std::vector<EventDetail>& details);

 private:
  EventSelection selection;
};

class NullLogger final : public Logger {
 public:
  NullLogger() : Logger(EventSelection::None{}) {}

  void LogError(std::string_view) override {}
  void LogInfo(std::string_view) override {}
};

std::shared_ptr<NullLogger> MakeNullLogger();

}  // namespace Telemetry
