#include "telemetry/logging/deadline_context.h"

namespace Telemetry {

DeadlineContext::DeadlineContext(std::optional<Clock::time_point> deadline, std::vector<NamedValue> values,
                                 Shared owner, Shared state)
    : deadline(deadline), values(std::move(values)), owner(std::move(owner)), state(std::move(state)) {}

void DeadlineContext::Cancel() { cancelled.exchange(true); }

bool DeadlineContext::IsActive() const { return !cancelled && (!deadline || Clock::now() <= *deadline); }

}  // namespace Telemetry
