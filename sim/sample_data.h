#pragma once

// A plausible session and endpoint, for the demo, the benchmark and the tests that play a whole connection.

#include "sim/bytes.h"
#include "sim/registry_key.h"

namespace sim {

Bytes SampleLaunchRecord();
Bytes SampleLogonRecord();

// For its lifetime the registry has two telemetry values and one conferencing plug-in.
struct SampleRegistry {
  SampleRegistry();

  RegistryKey telemetry;
  RegistryKey plugin;
};

}  // namespace sim
