#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "sim/clock.h"
#include "sim/engine.h"
#include "sim/hgm.h"
#include "sim/import_replacement.h"
#include "sim/performance_counters.h"
#include "sim/trace_controller.h"

namespace sim {

// The DLL, loaded, with the world around it: an engine, an HGM, a clock, and stand-ins for what Wine lacks.
class Simulation {
  struct Unloader {
    void operator()(HMODULE module) const { FreeLibrary(module); }
  };
  std::unique_ptr<std::remove_pointer_t<HMODULE>, Unloader> loaded;

 public:
  static constexpr char kShippingDll[] = "vdoxel.dll";

  explicit Simulation(const char* dllName = kShippingDll);
  ~Simulation();

  uint32_t Open();
  // The HGM's two lists with the driver's answer between them.
  void Handshake(uint8_t version);
  // Open and handshake, up to the moment when the telemetry worker, if any, has made its first, idle pass. Throws when
  // that fails.
  void Connect(uint8_t version);
  uint32_t Close();
  // At once, with every replaced import still in place.
  void Unload();

  // Call it before the open.
  TraceController& EnableTracing() { return traces.emplace(dll); }
  // For a replacement that the driver's threads use: it stays until they have ended.
  void Keep(ImportReplacement replacement) { kept.push_back(std::move(replacement)); }

  const HMODULE dll;
  FaultLog faults;
  Hgm hgm{faults};
  Clock clock{dll};
  PerformanceCounters counters{dll};
  Engine engine{dll, faults};
  std::optional<TraceController> traces;

 private:
  std::vector<ImportReplacement> kept;
  bool isOpen = false;
};

}  // namespace sim
