#pragma once

// One worker thread for each approved trace route. A worker outlives its runner thread and its child process, so
// joining the workers is all that close has to do.

#include <windows.h>

#include <array>
#include <atomic>

#include "drivers/vd/vdoxel/dll/engine/driver_record.h"

// Tells the workers to give up. The trigger creates, sets and closes it; without it a run ends at once, unreported.
extern std::atomic<HANDLE> g_traceRouteStopEvent;

// Does nothing unless `driver` has an open instance.
void StartTraceRouteWorker(DriverRecord* driver);
void JoinTraceRouteWorkers();

DWORD WINAPI triggerTracertcalculation(void* driver);

using PeerAddress = std::array<char, 65>;

// On success `address` is NUL-terminated, whatever the engine wrote.
bool findConnectedAddress(DriverRecord* driver, PeerAddress& address);
