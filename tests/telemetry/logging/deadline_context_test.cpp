#include "telemetry/logging/deadline_context.h"

#include <gtest/gtest.h>

#include "sim/import_replacement.h"

namespace {

using Telemetry::DeadlineContext;

TEST(DeadlineContext, IsActiveUpToAndAtItsDeadlineUnlessCancelled) {
  const auto stoppedClock = REPLACE_IMPORT(sim::ThisProgram(), QueryPerformanceCounter, [](auto, LARGE_INTEGER* ticks) {
    ticks->QuadPart = 123'456'789;
    return TRUE;
  });
  const auto now = DeadlineContext::Clock::now();
  const DeadlineContext::Clock::duration tick(1);
  const struct {
    std::optional<DeadlineContext::Clock::time_point> deadline;
    bool active;
  } cases[] = {{std::nullopt, true}, {now + tick, true}, {now, true}, {now - tick, false}};

  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    DeadlineContext context(row.deadline, {}, nullptr, nullptr);
    EXPECT_EQ(context.IsActive(), row.active);
    context.Cancel();
    EXPECT_FALSE(context.IsActive());
  }
}

}  // namespace
