#include "telemetry/logging/logger.h"

#include <gmock/gmock.h>

#include "telemetry/logging/logger_ex.h"

namespace {

using Telemetry::EventSelection;
using Telemetry::TelemetryEvent;
using testing::ElementsAre;
using testing::Pair;

class InfoRecorder : public Telemetry::Logger {
 public:
  using Logger::Logger;
  void LogError(std::string_view text) override { ADD_FAILURE() << text; }
  void LogInfo(std::string_view text) override { texts.emplace_back(text); }

  std::vector<std::string> texts;
};

TEST(Logger, TheSelectionDecidesWhichEventsAreReportedAndWhichInDetail) {
  const TelemetryEvent event{"net", "up"};
  const struct {
    EventSelection selection;
    TelemetryEvent event;
    bool selected;
    bool verbose;
  } cases[] = {
      {EventSelection::None{}, event, false, false},
      {EventSelection::BySource{"net", false}, event, true, false},
      {EventSelection::BySource{"net", true}, event, true, true},
      {EventSelection::BySource{"Net", true}, event, false, false},
      {EventSelection::BySourceAndName{"net", "up", false}, event, true, false},
      {EventSelection::BySourceAndName{"net", "up", true}, event, true, true},
      {EventSelection::BySourceAndName{"net", "down", true}, event, false, false},
      {EventSelection::BySourceAndName{"disk", "up", true}, event, false, false},
      {EventSelection::All{false}, event, true, false},
      {EventSelection::All{true}, event, true, true},
      {EventSelection::None{}, {"QNT_TRACER", "TRACER_MSG"}, true, true},
      {EventSelection::None{}, {"QNT_TRACER", "tracer_msg"}, false, false},
      {EventSelection::None{}, {"net", "TRACER_MSG"}, false, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    const InfoRecorder logger(row.selection);
    EXPECT_EQ(logger.IsEventSelected(row.event), row.selected);
    EXPECT_EQ(logger.IsEventVerbose(row.event), row.verbose);
  }
}

TEST(Logger, AHandledEventHasDetailLinesOnlyWhenVerbose) {
  const auto logged = [](const EventSelection& selection, const std::vector<Telemetry::EventDetail>& details) {
    InfoRecorder logger(selection);
    logger.LogEventHandled({"net", "up"}, "Sink", details);
    return logger.texts;
  };
  const std::vector<Telemetry::EventDetail> details = {{"a", "1"}, {"b", "2"}};
  const std::string headline = "Telemetry event net/up has been handled by Sink";

  EXPECT_THAT(logged(EventSelection::All{true}, details), ElementsAre(headline + ":\n\ta: 1\n\tb: 2"));
  EXPECT_THAT(logged(EventSelection::All{true}, {}), ElementsAre(headline));
  EXPECT_THAT(logged(EventSelection::All{false}, details), ElementsAre(headline));
  EXPECT_THAT(logged(EventSelection::None{}, details), ElementsAre());
}

TEST(LoggerEx, HandsTextsOnWithTheirLevelAndSelectsNoEvent) {
  std::vector<std::pair<int, std::string>> written;
  Oxel::Logger::LoggerEx logger([&](int level, std::string_view text) { written.emplace_back(level, text); });

  logger.LogError("broken");
  logger.LogInfo("fine");
  logger.LogEventHandled({"net", "up"}, "Sink", {});

  EXPECT_THAT(written, ElementsAre(Pair(0, "broken"), Pair(1, "fine")));
}

}  // namespace
