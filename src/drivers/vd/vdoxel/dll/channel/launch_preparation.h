#pragma once

// Makes a launch record ready to be sent: its launch type, its spans, and whether it is too old to belong to this
// launch.

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/launch_record.h"

// Fills the record from the engine's "Server" settings. Always kSuccess.
uint32_t ReadServerLaunchSettings(LaunchRecord* record);

// kGeneralFailure when the record does not say how long the launch took.
uint32_t PrepareDeliveredLaunchRecord(LaunchRecord* record);

void ComputeLaunchSpans(LaunchRecord* record);
void ClassifyLauncher(LaunchRecord* record);
void MarkLaunchOutdated(LaunchRecord* record);
