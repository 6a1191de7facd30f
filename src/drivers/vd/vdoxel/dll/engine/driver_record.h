#pragma once

// The engine's record of this driver, and the one way to put a request to the engine.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct DriverInstance;

enum class EngineInfoClass : uint32_t {
  // The driver's requests to the engine.
  WriteHook = 10,
  OpenChannel = 33,
  StartupFlag = 72,
  RoundTripCallback = 73,
  IsReconnection = 74,
  Ping = 75,
  SendProcedure = 86,
  CurrentLogonRecord = 118,
  PeerAddress = 120,
  AskTraceRouteDecision = 123,

  // The engine's requests to the driver.
  LastError = 0,
  LaunchRecord = 40,
  LogonRecord = 80,
  TraceRouteDecision = 83,
  JsonMessage = 84,
};

struct InfoRequestRecord {
  EngineInfoClass infoClass;
  void* data;
  uint16_t length;
};
static_assert(offsetof(InfoRequestRecord, length) == 8 && sizeof(InfoRequestRecord) == 12);

inline constexpr uint16_t kQueryInformationEntry = 6;
inline constexpr uint16_t kSetInformationEntry = 7;

struct ChannelProcedureTable {
  uint32_t(__cdecl* entries[kSetInformationEntry + 1])(void* handle, InfoRequestRecord* request, uint32_t* requestSize);
};

struct ChannelLink {
  uint32_t unused[2];
  const ChannelProcedureTable* procedures;
  void* handle;
};
static_assert(offsetof(ChannelLink, procedures) == 8 && offsetof(ChannelLink, handle) == 12);

struct DriverRecord {
  uint32_t channelMask;
  const ChannelLink* link;
  uint32_t lastError;
  std::atomic<DriverInstance*> instance;  // a trace-route decision looks at it from whichever thread delivers it
};
static_assert(offsetof(DriverRecord, link) == 4 && offsetof(DriverRecord, instance) == 12 &&
              sizeof(DriverRecord) == 16);

inline DriverInstance* InstanceOf(const DriverRecord* driver) { return driver ? driver->instance.load() : nullptr; }

// The engine's own result, or kNoProcedureTable.
uint32_t CallEngine(DriverRecord* driver, uint16_t entry, InfoRequestRecord* request, uint32_t* requestSize);

template <typename Data>
uint32_t RequestOfEngine(DriverRecord* driver, uint16_t entry, EngineInfoClass infoClass, Data& data) {
  InfoRequestRecord request{infoClass, &data, sizeof data};
  uint32_t requestSize = sizeof request;
  return CallEngine(driver, entry, &request, &requestSize);
}

uint32_t QueryEngine(DriverRecord* driver, EngineInfoClass infoClass, auto& answer) {
  return RequestOfEngine(driver, kQueryInformationEntry, infoClass, answer);
}

uint32_t TellEngine(DriverRecord* driver, EngineInfoClass infoClass, auto& data) {
  return RequestOfEngine(driver, kSetInformationEntry, infoClass, data);
}
