#pragma once

#include "telemetry/dispatcher.h"
#include "telemetry/host.h"

namespace Oxel {

// Builds the telemetry of one connection, for the caller to delete; null when that fails. Never throws.
// It puts the calling thread into COM's multithreaded apartment.
EndpointTelemetryDispatcher* CreateDispatcher(_OXELVD_WINSTANCE* sendContext);

}  // namespace Oxel
