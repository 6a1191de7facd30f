#pragma once

namespace Telemetry {

// These run by themselves when the module loads and unloads, under the loader lock: they neither allocate nor load a
// library. Nothing is written through the provider, and a failure is not reported.
void RegisterTraceLoggingProvider();
void UnregisterTraceLoggingProvider();

}  // namespace Telemetry
