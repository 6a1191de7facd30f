#pragma once

// From the HGM's request for a trace route to the user's decision.

#include <windows.h>

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/instance.h"

struct TraceRouteDecisionRecord {
  uint32_t kind;
  uint32_t approved;
};
static_assert(sizeof(TraceRouteDecisionRecord) == 8);

// Arms the trigger, for one decision query.
void InitializeTraceRouteEvents(DriverRecord* driver);

// When this returns no callback, thread or child process of a trace route is left. The driver record's instance must
// have been cleared, which is what keeps a late decision from starting another.
void UninitializeTraceRouteEvents();

uint32_t handleHGMMetricsMessage(DriverInstance* instance, const uint8_t* packet, uint16_t length);
HRESULT handleTraceRouteMetric();
void CALLBACK TraceRouteEventSignaledCallback(void* driver, BOOLEAN timedOut);

// May be called on the thread pool's thread, from within the decision query.
void HandleTraceRouteDecision(DriverRecord* driver, const void* data, uint32_t length);
