#include "telemetry/logging/logger.h"

namespace Telemetry {

namespace {

struct Selects {
  const TelemetryEvent& event;

  bool operator()(const EventSelection::None&) const { return false; }
  bool operator()(const EventSelection::BySource& wanted) const { return event.source == wanted.source; }
  bool operator()(const EventSelection::BySourceAndName& wanted) const {
    return event.source == wanted.source && event.name == wanted.name;
  }
  bool operator()(const EventSelection::All&) const { return true; }
};

struct IsVerbose {
  bool operator()(const EventSelection::None&) const { return false; }
  bool operator()(const auto& choice) const { return choice.verbose; }
};

}  // namespace

bool IsTracerEvent(const TelemetryEvent& event) {
  return event.source == kTracerEventSource && event.name == kTracerEventName;
}

std::string FormatEventDetail(const EventDetail& detail) { return detail.first + ": " + detail.second; }

bool Logger::IsEventSelected(const TelemetryEvent& event) const {
  return IsTracerEvent(event) || std::visit(Selects{event}, selection.choice);
}

bool Logger::IsEventVerbose(const TelemetryEvent& event) const {
  return IsTracerEvent(event) || (IsEventSelected(event) && std::visit(IsVerbose{}, selection.choice));
}

void Logger::LogEventHandled(const TelemetryEvent& event, std::string_view sink,
                             const std::vector<EventDetail>& details) {
  if (!IsEventSelected(event)) return;

  std::string text = "Telemetry event " + event.source + "/" + event.name + " has been handled by ";
  text += sink;
  if (IsEventVerbose(event) && !details.empty()) {
    text += ':';
    for (const EventDetail& detail : details) text += "\n\t" + FormatEventDetail(detail);
  }
  LogInfo(text);
}

std::shared_ptr<NullLogger> MakeNullLogger() { return std::make_shared<NullLogger>(); }

}  // namespace Telemetry
