#pragma once

// The state of one connection.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "drivers/vd/vdoxel/dll/engine/driver_record.h"
#include "drivers/vd/vdoxel/dll/engine/launch_record.h"
#include "drivers/vd/vdoxel/dll/engine/logon_record.h"
#include "platform/srw_lock.h"
#include "telemetry/host.h"

class EndpointTelemetryDispatcher;

using OutputReserve = uint32_t(__cdecl*)(void* channelContext, uint16_t length);
using OutputAppendHeader = uint32_t(__cdecl*)(void* channelContext, uint16_t channelNumber, uint16_t length);
using OutputWrite = uint32_t(__cdecl*)(void* channelContext, const uint8_t* bytes, uint16_t length);
using OutputFlush = uint32_t(__cdecl*)(void* channelContext);

enum class InstanceState : uint32_t {
  WaitingForCapabilities = 1,
  CapabilitiesReceived = 2,
  ClientInfoSent = 3,
  Running = 4,
  SettingsReceived = 5,
};

enum class StartupRecordKind : uint32_t { None = 0, FromSettings = 1, Delivered = 2 };

enum class ReconnectKind : uint8_t { None = 0, Automatic = 1, ReportedByEngine = 2 };

// In place of a ping's send time: no round trip is to be measured from it.
constexpr uint32_t kEmptySlot = 0xFFFFFFFF;

struct RoundTripMeasurement {
  uint16_t milliseconds;  // 0 is nothing to report
  uint8_t sequence;
  std::array<uint32_t, 5> engineValues;
};

// Only the engine's procedure thread uses a field, unless it is atomic or its comment names the lock.
struct DriverInstance {
  bool IsRunning() const { return state >= InstanceState::Running; }

  DriverRecord* driver;
  OutputReserve outputReserve;
  OutputAppendHeader outputAppendHeader;
  OutputWrite outputWrite;
  OutputFlush outputFlush;
  void* channelContext;
  uint16_t channelNumber;

  InstanceState state;
  StartupRecordKind startupRecordKind;
  uint32_t logonPending;
  uint8_t hgmVersion;
  std::atomic<uint8_t> reconnectCount;
  std::atomic<ReconnectKind> reconnectKind;

  uint16_t pingInterval;  // seconds; 0 is off
  uint32_t ownPing;
  uint8_t pingSequence;  // written under g_instanceLock
  uint32_t pingDeadline;
  uint32_t pingAnswerTraced;

  // g_instanceLock, all five.
  std::array<uint32_t, 4> pingSendTimes = {kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot};
  uint32_t unstampedPingTime = kEmptySlot;                 // of the ping that is being written
  std::optional<RoundTripMeasurement> unstampedRoundTrip;  // of that ping; it counts once the write has succeeded
  RoundTripMeasurement roundTrip;
  bool roundTripGathered;  // this very measurement is in the buffer that poll is writing

  LaunchRecord launchRecord;
  LogonRecord logonRecord;
  uint32_t stickyError;
  EndpointTelemetryDispatcher* dispatcher;  // owned; null when it could not be created
  _OXELVD_WINSTANCE* sendContext;           // owned
  DriverInstance* nextOpen;                 // g_instanceLock
};

// The engine may call RoundTripCallback and OxelAutoReconnect on any thread, even during close. They hold this lock
// while they use an instance, and close takes it to withdraw the instance before freeing it.
extern SrwLock g_instanceLock;

// The instance that OxelAutoReconnect acts on. Setting it also makes it known to IsInstanceOpen.
void SetActiveInstance(DriverInstance* instance);
void ClearActiveInstance();
void WithdrawInstance(const DriverInstance* instance);

// Both need g_instanceLock.
DriverInstance* ActiveInstance();
bool IsInstanceOpen(const DriverInstance* instance);
